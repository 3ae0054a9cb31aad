/*
 * Paints a rounded panel around one child widget and, when given a tap callback, behaves like a
 * button with a ripple. Each paint reads the theme afresh and picks either a flat fill or a
 * gradient panel. A left press starts the ripple; the release ends it and may run the callback.
 */
#include "presentation/shared/components/glass_surface.h"

#include "core/theme/orvane_theme_x.h"
#include "presentation/shared/components/ink_ripple.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

GlassSurface::GlassSurface(QWidget* child, QMargins inset, std::function<void()> onTap, std::optional<QColor> tint,
                           QWidget* parent)
    : QWidget(parent), child_(child), onTap_(std::move(onTap)), tint_(tint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(inset);
  if (child_) layout->addWidget(child_);
  // The radius is the same 16 that paintEvent() draws with, so change them together.
  setGraphicsEffect(new RoundedClipEffect(16, this));
  if (onTap_) {
    setCursor(Qt::PointingHandCursor);
    ripple_ = new InkRipple(this);
  }
}

void GlassSurface::setTint(std::optional<QColor> tint) {
  tint_ = tint;
  update();
}

// Here the tint replaces the surface colour, while the glass branch lays it over the gradient.
QColor GlassSurface::solidFill() const { return tint_.value_or(OrvaneThemeX::mc(this).surface); }

void GlassSurface::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  const auto& c = theme->colors();
  const auto& glass = theme->glass();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1 px border on pixels: a 100 px wide panel is drawn from 0.5
  // to 99.5, so no part of the line falls outside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(r, 16, 16);
  if (!glass.enabled) {
    p.setPen(QPen(c.line, 1));
    p.setBrush(solidFill());
    p.drawRoundedRect(r, 16, 16);
    if (ripple_) ripple_->paint(p, shape, c.brandTint);
    return;
  }
  // Glass: the gradient panel with its light border and the tint inside,
  // without a backdrop blur (widgets cannot blur what lies behind them).
  QLinearGradient g(r.topLeft(), r.bottomRight());
  // Mirrored so that the gradient starts at the reading side's top corner.
  if (layoutDirection() == Qt::RightToLeft) g = QLinearGradient(r.topRight(), r.bottomLeft());
  g.setColorAt(0, glass.fillStart);
  g.setColorAt(1, glass.fillEnd);
  p.setPen(QPen(glass.borderColor, 1));
  p.setBrush(g);
  p.drawRoundedRect(r, 16, 16);
  if (tint_) {
    p.setPen(Qt::NoPen);
    p.setBrush(*tint_);
    p.drawRoundedRect(r, 16, 16);
  }
  if (ripple_) ripple_->paint(p, shape, c.brandTint);
}

void GlassSurface::mousePressEvent(QMouseEvent* event) {
  if (ripple_ && event->button() == Qt::LeftButton) ripple_->press(event->position());
  QWidget::mousePressEvent(event);
}

void GlassSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (ripple_ && event->button() == Qt::LeftButton) ripple_->release();
  // Letting go outside the panel does not count as a tap, so a press can be called off by dragging
  // away.
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace qiv
