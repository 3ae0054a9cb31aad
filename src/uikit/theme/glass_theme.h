#pragma once

#include <QColor>

namespace qiv {

// The look of glass panels. Every built theme carries its preset with glass
// switched off, so glass surfaces take their solid form.
struct GlassTheme {
  bool enabled = true;
  double blurSigma = 18;
  QColor fillStart, fillEnd, borderColor, shadowColor;

  static GlassTheme light();
  static GlassTheme dark();
  GlassTheme lerp(const GlassTheme& other, double t) const;
  bool operator==(const GlassTheme&) const = default;
};

}  // namespace qiv
