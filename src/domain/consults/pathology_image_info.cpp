/*
 * Converts the images of a consult between a list and its JSON text, and decides whether a stored
 * path is a picture kept by this device. Decoding is all or nothing: the elements are checked one
 * by one, and a single bad one costs the whole list. The result is sorted by sort order, while
 * encoding writes the images in the order given.
 */
#include "domain/consults/pathology_image_info.h"

#include "core/utils/app_support_dir.h"
#include "core/utils/json.h"
#include "domain/entities/app_file_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace qiv {

QString PathologyImageInfo::consultImagesFolder() {
  const QString support = AppSupportDir::get();
  return support.isEmpty() ? QString() : QDir(support).filePath(QStringLiteral("consult_images"));
}

// Without a support folder no path counts as local. The path is compared with one rebuilt from the
// folder and the bare file name, so "consult_images/sub/<name>" fails: the rebuilt path lacks
// "sub".
bool PathologyImageInfo::isLocalConsultImage(const QString& path) {
  // Lower case only, for the hexadecimal digits and the extension alike.
  static const QRegularExpression kName(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.[a-z0-9]{1,8}$"));
  const QString folder = consultImagesFolder();
  if (path.isEmpty() || folder.isEmpty()) return false;
  const QFileInfo info(path);
  // The name this device gives, directly in the folder as this device spells
  // it: no "..", no other spelling, no subfolder; then no link out of it.
  return kName.match(info.fileName()).hasMatch() && path == QDir(folder).filePath(info.fileName()) &&
         AppFileFolders::isStrictlyInside(folder, path) && !info.isSymLink();
}

QList<PathologyImageInfo> PathologyImageInfo::decodeList(const std::optional<QString>& text) {
  if (!text) return {};
  return decodeJsonText<QList<PathologyImageInfo>>(*text, [](const Json& value) {
    QList<PathologyImageInfo> list;
    if (!value.is_array()) return list;
    for (const Json& element : value) {
      if (!element.is_object()) return QList<PathologyImageInfo>();
      // The path is the one key an element must have; a missing sort order keeps the default of 0.
      auto path = element.find("file_path");
      if (path == element.end() || !path->is_string()) throw JsonShapeError();
      PathologyImageInfo image;
      image.filePath = QString::fromStdString(path->get<std::string>());
      image.type = shapeText(element, "type", QStringLiteral("Other"));
      image.caption = shapeText(element, "caption");
      if (auto order = element.find("sort_order"); order != element.end() && !order->is_null()) {
        if (!order->is_number()) throw JsonShapeError();
        const auto n = jsonNumberAsInt(*order);
        // Checked before the narrowing cast: 3000000000 is above the int maximum of 2147483647 and
        // is rejected instead of being cut down to another number.
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) throw JsonShapeError();
        image.sortOrder = int(*n);
      }
      list.append(std::move(image));
    }
    // Sorting positions rather than the images keeps equal sort orders in
    // their stored order and moves no optional captions around.
    QList<qsizetype> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    // Sort orders 2, 0, 2 turn the positions 0, 1, 2 into 1, 0, 2: the two equal images keep their
    // relative order, which a plain sort would not promise.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return list[a].sortOrder < list[b].sortOrder; });
    QList<PathologyImageInfo> sorted;
    sorted.reserve(list.size());
    for (qsizetype i : order) sorted.append(list[i]);
    return sorted;
  });
}

// Uses the same four keys decodeList() reads; a key changed in one must change in the other.
QString PathologyImageInfo::encodeList(const QList<PathologyImageInfo>& images) {
  Json array = Json::array();
  for (const PathologyImageInfo& image : images) {
    Json j = Json::object();
    j["file_path"] = image.filePath;
    j["type"] = image.type;
    j["caption"] = image.caption ? Json(*image.caption) : Json(nullptr);
    j["sort_order"] = image.sortOrder;
    array.push_back(std::move(j));
  }
  return toJsonText(array);
}

}  // namespace qiv
