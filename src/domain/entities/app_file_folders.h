#pragma once

#include <QString>
#include <QStringList>

namespace qiv {

// The folders directly under the application support folder in which the app
// keeps the clinic's files. Rows hold absolute paths into them.
struct AppFileFolders {
  static QStringList names();  // "radiographs", "documents", "dicom_incoming", "consult_images"

  // Whether the path names a file inside one of those folders on this device.
  // Rows that arrive from other devices may carry any text in a path column;
  // only such a path may be taken as a local file.
  static bool contains(const QString& path);
};

}  // namespace qiv
