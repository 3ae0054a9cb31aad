/*
 * Draws the widgets through which a permission is shown and changed, and converts between the
 * three-way choice and the optional values behind it. The chip, the grid cell and the choice bar
 * each take their whole state through set(). A pick in the cell or the bar stores nothing here: it
 * goes out through the handler, and the widget shows the new value after the next set(). The
 * panel, the cell and the chip's background read theme colours at each paint, while the chip's
 * child labels hold copies that restyle() renews.
 */
#include "presentation/features/permissions/permission_controls.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/permissions/permission_labels.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>

namespace qiv {

// The role and the colour are pointers to members, so the label is told which theme fields to use
// instead of getting fixed values. Plain text keeps a string such as "<b>" visible as typed, where
// automatic detection could take it for markup.
ThemedLabel* permissionText(QWidget* parent, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  auto* label = new ThemedLabel(QString(), role, color, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

ThemedLabel* permissionGroupHeading(QWidget* parent) {
  auto* heading = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, parent);
  heading->setWeightOverride(600);
  return heading;
}

PermissionNotePanel::PermissionNotePanel(QWidget* parent) : QWidget(parent) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(14, 10, 14, 10);
  text_ = permissionText(this, &OrvaneText::body, &OrvaneColors::ink);
  h->addWidget(text_);
}

void PermissionNotePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(OrvaneThemeX::mc(this).surfaceSunken);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// Presence is tested before the value, because empty and false mean different things: an empty
// optional gives inherit, while one holding false passes the first test and gives block.
PermissionChoice permissionChoiceOf(std::optional<bool> value) {
  if (!value) return PermissionChoice::inherit;
  return *value ? PermissionChoice::allow : PermissionChoice::block;
}

// The inverse of the bool overload above, so a value survives the trip both ways: false becomes
// block and block becomes false again.
std::optional<bool> permissionValueOf(PermissionChoice choice) {
  switch (choice) {
    case PermissionChoice::inherit: return std::nullopt;
    case PermissionChoice::allow: return true;
    case PermissionChoice::block: return false;
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler that checks
  // enum switches can point out an enumerator added later.
  return std::nullopt;
}

// Only grant maps to allow; an override with any other value counts as block.
PermissionChoice permissionChoiceOf(std::optional<PermissionOverride> personal) {
  if (!personal) return PermissionChoice::inherit;
  return *personal == PermissionOverride::grant ? PermissionChoice::allow : PermissionChoice::block;
}

namespace {

QString choiceLabel(PermissionChoice choice, bool fa) {
  switch (choice) {
    case PermissionChoice::inherit: return fa ? QStringLiteral("پیش‌فرض") : QStringLiteral("Default");
    case PermissionChoice::allow: return fa ? QStringLiteral("مجاز") : QStringLiteral("Allow");
    case PermissionChoice::block: return fa ? QStringLiteral("ممنوع") : QStringLiteral("Block");
  }
  return {};
}

// These codes end up in object names such as "choice:allow" and "segment:block", so finding a
// control by name does not depend on the display language.
QString choiceCode(PermissionChoice choice) {
  switch (choice) {
    case PermissionChoice::inherit: return QStringLiteral("inherit");
    case PermissionChoice::allow: return QStringLiteral("allow");
    case PermissionChoice::block: return QStringLiteral("block");
  }
  return {};
}

// The empty circle of "Default": drawn here, as the icon set has none.
QPixmap emptyCircle(int size, const QColor& color) {
  QPixmap pixmap(size, size);
  // A new pixmap holds undefined content until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.6));
  // For size 18 the outline runs from 2.5 to 15.5. The pen adds 0.8 on each side of it, so the
  // ring reaches from 1.7 to 16.3 and is not cut at the edges.
  p.drawEllipse(QRectF(2.5, 2.5, size - 5, size - 5));
  return pixmap;
}

QIcon choiceIcon(PermissionChoice choice, const QColor& color) {
  switch (choice) {
    case PermissionChoice::inherit: return QIcon(emptyCircle(18, color));
    case PermissionChoice::allow: return appIcon(AppIconKind::check, color);
    case PermissionChoice::block: return appIcon(AppIconKind::close, color);
  }
  return {};
}

}  // namespace

PermissionStateChip::PermissionStateChip(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(8, 2, 10, 2);
  h->setSpacing(4);
  icon_ = new QLabel(this);
  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  h->addWidget(icon_);
  h->addWidget(text_);
  // Comes after both labels are created, as restyle() dereferences them.
  watchTheme(this, [this] { restyle(); });
}

QString PermissionStateChip::label() const { return text_->text(); }

void PermissionStateChip::set(bool allowed, const QString& label, bool changed) {
  allowed_ = allowed;
  changed_ = changed;
  text_->setText(label);
  restyle();
}

// The ink colour, the font and the icon pixmap are stored in the two labels, so they have to be
// set again after a change of state or theme. update() covers the rest, the background and border
// that paintEvent() draws.
void PermissionStateChip::restyle() {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QColor ink = allowed_ ? c.brandOnTint : c.inkMuted;
  QPalette palette = text_->palette();
  palette.setColor(QPalette::WindowText, ink);
  text_->setPalette(palette);
  text_->setFont(OrvaneThemeX::font(this, &OrvaneText::small));
  update();
  icon_->setPixmap(appIconPixmap(allowed_ ? AppIconKind::check : AppIconKind::close, 14, ink, devicePixelRatioF()));
}

PermissionMatrixCell::PermissionMatrixCell(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(30, 30);
  setCursor(Qt::PointingHandCursor);
  spinner_ = new Spinner(16, 2, std::nullopt, this);
  // Centres the spinner: 30 minus 16 leaves 14, which is 7 on each side.
  spinner_->move(7, 7);
  spinner_->hide();
  connect(this, &QAbstractButton::clicked, this, [this] { offerChoices(); });
  watchTheme(this, [this] { update(); });
}

void PermissionMatrixCell::set(const RolePermissionCell& cell, Handler handler, bool busy, const QString& spokenLabel,
                               bool fa) {
  cell_ = cell;
  handler_ = std::move(handler);
  busy_ = busy;
  fa_ = fa;
  setToolTip(spokenLabel);
  setAccessibleName(spokenLabel);
  // interactive() reads handler_ and busy_, so both must be assigned before this point.
  setEnabled(interactive());
  setCursor(interactive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  spinner_->setVisible(busy_);
  update();
}

void PermissionMatrixCell::offerChoices() {
  if (!interactive()) return;
  // menu_ is a QPointer and turns null once a closed menu has been deleted, so no stale menu is
  // reached here.
  if (menu_) menu_->close();
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // On the heap and not run in a loop of its own: the cell's page can go
  // while the menu is open (the app locking, the session ending), and the
  // menu, its child, goes with it.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Taken from the clinic's own setting, not from the effective value: a cell that is allowed only
  // by the built-in default opens with "Default" as the current choice.
  const PermissionChoice current = permissionChoiceOf(cell_.clinicSetting);
  QAction* first = nullptr;
  for (PermissionChoice choice : {PermissionChoice::inherit, PermissionChoice::allow, PermissionChoice::block}) {
    QString text = choiceLabel(choice, fa_);
    // "Default" also tells what it would lead to: with a built-in default of false its text
    // carries "Not allowed".
    if (choice == PermissionChoice::inherit)
      text = joinParts({text, permissionAllowedLabel(cell_.builtInDefault, fa_)}, fa_);
    QAction* action = menu->addAction(choiceIcon(choice, c.ink), text);
    action->setObjectName(QStringLiteral("choice:") + choiceCode(choice));
    // Acted on once the menu closed, and only while the cell stands.
    connect(
        action, &QAction::triggered, this,
        [this, choice] {
          // handler_ is read when the queued call runs, so a set() made in between decides which
          // handler gets the value, or that none does.
          if (handler_) handler_(permissionValueOf(choice));
        },
        Qt::QueuedConnection);
    if (choice == current) first = action;
  }
  menu->setActiveAction(first);
  menu_ = menu;
  // The loop covers all three choices, so first is set by now. popup() places that action at the
  // cell's lower left corner and returns without waiting for a pick.
  menu->popup(mapToGlobal(QPoint(0, height())), first);
}

void PermissionStateChip::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(allowed_ ? c.brandTint : c.surfaceSunken);
  p.setPen(changed_ ? QPen(c.brand, 1) : Qt::NoPen);
  // Half a pixel of inset keeps the 1-pixel border, which is centred on its path, inside the
  // widget. A radius of half the height gives fully round ends.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

void PermissionMatrixCell::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The clinic's setting wins over the built-in default: a setting of false over a default of true
  // paints a cross. The border follows presence alone, so a setting equal to the default still
  // gets one.
  const bool allowed = cell_.clinicSetting.value_or(cell_.builtInDefault);
  const bool changed = cell_.clinicSetting.has_value();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(allowed ? c.brandTint : c.surfaceSunken);
  p.setPen(changed ? QPen(c.brand, 1.5) : Qt::NoPen);
  p.drawRoundedRect(box, 7, 7);
  // The spinner sits where the icon would go: the 28-pixel box less 6 on each side leaves the same
  // 16-pixel square.
  if (busy_) return;
  paintAppIcon(p, allowed ? AppIconKind::check : AppIconKind::close, box.adjusted(6, 6, -6, -6),
               allowed ? c.brandOnTint : c.inkMuted);
}

PermissionChoiceBar::PermissionChoiceBar(QWidget* parent) : QWidget(parent) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  bar_ = new QWidget(this);
  auto* h = new QHBoxLayout(bar_);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  for (PermissionChoice choice : {PermissionChoice::inherit, PermissionChoice::allow, PermissionChoice::block}) {
    auto* segment = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), {}, std::nullopt, bar_);
    segment->setObjectName(QStringLiteral("segment:") + choiceCode(choice));
    // The enum's order is the array index: inherit 0, allow 1, block 2. A fourth choice would need
    // a larger array.
    segments_[int(choice)] = segment;
    h->addWidget(segment);
  }
  h->addStretch(1);
  stack_->addWidget(bar_);
  auto* busyPane = new QWidget(this);
  auto* b = new QHBoxLayout(busyPane);
  b->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(20, 2, std::nullopt, busyPane);
  b->addWidget(spinner_);
  b->addStretch(1);
  // The order of the two addWidget() calls matters, since set() picks the pages by index: 0 for
  // the segments, 1 for the spinner.
  stack_->addWidget(busyPane);
}

