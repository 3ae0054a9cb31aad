#pragma once

#include "presentation/features/app_lock/app_lock_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace qiv {

class AppLockService;

struct AppLockGateOptions {
  // None: the gate shows its child and does nothing else.
  AppLockService* service = nullptr;
  // Signs the user out and goes to the login page; run by the service after
  // five wrong PINs or a forgotten PIN.
  std::function<QCoro::Task<>()> signOut;
  // The signed-in user's e-mail for the lock screen.
  std::function<QString()> identity;
};

// Sits above all routed pages. Feeds the app lock with every sign of life
// (key presses and pointer events anywhere in the app, the window's
// lifecycle), and while the lock is on replaces the pages with the lock
// screen: they are hidden, so they take no focus and nothing of them shows
// or reaches accessibility services. Events are never consumed.
class AppLockGate : public QWidget {
  Q_OBJECT
 public:
  AppLockGate(QWidget* child, AppLockGateOptions options, QWidget* parent = nullptr);
  ~AppLockGate() override;

  QWidget* child() const { return child_; }
  AppLockScreen* lockScreen() const { return screen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showLocked(bool locked);
  void onApplicationState(Qt::ApplicationState state);

  AppLockGateOptions options_;
  QWidget* child_;
  QStackedLayout* stack_;
  QPointer<AppLockScreen> screen_;
  bool minimized_ = false;
};

}  // namespace qiv
