#include "core/settings/preferences.h"
#include "support/app/app_harness.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace qiv::test {
namespace {

// Where an install from before the organization was set kept its things,
// and where the app keeps them now, in the device's home folder.
struct EarlierInstallPlaces {
  QString earlierData, nowData, earlierPrefs, nowPrefs;
  explicit EarlierInstallPlaces(const QString& home)
      : earlierData(QDir(home).filePath(QStringLiteral(".local/share/qiv_desk"))),
        nowData(QDir(home).filePath(QStringLiteral(".local/share/Qiv/qiv_desk"))),
        earlierPrefs(QDir(home).filePath(QStringLiteral(".config/Unknown Organization/qiv_desk.conf"))),
        nowPrefs(QDir(home).filePath(QStringLiteral(".config/Qiv/qiv_desk.conf"))) {}
};

const QString kEarlierInstallMarker = QStringLiteral("documents/which_install.txt");

bool writeInstallMarker(const QString& folder, const QByteArray& which) {
  const QString path = QDir(folder).filePath(kEarlierInstallMarker);
  QFile file(path);
  return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) && file.write(which) > 0;
}

QByteArray readInstallMarker(const QString& folder) {
  QFile file(QDir(folder).filePath(kEarlierInstallMarker));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeInstallPreference(const QString& file, const QString& which) {
  QSettings settings(file, QSettings::IniFormat);
  settings.setValue(QStringLiteral("which_install"), which);
  settings.sync();
}

// What other programs keep under the same common name: the run command kept
// the local backend's store and the demo keyring there.
const QStringList kForeignEntries = {QStringLiteral("local_backend/standin.sqlite"),
                                     QStringLiteral("local_backend/keyring/keyrings/login.keyring"),
                                     QStringLiteral("notes.txt")};

bool writeForeign(const QString& folder) {
  for (const QString& name : kForeignEntries) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(name.toUtf8()) <= 0)
      return false;
  }
  return true;
}

struct EarlierInstallCase {
  const char* name;
  bool earlier;
  bool now;
  bool foreign;  // the earlier data folder holds other programs' files too
};

class WholeAppEarlierInstall : public ::testing::TestWithParam<EarlierInstallCase> {};

// The app starts over whatever the device holds: an earlier install's store
// (made by a real run, then put where the earlier install kept it), the
// current folders, both or neither.
TEST_P(WholeAppEarlierInstall, StartUpMovesTheEarlierFoldersOnlyWhenTheNewOnesAreMissing) {
  const EarlierInstallCase c = GetParam();
  AppHarness app;
  const EarlierInstallPlaces places(app.home());
  QStringList earlierRunLeft;
  if (c.earlier) {
    ASSERT_TRUE(app.start());
    app.quit();
    ASSERT_TRUE(QDir().rename(places.nowData, places.earlierData));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(places.earlierPrefs).absolutePath()));
    if (QFile::exists(places.nowPrefs)) ASSERT_TRUE(QDir().rename(places.nowPrefs, places.earlierPrefs));
    ASSERT_TRUE(writeInstallMarker(places.earlierData, "earlier"));
    writeInstallPreference(places.earlierPrefs, QStringLiteral("earlier"));
    earlierRunLeft = QDir(places.earlierData).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_TRUE(earlierRunLeft.contains(QStringLiteral("qiv_logs")));
  }
  if (c.foreign) ASSERT_TRUE(writeForeign(places.earlierData));
  ASSERT_FALSE(QFile::exists(places.nowData));
  if (c.now) {
    ASSERT_TRUE(writeInstallMarker(places.nowData, "now"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(places.nowPrefs).absolutePath()));
    writeInstallPreference(places.nowPrefs, QStringLiteral("now"));
  }

  ASSERT_TRUE(app.start());

  const QByteArray expected = c.now ? "now" : c.earlier ? "earlier" : "";
  EXPECT_EQ(readInstallMarker(places.nowData), expected);
  EXPECT_EQ(SettingsPreferences().getString(QStringLiteral("which_install")).value_or(QString()),
            QString::fromLatin1(expected));
  const bool moved = c.earlier && !c.now;
  if (!moved) earlierRunLeft.clear();
  EXPECT_EQ(AppHarness::logLines(QStringLiteral("of the earlier install")).size(), moved ? 2 : 0)
      << AppHarness::logLines(QStringLiteral("Startup")).join(u'\n').toStdString();
  // The earlier install is never deleted: it is moved whole or left as it
  // was, and other programs' files stay where they were.
  EXPECT_EQ(QFile::exists(places.earlierData), (c.earlier && c.now) || c.foreign);
  for (const QString& name : kForeignEntries) {
    if (!c.foreign) break;
    QFile file(QDir(places.earlierData).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == name.toUtf8()) << name.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(places.nowData).filePath(name))) << name.toStdString();
  }
  EXPECT_EQ(QFile::exists(places.earlierPrefs), c.earlier && c.now);
  if (c.earlier && c.now) {
    EXPECT_EQ(readInstallMarker(places.earlierData), QByteArray("earlier"));
    EXPECT_EQ(QSettings(places.earlierPrefs, QSettings::IniFormat).value(QStringLiteral("which_install")),
              QStringLiteral("earlier"));
  }
  // What the earlier run left (its store, its log) is where the app looks now.
  for (const QString& name : earlierRunLeft)
    EXPECT_TRUE(QFile::exists(QDir(places.nowData).filePath(name))) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeAppEarlierInstall,
                         ::testing::Values(EarlierInstallCase{"EarlierOnly", true, false, false},
                                           EarlierInstallCase{"NewOnly", false, true, false},
                                           EarlierInstallCase{"Both", true, true, false},
                                           EarlierInstallCase{"Neither", false, false, false},
                                           EarlierInstallCase{"EarlierBesideOtherPrograms", true, false, true},
                                           EarlierInstallCase{"OnlyOtherPrograms", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
