#include "app/startup/earlier_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace qiv {
namespace {

// What QSettings files an app without an organization under.
const QString kNoOrganization = QStringLiteral("Unknown Organization");

// A rename only: QDir::rename never falls back to copying and removing, so
// the earlier place is either moved whole or left as it was.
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

}  // namespace

EarlierInstallMove moveEarlierInstall(const QString& dataFolder) {
  EarlierInstallMove out;
  const QString app = QCoreApplication::applicationName();
  if (QCoreApplication::organizationName().isEmpty() || app.isEmpty()) return out;

  const QString platformData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (QDir::cleanPath(dataFolder) == QDir::cleanPath(platformData)) {
    const QString genericData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!genericData.isEmpty())
      moveIfOnlyEarlier(QStringLiteral("data folder"), QDir(genericData).filePath(app), platformData, out);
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
