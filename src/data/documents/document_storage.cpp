/*
 * Stores files under the app's support folder with fresh random names and removes them again.
 * Bytes and copies are both written through a QSaveFile, so a file appears under its name only
 * once complete. Shared copies are directories named by id inside the documents folder, and their
 * ids pass a name check before they become part of a path. Failures to write or delete throw,
 * while deleting something already gone does nothing.
 */
#include "data/documents/document_storage.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/new_uuid.h"
#include "domain/entities/app_file_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <stdexcept>

namespace qiv {

namespace {

const QString kDocuments = QStringLiteral("documents");
const QString kSharedCopies = QStringLiteral("shared_copies");

}  // namespace

QString DocumentStorage::folder() { return QDir(AppSupportDir::get()).filePath(kDocuments); }

QString DocumentStorage::sharedCopiesFolder() { return QDir(folder()).filePath(kSharedCopies); }

bool DocumentStorage::isSafeFolderName(const QString& id) {
  // Dots and slashes do not match, so an id such as ".." or "a/b" cannot lead to another folder.
  static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return safe.match(id).hasMatch();
}

QString DocumentStorage::safeExtension(const QString& text) {
  static const QRegularExpression safe(QStringLiteral("^[a-z0-9]{1,8}$"));
  // Only one leading dot is dropped: ".PDF" becomes "pdf", while "tar.gz", "..pdf" and an empty
  // text become "bin".
  QString ext = text.startsWith(u'.') ? text.mid(1) : text;
  ext = ext.toLower();
  return safe.match(ext).hasMatch() ? ext : QStringLiteral("bin");
}

QString saveAppFile(const QString& folderName, const QByteArray& bytes, const QString& extension) {
  const QString dir = QDir(AppSupportDir::get()).filePath(folderName);
  if (!QDir().mkpath(dir)) throw AppException(QStringLiteral("the folder for the file could not be made"));
  const QString path = QDir(dir).filePath(newUuid() + u'.' + DocumentStorage::safeExtension(extension));
  // Written aside and moved in place on commit, so a half-written file never carries the name.
  QSaveFile file(path);
  // The order matters: a short write stops before commit(), and the uncommitted file is discarded
  // when `file` goes out of scope.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw AppException(QStringLiteral("the file could not be written: ") + file.errorString());
  return path;
}

QString DocumentStorage::saveBytes(const QByteArray& bytes, const QString& extension) {
  return saveAppFile(kDocuments, bytes, extension);
}

// Copies piece by piece, so memory use stays at about one piece whatever the size. The new name
// takes nothing from the source's name; the caller supplies the extension. A source of exactly
// maxBytes is accepted.
QString DocumentStorage::copyFile(const QString& sourcePath, const QString& extension, qint64 maxBytes) {
  QFile source(sourcePath);
  if (!source.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("the file could not be read: ") + source.errorString());
  const auto tooLarge = [maxBytes] {
    return AppException(QStringLiteral("the file is larger than %1 bytes").arg(maxBytes));
  };
  // Refuses early, before a folder or file is made; the count in the loop covers a source that
  // grows while it is read.
  if (source.size() > maxBytes) throw tooLarge();
  const QString dir = folder();
  if (!QDir().mkpath(dir)) throw AppException(QStringLiteral("the folder for the file could not be made"));
  const QString path = QDir(dir).filePath(newUuid() + u'.' + safeExtension(extension));
  // Written aside and moved in place on commit: a refused or failed copy leaves no file.
  QSaveFile target(path);
  if (!target.open(QIODevice::WriteOnly))
    throw AppException(QStringLiteral("the file could not be written: ") + target.errorString());
  constexpr qint64 kPiece = 256 * 1024;
  qint64 copied = 0;
  QByteArray piece;
  while (true) {
    piece = source.read(kPiece);
    if (piece.isEmpty()) break;
    copied += piece.size();
    // Checked before the piece is written. With maxBytes 600000, two full pieces make 524288 and
    // pass; a third full one makes 786432 and ends the copy.
    if (copied > maxBytes) {
      target.cancelWriting();
      throw tooLarge();
    }
    if (target.write(piece) != piece.size())
      throw AppException(QStringLiteral("the file could not be written: ") + target.errorString());
  }
  // An empty read means either the end or an error. Without this check a source that failed
  // halfway would be committed as a complete file.
  if (source.error() != QFileDevice::NoError)
    throw AppException(QStringLiteral("the file could not be read: ") + source.errorString());
  if (!target.commit()) throw AppException(QStringLiteral("the file could not be written: ") + target.errorString());
  return path;
}

void DocumentStorage::deleteFile(const QString& path) {
  // A path outside the app's file folders is ignored without an error, so callers cannot take a
  // normal return as proof of deletion.
  if (path.isEmpty() || !AppFileFolders::contains(path)) return;
  QFileInfo info(path);
  // exists() follows links and is false for one whose target is gone; the second test lets such a
  // link still be removed.
  if (!info.exists() && !info.isSymLink()) return;
  if (!QFile::remove(path)) throw std::runtime_error("the file could not be removed");
}

// Only builds the path; the directory may not exist. No value means the id was refused.
std::optional<QString> DocumentStorage::sharedCopyDirPath(const QString& id) {
  if (!isSafeFolderName(id)) return std::nullopt;
  return QDir(sharedCopiesFolder()).filePath(id);
}

void DocumentStorage::deleteSharedCopy(const QString& id) {
  const auto dir = sharedCopyDirPath(id);
  if (!dir) return;
  QFileInfo info(*dir);
  // Tested before isDir(), which follows links and would take a link to a directory for a real
  // one.
  if (info.isSymLink()) {
    // A link in the app's folder is removed as a link; what it points at is not ours.
    if (!QFile::remove(*dir)) throw std::runtime_error("the shared copy could not be removed");
    return;
  }
  // A missing directory counts as already deleted, and a plain file of that name is left alone.
  if (!info.isDir()) return;
  if (!QDir(*dir).removeRecursively()) throw std::runtime_error("the shared copy could not be removed");
}

QStringList DocumentStorage::sharedCopyIds() {
  QStringList out;
  const QDir dir(sharedCopiesFolder());
  if (!dir.exists()) return out;
  // Links are left out here, although deleteSharedCopy() removes one when given its id. The name
  // check keeps the list to ids that sharedCopyDirPath() accepts.
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
    if (isSafeFolderName(entry.fileName())) out << entry.fileName();
  return out;
}

}  // namespace qiv
