#include "presentation/features/chart/tooth_painter.h"

#include "domain/charting/dental_constants.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QtMath>
#include <map>
#include <tuple>

namespace qiv {
namespace {

constexpr double kInsetRatio = 0.32;
constexpr double kCornerRadius = 8;
const QString kZoneOrder[] = {QStringLiteral("B"), QStringLiteral("L"), QStringLiteral("O"), QStringLiteral("M"),
                              QStringLiteral("D")};

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

enum class Side { top, bottom, left, right, centre };

// The trapezoid of a side as the hit test sees it: its slanted sides run from
// the box corners at 45 degrees to the centre rectangle.
QPainterPath sidePath(Side side, QSizeF size) {
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  QPainterPath p;
  switch (side) {
    case Side::top: p.addPolygon(QPolygonF{{0, 0}, {w, 0}, {w - k, k}, {k, k}}); break;
    case Side::bottom: p.addPolygon(QPolygonF{{0, h}, {w, h}, {w - k, h - k}, {k, h - k}}); break;
    case Side::left: p.addPolygon(QPolygonF{{0, 0}, {k, k}, {k, h - k}, {0, h}}); break;
    case Side::right: p.addPolygon(QPolygonF{{w, 0}, {w - k, k}, {w - k, h - k}, {w, h}}); break;
    case Side::centre: p.addRect(QRectF(QPointF(k, k), QPointF(w - k, h - k))); return p;
  }
  p.closeSubpath();
  return p;
}

// The part of a side's trapezoid inside the tooth's rounded outline, built
// from the outline itself: each slanted side meets its rounded corner at the
// corner arc's middle (45 degrees), and the zone follows the arc from there
// to its box edge. A boolean intersection of the trapezoid with the outline
// is not used: their shared straight edges make Qt's path clipping misjudge
// which side is inside, and a zone then spills out past the tooth in a wedge.
QPainterPath zoneArea(Side side, QSizeF size) {
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  if (side == Side::centre) return sidePath(side, size);
  const double r = std::min({kCornerRadius, w / 2, h / 2});
  // The corner arcs' rectangles and the angle (Qt's, counter-clockwise from
  // 3 o'clock) of each corner's outer point.
  const QRectF topLeft(0, 0, 2 * r, 2 * r), topRight(w - 2 * r, 0, 2 * r, 2 * r);
  const QRectF bottomLeft(0, h - 2 * r, 2 * r, 2 * r), bottomRight(w - 2 * r, h - 2 * r, 2 * r, 2 * r);
  QPainterPath p;
  // Each zone is walked along the outline from one corner's middle to the
  // next (clockwise on screen), then back through the centre rectangle's corners.
  switch (side) {
    case Side::top:
      p.arcMoveTo(topLeft, 135);
      p.arcTo(topLeft, 135, -45);
      p.arcTo(topRight, 90, -45);
      p.lineTo(w - k, k);
      p.lineTo(k, k);
      break;
    case Side::right:
      p.arcMoveTo(topRight, 45);
      p.arcTo(topRight, 45, -45);
      p.arcTo(bottomRight, 0, -45);
      p.lineTo(w - k, h - k);
      p.lineTo(w - k, k);
      break;
    case Side::bottom:
      p.arcMoveTo(bottomRight, -45);
      p.arcTo(bottomRight, -45, -45);
      p.arcTo(bottomLeft, -90, -45);
      p.lineTo(k, h - k);
      p.lineTo(w - k, h - k);
      break;
    case Side::left:
      p.arcMoveTo(bottomLeft, -135);
      p.arcTo(bottomLeft, -135, -45);
      p.arcTo(topLeft, 180, -45);
      p.lineTo(k, k);
      p.lineTo(k, h - k);
      break;
    case Side::centre: break;
  }
  p.closeSubpath();
  return p;
}

Side sideOf(int fdi, const QString& surface) {
  const bool upper = ToothAnatomy::isUpper(fdi);
  const bool mirrored = ToothGeometry::mirrored(fdi);
  if (surface == u"B") return upper ? Side::top : Side::bottom;
  if (surface == u"L") return upper ? Side::bottom : Side::top;
  if (surface == u"M") return mirrored ? Side::right : Side::left;
  if (surface == u"D") return mirrored ? Side::left : Side::right;
  return Side::centre;
}

QPainterPath outlineOf(QSizeF size, double inset = 0) {
  QPainterPath r;
  const double radius = qMax(0.0, kCornerRadius - inset);
  r.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset), radius, radius);
  return r;
}

