#pragma once

#include "data/capture/file_stamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The app's folders of films and clinical pictures ("radiographs", which
// consent, form and intake signatures share) and of received DICOM files
// ("dicom_incoming"), under the application support folder. Every saved
// file gets a new random name and is never changed in place.
class RadiographStorage {
 public:
  static QString folder();
  static QString incomingFolder();

  // Writes the bytes (flushed) to a new file "<UUID>.<safe extension>" in
  // "radiographs"; answers its full path. Throws AppException.
  QString saveBytes(const QByteArray& bytes, const QString& extension) const;
  // The same file left to the system's cache, for a run of films flushed
  // together: a record may point at it only once `flushFiles` answered it
  // flushed. A write that fails leaves no file. Throws AppException.
  QString writeBytes(const QByteArray& bytes, const QString& extension) const;
  // A received file of "dicom_incoming" as a film's own file without copying
  // its bytes: a second name of it in "radiographs", made only while the file
  // has the stamp it was read with, and like `writeBytes` not yet flushed.
  // Received files are never rewritten (a newer object under the same name
  // replaces the name, not the data), so the film's file stays what was
  // read. None when no such name can be made (another volume, a file system
  // without them) or the file changed.
  std::optional<QString> linkReceived(const QString& path, const FileStamp& readAs, const QString& extension) const;
  // Hands the files to the disk, so that a power cut cannot leave one of them
  // empty or cut short: the writing of every file is started before any is
  // waited for, so a run of files costs about one flush. Answers the paths
  // that could not be opened or that the disk refused.
  QStringList flushFiles(const QStringList& paths) const;
  // Removes the file when it lies inside "radiographs" or "dicom_incoming";
  // a missing file or one elsewhere is left alone. Throws when removal fails.
  void deleteFile(const QString& path) const;
  // The folder received DICOM files are written to, made when missing.
  // Throws AppException when it cannot be made.
  QString incomingDicomDirectory() const;

  // Whether the path names a file strictly inside one of those two folders:
  // the only local files a film row may point at.
  static bool holds(const QString& path);

 private:
  // A new name in "radiographs", the folder made when missing; throws AppException.
  static QString newFilmPath(const QString& extension);
};

}  // namespace qiv
