/*
 * Builds the ring and the bar as vector paths in design units and fills them at whatever size a
 * widget asks for. Both widgets hand their drawing to QivLogoPainter::paint, which scales the
 * design to the area; the tile first paints its own background. The ring is one closed contour,
 * and each piece starts at the path's current point, so the calls in ring() depend on their order.
 */
#include "uikit/brand/qiv_logo.h"

#include <QPainter>
#include <cmath>

namespace qiv {

namespace {

constexpr double kPi = 3.14159265358979323846;
double degToRad(double d) { return d * kPi / 180.0; }
double radToDeg(double r) { return r * 180.0 / kPi; }

// The direction of a point seen from a centre, in Qt's counter-clockwise degrees.
double angleOf(QPointF p, QPointF centre) { return radToDeg(std::atan2(-(p.y() - centre.y()), p.x() - centre.x())); }

// A rounding arc of radius 16 from the path's current point to `to` round `centre`.
void cornerTo(QPainterPath& path, QPointF to, QPointF centre) {
  const QPointF from = path.currentPosition();
  const double r = 16;
  const double start = angleOf(from, centre);
  // Both angles come from atan2, so their difference can pass half a turn: from 170° to -170°
  // gives -340, which the loops bring to 20.
  double sweep = angleOf(to, centre) - start;
  while (sweep > 180) sweep -= 360;
  while (sweep <= -180) sweep += 360;
  // The corner turns the short way, in the direction the cross product tells.
  sweep = QivLogoGeometry::clockwise(from, to, centre) ? -std::abs(sweep) : std::abs(sweep);
  // arcTo joins the current point to the arc's start with a straight line, so the current point
  // must lie 16 from the centre or the corner shows a kink.
  path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), start, sweep);
}

const QPainterPath& sharedRing() {
  static const QPainterPath ring = QivLogoGeometry::ring();
  return ring;
}

const QPainterPath& sharedBar() {
  static const QPainterPath bar = QivLogoGeometry::barPath();
  return bar;
}

}  // namespace

QPointF QivLogoGeometry::at(double radius, double degrees) {
  const double a = degToRad(degrees);
  // The sine is subtracted because y grows downwards: 90° at radius 100 gives (512, 412), above
  // the centre.
  return {512 + radius * std::cos(a), 512 - radius * std::sin(a)};
}

bool QivLogoGeometry::clockwise(QPointF from, QPointF to, QPointF centre) {
  const QPointF a = from - centre;
  const QPointF b = to - centre;
  // From right of the centre (1, 0) to below it (0, 1) gives 1 · 1 - 0 · 0 = 1, clockwise on
  // screen; points in line with the centre give 0 and count as not clockwise.
  return a.x() * b.y() - a.y() * b.x() > 0;
}

QPainterPath QivLogoGeometry::barPath() {
  QPainterPath bar;
  bar.addRoundedRect(QRectF(QPointF(502, 350), QPointF(848, 476)), 16, 16);
  return bar;
}

QPainterPath QivLogoGeometry::ring() {
  // The upper edge meets the inner circle 198 above the centre, at y = 314, which is 36 above the
  // bar's top at 350. The lower edge at y = 512 is likewise 36 below the bar's bottom at 476.
  const double theta = radToDeg(std::asin(198.0 / 210.0));
  // The corner centres lie one corner radius inside the band, at 336 - 16 = 320 and 210 + 16 =
  // 226. Turning them off the edge by alpha (about 2.9°) or beta (about 4.1°) makes the corner
  // circles touch it, at 320 · cosA (about 319.6) and 226 · cosB (about 225.4) from the centre.
  const double alpha = radToDeg(std::asin(16.0 / 320.0));
  const double beta = radToDeg(std::asin(16.0 / 226.0));
  const double cosA = std::cos(degToRad(alpha));
  const double cosB = std::cos(degToRad(beta));
  const QRectF outer(512 - 336, 512 - 336, 672, 672);
  const QRectF inner(512 - 210, 512 - 210, 420, 420);

  QPainterPath p;
  p.moveTo(at(320 * cosA, theta));
  cornerTo(p, at(336, theta + alpha), at(320, theta + alpha));
  // The outer circle the long way round, counter-clockwise on screen.
  p.arcTo(outer, theta + alpha, (360 - alpha) - (theta + alpha));
  cornerTo(p, at(320 * cosA, 360), at(320, 360 - alpha));
  p.lineTo(at(226 * cosB, 360));
  cornerTo(p, at(210, 360 - beta), at(226, 360 - beta));
  // The inner circle back, clockwise on screen.
  p.arcTo(inner, 360 - beta, (theta + beta) - (360 - beta));
  cornerTo(p, at(226 * cosB, theta), at(226, theta + beta));
  // Closing draws the upper straight edge, from the last inner corner back out to the starting
  // point.
  p.closeSubpath();
  return p;
}

