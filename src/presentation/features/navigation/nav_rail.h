#pragma once

#include "presentation/features/navigation/account_menu.h"
#include "presentation/features/navigation/surface_chrome.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace qiv {

class InitialsAvatar;

class QivLogo;

// The dark rail along the start edge of wide windows: the brand mark and
// clinic name, the destinations the member may open (AI apart below a
// divider), the sync button, and the user chip with the account menu. It is
// given everything it shows and decides nothing about access or routes.
class NavRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 218;

  NavRail(AccountMenuOptions account, QWidget* parent = nullptr);

  void setDestinations(const QList<NavDestination>& destinations, int selectedIndex);
  void setNames(const QString& clinicName, const QString& userName, const QString& userSubtitle);
  // Placed in the bottom row; the rail takes it over.
  void setSyncButton(QWidget* button);
  // After the sync button in the bottom row; the rail takes it over.
  void setBell(QWidget* bell);

  const QList<NavDestination>& destinations() const { return destinations_; }
  int selectedIndex() const { return selected_; }
  AccountMenuButton* accountButton() const { return account_; }
  // What the rail shows: the clinic, the member and the member's initials.
  QString shownClinic() const;
  QString shownUser() const;
  QString shownInitials() const;

 Q_SIGNALS:
  void selected(const QString& route);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void restyle();

  QList<NavDestination> destinations_;
  int selected_ = -1;
  QivLogo* logo_;
  QLabel* clinic_;
  QVBoxLayout* items_;
  QHBoxLayout* syncRow_;
  InitialsAvatar* avatar_;
  QLabel* user_;
  QLabel* subtitle_;
  AccountMenuButton* account_;
};

}  // namespace qiv
