#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The folders directly under the application support folder in which the app
// keeps the clinic's files. Rows hold absolute paths into them.
struct AppFileFolders {
  static QStringList names();  // "radiographs", "documents", "dicom_incoming", "consult_images"

  // Whether the path names a file inside one of those folders on this device.
  // Rows that arrive from other devices may carry any text in a path column;
  // only such a path may be taken as a local file.
  static bool contains(const QString& path);
  // The folder name under `supportDir` that strictly contains the path.
  static std::optional<QString> rootOf(const QString& supportDir, const QString& path);

  // The path as the file system resolves it: links followed, "." and ".."
  // taken away. A path that does not exist (yet) is resolved up to its
  // nearest existing folder and the rest appended.
  static QString resolvedPath(const QString& path);
  // Whether `path` lies strictly inside `folder`, compared as resolved paths
  // (letter case ignored on Windows): no "..", link or spelling of a path
  // leads out of the folder.
  static bool isStrictlyInside(const QString& folder, const QString& path);
};

}  // namespace qiv
