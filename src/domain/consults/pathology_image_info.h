#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One image of a pathology case (`images_json`).
struct PathologyImageInfo {
  QString filePath;  // a local file path, or the remote URL once uploaded
  QString type = QStringLiteral("Other");
  std::optional<QString> caption;
  int sortOrder = 0;

  // A path beginning with "http" is the uploaded copy.
  bool isUploaded() const { return filePath.startsWith(QStringLiteral("http")); }
  // Whether the picture is a file of this device: one the app keeps in its
  // "consult_images" folder. A row another device wrote may carry any text
  // here; any other path is a picture that is not on this device, never to be
  // opened, uploaded, printed, moved or removed.
  bool isOnThisDevice() const { return isLocalConsultImage(filePath); }
  // The one rule for the pictures of either consult table: the folder's own
  // spelling, a "<uuid>.<ext>" name (as this device names them) directly in
  // it, and no link leading elsewhere.
  static bool isLocalConsultImage(const QString& path);
  // The application support folder's "consult_images"; empty without one.
  static QString consultImagesFolder();
  // A kept picture larger than this is no photo of a lesion: never read.
  static constexpr qint64 kMaxLocalBytes = 40 * 1024 * 1024;

  // Sorted by sort order. Blank text or null gives none; one value of the
  // wrong kind, or an element that is not an object, empties the column.
  static QList<PathologyImageInfo> decodeList(const std::optional<QString>& text);
  // All four keys for every image, a missing caption as null.
  static QString encodeList(const QList<PathologyImageInfo>& images);

  friend bool operator==(const PathologyImageInfo&, const PathologyImageInfo&) = default;
};

}  // namespace qiv