// The shapes a zone is painted with depend only on its side and the box size,
// so they are built once per size and reused: painting then fills ready
// paths instead of clipping, which keeps a full chart well under a frame.
struct ZoneShapes {
  QPainterPath area;     // the zone inside the rounded outline
  QPainterPath stripes;  // its stripes
  QPainterPath border;   // its 1.6 inner border
};

void addStripes(QPainterPath& path, QSizeF size) {
  const double w = size.width(), h = size.height();
  for (double x = -h; x < w; x += 4) {
    path.moveTo(x, h);
    path.lineTo(x + h, 0);
  }
}

QPainterPath stroked(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::SquareCap) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap);
  stroker.setJoinStyle(Qt::MiterJoin);
  return stroker.createStroke(path);
}

const ZoneShapes& shapesOf(Side side, QSizeF size) {
  thread_local std::map<std::tuple<int, double, double>, ZoneShapes> cache;
  const auto key = std::tuple{static_cast<int>(side), size.width(), size.height()};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  ZoneShapes shapes;
  shapes.area = zoneArea(side, size);
  QPainterPath lines;
  addStripes(lines, size);
  shapes.stripes = stroked(lines, 1.4, Qt::FlatCap).intersected(shapes.area);
  shapes.border = stroked(shapes.area, 3.2).intersected(shapes.area);
  return cache.emplace(key, std::move(shapes)).first->second;
}

// The tooth's rounded outline inset on every side, and its stroke of a given
// width, cached per box size like the zone shapes.
const QPainterPath& outlineStroke(QSizeF size, double inset, double width) {
  thread_local std::map<std::tuple<double, double, double, double>, QPainterPath> cache;
  const auto key = std::tuple{size.width(), size.height(), inset, width};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, stroked(outlineOf(size, inset), width)).first;
  return it->second;
}

const QPainterPath& outlineArea(QSizeF size) {
  thread_local std::map<std::pair<double, double>, QPainterPath> cache;
  const auto key = std::pair{size.width(), size.height()};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, outlineOf(size)).first;
  return it->second;
}

struct InnerLines {
  QPainterPath zones;
  QPainterPath fissure;
};

const InnerLines& innerLinesOf(QSizeF size) {
  thread_local std::map<std::pair<double, double>, InnerLines> cache;
  const auto key = std::pair{size.width(), size.height()};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  const double c = kCornerRadius * 0.29;  // where the rounded corner meets the diagonal
  QPainterPath zones;
  zones.addRect(QRectF(QPointF(k, k), QPointF(w - k, h - k)));
  for (const auto& [from, to] : {std::pair{QPointF(c, c), QPointF(k, k)},
                                 {QPointF(w - c, c), QPointF(w - k, k)},
                                 {QPointF(c, h - c), QPointF(k, h - k)},
                                 {QPointF(w - c, h - c), QPointF(w - k, h - k)}}) {
    zones.moveTo(from);
    zones.lineTo(to);
  }
  QPainterPath fissure;
  fissure.moveTo(w / 2, k);
  fissure.lineTo(w / 2, h - k);
  fissure.moveTo(k, h / 2);
  fissure.lineTo(w - k, h / 2);
  InnerLines lines{stroked(zones, 1.0), stroked(fissure, 1.0, Qt::FlatCap)};
  return cache.emplace(key, std::move(lines)).first->second;
}

// 45-degree stripes rising to the right, 4 apart, over the whole box.
void drawStripes(QPainter& p, QSizeF size, const QColor& color) {
  const double w = size.width(), h = size.height();
  p.setPen(QPen(color, 1.4));
  for (double x = -h; x < w; x += 4) p.drawLine(QPointF(x, h), QPointF(x + h, 0));
}

void drawDashed(QPainter& p, QPointF from, QPointF to) {
  const QPointF d = to - from;
  const double length = std::hypot(d.x(), d.y());
  if (length <= 0) return;
  const QPointF u = d / length;
  for (double t = 0; t < length; t += 5.5) p.drawLine(from + t * u, from + qMin(t + 3, length) * u);
}

struct ZonePass {
  int fdi;
  QSizeF size;
  const ToothPaintPlan& plan;

