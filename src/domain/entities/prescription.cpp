/*
 * Turns the medication lines and attached images of a prescription into JSON texts and back, and
 * carries image details from one text to another. The image functions that change a text decode
 * it, alter the images and encode the result. Local paths and uploaded URLs travel apart: the sync
 * text leaves paths out, the merge puts this device's paths back on an arriving row, and two
 * further functions add URLs to images that lack one. Signing works on a copy of the prescription.
 */
#include "domain/entities/prescription.h"

#include "domain/entities/app_file_folders.h"
#include "domain/prescriptions/rx_status.h"

#include <QHash>

namespace qiv {

namespace {

QString looseText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  // Text is read through get_ref because dump would put it in quotes; for other values dump gives
  // the JSON text, so true reads as "true".
  return it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>())
                         : QString::fromStdString(it->dump());
}

void putIfNotEmpty(Json& j, const char* key, const QString& value) {
  if (!value.isEmpty()) j[key] = value;
}

}  // namespace

Medication Medication::fromJson(const Json& o) {
  // Filled by position: this order must match the fields of Medication. They are all QString, so a
  // swap would still compile.
  return {looseText(o, "name"), looseText(o, "dosage"),   looseText(o, "frequency"), looseText(o, "duration"),
          looseText(o, "dose"), looseText(o, "quantity"), looseText(o, "form"),      looseText(o, "code")};
}

Json Medication::toJson() const {
  Json j = Json::object();
  j["name"] = name;
  j["dosage"] = dosage;
  j["frequency"] = frequency;
  j["duration"] = duration;
  putIfNotEmpty(j, "dose", dose);
  putIfNotEmpty(j, "quantity", quantity);
  putIfNotEmpty(j, "form", form);
  putIfNotEmpty(j, "code", code);
  return j;
}

QList<Medication> decodeMedications(const QString& text) {
  const Json array = jsonArrayOrEmpty(text);
  QList<Medication> list;
  list.reserve(qsizetype(array.size()));
  // Elements that are not objects are skipped, but an object without known keys still yields a
  // medication of empty fields.
  for (const Json& element : array)
    if (element.is_object()) list.append(Medication::fromJson(element));
  return list;
}

QString encodeMedications(const QList<Medication>& list) {
  Json array = Json::array();
  for (const Medication& m : list) array.push_back(m.toJson());
  return toJsonText(array);
}

RxImage RxImage::fromJson(const Json& o) {
  RxImage image;
  if (auto it = o.find("id"); it != o.end() && it->is_string())
    image.id = QString::fromStdString(it->get<std::string>());
  image.url = shapeText(o, "url");
  image.path = shapeText(o, "path");
  image.caption = shapeText(o, "caption", QString());
  return image;
}

Json RxImage::toJson() const {
  Json j = Json::object();
  if (hasId()) j["id"] = *id;
  if (hasUrl()) j["url"] = *url;
  if (hasPath()) j["path"] = *path;
  putIfNotEmpty(j, "caption", caption);
  return j;
}

QList<RxImage> decodeRxImages(const std::optional<QString>& text) {
  if (!text) return {};
  return decodeJsonText<QList<RxImage>>(*text, [](const Json& value) {
    QList<RxImage> list;
    if (!value.is_array()) return list;
    for (const Json& element : value) {
      // A non-object element is only skipped, but a number as "url" makes fromJson throw and so
      // ends the reading of the whole list.
      if (!element.is_object()) continue;
      RxImage image = RxImage::fromJson(element);
      if (image.isUsable()) list.append(std::move(image));
    }
    return list;
  });
}

QString encodeRxImages(const QList<RxImage>& list) {
  Json array = Json::array();
  for (const RxImage& image : list) array.push_back(image.toJson());
  return toJsonText(array);
}

QString encodeRxImagesForSync(const QList<RxImage>& list) {
  Json array = Json::array();
  for (const RxImage& image : list) {
    // Built without the path, so none can slip into the sent text. {id a, path p} goes out as {id
    // a}; an image with a path alone is dropped.
    RxImage sent{image.id, std::nullopt, std::nullopt, image.caption};
    if (image.hasUrl()) sent.url = image.url;
    else if (!image.hasId()) continue;
    array.push_back(sent.toJson());
  }
  return toJsonText(array);
}

