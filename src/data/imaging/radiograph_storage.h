#pragma once

#include <QByteArray>
#include <QString>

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
  // Removes the file when it lies inside "radiographs" or "dicom_incoming";
  // a missing file or one elsewhere is left alone. Throws when removal fails.
  void deleteFile(const QString& path) const;
  // The folder received DICOM files are written to, made when missing.
  // Throws AppException when it cannot be made.
  QString incomingDicomDirectory() const;

  // Whether the path names a file strictly inside one of those two folders:
  // the only local files a film row may point at.
  static bool holds(const QString& path);
};

}  // namespace qiv
