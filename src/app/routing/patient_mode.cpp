#include "app/routing/patient_mode.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QShortcut>

namespace qiv {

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
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  window->showFullScreen();
}

void PatientMode::letGo() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  if (!window_) return;
  QWidget* window = window_;
  window_ = nullptr;
  window->setWindowFlags(savedFlags_);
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
      // Alt+Left and Alt+Right are the browser-style Back and Forward.
      return (key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right);
    }
    default: return false;
  }
}

}  // namespace qiv
