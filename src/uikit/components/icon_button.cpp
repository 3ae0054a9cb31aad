/*
 * Paints an icon button and moves it between its normal, disabled and busy states. Clicks arrive
 * through QAbstractButton's clicked signal and are passed to the stored action. setBusy changes
 * the enabled state and the spinner together, and paintEvent then draws nothing, so the spinner
 * child stands alone. Hover and press affect just the wash behind the icon.
 */
#include "uikit/components/icon_button.h"

#include "uikit/components/spinner.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>

namespace qiv {

IconButton::IconButton(AppIconKind icon, std::function<void()> action, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), action_(std::move(action)), spinner_(new Spinner(20, 2, {}, this)) {
  setTip(tooltip);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  spinner_->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The busy check matters even though setBusy disables the button: a caller may enable it again
    // while the work still runs.
    if (action_ && !busy_) action_();
  });
}

void IconButton::setIconKind(AppIconKind icon) {
  icon_ = icon;
  update();
}

void IconButton::setTip(const QString& tip) {
  setToolTip(tip);
  setAccessibleName(tip);
}

void IconButton::setBusy(bool busy) {
  busy_ = busy;
  // Leaving the busy state enables the button whatever it was before, so a page that wants it
  // disabled for another reason must do that after this call.
  setEnabled(!busy);
  spinner_->setVisible(busy);
  placeSpinner();
  update();
}

void IconButton::setIconPixelSize(int size) {
  iconPixelSize_ = size;
  updateGeometry();
  update();
}

QSize IconButton::sizeHint() const {
  // Leaves 8 around the icon on each side: 24 gives 40, and 18 gives 34.
  const int side = iconPixelSize_ + 16;
  return {side, side};
}

void IconButton::setIconColorRole(QColor OrvaneColors::*role) {
  colorRole_ = role;
  update();
}

QColor IconButton::iconColor() const {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // A disabled button ignores its colour role, so even a `danger` icon fades to the plain ink.
  return isEnabled() ? c.*colorRole_ : withAlphaF(c.ink, 0.38);
}

void IconButton::resizeEvent(QResizeEvent*) { placeSpinner(); }

void IconButton::placeSpinner() {
  const QSize s = spinner_->size();
  spinner_->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void IconButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
  if (busy_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = iconColor();
  // The shorter side sets the circle's diameter, which keeps the wash round and inside a button
  // that is not square.
  const double side = std::min(width(), height());
  const QPointF centre(width() / 2.0, height() / 2.0);
  if (isEnabled() && (hovered_ || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlphaF(OrvaneThemeX::mc(this).ink, isDown() ? 0.12 : 0.08));
    p.drawEllipse(centre, side / 2, side / 2);
  }
  // Whole pixels keep the strokes of the icon crisp.
  const QRectF box(std::round(centre.x() - iconPixelSize_ / 2.0), std::round(centre.y() - iconPixelSize_ / 2.0),
                   iconPixelSize_, iconPixelSize_);
  paintAppIcon(p, icon_, box, ink, layoutDirection());
}

}  // namespace qiv
