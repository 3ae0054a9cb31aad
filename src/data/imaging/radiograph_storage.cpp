/*
 * Gives film files their names and places in two folders under the application support folder, and
 * writes, links, flushes and deletes them there. New names come from one helper that makes the
 * folder first, so writing and linking share it. Bytes written or linked without a flush are only
 * durable once their paths have gone through the batch flush and were not returned as refused.
 * Deletion first passes the same folder check that tells whether a path belongs here.
 */
#include "data/imaging/radiograph_storage.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/file_sync.h"
#include "core/utils/new_uuid.h"
#include "data/documents/document_storage.h"
#include "domain/entities/app_file_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrentMap>
#include <filesystem>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qiv {

namespace {

const QString kRadiographs = QStringLiteral("radiographs");
// A film is health data: readable by this account only, as the receiver
// writes what it receives.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
const QString kIncoming = QStringLiteral("dicom_incoming");

}  // namespace

QString RadiographStorage::newFilmPath(const QString& extension) {
  const QString dir = folder();
  if (!QDir().mkpath(dir)) throw AppException(QStringLiteral("the folder for the file could not be made"));
  return QDir(dir).filePath(newUuid() + u'.' + DocumentStorage::safeExtension(extension));
}

QString RadiographStorage::folder() { return QDir(AppSupportDir::get()).filePath(kRadiographs); }

QString RadiographStorage::incomingFolder() { return QDir(AppSupportDir::get()).filePath(kIncoming); }

bool RadiographStorage::holds(const QString& path) {
  if (path.isEmpty()) return false;
  return AppFileFolders::isStrictlyInside(folder(), path) || AppFileFolders::isStrictlyInside(incomingFolder(), path);
}

QString RadiographStorage::saveBytes(const QByteArray& bytes, const QString& extension) const {
  const QString path = saveAppFile(kRadiographs, bytes, extension);
  // The file already exists at this point, so a refused permission change removes it before
  // throwing and no file with wider access stays behind.
  if (!QFile::setPermissions(path, kOwnerOnly)) {
    QFile::remove(path);
    throw AppException(QStringLiteral("the film's file could not be kept to this account"));
  }
  return path;
}

QString RadiographStorage::writeBytes(const QByteArray& bytes, const QString& extension) const {
  const QString path = newFilmPath(extension);
  QFile file(path);
  // NewOnly makes the open fail rather than overwrite an existing name. The final flush empties
  // Qt's own buffer, so a write error held back until then still counts as a failure.
  if (!file.open(QIODevice::NewOnly, kOwnerOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
    // Read before the close and removal, which can replace the file's error text.
    const QString why = file.errorString();
    file.close();
    QFile::remove(path);
    throw AppException(QStringLiteral("the file could not be written: ") + why);
  }
  return path;
}

std::optional<QString> RadiographStorage::linkReceived(const QString& path, const FileStamp& readAs,
                                                       const QString& extension) const {
  if (!AppFileFolders::isStrictlyInside(incomingFolder(), path)) return std::nullopt;
  QString target;
  try {
    target = newFilmPath(extension);
  } catch (const AppException&) {
    return std::nullopt;
  }
  std::error_code failed;
  std::filesystem::create_hard_link(std::filesystem::path(path.toStdU16String()),
                                    std::filesystem::path(target.toStdU16String()), failed);
  if (failed) return std::nullopt;
  // The stamp is checked through the new name, after linking: that name stays with the linked data
  // even if the received name is replaced meanwhile, so what is checked is what is kept.
  const QFileInfo linked(target);
  if (linked.size() != readAs.size || linked.lastModified() != readAs.modified) {
    QFile::remove(target);
    return std::nullopt;
  }
  return target;
}

QStringList RadiographStorage::flushFiles(const QStringList& paths) const {
  std::vector<std::unique_ptr<QFile>> files;
  files.reserve(size_t(paths.size()));
  QStringList refused;
  for (const QString& path : paths) {
    // Write access: Windows flushes only files open for writing.
    auto file = std::make_unique<QFile>(path);
    // ExistingOnly keeps a missing path from being created as an empty file and counted as
    // flushed.
    if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
      refused.append(path);
      continue;
    }
    startFileToDisk(*file);
    files.push_back(std::move(file));
  }
  // Waited for side by side: each wait may end in a flush of the disk's own
  // cache, and waits that overlap share one.
  std::vector<char> synced(files.size(), 0);
  QThreadPool flushers;
  // One thread per opened file, from 1 to 8: no files still gives 1, 3 give 3, 20 give 8.
  flushers.setMaxThreadCount(int(std::clamp<size_t>(files.size(), 1, 8)));
  std::vector<size_t> indices(files.size());
  std::iota(indices.begin(), indices.end(), size_t(0));
  // Each task writes only its own char, so no lock is needed; blockingMap returns after the last
  // one, which keeps the captured references valid.
  QtConcurrent::blockingMap(&flushers, indices, [&](size_t i) { synced[i] = syncFileToDisk(*files[i]); });
  for (size_t i = 0; i < files.size(); ++i)
    if (!synced[i]) refused.append(files[i]->fileName());
  return refused;
}

void RadiographStorage::deleteFile(const QString& path) const {
  if (!holds(path)) return;
  const QFileInfo info(path);
  // exists() follows links, so a link whose target is gone needs the second test to be removed
  // too.
  if (!info.exists() && !info.isSymLink()) return;
  if (!QFile::remove(path)) throw std::runtime_error("the film's file could not be removed");
}

QString RadiographStorage::incomingDicomDirectory() const {
  const QString dir = incomingFolder();
  if (!QDir().mkpath(dir)) throw AppException(QStringLiteral("the folder for received DICOM files could not be made"));
  return dir;
}

}  // namespace qiv