  template <typename F>
  void each(F&& f) const {
    if (plan.surfaces.empty()) return;
    for (const QString& code : kZoneOrder) {
      const SurfacePaint paint = plan.surface(code);
      if (!paint.isEmpty()) f(shapesOf(sideOf(fdi, code), size), paint);
    }
  }
  void fills(QPainter& p) const {
    each([&](const ZoneShapes& z, const SurfacePaint& s) {
      if (s.fill) p.fillPath(z.area, *s.fill);
    });
  }
  void stripes(QPainter& p) const {
    each([&](const ZoneShapes& z, const SurfacePaint& s) {
      if (s.flagged) p.fillPath(z.stripes, *s.flagged);
    });
  }
  void proposed(QPainter& p) const {
    each([&](const ZoneShapes& z, const SurfacePaint& s) {
      if (!s.proposed) return;
      p.fillPath(z.area, *s.proposedWash());
      p.fillPath(z.border, *s.proposed);
    });
  }
};

void drawRings(QPainter& p, QSizeF size, const std::vector<QColor>& rings) {
  for (size_t i = 0; i < rings.size(); ++i) {
    if (i == 0) p.fillPath(outlineArea(size), withAlpha(rings[i], 0.22));
    p.fillPath(outlineStroke(size, 1.2 + 3.4 * i, 2.4), rings[i]);
  }
}

void drawCross(QPainter& p, QSizeF size, const ToothCross& cross) {
  const double w = size.width(), h = size.height();
  QPen pen(cross.color, cross.look == FindingLook::filled ? 2.8 : 1.6);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QPointF a(0.18 * w, 0.18 * h), b(0.82 * w, 0.82 * h), c(0.82 * w, 0.18 * h), d(0.18 * w, 0.82 * h);
  if (cross.look == FindingLook::striped) {
    drawDashed(p, a, b);
    drawDashed(p, c, d);
  } else {
    p.drawLine(a, b);
    p.drawLine(c, d);
  }
}

}  // namespace

ToothType ToothGeometry::typeOf(int fdi) {
  const int u = fdi % 10;
  if (u <= 2) return ToothType::incisor;
  if (u == 3) return ToothType::canine;
  if (u >= 6 || ToothAnatomy::isPrimary(fdi)) return ToothType::molar;
  return ToothType::premolar;
}

double ToothGeometry::widthFor(int fdi) {
  switch (typeOf(fdi)) {
    case ToothType::incisor: return 32;
    case ToothType::canine: return 36;
    case ToothType::premolar: return 40;
    case ToothType::molar: return 46;
  }
  return 46;
}

bool ToothGeometry::mirrored(int fdi) { return ToothAnatomy::isRight(fdi); }

QString ToothGeometry::surfaceAt(int fdi, QPointF point, QSizeF size) {
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  const double x = point.x(), y = point.y();
  if (k <= x && x <= w - k && k <= y && y <= h - k) return QStringLiteral("O");
  const double distances[] = {y, h - y, x, w - x};
  int nearest = 0;
  for (int i = 1; i < 4; ++i)
    if (distances[i] < distances[nearest]) nearest = i;
  const bool upper = ToothAnatomy::isUpper(fdi);
  const bool mirror = mirrored(fdi);
  switch (nearest) {
    case 0: return upper ? QStringLiteral("B") : QStringLiteral("L");
    case 1: return upper ? QStringLiteral("L") : QStringLiteral("B");
    case 2: return mirror ? QStringLiteral("D") : QStringLiteral("M");
    default: return mirror ? QStringLiteral("M") : QStringLiteral("D");
  }
}

QPainterPath ToothGeometry::zone(int fdi, const QString& surface, QSizeF size) {
  return zoneArea(sideOf(fdi, surface), size);
}

