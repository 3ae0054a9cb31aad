/*
 * Draws the side rail: logo and clinic name on top, one row for each destination, and at the
 * bottom a row for the sync button and bell above the signed-in user's chip. The constructor
 * builds the fixed frame and leaves the destination and sync layouts empty, to be filled by
 * setDestinations, setSyncButton and setBell. A click on a row comes out as the selected signal
 * carrying its route; the rail does not move its own selection but waits for the next
 * setDestinations. Colours are read from the theme while painting, except those the labels and
 * logo store, which restyle sets again.
 */
#include "presentation/features/navigation/nav_rail.h"

#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/components/initials_avatar.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QColor kMint(0x8F, 0xD0, 0xBC);

// One destination: icon and label on a rounded row; the selected one filled.
class RailItem : public QAbstractButton {
 public:
  // The selected state is fixed for the row's lifetime, so a change of selection needs new rows;
  // setDestinations makes them.
  RailItem(const NavDestination& d, bool selected, bool ai, QWidget* parent)
      : QAbstractButton(parent), icon_(d.icon), selected_(selected), ai_(ai) {
    setText(d.label);
    setObjectName(QStringLiteral("rail:") + d.route);
    // The selected destination still leads to its own top page from a page
    // under it (a patient's page under Patients).
    setCursor(Qt::PointingHandCursor);
    // Has Qt repaint the row when the pointer enters or leaves, which the hover fill in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(40);
    setAccessibleName(d.label);
  }
  bool isSelectedItem() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    // Lets the leading alignment of the label below resolve to the right edge in a right-to-left
    // layout.
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the smoothed edge of the rounded box stays
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.onRail);
      p.drawRoundedRect(box, 10, 10);
    } else if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.railHover);
      p.drawRoundedRect(box, 10, 10);
    }
    // Selection wins over the AI tint: a selected AI row uses the rail's background colour as ink,
    // because it lies on the light-on-rail fill colour.
    const QColor ink = selected_ ? c.railBg : (ai_ ? kMint : c.onRailSoft);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrored by hand for right-to-left. In a row 200 wide the icon starts at 12 and the text
    // spans 40 to 192; mirrored, the icon starts at 170 and the text spans 8 to 160. Both leave a
    // gap of 10 between icon and text, so the two rectangles must be changed together.
    const QRectF iconBox(rtl ? width() - 12 - 18 : 12, (height() - 18) / 2.0, 18, 18);
    paintAppIcon(p, icon_, iconBox, ink);
    p.setPen(ink);
    p.setFont(OrvaneThemeX::font(this, selected_ ? &OrvaneText::navActive : &OrvaneText::nav));
    const QRect textBox = rtl ? QRect(8, 0, width() - 12 - 18 - 10 - 8, height())
                              : QRect(12 + 18 + 10, 0, width() - 12 - 18 - 10 - 8, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading, elidedAtItsEnd(p.fontMetrics(), text(), textBox.width()));
  }

 private:
  AppIconKind icon_;
  bool selected_;
  bool ai_;
};

}  // namespace

NavRail::NavRail(AccountMenuOptions account, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("navRail"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 18, 14, 14);
  column->setSpacing(4);

  auto* brand = new QHBoxLayout;
  logo_ = new QivLogo(30, OrvaneThemeX::mc(this).onRail, this);
  clinic_ = new QLabel(this);
  clinic_->setObjectName(QStringLiteral("railClinicName"));
  clinic_->setWordWrap(true);
  brand->addWidget(logo_);
  brand->addWidget(clinic_, 1);
  column->addLayout(brand);
  column->addSpacing(18);

  items_ = new QVBoxLayout;
  items_->setSpacing(2);
  column->addLayout(items_);
  // The stretch takes up the spare height, keeping the destinations at the top and the sync row
  // and user chip at the bottom.
  column->addStretch(1);

  syncRow_ = new QHBoxLayout;
  column->addLayout(syncRow_);
  column->addSpacing(8);

  auto* chip = new QHBoxLayout;
  chip->setSpacing(8);
  avatar_ = new InitialsAvatar(QString(), 32, this);
  avatar_->setObjectName(QStringLiteral("railAvatar"));
  avatar_->setColorRoles(&OrvaneColors::brandTint, &OrvaneColors::brandBright);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  user_ = new QLabel(this);
  user_->setObjectName(QStringLiteral("railUserName"));
  subtitle_ = new QLabel(this);
  subtitle_->setObjectName(QStringLiteral("railUserRole"));
  names->addWidget(user_);
  names->addWidget(subtitle_);
  account_ = new AccountMenuButton(std::move(account), this);
  account_->setColorRoles(&OrvaneColors::onRailMuted, &OrvaneColors::railHover);
  chip->addWidget(avatar_);
  chip->addLayout(names, 1);
  chip->addWidget(account_);
  column->addLayout(chip);
  // Must come last: it sets fonts and colours on the logo and labels created above.
  restyle();
}

