/*
 * Keeps consult pictures as files on the device and sorts the paths in a case's images_json by
 * where each picture lives. The sorting methods share one lenient parser and differ only in their
 * filter: a path starting with "http" counts as uploaded, one PathologyImageInfo recognises as
 * kept here. Deletion applies that same test before touching a file.
 */
#include "data/consults/consult_image_store.h"

#include "core/utils/app_logger.h"
#include "core/utils/json.h"
#include "data/documents/document_storage.h"
#include "domain/consults/pathology_image_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qiv {
namespace {

// New pictures are written under this name, while folder() and the kept test rely on
// PathologyImageInfo, so the two must agree.
const QString kFolderName = QStringLiteral("consult_images");

}  // namespace

QString ConsultImageStore::folder() { return PathologyImageInfo::consultImagesFolder(); }

QString ConsultImageStore::keep(const QByteArray& bytes, const QString& extension) {
  return saveAppFile(kFolderName, bytes, extension);
}

namespace {

// Every "file_path" text of an images_json array.
QStringList imagePathsOf(const std::optional<QString>& imagesJson) {
  QStringList out;
  if (!imagesJson || imagesJson->isEmpty()) return out;
  const auto list = tryParseJson(*imagesJson);
  // Unreadable JSON or a non-array gives an empty list, the same as a case without pictures.
  if (!list || !list->is_array()) return out;
  for (const Json& e : *list) {
    // One odd entry does not lose the rest: [7, {"file_path": "a.png"}] still yields "a.png".
    if (!e.is_object()) continue;
    if (const auto path = jsonOptString(e, "file_path")) out.append(*path);
  }
  return out;
}

}  // namespace

QStringList ConsultImageStore::keptImagesOf(const std::optional<QString>& imagesJson) {
  QStringList out;
  for (const QString& path : imagePathsOf(imagesJson))
    if (PathologyImageInfo::isLocalConsultImage(path)) out.append(path);
  return out;
}

QStringList ConsultImageStore::uploadedImagesOf(const std::optional<QString>& imagesJson) {
  QStringList out;
  for (const QString& path : imagePathsOf(imagesJson))
    if (path.startsWith(QStringLiteral("http"))) out.append(path);
  return out;
}

QStringList ConsultImageStore::waitingImagesOf(const std::optional<QString>& imagesJson, const QString& tag) {
  QStringList out;
  for (const QString& path : imagePathsOf(imagesJson)) {
    // Uploaded and empty paths are skipped silently; only other paths outside the kept pictures
    // are logged.
    if (path.isEmpty() || path.startsWith(QStringLiteral("http"))) continue;
    if (PathologyImageInfo::isLocalConsultImage(path)) out.append(path);
    else AppLogger::warning(tag, QStringLiteral("a consult picture outside the kept pictures not uploaded"));
  }
  return out;
}

void ConsultImageStore::removeKept(const QStringList& paths, const QString& tag) {
  for (const QString& path : paths) {
    if (!PathologyImageInfo::isLocalConsultImage(path)) {
      AppLogger::warning(tag, QStringLiteral("a consult picture outside the kept pictures left alone"));
      continue;
    }
    // A file already gone is no failure, and one that cannot be removed is logged without stopping
    // the loop.
    if (QFile::exists(path) && !QFile::remove(path))
      AppLogger::warning(tag, QStringLiteral("a kept consult picture could not be removed"));
  }
}

}  // namespace qiv
