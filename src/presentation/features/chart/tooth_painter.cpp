#include "presentation/features/chart/tooth_painter.h"

#include "domain/charting/dental_constants.h"

#include <QPainter>
#include <QtMath>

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
    for (const QString& code : kZoneOrder) {
      const SurfacePaint paint = plan.surface(code);
      if (!paint.isEmpty()) f(ToothGeometry::zone(fdi, code, size), paint);
    }
  }

  void fills(QPainter& p) const {
    each([&](const QPainterPath& zone, const SurfacePaint& s) {
      if (s.fill) p.fillPath(zone, *s.fill);
    });
  }

  void stripes(QPainter& p) const {
    each([&](const QPainterPath& zone, const SurfacePaint& s) {
      if (!s.flagged) return;
      p.save();
      p.setClipPath(zone, Qt::IntersectClip);
      drawStripes(p, size, *s.flagged);
      p.restore();
    });
  }

  void proposed(QPainter& p) const {
    each([&](const QPainterPath& zone, const SurfacePaint& s) {
      if (!s.proposed) return;
      p.save();
      p.setClipPath(zone, Qt::IntersectClip);
      p.fillPath(zone, *s.proposedWash());
      p.strokePath(zone, QPen(*s.proposed, 3.2));
      p.restore();
    });
  }
};

void drawRings(QPainter& p, QSizeF size, const std::vector<QColor>& rings) {
  for (size_t i = 0; i < rings.size(); ++i) {
    if (i == 0) {
      p.save();
      const QPainterPath r = outlineOf(size);
      p.setClipPath(r, Qt::IntersectClip);
      p.fillPath(r, withAlpha(rings[i], 0.22));
      p.restore();
    }
    p.strokePath(outlineOf(size, 1.2 + 3.4 * i), QPen(rings[i], 2.4));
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
  return sidePath(sideOf(fdi, surface), size);
}

void paintTooth(QPainter& p, QSizeF size, int fdi, const ToothPaintPlan& plan, const ToothColors& colors) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  const QPainterPath r = outlineOf(size);
  const ZonePass zones{fdi, size, plan};
  if (!plan.showsGap) {
    p.save();
    p.setClipPath(r, Qt::IntersectClip);
    p.fillPath(r, colors.base);
    zones.fills(p);
    const QPen zonePen(withAlpha(colors.outline, 0.6), 1.0);
    for (const QString& code : kZoneOrder) p.strokePath(ToothGeometry::zone(fdi, code, size), zonePen);
    const ToothType type = ToothGeometry::typeOf(fdi);
    if (type == ToothType::molar || type == ToothType::premolar) {
      p.setPen(QPen(withAlpha(colors.outline, 0.35), 1.0));
      p.drawLine(QPointF(w / 2, k), QPointF(w / 2, h - k));
      p.drawLine(QPointF(k, h / 2), QPointF(w - k, h / 2));
    }
    zones.stripes(p);
    p.restore();
    p.strokePath(r, QPen(colors.outline, 1.2));
    p.save();
    p.setClipPath(r, Qt::IntersectClip);
    zones.proposed(p);
    p.restore();
    drawRings(p, size, plan.rings);
    if (plan.cross) drawCross(p, size, *plan.cross);
  } else {
    if (!plan.surfaces.empty()) {
      p.save();
      p.setClipPath(r, Qt::IntersectClip);
      zones.fills(p);
      zones.stripes(p);
      zones.proposed(p);
      p.restore();
    }
    p.strokePath(r, QPen(withAlpha(colors.outline, 0.35), 1.0));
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