OrvaneButton* PermissionChoiceBar::segment(PermissionChoice choice) const { return segments_[int(choice)]; }

void PermissionChoiceBar::set(PermissionChoice current, Handler handler, bool busy, bool fa) {
  current_ = current;
  handler_ = std::move(handler);
  busy_ = busy;
  stack_->setCurrentIndex(busy ? 1 : 0);
  for (PermissionChoice choice : {PermissionChoice::inherit, PermissionChoice::allow, PermissionChoice::block}) {
    OrvaneButton* segment = segments_[int(choice)];
    const QString label = choiceLabel(choice, fa);
    segment->setText(label);
    segment->setToolTip(label);
    segment->setIconKind(choice == PermissionChoice::allow   ? std::optional(AppIconKind::check)
                         : choice == PermissionChoice::block ? std::optional(AppIconKind::close)
                                                             : std::nullopt);
    segment->setCheckable(true);
    segment->setChecked(choice == current);
    // The chosen segment is the tonal one; the others are outlines.
    segment->setVariant(choice == current ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
    // The action looks up handler_ and busy_ at the moment of the click, so it follows the latest
    // set(). Without a handler the empty action replaces one left from an earlier call.
    if (handler_)
      segment->setAction([this, choice] {
        if (handler_ && !busy_) handler_(choice);
      });
    else segment->setAction({});
  }
  update();
}

}  // namespace qiv
