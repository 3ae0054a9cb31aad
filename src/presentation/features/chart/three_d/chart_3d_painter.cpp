/*
 * Draws a rendered frame's triangles and lays the overlays over them in a fixed order: canals,
 * sockets, perio lines, markers, labels, mobility badges. paint() wraps paintInto() with a
 * transparent layer at device resolution. Triangles and round strokes write the image's pixels
 * directly, while shapes and text go through a QPainter, so the two kinds of drawing take turns on
 * one image. Overlay positions are in logical pixels and are scaled on the way in. The scene is
 * rendered afresh for each paint and for each list of accessibility nodes.
 */
#include "presentation/features/chart/three_d/chart_3d_painter.h"

#include "presentation/features/chart/three_d/round_strokes.h"
#include "presentation/features/chart/three_d/triangle_filler.h"
#include "presentation/features/chart/tooth_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

// Reads flat x, y pairs. The bound i + 1 drops a lone last value, and empty input gives an empty
// path.
QPainterPath polylineOf(const std::vector<float>& xy, bool closed) {
  QPainterPath path;
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    const QPointF p(xy[i], xy[i + 1]);
    if (i == 0) path.moveTo(p);
    else path.lineTo(p);
  }
  if (closed) path.closeSubpath();
  return path;
}

QRgb bandColour(PerioDepthBand band) {
  switch (band) {
    case PerioDepthBand::healthy: return Chart3DPerioColors::healthy;
    case PerioDepthBand::moderate: return Chart3DPerioColors::moderate;
    case PerioDepthBand::deep: return Chart3DPerioColors::deep;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a band is added.
  return Chart3DPerioColors::healthy;
}

// A stroke in a translucent colour through the chart's translucent fill: the
// raster engine would hand its many spans to Qt's thread pool and wait.
void strokeTranslucent(QPainter& p, const QPainterPath& path, const QPen& pen) {
  if (pen.color().alpha() == 255) {
    p.strokePath(path, pen);
    return;
  }
  // The stroker takes width, caps and joins from the pen but yields only an outline, so the colour
  // is passed separately.
  QPainterPathStroker stroker(pen);
  fillTranslucent(p, stroker.createStroke(path), pen.color());
}

void fillBatches(QImage& image, double scale, const dental3d::RenderedFrame& frame) {
  TriangleFiller filler(image, scale);
  for (const dental3d::DrawBatch& b : frame.batches) filler.fill(b.positions, b.colors, b.indices);
}

}  // namespace

Chart3DPainter::Chart3DPainter(Chart3DPainterInputs inputs) : in_(std::move(inputs)) {}

dental3d::RenderedFrame Chart3DPainter::frame() const {
  // Renders anew on each call. paintInto() keeps the result, so its triangles and overlays agree
  // on one projection.
  return dental3d::SceneRenderer().render(*in_.scene, in_.settings, in_.style->sceneStyle);
}