void paintTooth(QPainter& p, QSizeF size, int fdi, const ToothPaintPlan& plan, const ToothColors& colors) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  const double w = size.width(), h = size.height();
  const QPainterPath& r = outlineArea(size);
  const ZonePass zones{fdi, size, plan};
  if (!plan.showsGap) {
    p.fillPath(r, colors.base);
    zones.fills(p);
    // The zone outlines inside the tooth (the centre and the four slanted
    // sides; the box edges lie under the tooth's own outline) and the fissure
    // cross of a molar or premolar, each one ready path.
    const ToothType type = ToothGeometry::typeOf(fdi);
    const InnerLines& inner = innerLinesOf(size);
    p.fillPath(inner.zones, withAlpha(colors.outline, 0.6));
    if (type == ToothType::molar || type == ToothType::premolar)
      p.fillPath(inner.fissure, withAlpha(colors.outline, 0.35));
    zones.stripes(p);
    p.fillPath(outlineStroke(size, 0, 1.2), colors.outline);
    zones.proposed(p);
    drawRings(p, size, plan.rings);
    if (plan.cross) drawCross(p, size, *plan.cross);
  } else {
    zones.fills(p);
    zones.stripes(p);
    zones.proposed(p);
    p.fillPath(outlineStroke(size, 0, 1.0), withAlpha(colors.outline, 0.35));
    QPen pen(withAlpha(colors.outline, 0.8), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(0.2 * w, 0.2 * h), QPointF(0.8 * w, 0.8 * h));
    p.drawLine(QPointF(0.8 * w, 0.2 * h), QPointF(0.2 * w, 0.8 * h));
    drawRings(p, size, plan.rings);
  }
  p.restore();
}

QSizeF markerDotsSize(int count) { return count <= 0 ? QSizeF(0, 6) : QSizeF(6 * count + 2 * (count - 1), 6); }

void paintMarkerDots(QPainter& p, const std::vector<ToothMarker>& markers, const QColor& background) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (size_t i = 0; i < markers.size(); ++i) {
    const ToothMarker& m = markers[i];
    const QPointF c(3 + 8.0 * i, 3);
    p.setPen(Qt::NoPen);
    if (m.look == FindingLook::filled) {
      p.setBrush(m.color);
      p.drawEllipse(c, 3, 3);
      continue;
    }
    p.setBrush(background);
    p.drawEllipse(c, 2.3, 2.3);
    if (m.look == FindingLook::striped) {
      p.save();
      p.setClipRect(QRectF(c.x() - 3, 0, 3, 6), Qt::IntersectClip);
      p.setBrush(m.color);
      p.drawEllipse(c, 3, 3);
      p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m.color, 1.4));
    p.drawEllipse(c, 2.3, 2.3);
  }
  p.restore();
}

void paintFindingSwatch(QPainter& p, QSizeF size, const QColor& color, const std::optional<QString>& status,
                        bool circle) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(QPointF(0, 0), size);
  QPainterPath shape;
  if (circle) shape.addEllipse(box);
  else shape.addRoundedRect(box, 3, 3);
  switch (findingLook(status)) {
    case FindingLook::filled: p.fillPath(shape, withAlpha(color, establishedAlpha(status))); break;
    case FindingLook::outlined:
      p.fillPath(shape, withAlpha(color, 0.22));
      p.setClipPath(shape, Qt::IntersectClip);
      p.strokePath(shape, QPen(color, 3.2));
      break;
    case FindingLook::striped:
      p.save();
      p.setClipPath(shape, Qt::IntersectClip);
      drawStripes(p, size, color);
      p.restore();
      p.strokePath(shape, QPen(color, 1.0));
      break;
  }
  p.restore();
}

QString toothSemanticsLabel(bool fa, const QString& label, const std::vector<ClinicalRecord>& findings, int fdi,
                            const ToothPaintPlan* plan) {
  const ToothPaintPlan own = plan ? ToothPaintPlan{} : ToothPaintPlan::of(fdi, findings);
  const ToothPaintPlan& shown = plan ? *plan : own;
  const QString head = fa ? QStringLiteral("دندان ") + label + QStringLiteral("، ") + toothName(true, fdi)
                          : QStringLiteral("Tooth ") + label + QStringLiteral(", ") + toothName(false, fdi);
  if (shown.records.empty()) return head;
  const QString join = fa ? QStringLiteral("، ") : QStringLiteral(", ");
  QStringList texts;
  for (const ClinicalRecord& r : shown.records) {
    QStringList parts{conditionLabel(fa, r.conditionCode)};
    if (!ToothChart::isWholeToothRecord(r)) parts << surfaceLabel(fa, fdi, r.surfaceId);
    parts << ToothStatusVisuals::label(fa, r.status);
    texts << parts.join(join);
  }
  return head + QStringLiteral(". ") + texts.join(QStringLiteral(". "));
}

}  // namespace qiv
