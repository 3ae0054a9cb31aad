#pragma once

#include "uikit/theme/orvane_colors.h"

#include <QToolButton>
#include <functional>

namespace qiv {

enum class AccountAction { settings, help, recoveryCodes, lockNow, logOut };

// The small menu behind the account icon. Its entries are built each time it
// opens: Settings always, Help once its page is offered, "New recovery codes" for an account that
// signs in by user name, "Lock now" while the app lock is on for this user,
// "Log out" only where the frame gives a log-out action (which asks its own
// confirmation).
struct AccountMenuOptions {
  std::function<void()> onSettings;
  std::function<void()> onHelp;
  // Whether the help page is offered; none: it is.
  std::function<bool()> helpOffered;
  // Whether the signed-in account can make new recovery codes (accounts
  // that sign in by e-mail cannot); none: no entry.
  std::function<bool()> recoveryCodesOffered;
  std::function<void()> onRecoveryCodes;
  // None: no "Log out" entry.
  std::function<void()> onLogOut;
  // Whether the app lock is on for this user; none: no lock.
  std::function<bool()> lockEnabled;
  std::function<void()> lockNow;
  // Unread support replies for the badges (0 while patient mode is on); none:
  // no support inbox on this device yet, so no badge.
  std::function<int()> supportUnread;
};

class AccountMenuButton : public QToolButton {
  Q_OBJECT
 public:
  explicit AccountMenuButton(AccountMenuOptions options, QWidget* parent = nullptr);

  // The entries the menu shows now, in order.
  QList<AccountAction> entries() const;
  static QString label(AccountAction action, bool persian);
  void run(AccountAction action);
  // The count for the button's dot and the Help entry, read now.
  int supportUnread() const;
  // The theme colours of its icon and of the wash under it while it is
  // hovered or its menu is open (the rail's own on the rail).
  void setColorRoles(QColor OrvaneColors::*icon, QColor OrvaneColors::*wash);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void restyle();

  AccountMenuOptions options_;
  QColor OrvaneColors::*icon_ = &OrvaneColors::inkSoft;
  QColor OrvaneColors::*wash_ = &OrvaneColors::line;
};

}  // namespace qiv
