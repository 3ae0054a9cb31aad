/*
 * Loads the display settings once at construction and afterwards changes them through coroutine
 * setters. Each setter skips an unchanged value, awaits the write, then emits a new state built
 * from the current one.
 */
#include "uikit/theme/theme_cubit.h"

#include "uikit/theme/theme_preferences.h"

#include <QPointer>

namespace qiv {

ThemeCubit::ThemeCubit(ThemePreferences& prefs, QObject* parent)
    : QObject(parent), prefs_(prefs), state_(initial(prefs)) {}

QString ThemeCubit::themeModeCode(ThemeModeSetting mode) {
  switch (mode) {
    case ThemeModeSetting::light: return QStringLiteral("light");
    case ThemeModeSetting::dark: return QStringLiteral("dark");
    case ThemeModeSetting::system: break;
  }
  // Shared by system and any value outside the enumerators.
  return QStringLiteral("system");
}

ThemeModeSetting ThemeCubit::themeModeOf(const std::optional<QString>& code) {
  if (code == QStringLiteral("light")) return ThemeModeSetting::light;
  if (code == QStringLiteral("dark")) return ThemeModeSetting::dark;
  return ThemeModeSetting::system;
}

// Missing entries give system mode, scale 1.0 and glass on.
DisplaySettings ThemeCubit::initial(const ThemePreferences& prefs) {
  DisplaySettings s;
  s.themeMode = themeModeOf(prefs.getString(QLatin1String(kThemeModeKey)));
  s.textScale = prefs.getDouble(QLatin1String(kTextScaleKey)).value_or(1.0);
  s.glassEnabled = prefs.getBool(QLatin1String(kGlassKey)).value_or(true);
  return s;
}

void ThemeCubit::emitState(const DisplaySettings& next) {
  state_ = next;
  Q_EMIT stateChanged(state_);
}

QCoro::Task<> ThemeCubit::setThemeMode(ThemeModeSetting mode) {
  if (mode == state_.themeMode) co_return;
  // The object may be destroyed while the write is pending; the guard then ends the coroutine
  // before it touches members.
  QPointer<ThemeCubit> self(this);
  co_await prefs_.setString(QLatin1String(kThemeModeKey), themeModeCode(mode));
  if (!self) co_return;
  // Copied after the wait, not before: if a text scale change finished meanwhile, an earlier copy
  // would undo it.
  DisplaySettings next = state_;
  next.themeMode = mode;
  emitState(next);
}

QCoro::Task<> ThemeCubit::setTextScale(double scale) {
  if (scale == state_.textScale) co_return;
  QPointer<ThemeCubit> self(this);
  // A write that throws leaves the coroutine here, so state_ stays as it was and the caller
  // awaiting the task gets the exception.
  co_await prefs_.setDouble(QLatin1String(kTextScaleKey), scale);
  if (!self) co_return;
  DisplaySettings next = state_;
  next.textScale = scale;
  emitState(next);
}

QCoro::Task<> ThemeCubit::setGlassEnabled(bool enabled) {
  if (enabled == state_.glassEnabled) co_return;
  QPointer<ThemeCubit> self(this);
  co_await prefs_.setBool(QLatin1String(kGlassKey), enabled);
  if (!self) co_return;
  DisplaySettings next = state_;
  next.glassEnabled = enabled;
  emitState(next);
}

}  // namespace qiv