void Chart3DPainter::paint(QPainter& painter) const {
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Rounded up so that a partial last pixel is still covered: 333 logical pixels at a ratio of 1.5
  // need 499.5, hence 500.
  QImage layer(QSize(int(std::ceil(in_.settings.width * dpr)), int(std::ceil(in_.settings.height * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, which would show through wherever nothing is drawn.
  layer.fill(Qt::transparent);
  paintInto(layer, dpr);
  // Set only after drawing: a QPainter opened on an image that already has a ratio applies it too,
  // and paintInto() would then scale twice. From here on the layer counts in logical size for the
  // blit.
  layer.setDevicePixelRatio(dpr);
  painter.drawImage(QPointF(0, 0), layer);
}

void Chart3DPainter::paintInto(QImage& image, double scale) const {
  const dental3d::RenderedFrame f = frame();
  fillBatches(image, scale, f);
  // Lines and dots straight into the image, the rest through a painter, in
  // the overlays' order; no painter is open while the image is written.
  RoundStrokes strokes(image, scale);
  paintCanals(strokes, f);
  auto painterOn = [&](QPainter& p) {
    p.begin(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
  };
  if (!f.sockets.empty()) {
    // Local to this block, so its destructor ends it before paintPerio() writes to the image
    // again.
    QPainter p;
    painterOn(p);
    paintSockets(p, f);
  }
  paintPerio(strokes, f);
  QPainter p;
  painterOn(p);
  paintMarkers(p, f);
  if (in_.showLabels) paintLabels(p, f);
  paintMobility(p, f);
}

// Cuts by arc length, so a dash bends round a vertex and keeps its length. A contour 12 long gives
// the pieces 0 to 5 and 10 to 12. The pattern starts anew on each contour, and one of zero length
// gives nothing.
QPainterPath Chart3DPainter::dashed(const QPainterPath& path) {
  constexpr double piece = 5;
  QPainterPath out;
  for (const QPolygonF& contour : path.toSubpathPolygons()) {
    // Arc length at each vertex, then the pieces [10k, 10k + 5] cut out of it.
    std::vector<double> at{0};
    for (int i = 1; i < contour.size(); ++i)
      at.push_back(at.back() + std::hypot(contour[i].x() - contour[i - 1].x(), contour[i].y() - contour[i - 1].y()));
    const double length = at.back();
    auto pointAt = [&](double s) {
      // Finds the first vertex beyond s, so s lies between vertices i - 1 and i. With lengths {0,
      // 3, 7} and s = 5, i is 2 and the point is halfway along the second edge. As at[0] is 0 and
      // s is not negative, i is at least 1.
      const auto i = std::size_t(std::upper_bound(at.begin(), at.end(), s) - at.begin());
      // At the full length no vertex lies beyond s, so the contour's end is the answer.
      if (i >= at.size()) return contour.back();
      const double span = at[i] - at[i - 1];
      const double f = span > 0 ? (s - at[i - 1]) / span : 0;
      return contour[int(i) - 1] + (contour[int(i)] - contour[int(i) - 1]) * f;
    };
    for (double start = 0; start < length; start += 2 * piece) {
      const double end = std::min(start + piece, length);
      out.moveTo(pointAt(start));
      // Only vertices strictly inside the piece are added; its two ends come from pointAt().
      for (std::size_t i = 0; i < at.size(); ++i)
        if (at[i] > start && at[i] < end) out.lineTo(contour[int(i)]);
      out.lineTo(pointAt(end));
    }
  }
  return out;
}

void Chart3DPainter::paintCanals(RoundStrokes& strokes, const dental3d::RenderedFrame& frame) const {
  for (const dental3d::CanalLine& c : frame.canals) {
    // A canal without a colour of its own is drawn thinner, in the translucent default.
    const double width = c.color ? 2.4 : 1.68;
    const QRgb colour = c.color ? *c.color : kDefaultCanal;
    if (!c.dashed) {
      strokes.line(c.points, width, colour);
      continue;
    }
    // The strokes take one polyline at a time, so the dash path is split again into its pieces.
    for (const QPolygonF& piece : dashed(polylineOf(c.points, false)).toSubpathPolygons())
      strokes.line(piece, width, colour);
  }
}

void Chart3DPainter::paintSockets(QPainter& p, const dental3d::RenderedFrame& frame) const {
  if (frame.sockets.empty()) return;
  QColor fill = in_.socketColor, stroke = in_.socketColor;
  // These alphas replace whatever alpha socketColor carries: a faint fill under a stronger edge.
  fill.setAlphaF(0.14f);
  stroke.setAlphaF(0.7f);
  for (const dental3d::SocketOutline& s : frame.sockets) {
    const QPainterPath path = polylineOf(s.points, true);
    fillTranslucent(p, path, fill);
    strokeTranslucent(p, path, QPen(stroke, 1.3));
  }
}

void Chart3DPainter::paintPerio(RoundStrokes& strokes, const dental3d::RenderedFrame& frame) const {
  const QRgb halo = in_.haloColor.rgba();
  for (const dental3d::PerioSegment& s : frame.perio) {
    // The halo goes first and is 2 wider, so a rim of 1 shows on each side of the band's colour.
    strokes.line(s.points, 5.4, halo);
    strokes.line(s.points, 3.4, bandColour(s.band));
    const QPointF middle(s.x, s.y);
    if (s.bleeding) {
      strokes.disc(middle, 4.6, halo);
      strokes.disc(middle, 3.4, Chart3DPerioColors::bleeding);
    }
    // Larger than the bleeding dot's halo of 4.6, so a place with both signs shows both.
    if (s.suppuration) strokes.ring(middle, 6.0, 2, Chart3DPerioColors::suppuration);
  }
}

void Chart3DPainter::paintMarkers(QPainter& p, const dental3d::RenderedFrame& frame) const {
  if (in_.style->markers.empty()) return;
  const QPen halo(in_.haloColor, 2);
  for (const dental3d::ScreenAnchor& tip : frame.tips) {
    const auto found = in_.style->markers.find(tip.tooth);
    if (found == in_.style->markers.end()) continue;
    const auto& markers = found->second;
    const double n = double(markers.size());
    for (std::size_t j = 0; j < markers.size(); ++j) {
      const ChartMarker& m = markers[j];
      // Centres the row on the tip with 13 between neighbours: two markers stand at -6.5 and +6.5,
      // three at -13, 0 and +13.
      const double x = tip.x - (n - 1) * 6.5 + double(j) * 13, y = tip.y;
      // The marker before may have left a solid brush, which would fill this one's halo or
      // diamond.
      p.setBrush(Qt::NoBrush);
      // An AI marker is an open diamond whatever its flagged and proposed fields say.
      if (m.ai) {
        const QPolygonF diamond({{x, y - 6.5}, {x + 6.5, y}, {x, y + 6.5}, {x - 6.5, y}});
        p.setPen(QPen(in_.haloColor, 4));
        p.drawPolygon(diamond);
        p.setPen(QPen(m.color, 2));
        p.drawPolygon(diamond);
        continue;
      }
      p.setPen(halo);
      p.drawEllipse(QPointF(x, y), 6.0, 6.0);
      if (m.flagged) {
        p.save();
        // Clips to the left half, so the solid disc comes out as a half disc. The clip must be
        // lifted by restore() before the full outline is drawn.
        p.setClipRect(QRectF(QPointF(x - 7, y - 7), QPointF(x, y + 7)));
        p.setPen(Qt::NoPen);
        p.setBrush(m.color);
        p.drawEllipse(QPointF(x, y), 5.0, 5.0);
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m.color, 2));
        p.drawEllipse(QPointF(x, y), 5.0, 5.0);
      } else if (m.proposed) {
        p.setPen(QPen(m.color, 2));
        p.drawEllipse(QPointF(x, y), 5.0, 5.0);
      } else {
        p.setPen(Qt::NoPen);
        p.setBrush(m.color);
        p.drawEllipse(QPointF(x, y), 5.0, 5.0);
      }
    }
  }
}

// The text alone is the key, so a cached layout keeps the font and direction of the call that made
// it; the cache must be cleared when either changes. The returned reference points into the hash
// and may dangle after the next insert, so it is used up before another text is laid out.
const QStaticText& Chart3DPainter::laidOut(const QString& text, Qt::LayoutDirection direction) const {
  auto found = in_.textCache->find(text);
  if (found != in_.textCache->end()) return *found;
  QStaticText t(text);
  t.setTextFormat(Qt::PlainText);
  QTextOption option;
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  t.setTextOption(option);
  // Lays the text out for this font now, so that size() already measures it when the pill is
  // sized.
  t.prepare(QTransform(), in_.labelFont);
  return *in_.textCache->insert(text, t);
}

void Chart3DPainter::paintPill(QPainter& p, const QString& text, QPointF centre, const QColor& fill, const QColor& ink,
                               Qt::LayoutDirection direction) const {
  const QStaticText& t = laidOut(text, direction);
  const QSizeF size = t.size();
  // Leaves 4 on the left and right and 1.5 above and below: a text of 20 × 12 gives a pill of 28 ×
  // 15. The text's position below relies on the same margins.
  const double hw = (size.width() + 8) / 2, hh = (size.height() + 3) / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(centre.x() - hw, centre.y() - hh, 2 * hw, 2 * hh), 6, 6);
  p.setPen(ink);
  p.setFont(in_.labelFont);
  p.drawStaticText(QPointF(centre.x() - hw + 4, centre.y() - hh + 1.5), t);
}

void Chart3DPainter::paintLabels(QPainter& p, const dental3d::RenderedFrame& frame) const {
  if (!in_.labels) return;
  for (const dental3d::ScreenAnchor& a : frame.labels) {
    const auto found = in_.labels->find(a.tooth);
    // A tooth missing from the map gets no pill.
    if (found == in_.labels->end()) continue;
    paintPill(p, found->second, QPointF(a.x, a.y), in_.labelBackground, in_.labelColor, in_.textDirection);
  }
}

void Chart3DPainter::paintMobility(QPainter& p, const dental3d::RenderedFrame& frame) const {
  // The badge stands 19 off its anchor, below it for an upper tooth and above it for a lower one,
  // as y grows downwards.
  for (const dental3d::MobilityBadge& b : frame.mobility)
    paintPill(p, QStringLiteral("M%1").arg(b.grade), QPointF(b.x, b.y + (b.upper ? 19 : -19)),
              QColor::fromRgba(Chart3DPerioColors::badge), QColor::fromRgba(Chart3DPerioColors::badgeText),
              Qt::LeftToRight);
}

std::vector<Chart3DAccessNode> Chart3DPainter::accessNodes() const {
  std::vector<Chart3DAccessNode> nodes;
  if (!in_.semanticLabels) return nodes;
  // The loop binds to a member of the temporary frame, which keeps the whole frame alive until the
  // loop ends.
  for (const dental3d::ScreenAnchor& a : frame().anchors) {
    const auto found = in_.semanticLabels->find(a.tooth);
    if (found == in_.semanticLabels->end()) continue;
    nodes.push_back({QRectF(a.x - 20, a.y - 20, 40, 40), found->second, a.tooth});
  }
  return nodes;
}

bool Chart3DPainter::shouldRepaint(const Chart3DPainter& old) const {
  // Scene, style and labels are compared by pointer, which is cheap: a new object with equal
  // contents still causes a repaint.
  return in_.scene != old.in_.scene || !(in_.settings == old.in_.settings) || in_.style != old.in_.style ||
         in_.labels != old.in_.labels || in_.showLabels != old.in_.showLabels || in_.labelFont != old.in_.labelFont ||
         in_.labelColor != old.in_.labelColor || in_.labelBackground != old.in_.labelBackground ||
         in_.socketColor != old.in_.socketColor || in_.textDirection != old.in_.textDirection;
}

bool Chart3DPainter::shouldRebuildSemantics(const Chart3DPainter& old) const {
  // The nodes sit at projected positions, so a change of camera or size moves them as well.
  return shouldRepaint(old) || in_.semanticLabels != old.in_.semanticLabels;
}

}  // namespace qiv
