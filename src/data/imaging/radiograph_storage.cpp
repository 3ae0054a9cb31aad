#include "data/imaging/radiograph_storage.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_support_dir.h"
#include "data/documents/document_storage.h"
#include "domain/entities/app_file_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace qiv {

namespace {

const QString kRadiographs = QStringLiteral("radiographs");
const QString kIncoming = QStringLiteral("dicom_incoming");

}  // namespace

QString RadiographStorage::folder() { return QDir(AppSupportDir::get()).filePath(kRadiographs); }

QString RadiographStorage::incomingFolder() { return QDir(AppSupportDir::get()).filePath(kIncoming); }

bool RadiographStorage::holds(const QString& path) {
  if (path.isEmpty()) return false;
  return AppFileFolders::isStrictlyInside(folder(), path) || AppFileFolders::isStrictlyInside(incomingFolder(), path);
}

QString RadiographStorage::saveBytes(const QByteArray& bytes, const QString& extension) const {
  return saveAppFile(kRadiographs, bytes, extension);
}

void RadiographStorage::deleteFile(const QString& path) const {
  if (!holds(path)) return;
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return;
  if (!QFile::remove(path)) throw std::runtime_error("the film's file could not be removed");
}

QString RadiographStorage::incomingDicomDirectory() const {
  const QString dir = incomingFolder();
  if (!QDir().mkpath(dir)) throw AppException(QStringLiteral("the folder for received DICOM files could not be made"));
  return dir;
}

}  // namespace qiv
