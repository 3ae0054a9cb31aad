/*
 * Animates the splash of a press and, separately, clips widgets to rounded corners. The growing
 * and fading animations write progress_ and opacity_ and ask the host to repaint; the host then
 * calls paint with its own shape. The fade needs two things, the growth finished and the press
 * released, and fadeWhenGrown is called at both moments so that the later one starts it.
 * RoundedClipEffect shares no state with this: it masks a picture of the widget with a cached
 * coverage image.
 */
#include "uikit/components/ink_ripple.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

namespace qiv {

InkRipple::InkRipple(QWidget* host) : QObject(host), host_(host) {
  grow_.setDuration(kDurationMs);
  grow_.setStartValue(0.0);
  grow_.setEndValue(1.0);
  grow_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    host_->update();
  });
  connect(&grow_, &QVariantAnimation::finished, this, &InkRipple::fadeWhenGrown);
  fade_.setDuration(kDurationMs);
  fade_.setStartValue(1.0);
  fade_.setEndValue(0.0);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    host_->update();
  });
}

void InkRipple::press(QPointF at) {
  // A fade left from the last press must stop first, or its next step would overwrite the full
  // opacity set below.
  fade_.stop();
  center_ = at;
  progress_ = 0;
  opacity_ = 1;
  released_ = false;
  grow_.stop();
  grow_.start();
  host_->update();
}

void InkRipple::release() {
  released_ = true;
  fadeWhenGrown();
}

void InkRipple::fadeWhenGrown() {
  // A tap released after 50 ms waits for the growth to end at 200 ms, while a press held for a
  // second fades as soon as it is released. With the opacity at 0 there is no splash to fade.
  if (!released_ || grow_.state() == QAbstractAnimation::Running || opacity_ <= 0) return;
  fade_.stop();
  fade_.start();
}

void InkRipple::paint(QPainter& painter, const QPainterPath& shape, const QColor& color) const {
  if (!visible()) return;
  // Far enough to reach the corner of the shape farthest from the press.
  const QRectF box = shape.boundingRect();
  double reach = 0;
  for (const QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
    reach = std::max(reach, std::hypot(corner.x() - center_.x(), corner.y() - center_.y()));
  // For a press in the corner of a 300 by 400 shape the reach is 500, so at half progress the
  // radius is 250.
  const double radius = reach * progress_;
  painter.save();
  // Intersecting keeps any clip the host has already set.
  painter.setClipPath(shape, Qt::IntersectClip);
  QColor ink = color;
  ink.setAlphaF(ink.alphaF() * opacity_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawEllipse(center_, radius, radius);
  painter.restore();
}

RoundedClipEffect::RoundedClipEffect(double radius, QObject* parent) : QGraphicsEffect(parent), radius_(radius) {}

void RoundedClipEffect::setRadius(double radius) {
  radius_ = radius;
  // draw compares the size and the rectangle but not the radius, so without this reset the old
  // corners would stay.
  coverage_ = QImage();
  update();
}

void RoundedClipEffect::setMargins(QMarginsF margins) {
  margins_ = margins;
  coverage_ = QImage();
  update();
}

void RoundedClipEffect::draw(QPainter* painter) {
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (source.isNull()) return;
  const qreal ratio = source.devicePixelRatio();
  // The rounded shape as coverage, its edge partly covered where it crosses
  // a pixel; a widget mask would cut the corners into steps. Made again only
  // when the widget's size or the shape changes.
  const QRectF inside = sourceBoundingRect().marginsRemoved(margins_).translated(-offset);
  if (coverage_.size() != source.size() || coverage_.devicePixelRatio() != ratio || coverageRect_ != inside) {
    coverage_ = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
    coverage_.setDevicePixelRatio(ratio);
    coverage_.fill(Qt::transparent);
    QPainter p(&coverage_);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(inside, radius_, radius_);
    p.fillPath(shape, Qt::black);
    coverageRect_ = inside;
  }
  // The mask is applied in a separate image, because the same composition on the target painter
  // would erase what already lies behind the widget.
  QImage clipped(source.size(), QImage::Format_ARGB32_Premultiplied);
  clipped.setDevicePixelRatio(ratio);
  clipped.fill(Qt::transparent);
  QPainter p(&clipped);
  p.drawPixmap(0, 0, source);
  // Every pixel is composited, so what lies outside the shape goes too.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  // Each pixel is multiplied by the coverage's alpha: 1 keeps it, 0 clears it, and an edge pixel
  // half covered keeps half.
  p.drawImage(0, 0, coverage_);
  p.end();
  painter->drawImage(offset, clipped);
}

}  // namespace qiv
