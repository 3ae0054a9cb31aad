#pragma once

#include "uikit/theme/orvane_theme.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;
class QVariantAnimation;

namespace qiv {

// Where a widget finds its theme: the nearest ancestor (or itself) that holds
// a scoped theme (a lightbox, a patient-facing screen), else the app's theme.
class OrvaneThemeX {
 public:
  static std::shared_ptr<const OrvaneTheme> of(const QWidget* widget);
  static OrvaneColors mc(const QWidget* widget) { return of(widget)->colors(); }
  static OrvaneText mt(const QWidget* widget) { return of(widget)->text(); }
  // A text role as a font, scaled by the widget's theme.
  static QFont font(const QWidget* widget, OrvaneTextStyle OrvaneText::*role);
};

// The app-wide theme. Setting it repaints every widget and tells the themed
// ones to re-read their colours and fonts.
class AppTheme : public QObject {
  Q_OBJECT
 public:
  static AppTheme& instance();
  // Light and English until the app root sets one.
  std::shared_ptr<const OrvaneTheme> current() const;
  // Switches at once.
  void setTheme(std::shared_ptr<const OrvaneTheme> theme);
  // Switches by interpolating colours and text over `durationMs` (linear).
  void animateTo(std::shared_ptr<const OrvaneTheme> theme, int durationMs = 200);

 Q_SIGNALS:
  void changed();

 private:
  AppTheme() = default;
  void apply(std::shared_ptr<const OrvaneTheme> theme);
  std::shared_ptr<const OrvaneTheme> current_;
  QVariantAnimation* animation_ = nullptr;
};

// A theme for one widget and everything inside it.
class ThemeScope {
 public:
  static void set(QWidget* root, std::shared_ptr<const OrvaneTheme> theme);
  static void clear(QWidget* root);
  static std::shared_ptr<const OrvaneTheme> scopedOn(const QWidget* widget);
};

// The event every widget of a subtree receives when its theme changes.
int themeChangeEventType();
void notifyThemeChanged(QWidget* root);

// Runs `apply` now, before the widget is first shown, after it moves to
// another parent and whenever its theme changes: the one way themed widgets
// keep their fonts, palettes and colours current. It runs no more once the
// class that called this (with Q_OBJECT) is destroyed.
void watchTheme(QWidget* widget, std::function<void()> apply);

}  // namespace qiv
