#include "app/routing/patient_mode.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"

#include <xcb/xcb.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QShortcut>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qiv {

namespace {

xcb_connection_t* x11Connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

// On X11 the window manager is asked for the window's place above the others
// as its specification says, by a message to the root window, and not through
// the window's stay-on-top flag: that flag, changed on a window on the
// screen, makes the platform replace the X window the next time it is shown
// (after a switch of workspace, with neither the focus nor the keyboard
// grab), and a window shown again before the window manager has withdrawn it
// loses the states it was shown with. Asked again each time the window
// comes back on the screen.
void askAbove(QWindow* native, bool above) {
  xcb_connection_t* c = x11Connection();
  if (!c || !native) return;
  const auto window = xcb_window_t(native->winId());
  const std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
  if (!tree) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atomNamed(c, "_NET_WM_STATE");
  message.data.data32[0] = above ? 1 : 0;  // add, or remove
  message.data.data32[1] = atomNamed(c, "_NET_WM_STATE_ABOVE");
  message.data.data32[3] = 1;  // asked by an application
  xcb_send_event(c, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
}

}  // namespace

PatientMode::PatientMode(Preferences* prefs, QObject* parent) : PatientModeState(parent), prefs_(prefs) {
  if (!prefs_) return;
  try {
    held_ = prefs_->getString(QString::fromLatin1(kHeldKey)).value_or(QString());
  } catch (const PreferencesException& e) {
    AppLogger::failure(QStringLiteral("Interview"), QStringLiteral("kiosk marker not read"), e);
  }
  // Stopped while a patient had the device: it starts on their screen, locked.
  restartLock_ = !held_.isEmpty();
}

PatientMode::~PatientMode() {
  if (filtering_) qApp->removeEventFilter(this);
}

bool PatientMode::isKioskPath(const QString& path) {
  static const QRegularExpression interview(QStringLiteral("^/interviews/[^/?#]+/patient$"));
  const QString bare = path.section(QLatin1Char('?'), 0, 0);
  return bare == u"/interview-check-in" || interview.match(bare).hasMatch();
}

void PatientMode::remember(const QString& location) {
  if (!prefs_) return;
  try {
    if (location.isEmpty()) prefs_->remove(QString::fromLatin1(kHeldKey));
    else prefs_->setString(QString::fromLatin1(kHeldKey), location);
  } catch (const PreferencesException& e) {
    AppLogger::failure(QStringLiteral("Interview"), QStringLiteral("kiosk marker not kept"), e);
  }
}

void PatientMode::enter(QWidget* scope, const QString& location) {
  const bool wasActive = active();
  scopes_.insert(scope);
  if (!location.isEmpty()) {
    held_ = location;
    remember(location);
  }
  hold(scope->window());
  publish(wasActive);
}

void PatientMode::exit(QWidget* scope) {
  if (!scopes_.remove(scope)) return;
  const bool wasActive = active();
  if (scopes_.isEmpty()) {
    held_.clear();
    restartLock_ = false;
    remember({});
    letGo();
  }
  publish(wasActive);
}

void PatientMode::forget(QWidget* scope) {
  if (!scopes_.remove(scope)) return;
  // The window is left as it is: it is going away with the app, or stays on
  // the kiosk for the scope that takes this one's place.
  if (scopes_.isEmpty()) restartLock_ = !held_.isEmpty();
}

bool PatientMode::takeRestartLock() { return std::exchange(restartLock_, false); }

bool PatientMode::dropHeld() {
  if (!scopes_.isEmpty() || held_.isEmpty()) return false;
  held_.clear();
  restartLock_ = false;
  remember({});
  Q_EMIT activeChanged(false);
  return true;
}

void PatientMode::publish(bool wasActive) {
  if (active() != wasActive) Q_EMIT activeChanged(active());
}

void PatientMode::hold(QWidget* window) {
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  // The page may be built before it is placed in the window: the window is
  // taken once the scope stands in it.
  if (!window || window_ == window || !window->isVisible()) return;
  window_ = window;
  savedFlags_ = window->windowFlags();
  savedState_ = window->windowState();
  // On X11 asked of the window manager instead (askAbove).
  const Qt::WindowFlags above = x11Connection() ? Qt::WindowFlags() : Qt::WindowFlags(Qt::WindowStaysOnTopHint);
  setFlagsInPlace(window, savedFlags_ | Qt::FramelessWindowHint | above);
  window->showFullScreen();
  window->raise();
  window->activateWindow();
  askAbove(window->windowHandle(), true);
  holdKeyboard();
}

void PatientMode::setFlagsInPlace(QWidget* window, Qt::WindowFlags flags) {
  // Told to the native window as it is: new flags through the widget would
  // make a new one, which loses the focus (and the grab) to the window
  // manager's timing.
  window->overrideWindowFlags(flags);
  if (QWindow* native = window->windowHandle()) native->setFlags(flags);
}

void PatientMode::holdKeyboard() {
  // The platform's grab, not the widget's: keys still go to the focused
  // field (the file number, the exit code pad), and the window manager's
  // bindings never see them.
  if (window_ && window_->windowHandle()) keyboardHeld_ = window_->windowHandle()->setKeyboardGrabEnabled(true);
}

void PatientMode::restoreSoon() {
  // Undone once the window system's own change has been handled, and once
  // for a burst of changes.
  if (restorePosted_) return;
  restorePosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        restorePosted_ = false;
        restore();
      },
      Qt::QueuedConnection);
}

