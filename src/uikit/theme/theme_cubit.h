#pragma once

#include "uikit/theme/display_settings.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace qiv {

class ThemePreferences;

// Keeps the display settings in the device's preferences: "app_theme_mode"
// ("system", "light", "dark"), "app_text_scale" and "app_glass_enabled". A
// setter writes first and emits after, so a failed write changes nothing.
class ThemeCubit : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kThemeModeKey = "app_theme_mode";
  static constexpr const char* kTextScaleKey = "app_text_scale";
  static constexpr const char* kGlassKey = "app_glass_enabled";

  explicit ThemeCubit(ThemePreferences& prefs, QObject* parent = nullptr);

  const DisplaySettings& state() const { return state_; }

  QCoro::Task<> setThemeMode(ThemeModeSetting mode);
  // Stored as given, without bounds.
  QCoro::Task<> setTextScale(double scale);
  QCoro::Task<> setGlassEnabled(bool enabled);

  static QString themeModeCode(ThemeModeSetting mode);
  // "light" and "dark" exactly; anything else is system.
  static ThemeModeSetting themeModeOf(const std::optional<QString>& code);

 Q_SIGNALS:
  void stateChanged(const qiv::DisplaySettings& state);

 private:
  static DisplaySettings initial(const ThemePreferences& prefs);
  void emitState(const DisplaySettings& next);

  ThemePreferences& prefs_;
  DisplaySettings state_;
};

}  // namespace qiv