QString mergeRxImagePaths(const std::optional<QString>& incoming, const std::optional<QString>& local) {
  QList<RxImage> result;
  // A path names a file on the device that attached it: one that arrives from
  // elsewhere is never taken, whatever it names. Paths come back only from this
  // device's own stored row.
  for (RxImage image : decodeRxImages(incoming)) {
    // Usability is checked after the path is gone, so an image that carried nothing else is
    // dropped here.
    image.path.reset();
    if (image.isUsable()) result.append(std::move(image));
  }
  const QList<RxImage> mine = decodeRxImages(local);
  if (result.isEmpty() || mine.isEmpty()) return encodeRxImages(result);

  QHash<QString, QString> pathById, pathByUrl;
  for (const RxImage& image : mine) {
    if (!image.hasPath() || !AppFileFolders::contains(*image.path)) continue;
    if (image.hasId()) pathById.insert(*image.id, *image.path);
    if (image.hasUrl()) pathByUrl.insert(*image.url, *image.path);
  }
  for (RxImage& image : result) {
    if (image.hasPath()) continue;
    // The id decides before the URL. With {id a, path p} stored, an incoming {id a, url u, path x}
    // is kept as {id a, url u, path p}, given that p lies in the app's folders.
    std::optional<QString> found;
    if (image.hasId() && pathById.contains(*image.id)) found = pathById.value(*image.id);
    else if (image.hasUrl() && pathByUrl.contains(*image.url)) found = pathByUrl.value(*image.url);
    if (found) image.path = found;
  }
  return encodeRxImages(result);
}

QString keepRxImageLinks(const QString& saved, const std::optional<QString>& stored) {
  QHash<QString, QString> urlById, urlByPath;
  for (const RxImage& image : decodeRxImages(stored)) {
    if (!image.hasUrl()) continue;
    if (image.hasId()) urlById.insert(*image.id, *image.url);
    if (image.hasPath()) urlByPath.insert(*image.path, *image.url);
  }
  if (urlById.isEmpty() && urlByPath.isEmpty()) return saved;
  QList<RxImage> images = decodeRxImages(saved);
  bool linked = false;
  for (RxImage& image : images) {
    if (image.hasUrl()) continue;
    std::optional<QString> url;
    if (image.hasId() && urlById.contains(*image.id)) url = urlById.value(*image.id);
    else if (image.hasPath() && urlByPath.contains(*image.path)) url = urlByPath.value(*image.path);
    if (!url) continue;
    image.url = std::move(url);
    linked = true;
  }
  // Without a new link the saved text goes back untouched; encoding it anew would drop the entries
  // that decoding leaves out.
  return linked ? encodeRxImages(images) : saved;
}

std::optional<QString> fillRxImageLink(const QString& imagesJson, const QString& localPath, const QString& url) {
  QList<RxImage> images = decodeRxImages(imagesJson);
  if (url.isEmpty()) return std::nullopt;
  for (RxImage& image : images) {
    // An image that already has a URL is passed over, so when two share the path, a second call
    // fills the second.
    if (image.path == localPath && !image.hasUrl()) {
      image.url = url;
      return encodeRxImages(images);
    }
  }
  return std::nullopt;
}

QString Prescription::statusKey() const { return RxStatus::normalize(status); }

QList<RxImage> Prescription::images() const {
  QList<RxImage> shown = decodeRxImages(imagesJson);
  shown.removeIf([](const RxImage& image) { return !image.isShown(); });
  return shown;
}

Prescription Prescription::copyWith(const QString& signer, const std::optional<QString>& medications,
                                    const DateTime& signingTime) const {
  Prescription copy = *this;
  copy.doctorName = signer;
  // Null keeps the draft's medication lines, while an empty text replaces them. signedBy stays as
  // it was in the copy.
  if (medications) copy.medicationsJson = *medications;
  copy.signedAt = signingTime;
  copy.status = RxStatus::signedStatus;
  return copy;
}

}  // namespace qiv
