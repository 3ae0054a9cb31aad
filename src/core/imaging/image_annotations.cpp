/*
 * Builds annotations, measures them in source pixels and converts lists of them to and from JSON
 * text. Points are held as fractions of the film's sides, in an order set by the kind; toJson and
 * fromJson take that order from one key table, and the measuring functions depend on it.
 * decodeAnnotations judges each item by itself, so one bad item does not cost the others.
 * annotationLabel joins the measurements to the calibration and language formatting.
 */
#include "core/imaging/image_annotations.h"

#include "core/utils/app_logger.h"

#include <cmath>
#include <numbers>

namespace qiv {

namespace {

// Reading compares this with UTF-16 units and writing with UTF-8 bytes. A unit takes at least one
// byte, so the writer's count errs on the high side.
constexpr qsizetype kMaxAnnotationText = qsizetype(1) << 20;

// Indexed by int(kind), so the rows must follow the order of AnnotationKind. A key's column is its
// point's index in `points`, and a null ends the row.
const char* const kPointKeys[4][3] = {
    {"a", "b", nullptr}, {"a", "v", "c"}, {"from", "to", nullptr}, {"at", nullptr, nullptr}};

}  // namespace

ImageAnnotation ImageAnnotation::length(QString id, NPoint a, NPoint b) {
  return {std::move(id), AnnotationKind::length, {a, b}, std::nullopt};
}
ImageAnnotation ImageAnnotation::angle(QString id, NPoint a, NPoint v, NPoint c) {
  return {std::move(id), AnnotationKind::angle, {a, v, c}, std::nullopt};
}
ImageAnnotation ImageAnnotation::arrow(QString id, NPoint from, NPoint to, std::optional<QString> caption) {
  return {std::move(id), AnnotationKind::arrow, {from, to}, std::move(caption)};
}
ImageAnnotation ImageAnnotation::note(QString id, NPoint at, QString text) {
  return {std::move(id), AnnotationKind::text, {at}, std::move(text)};
}

// An index outside the points gives back an unchanged copy.
ImageAnnotation ImageAnnotation::movePoint(int index, NPoint point) const {
  ImageAnnotation copy = *this;
  if (kind == AnnotationKind::text) index = 0;
  if (index >= 0 && index < copy.points.size()) copy.points[index] = point;
  return copy;
}

Json ImageAnnotation::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = code(kind);
  const auto& keys = kPointKeys[int(kind)];
  // value(i) gives a default point where the list is too short, so an incomplete annotation can
  // still be written.
  for (int i = 0; i < 3 && keys[i]; ++i) j[keys[i]] = points.value(i).toJson();
  // An empty caption is left out and reads back as none, so such an arrow does not compare equal
  // after a round trip. A note's text is written even when empty, because fromJson refuses a note
  // without it.
  if (kind == AnnotationKind::arrow && text && !text->isEmpty()) j["text"] = *text;
  if (kind == AnnotationKind::text) j["text"] = text.value_or(QString());
  return j;
}

// Types are checked before each get, so a wrong one gives nothing instead of throwing. One missing
// or unreadable point rejects the whole item, which keeps the number of points right for its kind.
std::optional<ImageAnnotation> ImageAnnotation::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = value.find("id");
  if (id == value.end() || !id->is_string() || id->get<std::string>().empty()) return std::nullopt;
  const auto kindValue = value.find("kind");
  if (kindValue == value.end() || !kindValue->is_string()) return std::nullopt;
  const auto kind = tryFromCode<AnnotationKind>(QString::fromStdString(kindValue->get<std::string>()));
  if (!kind) return std::nullopt;
  ImageAnnotation a;
  a.id = QString::fromStdString(id->get<std::string>());
  a.kind = *kind;
  const auto& keys = kPointKeys[int(*kind)];
  for (int i = 0; i < 3 && keys[i]; ++i) {
    const auto at = value.find(keys[i]);
    if (at == value.end()) return std::nullopt;
    const auto point = NPoint::fromJson(*at);
    if (!point) return std::nullopt;
    a.points.append(*point);
  }
  const auto text = value.find("text");
  const bool textIsText = text != value.end() && text->is_string();
  // An arrow whose text is not a string survives without a caption; for a note the same fault
  // rejects the item.
  if (*kind == AnnotationKind::arrow && textIsText) a.text = QString::fromStdString(text->get<std::string>());
  if (*kind == AnnotationKind::text) {
    if (!textIsText) return std::nullopt;
    a.text = QString::fromStdString(text->get<std::string>());
  }
  return a;
}