void NavRail::setDestinations(const QList<NavDestination>& destinations, int selectedIndex) {
  // Rows are rebuilt only when the selection, or the number, order, routes or labels of the
  // destinations differ. A repeated call with the same list keeps the existing widgets, and with
  // them their hover and keyboard focus.
  bool same = destinations.size() == destinations_.size() && selectedIndex == selected_;
  for (qsizetype i = 0; same && i < destinations.size(); ++i)
    same = destinations[i].route == destinations_[i].route && destinations[i].label == destinations_[i].label;
  if (same) return;
  destinations_ = destinations;
  selected_ = selectedIndex;
  while (QLayoutItem* item = items_->takeAt(0)) {
    // Deleted later rather than at once, because a click on a row can lead back here while that
    // row is still handling it. The layout item is a separate object that takeAt hands over, so it
    // is deleted on its own; spacings have no widget.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (int i = 0; i < destinations.size(); ++i) {
    const NavDestination& d = destinations[i];
    const bool ai = d.route == QLatin1String("/ai");
    if (ai) {
      auto* line = new QWidget(this);
      line->setObjectName(QStringLiteral("railDivider"));
      line->setFixedHeight(1);
      line->setAutoFillBackground(true);
      QPalette pal = line->palette();
      pal.setColor(QPalette::Window, OrvaneThemeX::mc(this).railLine);
      line->setPalette(pal);
      items_->addSpacing(6);
      items_->addWidget(line);
      items_->addSpacing(6);
    }
    auto* item = new RailItem(d, i == selectedIndex, ai, this);
    // A copy for the lambda to keep, so a later click does not depend on the list this row was
    // built from.
    const QString route = d.route;
    connect(item, &QAbstractButton::clicked, this, [this, route] { Q_EMIT selected(route); });
    items_->addWidget(item);
  }
}

void NavRail::setNames(const QString& clinicName, const QString& userName, const QString& userSubtitle) {
  clinic_->setText(clinicName);
  user_->setText(userName);
  subtitle_->setText(userSubtitle);
  // An empty subtitle is hidden so that it takes no height and the name stands centred beside the
  // avatar.
  subtitle_->setVisible(!userSubtitle.isEmpty());
  avatar_->setInitials(ShellNavigation::initials(userName));
}

QString NavRail::shownClinic() const { return clinic_->text(); }
QString NavRail::shownUser() const { return user_->text(); }
QString NavRail::shownInitials() const { return avatar_->initials(); }

void NavRail::setSyncButton(QWidget* button) {
  button->setParent(this);
  // Put at the front with all the stretch, while setBell appends; the button therefore leads and
  // the bell follows whichever is set first.
  syncRow_->insertWidget(0, button, 1);
}

void NavRail::setBell(QWidget* bell) {
  bell->setParent(this);
  syncRow_->addWidget(bell);
}

void NavRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), OrvaneThemeX::mc(this).railBg);
}

// The event still goes on to QWidget, so its own handling is kept.
bool NavRail::event(QEvent* e) {
  if (e->type() == themeChangeEventType()) restyle();
  return QWidget::event(e);
}

// Fonts and colours given to child widgets are stored there and do not follow a theme change by
// themselves. The colour names include alpha, so a partly transparent theme colour keeps its
// transparency in the style sheet.
void NavRail::restyle() {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  logo_->setColor(c.onRail);
  const QFont small = OrvaneThemeX::font(this, &OrvaneText::small);
  clinic_->setFont(small);
  user_->setFont(small);
  subtitle_->setFont(OrvaneThemeX::font(this, &OrvaneText::micro));
  clinic_->setStyleSheet(QStringLiteral("color: %1;").arg(c.onRailMuted.name(QColor::HexArgb)));
  user_->setStyleSheet(QStringLiteral("color: %1;").arg(c.onRail.name(QColor::HexArgb)));
  subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(c.onRailMuted.name(QColor::HexArgb)));
}

}  // namespace qiv
