/*
 * Pins the colour sets of OrvaneColors, both by exact value and by how well inks and bars stand
 * out from their grounds. Fields are reached through pointers to members, either listed by hand or
 * taken from fields(), so one loop can read the same field from two sets. Contrast comes from
 * VisitStatusVisuals::contrastRatio, and translucent colours are first blended onto what lies
 * beneath them. The later tests build sets from a seed colour, or mix two sets with lerp, and
 * compare the result with the stock ones. No test keeps state for another, so they can run in any
 * order.
 */
#include "uikit/theme/orvane_colors.h"

#include "presentation/shared/visits/visit_status_visuals.h"

#include <gtest/gtest.h>
#include <QSet>
#include <vector>

namespace qiv {
namespace {

// HSL lightness, from 0 to 1: the mean of the largest and smallest of red, green and blue. It
// ignores alpha, so a translucent colour gives the same figure as its opaque twin.
double lightnessOf(const QColor& c) {
  float h, s, l, a;
  c.getHslF(&h, &s, &l, &a);
  return l;
}

TEST(OrvaneColorsTest, StockSetsMatchTheDesignTable) {
  const auto& fields = OrvaneColors::fields();
  QSet<QString> names;
  // A set folds equal names together, so the size below counts distinct names; a new field has to
  // raise that number.
  for (const auto& f : fields) names.insert(QString::fromLatin1(f.name));
  EXPECT_EQ(names.size(), 55);

  struct Case {
    // A pointer to member names the field without an object, so a single row serves both the light
    // and the dark set.
    QColor OrvaneColors::*field;
    QRgb light;
    QRgb dark;
  };
  const Case cases[] = {
      {&OrvaneColors::canvas, 0xFFF6F4EE, 0xFF101C17},       {&OrvaneColors::inkSoft, 0xCC16211E, 0xB8F6F4EE},
      {&OrvaneColors::brand, 0xFF12564A, 0xFF8FD0BC},        {&OrvaneColors::onBrand, 0xFFF6F4EE, 0xFF101C17},
      {&OrvaneColors::lineFaint, 0xFFF5F1E6, 0x1AF6F4EE},    {&OrvaneColors::outlinedBg, 0x00000000, 0x00000000},
      {&OrvaneColors::dangerOnTint, 0xFF96390C, 0xFFF4764A}, {&OrvaneColors::agingD90plus, 0xFFC2410C, 0xFFC2410C},
  };
  const OrvaneColors light = OrvaneColors::light();
  const OrvaneColors dark = OrvaneColors::dark();
  for (const auto& c : cases) {
    // rgba() packs alpha, red, green and blue as 0xAARRGGBB, so a change of opacity alone fails
    // here too.
    EXPECT_EQ((light.*c.field).rgba(), c.light);
    EXPECT_EQ((dark.*c.field).rgba(), c.dark);
  }
}

// A dark page and its cards lie under the aging report's bars: each band's bar
// stands out from both.
TEST(OrvaneColorsTest, DarkAgingBandsStandOutOnTheirGrounds) {
  const OrvaneColors dark = OrvaneColors::dark();
  // The colours are compared unblended, and bars need 3:1 where the text inks below need 4.5:1.
  for (QColor OrvaneColors::*band :
       {&OrvaneColors::agingCurrent, &OrvaneColors::agingD30, &OrvaneColors::agingD60, &OrvaneColors::agingD90plus})
    for (const QColor& ground : {dark.canvas, dark.surface})
      EXPECT_GE(VisitStatusVisuals::contrastRatio(dark.*band, ground), 3.0) << (dark.*band).name().toStdString();
}

// Secondary and muted text reads on every ground of its theme.
TEST(OrvaneColorsTest, TextInksStandAtFourAndAHalfToOne) {
  const auto laidOver = [](const QColor& top, const QColor& under) {
    // Source-over blending onto an opaque ground, giving an opaque result. Light inkSoft has alpha
    // 0xCC, or 0.8, so its red 22 over the canvas's 246 becomes 22 * 0.8 + 246 * 0.2, about 67.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
  };
  for (const OrvaneColors& c : {OrvaneColors::light(), OrvaneColors::dark()})
    for (QColor OrvaneColors::*ink :
         {&OrvaneColors::ink, &OrvaneColors::inkSoft, &OrvaneColors::inkMuted, &OrvaneColors::dangerDeep})
      for (const QColor& ground : {c.canvas, c.surface, c.surfaceSunken, c.hover}) {
        // The ground is flattened onto the canvas first, as a translucent one has no colour of its
        // own to measure against. An opaque ground passes through unchanged.
        const QColor under = laidOver(ground, c.canvas);
        // The ink is blended over that same ground, since a translucent ink shows paler or darker
        // than its stored channels.
        EXPECT_GE(VisitStatusVisuals::contrastRatio(laidOver(c.*ink, under), under), 4.5)
            << (c.*ink).name(QColor::HexArgb).toStdString() << " on " << under.name().toStdString();
      }
  // The rail's inks read on the rail and the dark cards, and under a pointer.
  for (const OrvaneColors& c : {OrvaneColors::light(), OrvaneColors::dark()})
    for (QColor OrvaneColors::*ink : {&OrvaneColors::onRail, &OrvaneColors::onRailSoft, &OrvaneColors::onRailMuted})
      for (const QColor& ground : {c.railBg, c.briefBg, laidOver(c.railHover, c.railBg)})
        EXPECT_GE(VisitStatusVisuals::contrastRatio(laidOver(c.*ink, ground), ground), 4.5)
            << (c.*ink).name(QColor::HexArgb).toStdString() << " on " << ground.name().toStdString();
  // The muted ink stays the lighter of the two secondary inks.
  EXPECT_LT((OrvaneColors::light().inkMuted).alpha(), (OrvaneColors::light().inkSoft).alpha());
}

// Small text on the grounds and tints it is drawn on keeps a margin above
// 4.5:1: smoothed letters thinner than a pixel never reach their ink on
// screen, and an ink that stood at 4.55:1 read at 3.9:1 in a picture (the
// muted line of a selected row, the open time on its amber tint, the day
// letters of the week). The reading walk measures the pictures themselves.
TEST(OrvaneColorsTest, SmallTextInksKeepAMarginOnTheirTints) {
  const auto laidOver = [](const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
  };
  using M = QColor OrvaneColors::*;
  struct Case {
    M ink;
    std::vector<M> tints;
  };
  // The general text inks must hold on the brand and warning tints as well as on the four plain
  // grounds; the other inks are tested just on the ground paired with them.
  const std::vector<M> plain{&OrvaneColors::canvas, &OrvaneColors::surface,   &OrvaneColors::surfaceSunken,
                             &OrvaneColors::hover,  &OrvaneColors::brandTint, &OrvaneColors::warnTint};
  const Case cases[] = {
      {&OrvaneColors::ink, plain},
      {&OrvaneColors::inkSoft, plain},
      {&OrvaneColors::inkMuted, plain},
      {&OrvaneColors::brandOnTint, {&OrvaneColors::brandTint}},
      {&OrvaneColors::warnOnTint, {&OrvaneColors::warnTint}},
      {&OrvaneColors::openInk, {&OrvaneColors::openBg}},
      {&OrvaneColors::dangerOnTint, {&OrvaneColors::dangerTint}},
      {&OrvaneColors::downInk, {&OrvaneColors::downTint}},
      {&OrvaneColors::upInk, {&OrvaneColors::upTint}},
      {&OrvaneColors::onDanger, {&OrvaneColors::nowLine}},
  };
  for (const bool dark : {false, true}) {
    const OrvaneColors c = dark ? OrvaneColors::dark() : OrvaneColors::light();
    // Three inks on six grounds and seven single pairs make 25, each over two bases, so 50 checks
    // per theme.
    for (const Case& k : cases)
      for (M tint : k.tints)
        for (const QColor& base : {c.canvas, c.surface}) {
          // A translucent tint gives a different ground on the canvas than on a surface, so both
          // are tried.
          const QColor ground = laidOver(c.*tint, base);
          EXPECT_GE(VisitStatusVisuals::contrastRatio(laidOver(c.*k.ink, ground), ground), 5.0)
              << (c.*k.ink).name(QColor::HexArgb).toStdString() << " on " << ground.name().toStdString()
              << (dark ? " dark" : " light");
        }
  }
}

TEST(OrvaneColorsTest, LightboxReplacesOnlyTheFiveGrounds) {
  const OrvaneColors dark = OrvaneColors::dark();
  const OrvaneColors box = OrvaneColors::lightbox();
  EXPECT_EQ(box.canvas.rgba(), 0xFF000000u);
  EXPECT_EQ(box.surface.rgba(), 0xFF1A1A1Au);
  EXPECT_EQ(box.surfaceSunken.rgba(), 0xFF000000u);
  EXPECT_EQ(box.railBg.rgba(), 0xFF000000u);
  EXPECT_EQ(box.briefBg.rgba(), 0xFF000000u);
  int differing = 0;
  // Each unequal field adds one. The lines above pin the five values, and a total of exactly five
  // shows that nothing else departs from the dark set.
  for (const auto& f : OrvaneColors::fields()) differing += (box.*f.member) != (dark.*f.member);
  EXPECT_EQ(differing, 5);
}

TEST(OrvaneColorsTest, BrandChangesOnlyTheFiveBrandFields) {
  const QColor seed(0x33, 0x55, 0xAA);
  for (bool darkMode : {false, true}) {
    const OrvaneColors stock = darkMode ? OrvaneColors::dark() : OrvaneColors::light();
    const OrvaneColors branded = darkMode ? OrvaneColors::dark(seed) : OrvaneColors::light(seed);
    const QSet<QString> brandFields = {"brand", "brandDeep", "brandTint", "onBrand", "brandOnTint"};
    for (const auto& f : OrvaneColors::fields()) {
      if (brandFields.contains(QString::fromLatin1(f.name))) continue;
      EXPECT_EQ((stock.*f.member).rgba(), (branded.*f.member).rgba()) << f.name;
    }
    // The tint's opacity depends on the theme: 26 of 255 in light, 41 in dark.
    EXPECT_EQ(branded.brandTint.alpha(), darkMode ? qRound(0.16 * 255) : qRound(0.1 * 255));
  }
  const OrvaneColors light = OrvaneColors::light(seed);
  EXPECT_EQ(light.brand.rgba(), seed.rgba());
  EXPECT_EQ(light.brandDeep.rgba(), light.brandOnTint.rgba());
  // The seed's lightness is (0xAA + 0x33) / 2 / 255, about 0.433, so the deep shade lands near
  // 0.312. The tolerance leaves room for channel rounding.
  EXPECT_NEAR(lightnessOf(light.brandDeep), lightnessOf(seed) * 0.72, 0.01);
}

TEST(OrvaneColorsTest, OnBrandFollowsTheSeedsLuminance) {
  // A pale seed takes a dark ink and a deep one takes the light canvas colour, so words on a brand
  // fill stay readable.
  EXPECT_EQ(OrvaneColors::light(QColor(0xFF, 0xF5, 0x9D)).onBrand.rgba(), 0xFF16211Eu);  // pale yellow
  EXPECT_EQ(OrvaneColors::light(QColor(0x00, 0x00, 0x80)).onBrand.rgba(), 0xFFF6F4EEu);  // navy
  EXPECT_EQ(OrvaneColors::dark(QColor(0xFF, 0xF5, 0x9D)).onBrand.rgba(), 0xFF101C17u);
}

TEST(OrvaneColorsTest, BrandEdgesOfLightnessAndAlpha) {
  // fromRgba keeps the alpha byte, whereas constructing a QColor straight from a QRgb would make
  // it opaque and defeat the checks below.
  const QColor translucent = QColor::fromRgba(0x8012564A);
  const OrvaneColors light = OrvaneColors::light(translucent);
  EXPECT_EQ(light.brand.alpha(), 0x80);
  EXPECT_EQ(light.brandDeep.alpha(), 0x80);
  // The tint sets its own alpha in place of the seed's 0x80, while brand and brandDeep carry the
  // seed's through.
  EXPECT_EQ(light.brandTint.alpha(), qRound(0.1 * 255));
  EXPECT_EQ(OrvaneColors::dark(translucent).brandTint.alpha(), qRound(0.16 * 255));

  // White has lightness 1, so the 0.72 factor shows undiluted.
  EXPECT_NEAR(lightnessOf(OrvaneColors::light(QColor(Qt::white)).brandDeep), 0.72, 0.01);
  // Unlike the light set, the dark one does not take this seed as it is: black, at lightness 0,
  // comes out at 0.45.
  EXPECT_NEAR(lightnessOf(OrvaneColors::dark(QColor(Qt::black)).brand), 0.45, 0.01);
}

TEST(OrvaneColorsTest, InterpolatesEveryChannel) {
  const OrvaneColors a = OrvaneColors::light();
  const OrvaneColors b = OrvaneColors::dark();
  // Both ends must match exactly, with no rounding drift.
  EXPECT_EQ(a.lerp(b, 0), a);
  EXPECT_EQ(a.lerp(b, 1), b);
  // Halfway gives alpha 174 and red and blue 134. Colour is mixed apart from alpha: weighting red
  // by alpha would give about 128 and fail.
  const QColor mid = a.lerp(b, 0.5).inkMuted;  // 0xB816211E -> 0xA4F6F4EE
  EXPECT_NEAR(mid.alpha(), (0xB8 + 0xA4) / 2, 1);
  EXPECT_NEAR(mid.red(), (0x16 + 0xF6) / 2, 1);
  EXPECT_NEAR(mid.blue(), (0x1E + 0xEE) / 2, 1);
}

}  // namespace
}  // namespace qiv
