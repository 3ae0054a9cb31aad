#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <optional>

namespace qiv {

class TextScaler;

// One text role: family, size in logical pixels, weight, optional letter
// spacing (pixels) and line height (a multiple of the size), italic, tabular
// figures. It carries no colour; callers take that from OrvaneColors.
struct OrvaneTextStyle {
  QString family;
  double size = 13;
  int weight = 400;
  std::optional<double> letterSpacing;
  std::optional<double> height;
  bool italic = false;
  bool tabular = false;

  // The QFont of this style, its size scaled by `scaler` when given. The
  // embedded faces come in named weights; the weight picks the file.
  QFont font(const TextScaler* scaler = nullptr) const;
  // The line height in pixels (size × height, or the font's own when unset).
  double lineHeight(const TextScaler* scaler = nullptr) const;
  OrvaneTextStyle withWeight(int w) const {
    OrvaneTextStyle s = *this;
    s.weight = w;
    return s;
  }

  bool operator==(const OrvaneTextStyle&) const = default;
};

OrvaneTextStyle lerpTextStyle(const OrvaneTextStyle& a, const OrvaneTextStyle& b, double t);

// The 22 text roles of the design system, one set per interface language.
struct OrvaneText {
  OrvaneTextStyle wordmark, display, displayItalic, displayCompact, displayCompactItalic, pageTitle, eyebrow, title,
      kpiValue, kpiLabel, body, bodyStrong, small, micro, nav, navActive, button, tab, mono, blockLabel, monoSmall,
      chip;

  struct Field {
    const char* name;
    OrvaneTextStyle OrvaneText::*member;
  };
  static constexpr int kCount = 22;
  static const std::array<Field, kCount>& fields();

  // Persian interfaces set every role in Vazirmatn and never italic.
  static OrvaneText build(bool persian);
  OrvaneText lerp(const OrvaneText& other, double t) const;

  // One role as the build step makes it (weights other than 500, 600 and 700 read as 400).
  static OrvaneTextStyle role(bool persian, const QString& family, double size, int weight,
                              std::optional<double> letterSpacing = std::nullopt,
                              std::optional<double> height = std::nullopt, bool italic = false, bool tabular = false);

  bool operator==(const OrvaneText&) const = default;
};

}  // namespace qiv
