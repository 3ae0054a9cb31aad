/*
 * Draws the theme's buttons and keeps their enabled, busy and hover state. The widget copies its
 * state into a ButtonFace and leaves measuring and painting to free functions, which also serve
 * buttons painted without a widget. Action and busy changes meet in one method that decides
 * whether the button is enabled. The widget's spinner is a child placed apart from the painted
 * face, so its position has to follow the same insets.
 */
#include "uikit/components/orvane_button.h"

#include "uikit/fields/text_direction.h"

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
  // Connected once and reading action_ at each click, so setAction() can swap the action without
  // reconnecting.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_ && !busy_) action_();
  });
  // Goes through the setter so that a button built without an action starts disabled.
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
  // The spinner's colour depends on the variant as well as the theme, so it is set here as in the
  // theme callback.
  spinner_->setColor(variant_ == Variant::filled ? c.onBrand : c.brand);
  // Insets differ by variant: going from filled to text takes 16 px off the width, 18 to 10 on
  // each side.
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
  // Placed again even if the size stays the same, because without a resize no resizeEvent() would
  // do it.
  placeSpinner();
  update();
}

// Overwrites the enabled state from the action and busy flag, so a caller's own setEnabled() lasts
// only until the next setAction() or setBusy().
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

QMargins OrvaneButton::insets() const { return buttonFaceInsets(variant_); }

// Measures text(), not shownLabel(), so the button keeps its width when busy empties the label.
// The height can still grow to hold the spinner.
QSize OrvaneButton::sizeHint() const {
  ButtonFace face;
  face.variant = variant_;
  face.label = text();
  face.icon = iconKind_;
  face.iconPixelSize = iconPixelSize_;
  face.busy = busy_;
  return buttonFaceSize(face, font());
}

void OrvaneButton::resizeEvent(QResizeEvent*) { placeSpinner(); }

// With an icon the spinner starts at the leading inset, mirrored for right to left; without one it
// is centred. A 20 px spinner in a filled button 40 px high sits at x 18, y 10 from left to right.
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
  QPainter p(this);
  ButtonFace face;
  face.variant = variant_;
  face.label = shownLabel();
  face.icon = iconKind_;
  face.iconPixelSize = iconPixelSize_;
  // Busy disables the widget, but its face keeps the enabled colours; only a button that is off
  // for lack of an action or by a caller looks grey.
  face.enabled = isEnabled() || busy_;
  face.busy = busy_;
  face.hovered = hovered_;
  face.down = isDown();
  face.labelColor = labelColor_;
  paintButtonFace(p, rect(), face, font(), OrvaneThemeX::mc(this), layoutDirection());
}

QMargins buttonFaceInsets(OrvaneButton::Variant variant) {
  switch (variant) {
    case OrvaneButton::Variant::filled: return {18, 10, 18, 10};
    case OrvaneButton::Variant::tonal: return {16, 8, 16, 8};
    case OrvaneButton::Variant::outlined: return {13, 6, 13, 6};
    case OrvaneButton::Variant::text: return {10, 6, 10, 6};
  }
  return {};
}

