// The sign-up step indicator: which steps it shows, how full each bar is, what
// it reads out in both languages, and that a step outside its sequence takes
// no room in a layout.
#include "presentation/features/onboarding/sign_up_progress.h"
#include "support/qstring_printer.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {
namespace {

QLocale languageOf(bool fa) {
  return fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
}

class SignUpProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage(false, false); }
  void TearDown() override { setLanguage(false, false); }
  static void setLanguage(bool fa, bool dark) {
    QLocale::setDefault(languageOf(fa));
    AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(languageOf(fa)) : OrvaneTheme::light(languageOf(fa)));
  }
};

TEST_F(SignUpProgressTest, ReadsOutItsPlaceInTheSequenceOrNothingForAStepOutsideIt) {
  struct Case {
    SignUpStep step;
    bool invited;
    int position;
    const char16_t* english;
    const char16_t* persian;
  };
  const Case cases[] = {
      {SignUpStep::invite, true, 0, u"Step 1 of 3: Invite", u"گام ۱ از ۳: دعوت‌نامه"},
      {SignUpStep::account, true, 1, u"Step 2 of 3: Account", u"گام ۲ از ۳: حساب"},
      {SignUpStep::account, false, 0, u"Step 1 of 3: Account", u"گام ۱ از ۳: حساب"},
      {SignUpStep::verify, true, 2, u"Step 3 of 3: Code", u"گام ۳ از ۳: کد تأیید"},
      {SignUpStep::verify, false, 1, u"Step 2 of 3: Code", u"گام ۲ از ۳: کد تأیید"},
      {SignUpStep::setup, false, 2, u"Step 3 of 3: Setup", u"گام ۳ از ۳: راه‌اندازی"},
      {SignUpStep::setup, true, -1, u"", u""},
      {SignUpStep::clinic, false, -1, u"", u""},
      {SignUpStep::invite, false, -1, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.step) << (c.invited ? " invited" : " owner"));
    for (bool fa : {false, true}) {
      setLanguage(fa, false);
      SignUpProgress progress(c.step, c.invited);
      EXPECT_EQ(progress.position(), c.position);
      const QString expected = QString::fromUtf16(fa ? c.persian : c.english);
      EXPECT_EQ(progress.spokenLabel(), expected);
      EXPECT_EQ(progress.accessibleName(), expected);
    }
  }
}

TEST_F(SignUpProgressTest, FillsEarlierBarsAndHoldsTheCurrentFractionBetweenZeroAndOne) {
  struct Case {
    std::optional<double> fraction;
    double current;
  };
  const Case cases[] = {{std::nullopt, 1.0}, {0.5, 0.5}, {1.7, 1.0}, {-0.3, 0.0}};
  for (const Case& c : cases) {
    SignUpProgress progress(SignUpStep::verify, false, c.fraction);
    EXPECT_EQ(progress.fillOf(0), 1.0);
    EXPECT_EQ(progress.fillOf(1), c.current);
    EXPECT_EQ(progress.fillOf(2), 0.0);
  }
}

TEST_F(SignUpProgressTest, ANoteIsReadOutAfterTheStep) {
  setLanguage(true, false);
  SignUpProgress progress(SignUpStep::setup, false, 0.5, QStringLiteral("مرحلهٔ ۱ از ۲"));
  EXPECT_EQ(progress.spokenLabel(),
            QStringLiteral("گام ۳ از ۳: راه‌اندازی. مرحلهٔ ۱ از ۲"));
  const int withNote = progress.sizeHint().height();
  progress.setNote(QString());
  EXPECT_LT(progress.sizeHint().height(), withNote);
}

