#include "uikit/components/orvane_button.h"

#include "uikit/components/spinner.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QStyle>

namespace qiv {

OrvaneButton::OrvaneButton(Variant variant, const QString& label, std::function<void()> action,
                           std::optional<AppIconKind> icon, QWidget* parent)
    : QAbstractButton(parent), variant_(variant), iconKind_(icon), spinner_(new Spinner(20, 2, {}, this)) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  spinner_->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_ && !busy_) action_();
  });
  setAction(std::move(action));
  watchTheme(this, [this] {
    setFont(OrvaneThemeX::font(this, &OrvaneText::button));
    const auto c = OrvaneThemeX::mc(this);
    spinner_->setColor(variant_ == Variant::filled ? c.onBrand : c.brand);
    updateGeometry();
  });
}

void OrvaneButton::setVariant(Variant variant) {
  if (variant == variant_) return;
  variant_ = variant;
  const auto c = OrvaneThemeX::mc(this);
  spinner_->setColor(variant_ == Variant::filled ? c.onBrand : c.brand);
  updateGeometry();
  update();
}

void OrvaneButton::setAction(std::function<void()> action) {
  action_ = std::move(action);
  refreshEnabled();
}

void OrvaneButton::setBusy(bool busy) {
  busy_ = busy;
  spinner_->setVisible(busy);
  refreshEnabled();
  updateGeometry();
  placeSpinner();
  update();
}

void OrvaneButton::refreshEnabled() { setEnabled(action_ != nullptr && !busy_); }

void OrvaneButton::setIconKind(std::optional<AppIconKind> icon) {
  iconKind_ = icon;
  updateGeometry();
  update();
}

void OrvaneButton::setIconPixelSize(int size) {
  iconPixelSize_ = size;
  updateGeometry();
  update();
}

void OrvaneButton::setLabelColor(std::optional<QColor> color) {
  labelColor_ = color;
  update();
}

QString OrvaneButton::shownLabel() const { return busy_ ? QString() : text(); }

QMargins OrvaneButton::insets() const {
  switch (variant_) {
    case Variant::filled: return {18, 10, 18, 10};
    case Variant::tonal: return {16, 8, 16, 8};
    case Variant::outlined: return {13, 6, 13, 6};
    case Variant::text: return {10, 6, 10, 6};
  }
  return {};
}

QSize OrvaneButton::sizeHint() const {
  const QFontMetrics fm(font());
  const QMargins m = insets();
  int w = fm.horizontalAdvance(text());
  if (iconKind_) w += iconPixelSize_ + 8;
  const int h = std::max(fm.height(), std::max(iconKind_ ? iconPixelSize_ : 0, busy_ ? 20 : 0));
  return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void OrvaneButton::resizeEvent(QResizeEvent*) { placeSpinner(); }

void OrvaneButton::placeSpinner() {
  const QMargins m = insets();
  const QSize s = spinner_->size();
  if (iconKind_) {
    const QRect slot(m.left(), (height() - s.height()) / 2, s.width(), s.height());
    spinner_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), slot));
  } else {
    spinner_->move((width() - s.width()) / 2, (height() - s.height()) / 2);
  }
}

void OrvaneButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void OrvaneButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void OrvaneButton::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  // A painter lays text out left to right whatever the widget's direction: a
  // Persian label that begins with a figure or ends in a quotation mark would
  // show them at the wrong end.
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = r.height() / 2;
  const bool on = isEnabled() || busy_;
  QColor fill = Qt::transparent;
  QColor ink = c.brand;
  switch (variant_) {
    case Variant::filled:
      fill = on ? c.brand : withAlphaF(c.ink, 0.12);
      ink = on ? c.onBrand : withAlphaF(c.ink, 0.38);
      break;
    case Variant::tonal:
      fill = on ? c.brandTint : withAlphaF(c.ink, 0.12);
      ink = on ? c.brandOnTint : withAlphaF(c.ink, 0.38);
      break;
    case Variant::outlined:
    case Variant::text: ink = on ? c.brand : withAlphaF(c.ink, 0.38); break;
  }
  if (labelColor_ && on) ink = *labelColor_;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
  if (on && (hovered_ || isDown())) {
    p.setBrush(withAlphaF(ink, isDown() ? 0.12 : 0.08));
    p.drawRoundedRect(r, radius, radius);
  }
  if (variant_ == Variant::outlined) {
    p.setPen(QPen(on ? (labelColor_.value_or(c.brand)) : withAlphaF(c.ink, 0.12), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
  }
  const QMargins m = insets();
  const QFontMetrics fm(font());
  const QString label = shownLabel();
  int contentWidth = fm.horizontalAdvance(label);
  const bool showIcon = iconKind_ && !busy_;
  if (iconKind_) contentWidth += iconPixelSize_ + (label.isEmpty() ? 0 : 8);
  int x = std::max(m.left(), (width() - contentWidth) / 2);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  auto visual = [&](const QRect& logical) {
    return QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, rect(), logical);
  };
  if (iconKind_) {
    const QRect iconRect(x, (height() - iconPixelSize_) / 2, iconPixelSize_, iconPixelSize_);
    if (showIcon) paintAppIcon(p, *iconKind_, visual(iconRect), ink, layoutDirection());
    x += iconPixelSize_ + 8;
  }
  if (!label.isEmpty() && !(busy_ && !iconKind_)) {
    p.setPen(ink);
    p.setFont(font());
    p.drawText(visual(QRect(x, 0, fm.horizontalAdvance(label) + 1, height())), Qt::AlignCenter, label);
  }
}

}  // namespace qiv
