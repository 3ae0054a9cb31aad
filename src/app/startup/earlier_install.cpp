#include "app/startup/earlier_install.h"

#include "data/lifecycle/app_storage_migrator.h"
#include "data/lifecycle/set_aside_files.h"
#include "data/local/encrypted_database.h"
#include "domain/entities/app_file_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace qiv {
namespace {

// What QSettings files an app without an organization under.
const QString kNoOrganization = QStringLiteral("Unknown Organization");

constexpr QDir::Filters kEveryEntry = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// Whether an entry of the earlier data folder is one this app put there: its
// store with the journal files SQLite keeps beside it, the clinic's file
// folders (and those a wipe set aside), its log and demo images, and the
// quarantine of unsent changes. The folder is a name under the user's data
// folder that other programs may use too (the run command kept the local
// backend there): whatever else it holds stays where it is.
bool isOwnEntry(const QString& name) {
  if (name.startsWith(QLatin1String(kDatabaseFileName))) return true;
  if (name == u"quarantine") return true;
  return AppFileFolders::names().contains(name) || AppStorageMigrator::movedFolders().contains(name) ||
         SetAsideFiles::isTombstone(name);
}

// A rename only: QDir::rename never falls back to copying and removing, so
// the earlier file is either moved whole or left as it was.
void moveIfOnlyEarlier(const QString& what, const QString& earlier, const QString& now, EarlierInstallMove& out) {
  if (earlier.isEmpty() || now.isEmpty() || QDir::cleanPath(earlier) == QDir::cleanPath(now)) return;
  if (QFileInfo::exists(now) || !QFileInfo::exists(earlier)) return;
  const QString parent = QFileInfo(now).absolutePath();
  if (QDir().mkpath(parent) && QDir().rename(earlier, now)) {
    out.moved.append(QStringLiteral("Moved the %1 of the earlier install to %2").arg(what, now));
  } else {
    out.failed.append(
        QStringLiteral("Could not move the %1 of the earlier install (%2); starting without it").arg(what, earlier));
  }
}

// The data folder's own entries go one by one into the new folder; when one
// cannot, those already moved go back, so the earlier install stays whole in
// one place. The earlier folder goes only once nothing is left in it.
void moveOwnEntries(const QString& earlier, const QString& now, EarlierInstallMove& out) {
  if (earlier.isEmpty() || now.isEmpty() || QDir::cleanPath(earlier) == QDir::cleanPath(now)) return;
  if (QFileInfo::exists(now) || !QFileInfo(earlier).isDir()) return;
  const QDir from(earlier);
  const QDir to(now);
  QStringList own;
  int others = 0;
  for (const QString& name : from.entryList(kEveryEntry)) {
    if (isOwnEntry(name)) own.append(name);
    else ++others;
  }
  if (own.isEmpty()) return;
  const QString failed =
      QStringLiteral("Could not move the data folder of the earlier install (%1); starting without it").arg(earlier);
  if (!QDir().mkpath(now)) {
    out.failed.append(failed);
    return;
  }
  QStringList moved;
  for (const QString& name : std::as_const(own)) {
    if (QDir().rename(from.filePath(name), to.filePath(name))) {
      moved.append(name);
      continue;
    }
    for (const QString& back : std::as_const(moved)) QDir().rename(to.filePath(back), from.filePath(back));
    QDir().rmdir(now);
    out.failed.append(failed);
    return;
  }
  if (others == 0) QDir().rmdir(earlier);
  QString line = QStringLiteral("Moved the data folder of the earlier install to %1").arg(now);
  if (others > 0)
    line += QStringLiteral(" (%1 entries of other programs left in %2)").arg(QString::number(others), earlier);
  out.moved.append(line);
}

}  // namespace

EarlierInstallMove moveEarlierInstall(const QString& dataFolder) {
  EarlierInstallMove out;
  const QString app = QCoreApplication::applicationName();
  if (QCoreApplication::organizationName().isEmpty() || app.isEmpty()) return out;

  const QString platformData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (QDir::cleanPath(dataFolder) == QDir::cleanPath(platformData)) {
    const QString genericData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!genericData.isEmpty()) moveOwnEntries(QDir(genericData).filePath(app), platformData, out);
  }

  // The file names as QSettings itself forms them; opening one reads nothing
  // and creates nothing.
  const QString prefsNow =
      QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(), app).fileName();
  const QString prefsEarlier =
      QSettings(QSettings::NativeFormat, QSettings::UserScope, kNoOrganization, app).fileName();
  moveIfOnlyEarlier(QStringLiteral("preferences"), prefsEarlier, prefsNow, out);
  return out;
}

}  // namespace qiv
