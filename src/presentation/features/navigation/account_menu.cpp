#include "presentation/features/navigation/account_menu.h"

#include "core/utils/app_date.h"

#include <QMenu>

namespace qiv {

AccountMenuButton::AccountMenuButton(AccountMenuOptions options, QWidget* parent)
    : QToolButton(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("accountMenuButton"));
  setPopupMode(QToolButton::InstantPopup);
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  auto* menu = new QMenu(this);
  setMenu(menu);
  connect(menu, &QMenu::aboutToShow, this, &AccountMenuButton::rebuild);
  setToolTip(label(AccountAction::settings, AppDate::isFa(this)));
}

QList<AccountAction> AccountMenuButton::entries() const {
  QList<AccountAction> out{AccountAction::settings, AccountAction::help};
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

void AccountMenuButton::rebuild() {
  QMenu* m = menu();
  m->clear();
  m->setLayoutDirection(layoutDirection());
  const bool fa = AppDate::isFa(this);
  for (AccountAction action : entries()) {
    QAction* a = m->addAction(label(action, fa));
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
      if (options_.onHelp) options_.onHelp();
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