void PatientMode::restore() {
  if (scopes_.isEmpty() || !window_) return;
  QWidget* window = window_;
  // Taken off the screen by the window manager without a state of its own
  // (another workspace shown, the desktop shown): mapped again, it comes
  // onto the workspace in view.
  QWindow* native = window->windowHandle();
  if (native && shownOnScreen_ && !native->isExposed() && !(window->windowState() & Qt::WindowMinimized)) {
    shownOnScreen_ = false;
    window->hide();
  }
  const bool hidden = !window->isVisible();
  if (window->windowState() != Qt::WindowFullScreen || hidden) {
    window->setWindowState(Qt::WindowFullScreen);
    window->show();
  }
  // The focus went to another program or the bare desktop; a window of the
  // app's own (a dialog over the kiosk) keeps it.
  if (hidden || !QApplication::activeWindow()) {
    window->raise();
    window->activateWindow();
  }
  holdKeyboard();
}

void PatientMode::letGo() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  if (!window_) return;
  QWidget* window = window_;
  window_ = nullptr;
  if (window->windowHandle()) window->windowHandle()->setKeyboardGrabEnabled(false);
  keyboardHeld_ = false;
  askAbove(window->windowHandle(), false);
  setFlagsInPlace(window, savedFlags_);
  window->setWindowState(savedState_);
  window->show();
}

bool PatientMode::insideScope(const QObject* object) const {
  for (const QObject* o = object; o; o = o->parent())
    if (o->isWidgetType() && scopes_.contains(const_cast<QWidget*>(static_cast<const QWidget*>(o)))) return true;
  return false;
}

bool PatientMode::eventFilter(QObject* watched, QEvent* event) {
  if (scopes_.isEmpty()) return false;
  switch (event->type()) {
    case QEvent::Show:
      // The window the scope was built for came up after it.
      if (!window_ && watched->isWidgetType() && scopes_.contains(static_cast<QWidget*>(watched)))
        hold(static_cast<QWidget*>(watched)->window());
      return false;
    case QEvent::Expose:
      if (window_ && watched == window_->windowHandle()) {
        if (!window_->windowHandle()->isExposed()) restoreSoon();
        else if (!std::exchange(shownOnScreen_, true)) {
          // Mapped again: the focus, the grab and the place above follow it.
          askAbove(window_->windowHandle(), true);
          window_->activateWindow();
          holdKeyboard();
        }
      }
      return false;
    case QEvent::WindowStateChange:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      if (watched == window_) restoreSoon();
      return false;
    case QEvent::WindowActivate:
      // A grab ends when the window is unmapped, and one asked for before
      // it was mapped again did not hold: taken again on every return.
      if (watched == window_) holdKeyboard();
      return false;
    case QEvent::Close:
      // The window manager's close, Alt+F4: only the exit code leaves.
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
          (watched == window_ ||
           std::any_of(scopes_.begin(), scopes_.end(), [watched](QWidget* s) { return s->window() == watched; }))) {
        event->ignore();
        return true;
      }
      return false;
    case QEvent::Shortcut:
      // The shell's keys (the palette, Back, its pages' shortcuts) are off;
      // the kiosk's own sheets keep theirs.
      return !insideScope(watched->parent() ? watched->parent() : watched);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
      return b == Qt::BackButton || b == Qt::ForwardButton;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Back || key->key() == Qt::Key_Forward) return true;
      // The grab hands the kiosk the window manager's own keys (Super+D,
      // Alt+Tab, Alt+F2), and a text box took them as typing: a "d" or a tab
      // in the patient's answer. Alt+Left and Alt+Right are the browser-style
      // Back and Forward. Ctrl+Alt stays: on Windows it is AltGr, which types.
      const Qt::KeyboardModifiers held = key->modifiers();
      return (held & Qt::MetaModifier) || ((held & Qt::AltModifier) && !(held & Qt::ControlModifier));
    }
    default: return false;
  }
}

}  // namespace qiv
