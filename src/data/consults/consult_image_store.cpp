#include "data/consults/consult_image_store.h"

#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/json.h"
#include "data/documents/document_storage.h"
#include "domain/entities/app_file_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qiv {
namespace {

const QString kFolderName = QStringLiteral("consult_images");

}  // namespace

QString ConsultImageStore::folder() { return QDir(AppSupportDir::get()).filePath(kFolderName); }

QString ConsultImageStore::keep(const QByteArray& bytes, const QString& extension) {
  return saveAppFile(kFolderName, bytes, extension);
}

bool ConsultImageStore::isKeptImage(const QString& path) {
  static const QRegularExpression kName(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.[a-z0-9]{1,8}$"));
  if (path.isEmpty() || AppSupportDir::get().isEmpty()) return false;
  const QFileInfo info(path);
  // The name this device gives, directly in the folder as this device spells
  // it: no "..", no other spelling, no subfolder; then no link out of it.
  return kName.match(info.fileName()).hasMatch() && path == QDir(folder()).filePath(info.fileName()) &&
         AppFileFolders::isStrictlyInside(folder(), path) && !info.isSymLink();
}

namespace {

// Every "file_path" text of an images_json array.
QStringList imagePathsOf(const std::optional<QString>& imagesJson) {
  QStringList out;
  if (!imagesJson || imagesJson->isEmpty()) return out;
  const auto list = tryParseJson(*imagesJson);
  if (!list || !list->is_array()) return out;
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    if (const auto path = jsonOptString(e, "file_path")) out.append(*path);
  }
  return out;
}

}  // namespace

QStringList ConsultImageStore::keptImagesOf(const std::optional<QString>& imagesJson) {
  QStringList out;
  for (const QString& path : imagePathsOf(imagesJson))
    if (isKeptImage(path)) out.append(path);
  return out;
}

QStringList ConsultImageStore::waitingImagesOf(const std::optional<QString>& imagesJson, const QString& tag) {
  QStringList out;
  for (const QString& path : imagePathsOf(imagesJson)) {
    if (path.isEmpty() || path.startsWith(QStringLiteral("http"))) continue;
    if (isKeptImage(path)) out.append(path);
    else AppLogger::warning(tag, QStringLiteral("a consult picture outside the kept pictures not uploaded"));
  }
  return out;
}

void ConsultImageStore::removeKept(const QStringList& paths, const QString& tag) {
  for (const QString& path : paths) {
    if (!isKeptImage(path)) {
      AppLogger::warning(tag, QStringLiteral("a consult picture outside the kept pictures left alone"));
      continue;
    }
    if (QFile::exists(path) && !QFile::remove(path))
      AppLogger::warning(tag, QStringLiteral("a kept consult picture could not be removed"));
  }
}

}  // namespace qiv
