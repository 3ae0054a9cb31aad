#pragma once

#include "presentation/features/navigation/account_menu.h"
#include "presentation/features/navigation/command_palette.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QHBoxLayout;
class QLabel;
class QShortcut;
class QToolButton;

namespace qiv {

class Access;
class AlertBell;
class AlertFeed;
class ClinicSession;
class NavRail;
class Router;
class RouterView;
class TabBar;
class TopBar;

struct ShellFrameOptions {
  Router* router = nullptr;
  RouterView* view = nullptr;
  Access* access = nullptr;
  ClinicSession* session = nullptr;
  // The signed-in user's display name; empty: the clinic's name, else "Doctor".
  std::function<QString()> userName;
  std::function<QString()> roleLabel;
  // Builds what the palette needs at each opening.
  std::function<CommandPaletteOptions()> palette;
  // The sync button of the bars; none: no button.
  std::function<QWidget*(QWidget* parent)> syncButton;
  // True while the palette must not open (the app lock is on, patient mode).
  std::function<bool()> paletteBlocked;
  // True while a patient has the device: no rail, bars or Back of the frame.
  std::function<bool()> kioskActive;
  // The account menu's log-out, lock and help; Settings is the frame's own.
  AccountMenuOptions account;
  // The alert centre's count for the bells; none: the bells say alerts are not available.
  AlertFeed* alerts = nullptr;
  // A strip above the pages (devices waiting for approval); none: no strip.
  std::function<QWidget*(QWidget* parent)> banner;
};

// The outer shape of the member's pages: on windows at least 1000 wide the
// navigation rail on the start edge and a header with the page's title; on
// narrower ones an app bar (title, search, account) and the tab bar. The
// chrome follows the router's location and the member's access, and stays
// away from the public pages (sign-in, recovery). Ctrl+K opens the command
// palette over the page on top.
class ShellFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 1000;

  ShellFrame(QWidget* pages, ShellFrameOptions options, QWidget* parent = nullptr);

  static bool isWide(int width) { return width >= kWideFrom; }
  // Opens the palette over the page on top; false when none may be opened.
  bool openPalette();
  // The support count of the account buttons changed (a reply, patient mode).
  void refreshSupport();
  // Patient mode began or ended: the chrome follows.
  void refreshChrome() { refresh(); }

  // A control of the page for the frame's header (wide) or app bar (narrow);
  // the frame shows the page's actions as buttons while the page is on top.
  static void addPageAction(QWidget* page, QAction* action);
  // The page's Refresh among those controls, running `onRefresh`;
  // labelRefreshAction() names it in the page's language and draws its icon
  // in the page's look, on every relabel of the page.
  static QAction* addRefreshAction(QWidget* page, const QString& objectName, std::function<void()> onRefresh);
  static void labelRefreshAction(QAction* refresh, QWidget* page);
  // What the frame's Book runs while the page is on top (after the booking
  // gate lets it through), in place of opening an empty booking form.
  static void setBookAction(QWidget* page, QAction* action);
  // The shorter title of the page for the phone app bar; the window title
  // when none is set.
  static void setCompactTitle(QWidget* page, const QString& title);

  NavRail* rail() const { return rail_; }
  AlertBell* railBell() const { return railBell_; }
  AlertBell* appBarBell() const { return barBell_; }
  // The title in the header of wide windows and in the app bar of narrow ones.
  QString title() const;
  QString compactTitle() const;
  TabBar* tabBar() const { return tabs_; }
  QWidget* appBar() const { return appBar_; }
  // The narrow bar of "/home" in the app bar's place.
  TopBar* homeBar() const { return homeBar_; }
  QWidget* header() const { return header_; }
  QPointer<CommandPalette> palette() const { return palette_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  // Follows the page on top: its titles, its own heading and its actions.
  void watchPage(QWidget* page);
  void showPageActions(QWidget* page);
  QString location() const;
  QString userName() const;
  void book();
  // Closes the page on top when the frame gives it its Back.
  void back();
  void labelBack();

  ShellFrameOptions options_;
  NavRail* rail_;
  QWidget* header_;
  QLabel* title_;
  QWidget* appBar_;
  TopBar* homeBar_;
  QWidget* compactTitle_;
  QHBoxLayout* headerActions_;
  QHBoxLayout* barActions_;
  QPointer<QWidget> page_;
  AlertBell* railBell_;
  AlertBell* barBell_;
  TabBar* tabs_;
  QPointer<CommandPalette> palette_;
  // Back for a page laid over another that shows none of its own, in the
  // header and in the narrow bar, and its keys (Esc, Alt+Left).
  QToolButton* headerBack_;
  QToolButton* barBack_;
  QList<QShortcut*> backKeys_;
  bool backShown_ = false;
  // The shown page stands on black: the header and bar are drawn black too.
  bool onBlack_ = false;
};

}  // namespace qiv
