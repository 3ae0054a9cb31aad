#include "data/imaging/radiograph_storage.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/file_sync.h"
#include "data/documents/document_storage.h"
#include "domain/entities/app_file_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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

std::optional<QString> RadiographStorage::linkReceived(const QString& path, const FileStamp& readAs,
                                                      const QString& extension) const {
  if (!AppFileFolders::isStrictlyInside(incomingFolder(), path)) return std::nullopt;
  const QString dir = folder();
  if (!QDir().mkpath(dir)) return std::nullopt;
  const QString target = QDir(dir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' +
                                            DocumentStorage::safeExtension(extension));
  std::error_code failed;
  std::filesystem::create_hard_link(std::filesystem::path(path.toStdU16String()),
                                    std::filesystem::path(target.toStdU16String()), failed);
  if (failed) return std::nullopt;
  const QFileInfo linked(target);
  if (linked.size() != readAs.size || linked.lastModified() != readAs.modified) {
    QFile::remove(target);
    return std::nullopt;
  }
  // The receiver leaves its file to the system's cache; once it is a film
  // with a record, a power cut must not leave the record over an empty file.
  QFile film(target);
  if (!film.open(QIODevice::ReadWrite) || !syncFileToDisk(film)) {
    film.close();
    QFile::remove(target);
    return std::nullopt;
  }
  return target;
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
