#pragma once

#include "uikit/theme/glass_theme.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_text.h"
#include "uikit/theme/text_scaler.h"

#include <QLocale>
#include <QPalette>
#include <memory>
#include <optional>

namespace qiv {

enum class Brightness { light, dark };

// The roles of the colour scheme that stock controls and a few shared views
// read (outline of a signature pad, primary of the AI mark, inverse surface of
// a floating notice).
struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QColor outline, outlineVariant, surfaceTint, shadow;
  QColor inverseSurface, onInverseSurface, inversePrimary, scrim;
};

// A text style with the colour the theme gives it.
struct ThemedTextStyle {
  OrvaneTextStyle style;
  QColor color;
};

struct TextTheme {
  ThemedTextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall, titleLarge,
      titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;
};

// One complete theme: the design colours and text roles, the glass look, the
// colour scheme and text theme of the stock controls, and the text scaler.
class OrvaneTheme {
 public:
  static std::shared_ptr<const OrvaneTheme> light(const std::optional<QLocale>& locale,
                                                  std::optional<QColor> brandSeed = std::nullopt);
  static std::shared_ptr<const OrvaneTheme> dark(const std::optional<QLocale>& locale,
                                                 std::optional<QColor> brandSeed = std::nullopt);
  static std::shared_ptr<const OrvaneTheme> lightbox(const std::optional<QLocale>& locale,
                                                     std::optional<QColor> brandSeed = std::nullopt);
  // The theme for a colour set (the three above go through here).
  static OrvaneTheme build(const OrvaneColors& colors, Brightness brightness, const std::optional<QLocale>& locale);

  const OrvaneColors& colors() const { return colors_; }
  const OrvaneText& text() const { return text_; }
  const GlassTheme& glass() const { return glass_; }
  const ColorScheme& scheme() const { return scheme_; }
  const TextTheme& textTheme() const { return textTheme_; }
  Brightness brightness() const { return scheme_.brightness; }
  bool isDark() const { return brightness() == Brightness::dark; }
  bool persian() const { return persian_; }
  // "Vazirmatn" for Persian, else "SchibstedGrotesk".
  const QString& defaultFamily() const { return defaultFamily_; }

  const std::shared_ptr<const TextScaler>& textScaler() const { return scaler_; }
  // A copy with another text scaler (the app root composes the user's scale in).
  OrvaneTheme withTextScaler(std::shared_ptr<const TextScaler> scaler) const;
  // A copy with another glass look (every built theme has glass off).
  OrvaneTheme withGlass(const GlassTheme& glass) const;
  // A text role as a font, scaled by this theme's scaler.
  QFont font(const OrvaneTextStyle& style) const { return style.font(scaler_.get()); }
  // The stock controls' palette and default font.
  QPalette palette() const;
  QFont defaultFont() const;

  // Interpolation used while the theme animates between two themes.
  OrvaneTheme lerp(const OrvaneTheme& other, double t) const;

 private:
  OrvaneColors colors_;
  OrvaneText text_;
  GlassTheme glass_;
  ColorScheme scheme_;
  TextTheme textTheme_;
  bool persian_ = false;
  QString defaultFamily_;
  std::shared_ptr<const TextScaler> scaler_;
};

struct DisplaySettings;

// The theme the app shows for the display settings: light or dark by the
// chosen mode (system follows `systemDark`), for the locale and brand, with
// the platform's text scaler composed with the user's text scale.
std::shared_ptr<const OrvaneTheme> themeForSettings(const DisplaySettings& settings,
                                                    const std::optional<QLocale>& locale,
                                                    std::optional<QColor> brandSeed, bool systemDark,
                                                    std::shared_ptr<const TextScaler> platformScaler = nullptr);

// Whether a locale's language is Persian (no locale: not Persian).
bool isPersianLocale(const std::optional<QLocale>& locale);

}  // namespace qiv