// The insets go around the label, icon and 8 px gap. For a text button with a 50 px label and an
// 18 px icon the width is 50 + 26 + 20 = 96. The height is the tallest of font, icon and busy
// spinner, plus the insets.
QSize buttonFaceSize(const ButtonFace& face, const QFont& font) {
  const QFontMetrics fm(font);
  const QMargins m = buttonFaceInsets(face.variant);
  int w = fm.horizontalAdvance(face.label);
  if (face.icon) w += face.iconPixelSize + 8;
  const int h = std::max(fm.height(), std::max(face.icon ? face.iconPixelSize : 0, face.busy ? 20 : 0));
  return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void paintButtonFace(QPainter& p, const QRect& box, const ButtonFace& face, const QFont& font, const OrvaneColors& c,
                     Qt::LayoutDirection direction) {
  using Variant = OrvaneButton::Variant;
  p.save();
  // A painter lays text out left to right whatever the widget's direction: a
  // Persian label that begins with a figure or ends in a quotation mark would
  // show them at the wrong end.
  p.setLayoutDirection(direction);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side, so the 1 px border falls on whole pixels inside the box. A box
  // 30 high gives a height of 29 and a radius of 14.5, which makes the ends half circles.
  const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = r.height() / 2;
  const bool on = face.enabled;
  QColor fill = Qt::transparent;
  QColor ink = c.brand;
  switch (face.variant) {
    case Variant::filled:
      // An off face keeps words that read: the soft ink on its grey fill.
      fill = on ? c.brand : withAlphaF(c.ink, 0.12);
      ink = on ? c.onBrand : c.inkSoft;
      break;
    case Variant::tonal:
      fill = on ? c.brandTint : withAlphaF(c.ink, 0.12);
      ink = on ? c.brandOnTint : c.inkSoft;
      break;
    case Variant::outlined:
    case Variant::text: ink = on ? c.brand : c.inkMuted; break;
  }
  // A custom colour is dropped on a disabled face, so that it still looks off.
  if (face.labelColor && on) ink = *face.labelColor;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
  // The wash is the ink at low opacity over the fill, and pressed wins over hovered.
  if (on && (face.hovered || face.down)) {
    p.setBrush(withAlphaF(ink, face.down ? 0.12 : 0.08));
    p.drawRoundedRect(r, radius, radius);
  }
  if (face.variant == Variant::outlined) {
    p.setPen(QPen(on ? (face.labelColor.value_or(c.brand)) : withAlphaF(c.ink, 0.12), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
  }
  const QMargins m = buttonFaceInsets(face.variant);
  const QFontMetrics fm(font);
  int contentWidth = fm.horizontalAdvance(face.label);
  const bool showIcon = face.icon && !face.busy;
  if (face.icon) contentWidth += face.iconPixelSize + (face.label.isEmpty() ? 0 : 8);
  // Centres icon and label together, but never starts before the inset. In a 120 px text button
  // with 76 px of content x is 22, and the label starts at 22 + 18 + 8 = 48.
  int x = std::max(m.left(), (box.width() - contentWidth) / 2);
  const QRect local(0, 0, box.width(), box.height());
  auto visual = [&](const QRect& logical) {
    // Mirroring is done in coordinates that start at 0 and the result is then moved to the box,
    // which need not lie at the painter's origin.
    return QStyle::visualRect(direction, local, logical).translated(box.topLeft());
  };
  if (face.icon) {
    const QRect iconRect(x, (box.height() - face.iconPixelSize) / 2, face.iconPixelSize, face.iconPixelSize);
    if (showIcon) paintAppIcon(p, *face.icon, visual(iconRect), ink, direction);
    // Advances even when the icon is hidden by busy, so a label still being drawn stays where it
    // was.
    x += face.iconPixelSize + 8;
  }
  if (face.paintsSpinner && face.busy) {
    // The spinner's arc in the icon's place (a widget places a spinner of its own there).
    const QRect slot = face.icon ? QRect(m.left(), (box.height() - 20) / 2, 20, 20)
                                 : QRect((box.width() - 20) / 2, (box.height() - 20) / 2, 20, 20);
    paintSpinnerArc(p, QRectF(visual(slot)), face.turn, face.variant == Variant::filled ? c.onBrand : c.brand);
  }
  // Busy without an icon puts the spinner in the middle, where the label would be, so the label is
  // left out. With an icon, a label given in the face is still drawn.
  if (!face.label.isEmpty() && !(face.busy && !face.icon)) {
    p.setPen(ink);
    p.setFont(font);
    // The words in their own direction where it is not the button's ("I'm
    // not مریم" on a Persian screen), in the place the button's gives them.
    p.setLayoutDirection(ownTextDirection(face.label).value_or(direction));
    // visual() mirrors by the button's direction, so the label's own direction orders its words
    // without moving its place. The extra pixel leaves slack around the measured width.
    p.drawText(visual(QRect(x, 0, fm.horizontalAdvance(face.label) + 1, box.height())), Qt::AlignCenter, face.label);
  }
  p.restore();
}

}  // namespace qiv