// A screen that places the indicator with a step outside the sequence loses
// no room to it; setting a step of the sequence brings it back.
TEST_F(SignUpProgressTest, AStepOutsideTheSequenceTakesNoRoomInALayout) {
  QWidget screen;
  auto* column = new QVBoxLayout(&screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* progress = new SignUpProgress(SignUpStep::clinic, false);
  column->addWidget(progress);
  auto* below = new QLabel(QStringLiteral("content"));
  column->addWidget(below);
  column->addStretch(1);
  screen.resize(400, 300);
  screen.show();
  QApplication::processEvents();
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(below->y(), 0);

  progress->setStep(SignUpStep::account);
  QApplication::processEvents();
  EXPECT_TRUE(progress->isVisible());
  EXPECT_GT(progress->height(), 0);
  EXPECT_GE(below->y(), progress->height() + 12);
}

// Pictures in English and Persian, light and dark, under /tmp/shots/welcome/.
// The pictures are of the bars filling in reading order: in each language and
// theme the done bars are in the brand colour, the bar of a step half done
// is filled from its leading side (the right in Persian), the steps ahead are
// bare track.
TEST_F(SignUpProgressTest, Screenshots) {
  QDir().mkpath(QStringLiteral("/tmp/shots/welcome"));
  for (bool fa : {false, true})
    for (bool dark : {false, true}) {
      SCOPED_TRACE(testing::Message() << (fa ? "fa" : "en") << (dark ? " dark" : " light"));
      setLanguage(fa, dark);
      QWidget screen;
      screen.setLocale(languageOf(fa));
      screen.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
      screen.setAutoFillBackground(true);
      QPalette p = screen.palette();
      p.setColor(QPalette::Window, OrvaneThemeX::mc(&screen).canvas);
      screen.setPalette(p);
      auto* column = new QVBoxLayout(&screen);
      column->setSpacing(24);
      auto* account = new SignUpProgress(SignUpStep::account, true);
      auto* setup = new SignUpProgress(SignUpStep::setup, false, 0.5,
                                       fa ? QStringLiteral("مرحلهٔ ۱ از ۲") : QStringLiteral("Questions 1 of 2"));
      column->addWidget(account);
      column->addWidget(setup);
      screen.resize(440, 160);
      screen.show();
      QApplication::processEvents();
      const QImage shot = screen.grab().toImage();
      EXPECT_TRUE(shot.save(QStringLiteral("/tmp/shots/welcome/progress_%1_%2.png")
                                .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                     dark ? QStringLiteral("dark") : QStringLiteral("light"))));
      const OrvaneColors c = OrvaneThemeX::mc(&screen);
      // The colour at a fraction of a bar's length from its leading end (three bars, 6 px apart).
      const auto at = [&](const SignUpProgress* bar, int k, double along) {
        const double segment = (bar->width() - 12) / 3.0;
        const double lead = k * (segment + 6) + along * segment;
        const double x = fa ? bar->width() - lead : lead;
        return shot.pixelColor(bar->mapTo(&screen, QPoint(int(x), 3)));
      };
      // The bare track: its colour (partly see-through in the dark theme) over the canvas.
      const auto over = [](QColor top, QColor ground) {
        const double a = top.alphaF();
        return QColor(qRound(top.red() * a + ground.red() * (1 - a)),
                      qRound(top.green() * a + ground.green() * (1 - a)),
                      qRound(top.blue() * a + ground.blue() * (1 - a)));
      };
      const QColor track = over(c.lineSoft, c.canvas);
      const auto near = [](QColor a, QColor b) {
        return std::max(
                   {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) <= 2;
      };
      EXPECT_EQ(at(account, 0, 0.5), c.brand);
      EXPECT_EQ(at(account, 1, 0.5), c.brand) << "the step under way, whole";
      EXPECT_TRUE(near(at(account, 2, 0.5), track)) << "a step ahead";
      EXPECT_EQ(at(setup, 1, 0.5), c.brand);
      EXPECT_EQ(at(setup, 2, 0.25), c.brand) << "half done, from the leading side";
      EXPECT_TRUE(near(at(setup, 2, 0.75), track));
    }
}

}  // namespace
}  // namespace qiv
