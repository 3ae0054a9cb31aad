/*
 * Builds the application's text roles and turns them into Qt fonts. OrvaneText::build fills a set
 * of roles through role(), which applies the rules for Persian text, and fields() lists those
 * roles so that lerp can blend two sets one role at a time. Sizes stay in logical pixels inside a
 * style; font() applies the optional scaler first and converts to points last, and lineHeight()
 * scales the same way so that both agree.
 */
#include "uikit/theme/orvane_text.h"

#include "uikit/theme/orvane_fonts.h"
#include "uikit/theme/text_scaler.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace qiv {

namespace {

// Logical pixels to points at the screen's logical resolution.
double pointsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  // A missing screen or a resolution of zero or less counts as 96 dpi, which keeps the division
  // valid. At 96 dpi the factor is 0.75, so 16 pixels become 12 points.
  return 72.0 / (dpi > 0 ? dpi : 96.0);
}

}  // namespace

QFont OrvaneTextStyle::font(const TextScaler* scaler) const {
  QFont f(OrvaneFonts::resolvedFamily(family));
  // Letters the face lacks (Persian in a Latin face) come from the app's own
  // Persian face, which also draws Latin, before any font of the system.
  const QString persian = OrvaneFonts::resolvedFamily(QStringLiteral("Vazirmatn"));
  // A style already resolved to the Persian face needs no fallback list.
  if (f.family() != persian) f.setFamilies({f.family(), persian});
  const double px = scaler ? scaler->scale(size) : size;
  f.setPointSizeF(px * pointsPerPixel());
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
  // Figures of the monospaced face are tabular by design; Qt 6.4 cannot set
  // the OpenType feature on the proportional faces.
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

double OrvaneTextStyle::lineHeight(const TextScaler* scaler) const {
  const double px = scaler ? scaler->scale(size) : size;
  // A set height is a multiple of the scaled size: 13 at 1.5 gives 19.5 pixels. Without one, the
  // font's own metrics decide.
  if (height) return px * *height;
  return QFontMetricsF(font(scaler)).height();
}

OrvaneTextStyle lerpTextStyle(const OrvaneTextStyle& a, const OrvaneTextStyle& b, double t) {
  // Family, italic and tabular cannot be blended, so they switch to b's at t = 0.5.
  OrvaneTextStyle s = t < 0.5 ? a : b;
  s.size = a.size + (b.size - a.size) * t;
  // Rounded to whole hundreds: 400 towards 700 at 0.5 is 550, which becomes 600.
  s.weight = int(std::lround((a.weight + (b.weight - a.weight) * t) / 100.0) * 100);
  // When only one side sets a spacing, the value copied from the nearer style stands and changes
  // at the midpoint. Height follows the same rule.
  if (a.letterSpacing && b.letterSpacing)
    s.letterSpacing = *a.letterSpacing + (*b.letterSpacing - *a.letterSpacing) * t;
  if (a.height && b.height) s.height = *a.height + (*b.height - *a.height) * t;
  return s;
}

// A role left out of this table would keep its default value in every blended set, because lerp
// reaches roles only through it. The entries must number kCount.
const std::array<OrvaneText::Field, OrvaneText::kCount>& OrvaneText::fields() {
#define F(n) \
  Field { #n, &OrvaneText::n }
  static const std::array<Field, kCount> all = {{
      F(wordmark),  F(display),    F(displayItalic), F(displayCompact), F(displayCompactItalic),
      F(pageTitle), F(eyebrow),    F(title),         F(kpiValue),       F(kpiLabel),
      F(body),      F(bodyStrong), F(small),         F(micro),          F(nav),
      F(navActive), F(button),     F(tab),           F(mono),           F(blockLabel),
      F(monoSmall), F(chip),
  }};
#undef F
  return all;
}

OrvaneTextStyle OrvaneText::role(bool persian, const QString& family, double size, int weight,
                                 std::optional<double> letterSpacing, std::optional<double> height, bool italic,
                                 bool tabular) {
  OrvaneTextStyle s;
  // Any weight other than 500, 600 or 700 falls back to 400.
  s.weight = (weight == 500 || weight == 600 || weight == 700) ? weight : 400;
  s.family = persian ? QStringLiteral("Vazirmatn") : family;
  s.italic = persian ? false : italic;
  s.size = size;
  // Persian letters join: any tracking, wide or tight, pulls them apart or
  // into each other, so Persian text is never tracked.
  s.letterSpacing = persian ? std::nullopt : letterSpacing;
  s.height = height;
  s.tabular = tabular;
  return s;
}

// In Persian the three families collapse into one and italics are dropped, so display and
// displayItalic come out identical. Tracking is in pixels, matched to the unscaled size: -0.34 is
// a hundredth of 34.
OrvaneText OrvaneText::build(bool fa) {
  const QString serif = QStringLiteral("Newsreader");
  const QString sans = QStringLiteral("SchibstedGrotesk");
  const QString mono = QStringLiteral("JetBrainsMono");
  const std::optional<double> none;
  OrvaneText t;
  t.wordmark = role(fa, sans, 16, 700, none, 1.1);
  t.display = role(fa, serif, 34, 400, -0.34, 1.08);
  t.displayItalic = role(fa, serif, 34, 400, -0.34, 1.08, true);
  t.displayCompact = role(fa, serif, 28, 400, -0.28, 1.1);
  t.displayCompactItalic = role(fa, serif, 28, 400, -0.28, 1.1, true);
  t.pageTitle = role(fa, serif, 28, 500, -0.28, 1.1);
  t.eyebrow = role(fa, mono, 10, 500, 1.4, none, false, true);
  t.title = role(fa, sans, 15, 700, none, 1.2);
  t.kpiValue = role(fa, mono, 23, 600, -0.46, none, false, true);
  t.kpiLabel = role(fa, mono, 9.5, 500, 1.14, none, false, true);
  t.body = role(fa, sans, 13, 400, none, 1.5);
  t.bodyStrong = role(fa, sans, 13, 600, none, 1.5);
  t.small = role(fa, sans, 11, 400, none, 1.4);
  t.micro = role(fa, sans, 10.5, 400, none, 1.4);
  t.nav = role(fa, sans, 13.5, 400);
  t.navActive = role(fa, sans, 13.5, 600);
  t.button = role(fa, sans, 13.5, 600);
  t.tab = role(fa, sans, 9.5, 600);
  t.mono = role(fa, mono, 11, 400, none, none, false, true);
  t.blockLabel = role(fa, sans, 10.5, 600);
  t.monoSmall = role(fa, mono, 9, 400, none, none, false, true);
  t.chip = role(fa, sans, 11, 600);
  return t;
}

OrvaneText OrvaneText::lerp(const OrvaneText& other, double t) const {
  OrvaneText out;
  for (const auto& f : fields()) out.*(f.member) = lerpTextStyle(this->*(f.member), other.*(f.member), t);
  return out;
}

}  // namespace qiv