void QivLogoPainter::paint(QPainter& p, const QSizeF& size) const {
  const double s = std::min(size.width(), size.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(size.width() / 2, size.height() / 2);
  // 672 is the ring's outer diameter, 2 · 336, and the bar ends on the same extent (848 = 512 +
  // 336), so the mark fills the shorter side exactly.
  p.scale(s / 672.0, s / 672.0);
  p.translate(-512, -512);
  p.fillPath(sharedRing(), ring_);
  p.fillPath(sharedBar(), QColor::fromRgba(kGold));
  p.restore();
}

QivLogo::QivLogo(double size, QColor color, QWidget* parent) : QWidget(parent), size_(size), color_(color) {
  setFixedSize(sizeHint());
  setAccessibleName(QString());
}

void QivLogo::setColor(QColor color) {
  // Compared before color_ is assigned; afterwards both colours would be equal and no repaint
  // would be requested.
  if (QivLogoPainter(color).shouldRepaint(QivLogoPainter(color_))) update();
  color_ = color;
}

QSize QivLogo::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void QivLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A fractional size is rounded up for the widget, so 24.5 gives 25 pixels and the mark is
  // shifted by 0.25 to stay centred.
  p.translate((width() - size_) / 2, (height() - size_) / 2);
  QivLogoPainter(color_).paint(p, QSizeF(size_, size_));
}

QivAppIcon::QivAppIcon(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  setAccessibleName(QString());
}

void QivAppIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = size_;
  const double r = side * kCornerFraction;
  // A squircle-like tile: each corner a cubic whose handles reach further
  // along the edges than a circular arc would, so the curvature eases in.
  QPainterPath tile;
  // The curve begins further out than the nominal radius: at size 56, r is 12.6 and k about 16.1.
  const double k = r * 1.28;
  tile.moveTo(k, 0);
  tile.lineTo(side - k, 0);
  tile.cubicTo(side - k * 0.3, 0, side, k * 0.3, side, k);
  tile.lineTo(side, side - k);
  tile.cubicTo(side, side - k * 0.3, side - k * 0.3, side, side - k, side);
  tile.lineTo(k, side);
  tile.cubicTo(k * 0.3, side, 0, side - k * 0.3, 0, side - k);
  tile.lineTo(0, k);
  tile.cubicTo(0, k * 0.3, k * 0.3, 0, k, 0);
  tile.closeSubpath();
  QLinearGradient g(QPointF(side / 2, 0), QPointF(side / 2, side));
  g.setColorAt(0, QColor::fromRgba(0xFF1A6857));
  g.setColorAt(1, QColor::fromRgba(0xFF0E4438));
  p.fillPath(tile, g);
  // At size 56 the mark is about 25.7 wide and starts about 15.1 from each edge.
  const double mark = side * kMarkFraction;
  p.translate((side - mark) / 2, (side - mark) / 2);
  QivLogoPainter(QColor::fromRgba(0xFFF6F4EE)).paint(p, QSizeF(mark, mark));
}

}  // namespace qiv
