#pragma once

#include <QColor>
#include <array>
#include <optional>

namespace qiv {

// The 55 named colours every screen draws with. Screens read them through
// OrvaneThemeX::mc and never hard-code a colour.
struct OrvaneColors {
  QColor canvas, surface, surfaceSunken, railBg, briefBg;
  QColor ink, inkSoft, inkMuted, inkFaint;
  QColor onRail, onRailSoft, onRailMuted, railLine, railHover, onRailStrong;
  QColor brand, brandDeep, brandTint, onBrand, brandOnTint, brandBright;
  QColor warn, warnDeep, danger, dangerDeep, onDanger, nowLine;
  QColor lineFaint, lineSoft, line, lineField, lineStrong, hover;
  QColor bookedBg, bookedInk, inChairBg, inChairInk, doneBg, doneInk, openBg, openInk, outlinedBg, outlinedInk;
  QColor dangerTint, dangerOnTint, warnTint, warnOnTint;
  QColor upTint, upInk, downTint, downInk;
  QColor agingCurrent, agingD30, agingD60, agingD90plus;

  struct Field {
    const char* name;
    QColor OrvaneColors::*member;
  };
  static constexpr int kCount = 55;
  // Every field in table order, so code can walk the set (interpolation, tests).
  static const std::array<Field, kCount>& fields();

  // The stock sets, or the stock set re-tinted by the clinic's brand colour.
  static OrvaneColors light(std::optional<QColor> brandSeed = std::nullopt);
  static OrvaneColors dark(std::optional<QColor> brandSeed = std::nullopt);
  // The dark set with black grounds, for image viewers.
  static OrvaneColors lightbox(std::optional<QColor> brandSeed = std::nullopt);

  // Per-channel linear interpolation of every colour (theme animation).
  OrvaneColors lerp(const OrvaneColors& other, double t) const;

  // Whether a seed counts as dark by its WCAG relative luminance.
  static bool seedIsDark(const QColor& seed);

  bool operator==(const OrvaneColors& other) const;
};

// Per-channel (alpha, red, green, blue) interpolation of two colours.
QColor lerpColor(const QColor& a, const QColor& b, double t);
// The colour with its alpha replaced (not multiplied).
QColor withAlphaF(const QColor& c, double alpha);

}  // namespace qiv
