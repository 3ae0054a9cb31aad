/*
 * Hands a file's location to the desktop's file manager and returns whether the launch was
 * accepted, which says nothing of what the user then saw or did.
 */
#include "presentation/features/chart/three_d/plan_share.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>
#include <stdexcept>

namespace qiv {

bool DesktopFileShare::share(const QString& path, const QString&) {
#ifdef Q_OS_WIN
  return QProcess::startDetached(QStringLiteral("explorer.exe"),
                                 {QStringLiteral("/select,") + QDir::toNativeSeparators(path)});
#else
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
}

}  // namespace qiv
