#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The consult pictures this device keeps while they wait for their upload:
// the "consult_images" folder under the application support folder, one
// file per picture named by a fresh UUID and its extension. A consult row
// may come from another device with any text as a picture's path; only a
// path of exactly that form is ever read or removed.
struct ConsultImageStore {
  static QString folder();
  // Writes the bytes (flushed) to a new file and answers its full path.
  // Throws when the file cannot be written.
  static QString keep(const QByteArray& bytes, const QString& extension);
  // The kept pictures a consult's images_json names.
  static QStringList keptImagesOf(const std::optional<QString>& imagesJson);
  // The uploaded pictures (URLs) a consult's images_json names.
  static QStringList uploadedImagesOf(const std::optional<QString>& imagesJson);
  // Those of them still waiting for their upload: every kept one. A path
  // that is neither a URL nor a kept picture is logged under `tag` and left
  // out: a row from another device may name any file.
  static QStringList waitingImagesOf(const std::optional<QString>& imagesJson, const QString& tag);
  // Removes those of the paths that are kept pictures; others are logged
  // and left alone. Never throws.
  static void removeKept(const QStringList& paths, const QString& tag);
};

}  // namespace qiv
