#pragma once

#include "core/imaging/image_geometry.h"
#include "core/imaging/pixel_calibration.h"
#include "core/utils/code_enum.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

enum class AnnotationKind { length, angle, arrow, text };

template <>
struct EnumCodes<AnnotationKind> {
  using E = AnnotationKind;
  static constexpr std::string_view type = "AnnotationKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(length, "length"), QIV_CODE(angle, "angle"),
                                             QIV_CODE(arrow, "arrow"), QIV_CODE(text, "text")};
  static constexpr E fallback = E::length;
};

// A measurement or note drawn on a film, in the film's own coordinates.
// Points by kind: length a, b; angle a, v (the vertex), c; arrow from, to (the
// head); text at. An arrow's text is its caption (none or empty: none); a
// text note's is the note itself.
struct ImageAnnotation {
  QString id;
  AnnotationKind kind = AnnotationKind::length;
  QList<NPoint> points;
  std::optional<QString> text;

  static ImageAnnotation length(QString id, NPoint a, NPoint b);
  static ImageAnnotation angle(QString id, NPoint a, NPoint v, NPoint c);
  static ImageAnnotation arrow(QString id, NPoint from, NPoint to, std::optional<QString> caption = std::nullopt);
  static ImageAnnotation note(QString id, NPoint at, QString text);

  // A copy with one point replaced; a text note has one point whatever the index.
  ImageAnnotation movePoint(int index, NPoint point) const;
  Json toJson() const;
  // Nothing for an item that is not a whole annotation of a known kind.
  static std::optional<ImageAnnotation> fromJson(const Json& value);

  // In source pixels of a film of that size (right on films that are not square).
  double lengthPx(int width, int height) const;
  double degrees(int width, int height) const;

  bool operator==(const ImageAnnotation&) const = default;
};

// The film's annotations column: nothing for no annotations. At most 1,000
// items are written, as at most 1,000 are read.
std::optional<QString> encodeAnnotations(const QList<ImageAnnotation>& annotations);
// Never fails: unreadable items are left out, a text over 1 MiB reads as none.
QList<ImageAnnotation> decodeAnnotations(const std::optional<QString>& text);
double angleDegrees(NPoint a, NPoint v, NPoint c, int width, int height);
std::optional<QString> annotationLabel(const ImageAnnotation& annotation, const PixelCalibration& calibration, bool fa,
                                       int height, int width);

inline constexpr int kMaxAnnotations = 1000;

}  // namespace qiv
