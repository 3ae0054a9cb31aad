/*
 * Two glass presets, each a fading pair of translucent fills with border and shadow, and a blend
 * between any two. Both presets have glass on, so a theme that wants solid surfaces must clear the
 * flag itself.
 */
#include "uikit/theme/glass_theme.h"

#include "uikit/theme/orvane_colors.h"

namespace qiv {

GlassTheme GlassTheme::light() {
  GlassTheme g;
  g.enabled = true;
  g.blurSigma = 18;
  g.fillStart = withAlphaF(Qt::white, 0.58);
  g.fillEnd = withAlphaF(Qt::white, 0.34);
  g.borderColor = withAlphaF(Qt::white, 0.7);
  g.shadowColor = withAlphaF(QColor::fromRgba(0xFF1A1F24), 0.12);
  return g;
}

GlassTheme GlassTheme::dark() {
  GlassTheme g;
  g.enabled = true;
  g.blurSigma = 18;
  g.fillStart = withAlphaF(QColor::fromRgba(0xFF2A3A50), 0.48);
  g.fillEnd = withAlphaF(QColor::fromRgba(0xFF1E293B), 0.34);
  g.borderColor = withAlphaF(Qt::white, 0.16);
  g.shadowColor = withAlphaF(Qt::black, 0.36);
  return g;
}

GlassTheme GlassTheme::lerp(const GlassTheme& other, double t) const {
  GlassTheme g;
  g.enabled = t >= 0.5 ? other.enabled : enabled;
  // t is not clamped here: going from 18 to 10, a t of 0.25 gives 16, while 1.5 overshoots to 6.
  g.blurSigma = blurSigma + (other.blurSigma - blurSigma) * t;
  g.fillStart = lerpColor(fillStart, other.fillStart, t);
  g.fillEnd = lerpColor(fillEnd, other.fillEnd, t);
  g.borderColor = lerpColor(borderColor, other.borderColor, t);
  g.shadowColor = lerpColor(shadowColor, other.shadowColor, t);
  return g;
}

}  // namespace qiv
