#pragma once

#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_services.h"
#include "uikit/router/route.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qiv {

class ClinicSettingsEditor;
class SettingsEditGuard;
class SettingsHome;
class SettingsPageView;
class ThemeCubit;
struct SettingsDeviceLook;

// The settings screen: the list of pages and the open page side by side on
// wide windows, one of them on narrow ones. It owns the screen's one
// settings editor and one edit guard and hands them to every page and card;
// leaving it (back, Alt+Left, the mouse's back button, another route,
// closing the window) first saves what typed input can be saved and asks
// only about the rest.
class SettingsShell : public QWidget, public LeaveGuardedPage, public RoutedPage {
  Q_OBJECT

 public:
  static constexpr const char* kLastPageKey = "settings_last_page_v1";

  SettingsShell(SettingsServices services, std::optional<SettingsPageId> initialPage, std::optional<QString> at,
                QWidget* parent = nullptr);
  ~SettingsShell() override;

  QCoro::Task<bool> confirmLeaving() override;
  void routeStateChanged(const RouteState& state) override;

  // Opens a page: in place on a wide window (after the leave check), as a
  // further settings screen on a narrow one.
  void open(SettingsPageId page, std::optional<QString> anchor = std::nullopt);
  // Back: the screen below, else home (or the list, from a page).
  void back();

  ClinicSettingsEditor* editor() const { return editor_; }
  SettingsEditGuard* guard() const { return guard_; }
  SettingsHome* home() const { return home_; }
  SettingsPageView* pageView() const { return pageView_; }
  bool wide() const { return wide_; }
  // The page the wide layout shows.
  std::optional<SettingsPageId> selectedPage() const { return page_; }
  SettingsAccess access() const;
  // What a member may open of the settings: her rights, and "My schedule"
  // once her linked providers are known to hold something (none: not known yet).
  static SettingsAccess accessOf(const SettingsServices& services, const std::optional<QList<Provider>>& providers);
  // The leave question while it is open.
  QDialog* leaveQuestion() const { return question_; }
  bool providersLoaded() const { return providersLoaded_; }

 Q_SIGNALS:
  void providersArrived();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<bool> confirmLeave();
  QCoro::Task<> openInPlace(SettingsPageId page, std::optional<QString> anchor);
  QCoro::Task<> loadProviders();
  QCoro::Task<> closeWindowAfterCheck();
  void rebuild();
  void showPage();
  void accessChanged();
  std::optional<SettingsPageId> lastPage() const;
  void remember(SettingsPageId page);
  SettingsScope scope() const;
  // This device's language and look as the home's summary shows them.
  SettingsDeviceLook deviceLook() const;
  void followTheme();

  SettingsServices services_;
  std::optional<SettingsPageId> initialPage_;
  std::optional<QString> at_;
  ClinicSettingsEditor* editor_;
  SettingsEditGuard* guard_;
  QList<Provider> providers_;
  bool providersLoaded_ = false;
  std::optional<SettingsPageId> page_;
  std::optional<QString> anchor_;
  bool wide_ = false;
  bool built_ = false;
  bool closingWindow_ = false;
  QPointer<QWidget> watchedWindow_;
  QLabel* title_ = nullptr;
  QWidget* body_ = nullptr;
  SettingsHome* home_ = nullptr;
  SettingsPageView* pageView_ = nullptr;
  QPointer<QDialog> question_;
  QPointer<ThemeCubit> theme_;
};

}  // namespace qiv
