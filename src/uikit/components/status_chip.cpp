/*
 * Measures and paints a pill, and wraps it in a widget that can act as a button. The widget's size
 * hint and painting go through the same two free functions that painted lists call, so both look
 * alike. Whether tap_ is set decides everything interactive: focus, cursor, mouse, keys and the
 * role told to assistive technology.
 */
#include "uikit/components/status_chip.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace qiv {

QSize statusChipSize(const QString& label, const QFont& font, bool icon) {
  const QFontMetrics fm(font);
  // 12 px of padding at each end, and with an icon its 14 px and a 4 px gap: a label 50 px wide
  // needs 74, or 92 with an icon.
  int w = 24 + fm.horizontalAdvance(label);
  if (icon) w += 14 + 4;
  return {w, std::max(fm.height(), icon ? 14 : 0) + 8};
}

void paintStatusChip(QPainter& p, const QRect& box, const QString& label, const QColor& ink, const QColor& fill,
                     std::optional<AppIconKind> icon, const QFont& font, Qt::LayoutDirection direction) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  const QRectF r(box);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // Shrinking to fit: scale the content down when the pill is narrower than it wants.
  const QSize want = statusChipSize(label, font, icon.has_value());
  // Wanting 92 px in a box of 69 gives 0.75. The pill itself is already drawn at the full box;
  // only icon and label shrink, and they are never enlarged.
  const double scale = box.width() < want.width() ? double(box.width()) / want.width() : 1.0;
  // Read from the last step back: the content's middle moves to the origin, is scaled there, then
  // lands on the middle of the box.
  p.translate(r.center());
  p.scale(scale, scale);
  p.translate(-want.width() / 2.0, -want.height() / 2.0);
  const QRect full(0, 0, want.width(), want.height());
  int x = 12;
  if (icon) {
    // Positions are worked out left to right and mirrored by visualRect: in a content 92 px wide
    // the icon at 12 moves to 66 when the direction is right to left.
    paintAppIcon(p, *icon, QStyle::visualRect(direction, full, QRect(x, (want.height() - 14) / 2, 14, 14)), ink);
    x += 18;
  }
  p.setPen(ink);
  p.setFont(font);
  const QRect text(x, 0, want.width() - x - 12, want.height());
  p.drawText(QStyle::visualRect(direction, full, text), Qt::AlignCenter, label);
  p.restore();
}

namespace {

// A chip with an action reads as a button that can be pressed; one without
// stays plain text.
class StatusChipAccessible : public QAccessibleWidget {
 public:
  explicit StatusChipAccessible(StatusChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}
  // Worked out at each query, since an action may be set or removed after this interface was made.
  QAccessible::Role role() const override {
    const auto* chip = qobject_cast<const StatusChip*>(widget());
    return chip && chip->tappable() ? QAccessible::Button : QAccessible::StaticText;
  }
  QStringList actionNames() const override {
    const auto* chip = qobject_cast<const StatusChip*>(widget());
    return chip && chip->tappable() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (auto* chip = qobject_cast<StatusChip*>(widget()); chip && name == pressAction()) chip->tap();
  }
};

QAccessibleInterface* statusChipAccessibleFactory(const QString&, QObject* object) {
  auto* chip = qobject_cast<StatusChip*>(object);
  // Null for other objects lets Qt go on to its other factories.
  return chip ? new StatusChipAccessible(chip) : nullptr;
}

}  // namespace

StatusChip::StatusChip(const QString& label, std::optional<QColor> color, std::optional<AppIconKind> icon,
                       QWidget* parent)
    : QWidget(parent), label_(label), color_(color), icon_(icon) {
  // The static's initializer runs once, with the first chip, so the factory is not installed again
  // for each one.
  static const bool factory = [] {
    QAccessible::installFactory(statusChipAccessibleFactory);
    return true;
  }();
  (void)factory;
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setAccessibleName(label);
  // The font decides the chip's size, so layouts must ask for the size hint again after a theme
  // change.
  watchTheme(this, [this] {
    setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
    updateGeometry();
  });
}

void StatusChip::setColor(std::optional<QColor> color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void StatusChip::setTapAction(std::function<void()> action, const QString& hint) {
  tap_ = std::move(action);
  // The hint tells what pressing does, so it is cleared together with the action.
  setAccessibleDescription(tap_ ? hint : QString());
  setFocusPolicy(tap_ ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(tap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QColor StatusChip::inkColor() const {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // Words on the red wash are the theme's error text, as a label's are.
  if (color_ && *color_ == c.danger) return c.dangerDeep;
  return color_ ? *color_ : c.doneInk;
}

QColor StatusChip::fillColor() const { return color_ ? withAlphaF(*color_, 0.12) : OrvaneThemeX::mc(this).doneBg; }

QSize StatusChip::sizeHint() const { return statusChipSize(label_, font(), icon_.has_value()); }

void StatusChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintStatusChip(p, rect(), label_, inkColor(), fillColor(), icon_, font(), layoutDirection());
}

void StatusChip::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the chip runs nothing, so a press can be taken back by dragging away.
  if (tap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // The action may replace tap_ or delete the chip, so a copy is run and no member is touched
    // afterwards.
    const auto run = tap_;
    run();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void StatusChip::keyPressEvent(QKeyEvent* event) {
  if (tap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    const auto run = tap_;
    run();
    return;
  }
  // Other keys, and every key on a chip without an action, take QWidget's normal path.
  QWidget::keyPressEvent(event);
}

}  // namespace qiv
