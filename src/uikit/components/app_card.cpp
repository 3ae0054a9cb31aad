/*
 * Paints a rounded panel behind one child and turns a left click, Return, Enter or Space into a
 * call of the stored action. Whether onTap_ is set decides the cursor, the focus, the wash, the
 * ripple and the input handling. The radius and the outer margin are also held by the clip effect,
 * so their setters must update both.
 */
#include "uikit/components/app_card.h"

#include "uikit/components/ink_ripple.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

// radius_ is declared before clip_ and so already holds 16 when the effect is created from it.
AppCard::AppCard(QWidget* child, QMargins inset, std::function<void()> onTap, std::optional<QColor> background,
                 QWidget* parent)
    : QWidget(parent),
      background_(background),
      ripple_(new InkRipple(this)),
      clip_(new RoundedClipEffect(radius_, this)) {
  setGraphicsEffect(clip_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(inset);
  layout->setSpacing(0);
  // Needs the layout made above, for setChild adds the child to it.
  setChild(child);
  setOnTap(std::move(onTap));
}

void AppCard::setChild(QWidget* child) {
  // Deferred, so a child replaced from within its own event handler outlives that handler.
  if (child_) child_->deleteLater();
  child_ = child;
  if (child_) layout()->addWidget(child_);
}

void AppCard::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(onTap_ ? Qt::TabFocus : Qt::NoFocus);
}

void AppCard::setBackground(std::optional<QColor> background) {
  background_ = background;
  update();
}

void AppCard::setBorderColor(std::optional<QColor> color) {
  border_ = color;
  update();
}

void AppCard::setRadius(double radius) {
  radius_ = radius;
  clip_->setRadius(radius);
  update();
}

void AppCard::setOuterMargin(QMargins margin) {
  // The layout's margins hold inset plus outer margin, so the old outer part comes off first:
  // inset 16 with outer 8 is 24, and changing outer to 4 gives 24 - 8 + 4 = 20.
  const QMargins inner = layout()->contentsMargins() - outer_;
  outer_ = margin;
  clip_->setMargins(QMarginsF(outer_));
  layout()->setContentsMargins(inner + outer_);
  update();
}

// The half pixel puts the 1-pixel border on whole pixels: its centre line at 0.5 covers 0 to 1.
QRectF AppCard::cardRect() const { return QRectF(rect().marginsRemoved(outer_)).adjusted(0.5, 0.5, -0.5, -0.5); }

void AppCard::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border_.value_or(c.line), 1));
  p.setBrush(background_.value_or(c.surface));
  p.drawRoundedRect(cardRect(), radius_, radius_);
  if (!onTap_) return;
  QPainterPath shape;
  shape.addRoundedRect(cardRect(), radius_, radius_);
  if (hovered_) p.fillPath(shape, withAlphaF(c.ink, 0.04));
  ripple_->paint(p, shape, c.brandTint);
}

void AppCard::mousePressEvent(QMouseEvent* event) {
  if (!onTap_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  ripple_->press(event->position());
}

void AppCard::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  ripple_->release();
  // Letting go outside the widget cancels the tap. The action is checked again since it may have
  // been removed after the press, and calling an empty function throws.
  if (onTap_ && rect().contains(event->position().toPoint())) onTap_();
}

void AppCard::keyPressEvent(QKeyEvent* event) {
  if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space))
    return onTap_();
  QWidget::keyPressEvent(event);
}

void AppCard::enterEvent(QEnterEvent* event) {
  // Tracked even without an action, so one set while the pointer is inside shows the wash at the
  // next paint.
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void AppCard::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace qiv
