#pragma once

// Anti-aliased lines with round caps and joins, discs and rings, drawn
// straight into a premultiplied image: the 3D chart's canals and perio lines.
// QPainter would take each short line through its path stroker and its
// rasteriser, which for a frame's hundred lines costs as much as its
// triangles. A line is the union of the capsules around its segments (what a
// round-joined stroke is), so a pixel where segments meet is covered once;
// a pixel's coverage is its centre's distance to the shape, softened over one
// pixel, and its colour goes over the pixel source-over in the painter's
// premultiplied arithmetic.

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qiv {

class RoundStrokes {
 public:
  // `target` must be Format_ARGB32_Premultiplied; positions and widths are
  // multiplied by `scale` (device pixels per logical pixel).
  RoundStrokes(QImage& target, double scale);

  // Points as x, y pairs; a single point draws a dot of the line's width. A
  // shape with a coordinate that is not finite is not drawn.
  void line(std::span<const float> xy, double width, std::uint32_t argb);
  void line(const QPolygonF& points, double width, std::uint32_t argb);
  void disc(QPointF centre, double radius, std::uint32_t argb);
  // A circle's outline `width` wide.
  void ring(QPointF centre, double radius, double width, std::uint32_t argb);

 private:
  void lineThrough(std::span<const QPointF> devicePoints, double width, std::uint32_t argb);
  void round(QPointF deviceCentre, double radius, double halfWidth, std::uint32_t argb);
  bool begin(QRectF bounds, double reach);
  void blend(std::uint32_t argb);

  QImage& target_;
  double scale_;
  QRect box_;                                 // the shape's pixels, within the image
  std::vector<float> coverage_;               // 0…1 per pixel of the box
  std::vector<std::pair<int, int>> touched_;  // per row of the box, its first and last pixel written
  std::vector<QPointF> points_;
};

}  // namespace qiv
