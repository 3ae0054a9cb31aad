#pragma once

namespace qiv {

enum class ThemeModeSetting { system, light, dark };

// What the user chose for the look of the app on this device.
struct DisplaySettings {
  ThemeModeSetting themeMode = ThemeModeSetting::system;
  double textScale = 1.0;
  bool glassEnabled = true;
  bool operator==(const DisplaySettings&) const = default;
};

}  // namespace qiv
