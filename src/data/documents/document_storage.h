#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Where the files of patient documents lie on this device. Every file stays
// inside the app's own folders under the application support folder (never
// the temporary folder): the device copy of an added document in
// "documents", and the copies fetched from object storage for opening in
// "documents/shared_copies/<document id>". Only paths inside the app's
// folders are ever removed.
class DocumentStorage {
 public:
  static QString folder();
  static QString sharedCopiesFolder();

  // "^[A-Za-z0-9_-]{1,64}$": an id that may name a folder.
  static bool isSafeFolderName(const QString& id);
  // One leading "." dropped, lower-cased, kept when it is 1-8 of a-z and 0-9, else "bin".
  static QString safeExtension(const QString& text);

  // The largest file a document may have: 25 MiB (exactly that is taken).
  static constexpr qint64 kMaxFileBytes = 26214400;

  // Writes the bytes (flushed) to a new file named by a random UUID and the
  // safe extension in "documents"; answers its full path. Throws AppException.
  static QString saveBytes(const QByteArray& bytes, const QString& extension);
  // Copies a file the same way, piece by piece, never holding it whole. A
  // file larger than `maxBytes` (checked before the copy, and again while it
  // runs, should it grow) is refused and nothing is left behind. Throws
  // AppException.
  static QString copyFile(const QString& sourcePath, const QString& extension, qint64 maxBytes = kMaxFileBytes);
  // Removes the file when it exists inside the app's folders; a missing file
  // or one elsewhere is left alone. Throws when the removal fails.
  static void deleteFile(const QString& path);

  // The folder of a document's fetched copy; none for an unsafe id.
  static std::optional<QString> sharedCopyDirPath(const QString& id);
  // Removes the document's fetched copy with its folder; nothing when there is none.
  static void deleteSharedCopy(const QString& id);
  // The ids of the fetched copies on this device (folders with safe names; links not followed).
  static QStringList sharedCopyIds();
};

// Writes bytes (flushed) to a new file named by a random UUID and the safe
// extension inside the app's folder `folderName` (created when missing);
// answers its full path. Throws AppException when the file cannot be written.
QString saveAppFile(const QString& folderName, const QByteArray& bytes, const QString& extension);

}  // namespace qiv
