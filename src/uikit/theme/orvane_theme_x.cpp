/*
 * Holds the current app theme and the per-widget scoped themes, and tells widgets when either
 * changes. A lookup climbs from the widget through its parents to the first scope and falls back
 * to AppTheme. Both kinds of change store the new theme first and then send the theme change event
 * synchronously, because the callbacks registered through watchTheme look the theme up again while
 * handling it. The scope map and the AppTheme instance are process-wide and have no locking, so
 * all of this belongs on the GUI thread.
 */
#include "uikit/theme/orvane_theme_x.h"

#include "uikit/theme/orvane_style.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace qiv {

namespace {

// Keys are compared by address and never dereferenced. An entry must go when its widget is
// destroyed, or a later widget at the same address would inherit the theme.
QHash<const QWidget*, std::shared_ptr<const OrvaneTheme>>& scopes() {
  static QHash<const QWidget*, std::shared_ptr<const OrvaneTheme>> map;
  return map;
}

// A child of the widget it watches, so it is deleted with it. When created in a constructor,
// metaObject() gives the class under construction, not a subclass, and that is the class served_
// records.
class ThemeWatcher : public QObject {
 public:
  ThemeWatcher(QWidget* target, std::function<void()> apply)
      : QObject(target), served_(target->metaObject()), apply_(std::move(apply)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // `apply` works on the class that asked for it. Once that class's part of
    // the widget is destroyed (the widget is being deleted, and still gets
    // events until its children go), the widget no longer is one of it.
    if (watched == parent() && watched->metaObject()->inherits(served_)) {
      const int t = event->type();
      if (t == QEvent::Polish || t == QEvent::ParentChange || t == themeChangeEventType()) {
        apply_();
        static_cast<QWidget*>(watched)->update();
      }
    }
    // The event is only observed; the widget and other filters still receive it.
    return false;
  }

 private:
  const QMetaObject* served_;
  std::function<void()> apply_;
};

void applyToWidget(QWidget* w, const OrvaneTheme& theme) {
  w->setPalette(theme.palette());
  w->setFont(theme.defaultFont());
}

}  // namespace

int themeChangeEventType() {
  static const int type = QEvent::registerEventType();
  return type;
}

// Nested scopes get the event too, but OrvaneThemeX::of still finds their own theme first, so they
// keep it.
void notifyThemeChanged(QWidget* root) {
  if (!root) return;
  QEvent event{QEvent::Type(themeChangeEventType())};
  QCoreApplication::sendEvent(root, &event);
  root->update();
  for (QWidget* child : root->findChildren<QWidget*>()) {
    QEvent e{QEvent::Type(themeChangeEventType())};
    QCoreApplication::sendEvent(child, &e);
    child->update();
  }
}

void watchTheme(QWidget* widget, std::function<void()> apply) {
  // Has to run before the next line, which moves the callback into the watcher and leaves this one
  // unusable.
  apply();
  widget->installEventFilter(new ThemeWatcher(widget, std::move(apply)));
}

// A null widget gets the app theme. parentWidget() also crosses window borders, so a dialog
// parented inside a scope takes that scope's theme.
std::shared_ptr<const OrvaneTheme> OrvaneThemeX::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    auto it = scopes().constFind(w);
    if (it != scopes().constEnd()) return *it;
  }
  return AppTheme::instance().current();
}

QFont OrvaneThemeX::font(const QWidget* widget, OrvaneTextStyle OrvaneText::*role) {
  const auto theme = of(widget);
  return theme->font(theme->text().*role);
}

AppTheme& AppTheme::instance() {
  static AppTheme* theme = new AppTheme();
  return *theme;
}

std::shared_ptr<const OrvaneTheme> AppTheme::current() const {
  // Created on first use, so callers get a theme even before the app root has set one.
  if (!current_) const_cast<AppTheme*>(this)->current_ = OrvaneTheme::light(QLocale(QLocale::English));
  return current_;
}

// Without a QApplication the theme is only stored and announced through changed().
void AppTheme::apply(std::shared_ptr<const OrvaneTheme> theme) {
  current_ = std::move(theme);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // The application's style draws the controls the platform would draw in
    // its own greys in the theme; set once, as it re-polishes every widget.
    static QPointer<OrvaneStyle> style;
    if (!style) {
      style = new OrvaneStyle;
      QApplication::setStyle(style);
    }
    QApplication::setPalette(current_->palette());
    QApplication::setFont(current_->defaultFont());
    // Widgets that exist already take the new palette and font now, not at
    // the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    // Sent after the palette and font have been delivered, so that the watchers' callbacks have
    // the last word on their widgets.
    const auto all = QApplication::allWidgets();
    for (QWidget* w : all) {
      QEvent e{QEvent::Type(themeChangeEventType())};
      QCoreApplication::sendEvent(w, &e);
      w->update();
    }
  }
  Q_EMIT changed();
}

void AppTheme::setTheme(std::shared_ptr<const OrvaneTheme> theme) {
  // A running animation would otherwise overwrite this theme with a blend at its next tick.
  if (animation_) animation_->stop();
  apply(std::move(theme));
}

void AppTheme::animateTo(std::shared_ptr<const OrvaneTheme> theme, int durationMs) {
  if (!animation_) {
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::Linear);
  }
  animation_->stop();
  // Drops the previous run's handler; otherwise each tick would also apply a blend between the old
  // pair of themes.
  animation_->disconnect(this);
  // Mid-animation this is the blend on screen, so a new target continues from there without a
  // jump.
  const auto from = current();
  const auto to = std::move(theme);
  animation_->setDuration(durationMs);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant& v) {
    const double t = v.toDouble();
    // With 200 ms, the tick at 50 ms applies the blend for t = 0.25. The end applies the target
    // object itself, so current() then returns exactly what was passed in.
    apply(t >= 1.0 ? to : std::make_shared<const OrvaneTheme>(from->lerp(*to, t)));
  });
  animation_->start();
}

void ThemeScope::set(QWidget* root, std::shared_ptr<const OrvaneTheme> theme) {
  if (!root || !theme) return;
  // Must be read before the insert, after which the root is always present; it keeps a repeated
  // set from adding another destroyed handler.
  const bool fresh = !scopes().contains(root);
  scopes().insert(root, theme);
  if (fresh) QObject::connect(root, &QObject::destroyed, [root] { scopes().remove(root); });
  applyToWidget(root, *theme);
  notifyThemeChanged(root);
}

void ThemeScope::clear(QWidget* root) {
  if (scopes().remove(root) == 0) return;
  // A default palette and font drop the scope's own settings, so the root inherits again.
  root->setPalette(QPalette());
  root->setFont(QFont());
  notifyThemeChanged(root);
}

// Looks at this widget alone, not its ancestors, and returns null when it has no scope.
std::shared_ptr<const OrvaneTheme> ThemeScope::scopedOn(const QWidget* widget) { return scopes().value(widget); }

}  // namespace qiv
