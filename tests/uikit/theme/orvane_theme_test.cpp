/*
 * Checks how a theme is put together from language, brand colour and display settings, and how a
 * change of theme reaches widgets. The early tests compare plain values, with Persian and English
 * set against each other. The later ones drive AppTheme::instance(), which is shared by the whole
 * process, so a test that sets its theme begins from a known one and ends on light English. The
 * moc include at the end is needed because a QObject class is declared in this source file.
 */
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/display_settings.h"
#include "uikit/theme/orvane_fonts.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/text_scaler.h"

#include <gtest/gtest.h>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <memory>

namespace qiv {
namespace {

TEST(OrvaneTextTest, PersianUsesVazirmatnAndNoItalic) {
  const OrvaneText fa = OrvaneText::build(true);
  // fields() pairs a role's name with a pointer to its member, so a role listed there is checked
  // without being named here, and a failure prints which one it was.
  for (const auto& f : OrvaneText::fields()) {
    EXPECT_EQ((fa.*f.member).family, "Vazirmatn") << f.name;
    EXPECT_FALSE((fa.*f.member).italic) << f.name;
  }
  const OrvaneText en = OrvaneText::build(false);
  // The English set does have an italic role, so the Persian checks above show an effect of the
  // language.
  EXPECT_TRUE(en.displayItalic.italic);
  EXPECT_EQ(en.display.family, "Newsreader");
  EXPECT_EQ(en.kpiValue.family, "JetBrainsMono");
  EXPECT_TRUE(en.kpiValue.tabular);
  EXPECT_EQ(en.body.family, "SchibstedGrotesk");
  EXPECT_EQ(en.body.height, 1.5);
  // Height and tabular figures hold in both languages; tracking only in
  // English, as it pulls joined Persian letters apart.
  EXPECT_EQ(en.eyebrow.letterSpacing, 1.4);
  EXPECT_TRUE(fa.eyebrow.tabular);
  for (const auto& f : OrvaneText::fields()) EXPECT_FALSE((fa.*f.member).letterSpacing) << f.name;
  EXPECT_EQ(en.kpiLabel.letterSpacing, 1.14);
}

TEST(OrvaneTextTest, WeightsOutsideTheNamedOnesReadAsRegular) {
  // A weight between two named ones is not rounded to a neighbour: 650 reads as 400, not 600 or
  // 700. One above the range is not clamped either: 800 also gives 400.
  const struct {
    int given;
    int expected;
  } cases[] = {{300, 400}, {800, 400}, {400, 400}, {500, 500}, {600, 600}, {700, 700}, {650, 400}};
  for (const auto& c : cases)
    EXPECT_EQ(OrvaneText::role(false, "SchibstedGrotesk", 13, c.given).weight, c.expected) << c.given;
}

TEST(OrvaneFontsTest, EmbeddedFacesLoadByTheirDesignNames) {
  for (const char* design : {"Newsreader", "SchibstedGrotesk", "JetBrainsMono", "Vazirmatn"}) {
    const QFont f(OrvaneFonts::resolvedFamily(design));
    // QFontInfo describes the font really in use, so a silent fallback to some other family shows
    // up here.
    EXPECT_TRUE(QFontInfo(f).exactMatch() || QFontInfo(f).family() == f.family()) << design;
  }
  const QFont semi = OrvaneText::build(false).bodyStrong.font();
  // The family can match while the wrong weight was picked; the style name tells the faces of one
  // family apart.
  EXPECT_EQ(QFontInfo(semi).styleName(), "SemiBold");
  const QFont fa = OrvaneText::build(true).title.font();
  EXPECT_EQ(QFontInfo(fa).family(), "Vazirmatn");
  EXPECT_EQ(QFontInfo(fa).styleName(), "Bold");
}

TEST(TextScalerTest, ComposedScalingIsBounded) {
  auto platform = std::make_shared<LinearTextScaler>(1.0);
  // With a user factor of 1.0 the very same object comes back, as comparing shared pointers
  // compares addresses.
  EXPECT_EQ(composeTextScaler(platform, 1.0), platform);
  struct Case {
    double platformFactor;
    double user;
    // For size 14: 14 × 1.3 = 18.2 passes unchanged, 14 × 3 = 42 is held at 28, and 14 × 0.5 = 7
    // is raised to 11.9. A platform factor of 2.5 with 1.15 would give 40.25 but stops at 35,
    // which is the platform's own 2.5 × 14, so the upper bound does not cut below what the
    // platform asks for.
    double expected;
  } cases[] = {{1, 1.3, 18.2}, {1, 3, 28}, {1, 0.5, 11.9}, {2.5, 1.15, 35}};
  for (const auto& c : cases) {
    auto scaler = composeTextScaler(std::make_shared<LinearTextScaler>(c.platformFactor), c.user);
    EXPECT_NEAR(scaler->scale(14), c.expected, 1e-9) << c.user;
  }
  const auto a = composeTextScaler(platform, 1.3);
  const auto b = composeTextScaler(std::make_shared<LinearTextScaler>(1.0), 1.3);
  // The two scalers wrap different platform objects, so equality has to go by factors and not by
  // address.
  EXPECT_TRUE(a->equals(*b));
  EXPECT_FALSE(a->equals(*composeTextScaler(platform, 1.15)));
  EXPECT_TRUE(a->toString().endsWith(QStringLiteral(" × 1.3")));
  EXPECT_NEAR(a->textScaleFactor(), 1.3, 1e-9);
}

TEST(OrvaneThemeTest, BuildsSchemeFamilyAndSolidGlass) {
  const auto fa = OrvaneTheme::light(QLocale(QLocale::Persian), QColor(0x33, 0x55, 0xAA));
  EXPECT_EQ(fa->defaultFamily(), "Vazirmatn");
  EXPECT_FALSE(fa->text().displayItalic.italic);
  EXPECT_EQ(fa->scheme().primary, QColor(0x33, 0x55, 0xAA));
  // Glass is off in the built theme, yet its colours still come from the matching GlassTheme.
  EXPECT_FALSE(fa->glass().enabled);
  EXPECT_EQ(fa->glass().fillStart, GlassTheme::light().fillStart);

  const auto en = OrvaneTheme::dark(QLocale(QLocale::English));
  EXPECT_EQ(en->defaultFamily(), "SchibstedGrotesk");
  EXPECT_TRUE(en->isDark());
  EXPECT_EQ(en->scheme().surfaceContainerHighest, en->colors().surfaceSunken);
  EXPECT_EQ(en->scheme().onTertiary, en->colors().railBg);
  EXPECT_EQ(en->textTheme().bodySmall.color, en->colors().inkSoft);
  EXPECT_EQ(en->glass().shadowColor, GlassTheme::dark().shadowColor);
  // With no locale given the theme falls back to the non-Persian side.
  EXPECT_FALSE(OrvaneTheme::light(std::nullopt)->persian());

  const auto box = OrvaneTheme::lightbox(QLocale(QLocale::English));
  EXPECT_TRUE(box->isDark());
  EXPECT_EQ(box->colors().canvas.rgba(), 0xFF000000u);
}

TEST(OrvaneThemeTest, ThemeForSettingsPicksModeAndScalesText) {
  const QLocale en(QLocale::English);
  DisplaySettings s;
  // Untouched settings follow the last argument, the platform's dark flag. A fixed mode overrides
  // it in both directions: light with the flag set, dark with it clear.
  EXPECT_FALSE(themeForSettings(s, en, std::nullopt, false)->isDark());
  EXPECT_TRUE(themeForSettings(s, en, std::nullopt, true)->isDark());
  s.themeMode = ThemeModeSetting::light;
  EXPECT_FALSE(themeForSettings(s, en, std::nullopt, true)->isDark());
  s.themeMode = ThemeModeSetting::dark;
  s.textScale = 1.3;
  const auto theme = themeForSettings(s, en, QColor(0x33, 0x55, 0xAA), false);
  EXPECT_TRUE(theme->isDark());
  EXPECT_NEAR(theme->textScaler()->scale(14), 18.2, 1e-9);
  EXPECT_NE(theme->colors().brand, OrvaneColors::dark().brand);
  const QFont body = theme->font(theme->text().body);
  const QFont plain = OrvaneTheme::dark(en)->font(theme->text().body);
  // Both fonts come from the same text role, so the ratio isolates the text scale and does not
  // depend on the role's size.
  EXPECT_NEAR(body.pointSizeF() / plain.pointSizeF(), 1.3, 1e-6);
}

TEST(GlassThemeTest, InterpolationSwitchesEnabledAtHalfway) {
  GlassTheme a = GlassTheme::light();
  GlassTheme b = GlassTheme::dark();
  // The two ends must differ in the flag for the switch to be visible. At 0.49 it is still a's, at
  // exactly 0.5 it is already b's.
  b.enabled = false;
  EXPECT_TRUE(a.lerp(b, 0.49).enabled);
  EXPECT_FALSE(a.lerp(b, 0.5).enabled);
  EXPECT_EQ(a.lerp(b, 1).fillStart.rgba(), b.fillStart.rgba());
}

TEST(AppThemeTest, ScopesAndLiveSwitching) {
  QWidget outer;
  auto* inner = new QWidget(&outer);
  int applied = 0;
  QColor seen;
  watchTheme(inner, [&] {
    ++applied;
    seen = OrvaneThemeX::mc(inner).canvas;
  });
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
  // The count is taken after the first theme is set and compared with "greater than", so the test
  // does not depend on how many calls one change causes.
  const int before = applied;
  AppTheme::instance().setTheme(OrvaneTheme::dark(QLocale(QLocale::English)));
  EXPECT_GT(applied, before);
  EXPECT_EQ(seen.rgba(), 0xFF101C17u);
  EXPECT_EQ(outer.palette().color(QPalette::Window).rgba(), 0xFF101C17u);  // stock widgets follow at once

  // A scope on the parent overrides the application theme for the child and runs the child's
  // callback too; clearing it brings back the dark application theme.
  ThemeScope::set(&outer, OrvaneTheme::lightbox(QLocale(QLocale::English)));
  EXPECT_EQ(seen.rgba(), 0xFF000000u);
  EXPECT_EQ(OrvaneThemeX::mc(inner).surface.rgba(), 0xFF1A1A1Au);
  ThemeScope::clear(&outer);
  EXPECT_EQ(OrvaneThemeX::mc(inner).canvas.rgba(), 0xFF101C17u);
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// A child that tells its parent of a theme change as it goes, as a child's
// teardown can while the parent deletes its children.
class ThemeNoticeOnTeardown : public QWidget {
 public:
  using QWidget::QWidget;
  // The parent link is still set while this destructor body runs. sendEvent delivers at once, so
  // the parent gets the event in the middle of its own teardown.
  ~ThemeNoticeOnTeardown() override {
    QEvent notice{QEvent::Type(themeChangeEventType())};
    if (QWidget* parent = parentWidget()) QCoreApplication::sendEvent(parent, &notice);
  }
};

// A themed panel whose theme callback stands for one reading its members; it
// counts the calls that come once the panel's own destructor has run.
class ThemedTeardownPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ThemedTeardownPanel(std::shared_ptr<int> lateCalls) : gone_(std::make_shared<bool>(false)) {
    new ThemeNoticeOnTeardown(this);
    // The callback holds its own share of the flag and does not go through the panel, so reading
    // it stays valid after the panel's members are destroyed.
    watchTheme(this, [gone = gone_, lateCalls = std::move(lateCalls)] {
      if (*gone) ++*lateCalls;
    });
  }
  // Runs before the QWidget base destructor deletes the children, so a callback set off by the
  // child's notice would find the flag true and be counted.
  ~ThemedTeardownPanel() override { *gone_ = true; }

 private:
  std::shared_ptr<bool> gone_;
};

TEST(AppThemeTest, AWidgetsThemeCallbackEndsWithTheWidget) {
  auto lateCalls = std::make_shared<int>(0);
  auto panel = std::make_unique<ThemedTeardownPanel>(lateCalls);
  // A notice to a living panel leaves the count at zero, as the flag is still false; only calls
  // made during reset() below can raise it.
  notifyThemeChanged(panel.get());
  EXPECT_EQ(*lateCalls, 0);
  panel.reset();
  EXPECT_EQ(*lateCalls, 0);
}

TEST(AppThemeTest, AnimatesToTheNewThemeOverItsDuration) {
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
  const auto dark = OrvaneTheme::dark(QLocale(QLocale::English));
  QList<QRgb> canvases;
  // The lambda writes to a local list, so it has to be disconnected before the list goes out of
  // scope.
  QObject::connect(&AppTheme::instance(), &AppTheme::changed,
                   [&] { canvases << AppTheme::instance().current()->colors().canvas.rgba(); });
  AppTheme::instance().animateTo(dark, 80);
  // Keeps the event loop running until the target theme itself is current, which gives the
  // animation time to advance.
  QTRY_COMPARE(AppTheme::instance().current(), dark);
  // Two changes are the least that can hold a step on the way and the final theme.
  EXPECT_GE(canvases.size(), 2);
  // Somewhere between the two canvases on the way.
  const bool between =
      std::any_of(canvases.begin(), canvases.end(), [](QRgb c) { return c != 0xFFF6F4EEu && c != 0xFF101C17u; });
  EXPECT_TRUE(between);
  QObject::disconnect(&AppTheme::instance(), &AppTheme::changed, nullptr, nullptr);
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
}

}  // namespace
}  // namespace qiv

#include "orvane_theme_test.moc"
