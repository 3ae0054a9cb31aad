/*
 * Builds complete themes from a colour set, a brightness and a locale, and turns them into the
 * palette and font that Qt's stock controls take. The light, dark and lightbox factories differ
 * only in the colours and brightness they hand to build, which derives the colour scheme and text
 * theme from them. themeForSettings picks light or dark and then puts the composed text scaler
 * into a copy. Themes are shared as const objects, so a variation is a new copy, and the derived
 * parts have to be rebuilt whenever colours or text change, as lerp does.
 */
#include "uikit/theme/orvane_theme.h"

#include "uikit/theme/display_settings.h"
#include "uikit/theme/orvane_fonts.h"

namespace qiv {

namespace {

// Depends on nothing but its two arguments, so build and lerp get matching schemes from it.
// Several roles share one design colour: surface and the two lowest container levels are all
// c.surface.
ColorScheme schemeOf(const OrvaneColors& c, Brightness b) {
  ColorScheme s;
  s.brightness = b;
  s.primary = c.brand;
  s.onPrimary = c.onBrand;
  s.primaryContainer = c.brandTint;
  s.onPrimaryContainer = c.brandOnTint;
  s.secondary = c.warn;
  s.onSecondary = c.onDanger;
  s.secondaryContainer = c.warnTint;
  s.onSecondaryContainer = c.warnDeep;
  s.tertiary = c.brandBright;
  s.onTertiary = c.railBg;
  s.tertiaryContainer = c.brandTint;
  s.onTertiaryContainer = c.brandDeep;
  s.error = c.danger;
  s.onError = c.onDanger;
  s.errorContainer = c.dangerTint;
  s.onErrorContainer = c.dangerDeep;
  s.surface = c.surface;
  s.onSurface = c.ink;
  s.onSurfaceVariant = c.inkSoft;
  s.surfaceContainerLowest = c.surface;
  s.surfaceContainerLow = c.surface;
  s.surfaceContainer = c.canvas;
  s.surfaceContainerHigh = c.surfaceSunken;
  s.surfaceContainerHighest = c.surfaceSunken;
  s.outline = c.line;
  s.outlineVariant = c.lineSoft;
  s.surfaceTint = c.brand;
  // The bytes read as alpha, red, green, blue: fully opaque, with red 0x16, green 0x21 and blue
  // 0x1E.
  s.shadow = QColor::fromRgba(0xFF16211E);
  // Roles the design leaves open follow the stock scheme's fallbacks.
  s.inverseSurface = s.onSurface;
  // This and inversePrimary copy roles already set in s, so they have to stay below the lines that
  // set surface and onPrimary.
  s.onInverseSurface = s.surface;
  s.inversePrimary = s.onPrimary;
  s.scrim = QColor::fromRgba(0xFF000000);
  return s;
}

// The colour is stored inside each themed style, so a text theme goes stale when the colours
// change and has to be made again from the new ones.
TextTheme textThemeOf(const OrvaneText& t, const OrvaneColors& c) {
  auto ink = [&](const OrvaneTextStyle& s) { return ThemedTextStyle{s, c.ink}; };
  TextTheme tt;
  tt.displayLarge = ink(t.display);
  tt.displayMedium = ink(t.pageTitle);
  tt.displaySmall = ink(t.pageTitle);
  tt.headlineLarge = ink(t.pageTitle);
  tt.headlineMedium = ink(t.title);
  tt.headlineSmall = ink(t.title);
  tt.titleLarge = ink(t.title);
  tt.titleMedium = ink(t.navActive);
  tt.titleSmall = ink(t.navActive);
  tt.bodyLarge = ink(t.body);
  tt.bodyMedium = ink(t.body);
  tt.bodySmall = ThemedTextStyle{t.small, c.inkSoft};
  tt.labelLarge = ink(t.button);
  tt.labelMedium = ThemedTextStyle{t.small, c.inkMuted};
  tt.labelSmall = ThemedTextStyle{t.eyebrow, c.inkMuted};
  return tt;
}

}  // namespace

std::shared_ptr<const OrvaneTheme> themeForSettings(const DisplaySettings& settings,
                                                    const std::optional<QLocale>& locale,
                                                    std::optional<QColor> brandSeed, bool systemDark,
                                                    std::shared_ptr<const TextScaler> platformScaler) {
  // An explicit dark setting wins over systemDark; with the system setting and systemDark true the
  // result is dark, and with the light setting systemDark has no effect.
  const bool dark =
      settings.themeMode == ThemeModeSetting::dark || (settings.themeMode == ThemeModeSetting::system && systemDark);
  const auto base = dark ? OrvaneTheme::dark(locale, brandSeed) : OrvaneTheme::light(locale, brandSeed);
  // A null platform scaler is allowed: composeTextScaler replaces it with a linear one of factor
  // 1.0. With a text scale of exactly 1.0 the platform scaler is used unwrapped.
  return std::make_shared<const OrvaneTheme>(
      base->withTextScaler(composeTextScaler(std::move(platformScaler), settings.textScale)));
}

// Compares the language alone, so a Persian locale of any territory counts.
bool isPersianLocale(const std::optional<QLocale>& locale) { return locale && locale->language() == QLocale::Persian; }

std::shared_ptr<const OrvaneTheme> OrvaneTheme::light(const std::optional<QLocale>& locale,
                                                      std::optional<QColor> brandSeed) {
  return std::make_shared<const OrvaneTheme>(build(OrvaneColors::light(brandSeed), Brightness::light, locale));
}

std::shared_ptr<const OrvaneTheme> OrvaneTheme::dark(const std::optional<QLocale>& locale,
                                                     std::optional<QColor> brandSeed) {
  return std::make_shared<const OrvaneTheme>(build(OrvaneColors::dark(brandSeed), Brightness::dark, locale));
}

// Passes dark brightness whatever mode the app is in, so isDark() is true for a lightbox theme and
// it starts from the dark glass look.
std::shared_ptr<const OrvaneTheme> OrvaneTheme::lightbox(const std::optional<QLocale>& locale,
                                                         std::optional<QColor> brandSeed) {
  return std::make_shared<const OrvaneTheme>(build(OrvaneColors::lightbox(brandSeed), Brightness::dark, locale));
}

// The order matters: persian_ is set before the text roles and default family that depend on it,
// and text_ before the text theme made from it.
OrvaneTheme OrvaneTheme::build(const OrvaneColors& colors, Brightness brightness,
                               const std::optional<QLocale>& locale) {
  OrvaneTheme t;
  t.persian_ = isPersianLocale(locale);
  t.colors_ = colors;
  t.text_ = OrvaneText::build(t.persian_);
  t.defaultFamily_ = t.persian_ ? QStringLiteral("Vazirmatn") : QStringLiteral("SchibstedGrotesk");
  t.scheme_ = schemeOf(colors, brightness);
  t.textTheme_ = textThemeOf(t.text_, colors);
  t.glass_ = brightness == Brightness::dark ? GlassTheme::dark() : GlassTheme::light();
  // Overrides whatever the chosen glass preset says; withGlass is the way to get a theme with
  // glass on.
  t.glass_.enabled = false;
  t.scaler_ = std::make_shared<LinearTextScaler>();
  return t;
}

// A null scaler resets the copy to factor 1.0 instead of leaving it without one, so scaler_ stays
// set.
OrvaneTheme OrvaneTheme::withTextScaler(std::shared_ptr<const TextScaler> scaler) const {
  OrvaneTheme t = *this;
  t.scaler_ = scaler ? std::move(scaler) : std::make_shared<LinearTextScaler>();
  return t;
}

OrvaneTheme OrvaneTheme::withGlass(const GlassTheme& glass) const {
  OrvaneTheme t = *this;
  t.glass_ = glass;
  return t;
}

// Each colour is set for all three groups explicitly. Only WindowText, Text and ButtonText differ
// when disabled; the other roles keep their active colour.
QPalette OrvaneTheme::palette() const {
  const OrvaneColors& c = colors_;
  QPalette p;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, c.canvas);
    // The words of a control that is off still say what it is (a switch
    // that is off may be the one line naming its page): the muted ink, which
    // reads, not the faint one.
    p.setColor(group, QPalette::WindowText, off ? c.inkMuted : c.ink);
    p.setColor(group, QPalette::Base, c.surface);
    p.setColor(group, QPalette::AlternateBase, c.surfaceSunken);
    p.setColor(group, QPalette::Text, off ? c.inkMuted : c.ink);
    p.setColor(group, QPalette::PlaceholderText, c.inkFaint);
    p.setColor(group, QPalette::Button, c.surface);
    p.setColor(group, QPalette::ButtonText, off ? c.inkMuted : c.ink);
    p.setColor(group, QPalette::Highlight, c.brand);
    p.setColor(group, QPalette::HighlightedText, c.onBrand);
    p.setColor(group, QPalette::Link, c.brand);
    p.setColor(group, QPalette::LinkVisited, c.brandDeep);
    // Tooltips are inverted: schemeOf makes inverseSurface the ink and onInverseSurface the
    // surface colour, so text and background swap places.
    p.setColor(group, QPalette::ToolTipBase, scheme_.inverseSurface);
    p.setColor(group, QPalette::ToolTipText, scheme_.onInverseSurface);
    p.setColor(group, QPalette::BrightText, c.onDanger);
    p.setColor(group, QPalette::Light, c.surface);
    p.setColor(group, QPalette::Midlight, c.lineSoft);
    p.setColor(group, QPalette::Mid, c.line);
    p.setColor(group, QPalette::Dark, c.lineStrong);
    p.setColor(group, QPalette::Shadow, scheme_.shadow);
  }
  return p;
}

// Takes size, weight and spacing from the body role but forces the theme's default family, then
// goes through font() so that the text scaler applies.
QFont OrvaneTheme::defaultFont() const {
  OrvaneTextStyle s = text_.body;
  s.family = defaultFamily_;
  return font(s);
}

// What cannot be blended (brightness, Persian flag, default family, scaler) is taken whole from
// one side and flips at the middle: t = 0.49 keeps this theme's values, t = 0.5 already has the
// other's.
OrvaneTheme OrvaneTheme::lerp(const OrvaneTheme& other, double t) const {
  OrvaneTheme out = t < 0.5 ? *this : other;
  out.colors_ = colors_.lerp(other.colors_, t);
  out.text_ = text_.lerp(other.text_, t);
  out.glass_ = glass_.lerp(other.glass_, t);
  // Scheme and text theme are derived from the blended colours and text, not blended themselves,
  // so they have to come after those. The brightness read here is the one picked by the flip
  // above.
  out.scheme_ = schemeOf(out.colors_, out.scheme_.brightness);
  out.textTheme_ = textThemeOf(out.text_, out.colors_);
  return out;
}

}  // namespace qiv
