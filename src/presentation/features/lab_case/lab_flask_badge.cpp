/*
 * Draws a flask on a coloured disc with one painting function, which the widget calls from its
 * paint event and a list delegate can call directly. Everything scales with the width of the box.
 */
#include "presentation/features/lab_case/lab_flask_badge.h"

#include <QPainter>
#include <QPainterPath>

namespace qiv {

LabFlaskBadge::LabFlaskBadge(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
  setFixedSize(diameter, diameter);
  // Presses pass through to the widget underneath, so the badge can sit on something clickable.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LabFlaskBadge::setColors(const QColor& fill, const QColor& ink) {
  if (fill == fill_ && ink == ink_) return;
  fill_ = fill;
  ink_ = ink;
  update();
}

void paintLabFlaskBadge(QPainter& p, const QRectF& box, const QColor& fill, const QColor& ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(box);
  // The flask in a 24-unit box centred in the disc.
  const double unit = box.width() / 40.0;
  // The offset is in box pixels, so it comes before the scaling. A box 80 wide gives a unit of 2
  // and a flask area of 48 px starting 40 - 24 = 16 px in.
  p.translate(box.center().x() - 12 * unit, box.center().y() - 12 * unit);
  p.scale(unit, unit);
  QPainterPath flask;
  flask.moveTo(9, 3);
  flask.lineTo(15, 3);
  flask.moveTo(10, 3);
  flask.lineTo(10, 9.5);
  flask.lineTo(4.6, 18.6);
  flask.cubicTo(3.9, 19.9, 4.8, 21, 6.2, 21);
  flask.lineTo(17.8, 21);
  flask.cubicTo(19.2, 21, 20.1, 19.9, 19.4, 18.6);
  flask.lineTo(14, 9.5);
  flask.lineTo(14, 3);
  QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(flask);
  // The liquid in its lower part.
  QPainterPath liquid;
  liquid.moveTo(7.3, 15);
  liquid.lineTo(16.7, 15);
  liquid.lineTo(18.4, 18.9);
  liquid.lineTo(5.6, 18.9);
  liquid.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(liquid);
  p.restore();
}

void LabFlaskBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintLabFlaskBadge(p, QRectF(0, 0, diameter_, diameter_), fill_, ink_);
}

}  // namespace qiv
