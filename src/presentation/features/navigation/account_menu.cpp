/*
 * Draws the account button and fills its popup menu afresh at each opening, so the entries follow
 * what the option callbacks answer at that moment. Opening the menu asks entries for the list and
 * label for the words, and connects each item to run, which calls the matching callback. The
 * unread support count feeds both the dot on the button and the number beside Help. The two
 * colours are kept as pointers to members of the theme's colour set, so they are looked up again
 * in whatever theme is current.
 */
#include "presentation/features/navigation/account_menu.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"

#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QMenu>
#include <QPainter>

namespace qiv {

AccountMenuButton::AccountMenuButton(AccountMenuOptions options, QWidget* parent)
    : QToolButton(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("accountMenuButton"));
  setPopupMode(QToolButton::InstantPopup);
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  auto* menu = new QMenu(this);
  setMenu(menu);
  // The menu stays empty until this signal, which comes before the menu is shown, so the entries
  // are in place when it appears.
  connect(menu, &QMenu::aboutToShow, this, &AccountMenuButton::rebuild);
  setToolTip(label(AccountAction::settings, AppDate::isFa(this)));
  watchTheme(this, [this] { restyle(); });
}

void AccountMenuButton::setColorRoles(QColor OrvaneColors::*icon, QColor OrvaneColors::*wash) {
  icon_ = icon;
  wash_ = wash;
  restyle();
}

void AccountMenuButton::restyle() {
  // The icon sizes the button as before; the button draws it itself.
  setIcon(QIcon(appIconPixmap(AppIconKind::accountCircle, 18, OrvaneThemeX::mc(this).*icon_)));
  // The wash colour is read in paintEvent, so a change of it shows only after a repaint.
  update();
}

// A missing callback counts differently per entry: without helpOffered the Help entry stays, while
// without recoveryCodesOffered, lockEnabled or onLogOut that entry is left out.
QList<AccountAction> AccountMenuButton::entries() const {
  QList<AccountAction> out{AccountAction::settings};
  if (!options_.helpOffered || options_.helpOffered()) out << AccountAction::help;
  if (options_.recoveryCodesOffered && options_.recoveryCodesOffered()) out << AccountAction::recoveryCodes;
  if (options_.lockEnabled && options_.lockEnabled()) out << AccountAction::lockNow;
  if (options_.onLogOut) out << AccountAction::logOut;
  return out;
}

QString AccountMenuButton::label(AccountAction action, bool fa) {
  switch (action) {
    case AccountAction::settings: return fa ? QStringLiteral("تنظیمات") : QStringLiteral("Settings");
    case AccountAction::help: return fa ? QStringLiteral("راهنما و پشتیبانی") : QStringLiteral("Help & support");
    case AccountAction::recoveryCodes:
      return fa ? QStringLiteral("کدهای بازیابی تازه") : QStringLiteral("New recovery codes");
    case AccountAction::lockNow: return fa ? QStringLiteral("همین حالا قفل کن") : QStringLiteral("Lock now");
    case AccountAction::logOut: return fa ? QStringLiteral("خروج") : QStringLiteral("Log out");
  }
  return {};
}

// The callback is asked on each call, which includes each repaint, and a negative answer counts as
// 0.
int AccountMenuButton::supportUnread() const {
  return options_.supportUnread ? std::max(0, options_.supportUnread()) : 0;
}

void AccountMenuButton::paintEvent(QPaintEvent*) {
  // Drawn in the theme's colours, not as the platform's tool button (a
  // plain light square while pressed or open, whatever the theme).
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (isDown() || underMouse() || (menu() && menu()->isVisible())) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.*wash_);
    p.drawRoundedRect(box, 8, 8);
  }
  if (hasFocus()) {
    p.setPen(QPen(c.brand, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
  }
  // The icon is held to 18 by 18 and centred: in a button 36 wide, an 18 wide icon starts at x =
  // 9.
  const QSize size = iconSize().boundedTo(QSize(18, 18));
  const QRect iconBox(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  icon().paint(&p, iconBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  if (supportUnread() <= 0) return;
  // The dot at the upper end corner says a support reply waits.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The centre lies 6 in from the top and the end edge. Radius 4 and half the 1.5 pen reach 4.75,
  // so the dot stays inside the button.
  const QPointF at(rtl ? 6 : width() - 6, 6);
  p.setPen(QPen(c.surface, 1.5));
  p.setBrush(c.warn);
  p.drawEllipse(at, 4, 4);
}

void AccountMenuButton::rebuild() {
  QMenu* m = menu();
  // Clearing also deletes the old actions the menu owns, and their connections with them, so
  // reopening does not pile up handlers.
  m->clear();
  m->setLayoutDirection(layoutDirection());
  const bool fa = AppDate::isFa(this);
  const int unread = supportUnread();
  for (AccountAction action : entries()) {
    QString text = label(action, fa);
    // The count stands at the entry's end.
    if (action == AccountAction::help && unread > 0)
      text += QLatin1Char('\t') + ShellNavigation::bellBadgeText(unread, fa);
    // A menu reads "&" as the mark of a shortcut letter: doubled, it is drawn as itself.
    QAction* a = m->addAction(shownAsWritten(text));
    // The name carries the enum's number, "account.3" for lockNow, so reordering AccountAction
    // renames the entries.
    a->setObjectName(QStringLiteral("account.%1").arg(int(action)));
    connect(a, &QAction::triggered, this, [this, action] { run(action); });
  }
}

void AccountMenuButton::run(AccountAction action) {
  switch (action) {
    case AccountAction::settings:
      if (options_.onSettings) options_.onSettings();
      break;
    case AccountAction::help:
      // Help and the lock ask their condition again here, since the answer may have changed while
      // the menu stood open, and run can also be called without the menu.
      if (options_.onHelp && (!options_.helpOffered || options_.helpOffered())) options_.onHelp();
      break;
    case AccountAction::recoveryCodes:
      if (options_.onRecoveryCodes) options_.onRecoveryCodes();
      break;
    case AccountAction::lockNow:
      if (options_.lockEnabled && options_.lockEnabled() && options_.lockNow) options_.lockNow();
      break;
    case AccountAction::logOut:
      if (options_.onLogOut) options_.onLogOut();
      break;
  }
}

}  // namespace qiv
