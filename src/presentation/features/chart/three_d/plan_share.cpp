#include "presentation/features/chart/three_d/plan_share.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>
#include <stdexcept>

namespace qiv {

QString AppShareDir::write(const QString& name, const QByteArray& bytes) const {
  const QString folder = path();
  if (folder.isEmpty() || !QDir().mkpath(folder)) throw std::runtime_error("the share folder cannot be made");
  const QString file = QDir(folder).filePath(name);
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw std::runtime_error(("the picture cannot be written: " + out.errorString()).toStdString());
  return file;
}

void AppShareDir::clear() const {
  const QString folder = path();
  if (folder.isEmpty()) return;
  QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
}

bool DesktopFileShare::share(const QString& path, const QString&) {
#ifdef Q_OS_WIN
  return QProcess::startDetached(QStringLiteral("explorer.exe"),
                                 {QStringLiteral("/select,") + QDir::toNativeSeparators(path)});
#else
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
}

}  // namespace qiv
