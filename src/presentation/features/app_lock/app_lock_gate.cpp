/*
 * Swaps a child widget for a lock screen when the lock service reports a lock, and tells that
 * service about input and about the app leaving or returning. An application-wide event filter
 * reports activity and minimising, while onApplicationState() passes on Qt's own states. The
 * service answers through lockedChanged, and showLocked() builds or removes the screen. The
 * signals are connected before the current state is shown and start() is launched, so a change
 * made during the start is not missed.
 */
#include "presentation/features/app_lock/app_lock_gate.h"

#include "core/utils/detached_task.h"
#include "data/app_lock/app_lock_service.h"
#include "presentation/features/app_lock/app_lock_screen.h"

#include <QApplication>
#include <QEvent>
#include <QStackedLayout>
#include <QWindowStateChangeEvent>

namespace qiv {

namespace {

const QString kAppLockGateTag = QStringLiteral("AppLock");

bool isSignOfLife(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove: return true;
    default: return false;
  }
}

}  // namespace

AppLockGate::AppLockGate(QWidget* child, AppLockGateOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), child_(child), stack_(new QStackedLayout(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(child_);
  AppLockService* service = options_.service;
  // Without a service no filter or connection is set up and the child simply stays visible. The
  // other handlers can therefore use options_.service without a check.
  if (!service) return;
  service->setOnSignOut([signOut = options_.signOut]() -> QCoro::Task<> {
    if (signOut) co_await signOut();
  });
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppLockGate::onApplicationState);
  connect(service, &AppLockService::lockedChanged, this, &AppLockGate::showLocked);
  // A lock shown before the PIN was read learns afterwards that it cannot be
  // read: the screen then offers only the way out.
  connect(service, &AppLockService::settingsRevisionChanged, this, [this] {
    // Equality means the screen is out of step: it offers a PIN that cannot be read, or withholds
    // one that can. Closing and showing it again builds a new screen with the current answer.
    if (screen_ && screen_->offersPin() == options_.service->pinUnreadable()) {
      showLocked(false);
      showLocked(options_.service->locked());
    }
  });
  showLocked(service->locked());
  startDetached(service->start(), kAppLockGateTag, QStringLiteral("start"));
}

AppLockGate::~AppLockGate() {
  if (options_.service) {
    qApp->removeEventFilter(this);
    options_.service->setOnSignOut({});
  }
}

bool AppLockGate::eventFilter(QObject* watched, QEvent* event) {
  if (isSignOfLife(event->type())) {
    options_.service->noteActivity();
  } else if (event->type() == QEvent::WindowStateChange && watched == window()) {
    // A minimised window is away, as a hidden one is; its return is a resume.
    const bool minimized = window()->isMinimized();
    // Window state events also come from maximising and the like, so only a real change of the
    // minimised state is passed on.
    if (minimized != minimized_) {
      minimized_ = minimized;
      options_.service->onLifecycle(minimized ? AppLifecycleState::hidden : AppLifecycleState::resumed);
    }
  }
  // The filter only watches; returning true would swallow the event.
  return false;
}

void AppLockGate::onApplicationState(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive: options_.service->onLifecycle(AppLifecycleState::resumed); break;
    case Qt::ApplicationInactive: options_.service->onLifecycle(AppLifecycleState::inactive); break;
    case Qt::ApplicationHidden: options_.service->onLifecycle(AppLifecycleState::hidden); break;
    case Qt::ApplicationSuspended: options_.service->onLifecycle(AppLifecycleState::paused); break;
  }
}

void AppLockGate::showLocked(bool locked) {
  if (locked && !screen_) {
    // Each lock starts with an empty field and no tries shown.
    screen_ = new AppLockScreen(*options_.service, options_.identity ? options_.identity() : QString());
    stack_->addWidget(screen_);
    stack_->setCurrentWidget(screen_);
    // Disabled as well as covered, so nothing inside the child accepts input until the unlock.
    child_->setEnabled(false);
  } else if (!locked && screen_) {
    AppLockScreen* screen = screen_;
    screen_ = nullptr;
    stack_->removeWidget(screen);
    screen->hide();
    // Deletion waits for the event loop, because the unlock may have begun in one of the screen's
    // own handlers.
    screen->deleteLater();
    child_->setEnabled(true);
    stack_->setCurrentWidget(child_);
  }
}

}  // namespace qiv
