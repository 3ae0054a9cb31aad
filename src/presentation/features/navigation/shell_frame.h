#pragma once

#include "presentation/features/navigation/account_menu.h"
#include "presentation/features/navigation/command_palette.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace qiv {

class Access;
class ClinicSession;
class NavRail;
class Router;
class RouterView;
class TabBar;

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
  // The account menu's log-out, lock and help; Settings is the frame's own.
  AccountMenuOptions account;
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

  NavRail* rail() const { return rail_; }
  TabBar* tabBar() const { return tabs_; }
  QWidget* appBar() const { return appBar_; }
  QWidget* header() const { return header_; }
  QPointer<CommandPalette> palette() const { return palette_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  QString location() const;
  QString userName() const;
  void book();

  ShellFrameOptions options_;
  NavRail* rail_;
  QWidget* header_;
  QLabel* title_;
  QWidget* appBar_;
  QLabel* compactTitle_;
  TabBar* tabs_;
  QPointer<CommandPalette> palette_;
};

}  // namespace qiv