// Each axis is scaled by its own side before the distance is taken: from (0, 0) to (0.3, 0.8) on a
// 1000 x 500 film is 300 by 400 pixels, so 500.
double ImageAnnotation::lengthPx(int width, int height) const {
  if (points.size() < 2) return 0;
  const double dx = (points[0].x - points[1].x) * width;
  const double dy = (points[0].y - points[1].y) * height;
  return std::sqrt(dx * dx + dy * dy);
}

double ImageAnnotation::degrees(int width, int height) const {
  if (points.size() < 3) return 0;
  return angleDegrees(points[0], points[1], points[2], width, height);
}

// The arms are scaled to pixels first, or the angle would be skewed on a film that is not square:
// arms (0.1, 0) and (0.1, 0.2) on 2000 x 1000 make 45 degrees, not about 63. An arm of no length
// gives 0.
double angleDegrees(NPoint a, NPoint v, NPoint c, int width, int height) {
  const double ux = (a.x - v.x) * width, uy = (a.y - v.y) * height;
  const double wx = (c.x - v.x) * width, wy = (c.y - v.y) * height;
  const double lu = std::sqrt(ux * ux + uy * uy);
  const double lw = std::sqrt(wx * wx + wy * wy);
  if (lu == 0 || lw == 0) return 0;
  // Rounding can push the cosine of parallel arms just past 1, where acos returns NaN.
  const double cosine = std::clamp((ux * wx + uy * wy) / (lu * lw), -1.0, 1.0);
  return std::acos(cosine) * 180 / std::numbers::pi;
}

std::optional<QString> encodeAnnotations(const QList<ImageAnnotation>& annotations) {
  if (annotations.isEmpty()) return std::nullopt;
  Json items = Json::array();
  qsizetype size = 0;
  for (const ImageAnnotation& a : annotations) {
    if (items.size() >= std::size_t(kMaxAnnotations)) break;
    Json item = a.toJson();
    // The extra one is for the comma between items; the 64 held back below leave room for the
    // enclosing object.
    size += qsizetype(item.dump().size()) + 1;
    // Stopping here, rather than skipping one large item, keeps what is stored an unbroken run
    // from the start of the list.
    if (size > kMaxAnnotationText - 64) break;
    items.push_back(std::move(item));
  }
  Json document = Json::object();
  document["v"] = 1;
  document["items"] = std::move(items);
  return toJsonText(document);
}

QList<ImageAnnotation> decodeAnnotations(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty() || text->size() > kMaxAnnotationText) return {};
  const auto parsed = tryParseJson(*text);
  if (!parsed || !parsed->is_object()) return {};
  const auto items = parsed->find("items");
  if (items == parsed->end() || !items->is_array()) return {};
  QList<ImageAnnotation> out;
  for (const Json& item : *items) {
    // Only items that could be read count towards the limit, and it is tested before the next is
    // taken, so exactly 1,000 items give no warning.
    if (out.size() >= kMaxAnnotations) {
      AppLogger::warning(QStringLiteral("RadiographRenderer"),
                         QStringLiteral("annotations past the first %1 left out").arg(kMaxAnnotations));
      break;
    }
    if (auto a = ImageAnnotation::fromJson(item)) out.append(std::move(*a));
  }
  return out;
}

// Height comes before width here, the reverse of the measuring functions; swapped arguments would
// still compile. An arrow without a caption gives an empty label, not an absent one.
std::optional<QString> annotationLabel(const ImageAnnotation& annotation, const PixelCalibration& calibration, bool fa,
                                       int height, int width) {
  switch (annotation.kind) {
    case AnnotationKind::text: return annotation.text.value_or(QString());
    case AnnotationKind::arrow: return annotation.text.value_or(QString());
    case AnnotationKind::angle: return formatAngle(fa, annotation.degrees(width, height));
    case AnnotationKind::length: return formatLength(calibration, fa, annotation.lengthPx(width, height));
  }
  return std::nullopt;
}

}  // namespace qiv
