#include "core/locale/locale_cubit.h"
#include "core/monitoring/crash_context.h"
#include "data/local/database_errors.h"
#include "l10n/app_localizations.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/bootstrap_gate_view.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/features/shell/not_found_screen.h"
#include "presentation/features/shell/route_trail_follow.h"
#include "presentation/features/shell/splash_screen.h"
#include "presentation/features/shell/startup_error_screen.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/router.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

using test::waitUntil;

// Screens a person can look at, in English and Persian, light and dark.
void shoot(QWidget* w, const QString& name) {
  const QString dir = QStringLiteral("/tmp/shots/shell");
  QDir().mkpath(dir);
  test::savePicture(w->grab(), dir + u'/' + name + QStringLiteral(".png"));
}

void useTheme(bool persian, bool dark) {
  const QLocale locale(persian ? QStringLiteral("fa") : QStringLiteral("en"));
  AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale));
}

// Clicks wherever the user would hit at `pos` of `top`: the topmost widget
// there that takes the mouse.
void clickAt(QWidget* top, QPoint pos) {
  QWidget* target = top->childAt(pos);
  if (!target) target = top;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, pos));
}

std::exception_ptr databaseFailure(std::exception_ptr cause) {
  return std::make_exception_ptr(DatabaseUnavailableException(std::move(cause)));
}

TEST(StartupErrorScreen, WordsEachKindOfFailedStart) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString stack, log;
    StartupErrorScreen::Kind kind;
    QString title;
    QString firstLine;
    QString lastLine;
  };
  const QString lock = QStringLiteral("🔒  Couldn't open the local database");
  const QString failed = QStringLiteral("⚠️  App failed to start");
  const QList<Case> cases{
      {"missing key",
       databaseFailure(
           std::make_exception_ptr(MissingCipherKeyException(QStringLiteral("the Secret Service on bus B")))),
       QStringLiteral("#0 x"), QStringLiteral("/logs/app.log"), StartupErrorScreen::Kind::missingKey, lock,
       QStringLiteral("This device no longer has the key"), QStringLiteral("Log file: /logs/app.log")},
      {"keychain",
       databaseFailure(std::make_exception_ptr(AppException(QStringLiteral("OSStatus -25300")))),
       {},
       {},
       StartupErrorScreen::Kind::secureStorage,
       lock,
       QStringLiteral("The app couldn't unlock"),
       QStringLiteral("OSStatus -25300")},
      {"other database",
       databaseFailure(std::make_exception_ptr(AppException(QStringLiteral("disk I/O error")))),
       {},
       QStringLiteral("/l"),
       StartupErrorScreen::Kind::database,
       lock,
       QStringLiteral("The encrypted local database couldn't be opened"),
       QStringLiteral("Log file: /l")},
      {"not a database",
       std::make_exception_ptr(AppException(QStringLiteral("Missing Supabase credentials"))),
       {},
       {},
       StartupErrorScreen::Kind::other,
       failed,
       QStringLiteral("Missing Supabase credentials"),
       QStringLiteral("(none)")},
      {"with stack", std::make_exception_ptr(AppException(QStringLiteral("boom"))), QStringLiteral("#0 main()"),
       QStringLiteral("/l"), StartupErrorScreen::Kind::other, failed, QStringLiteral("boom"),
       QStringLiteral("#0 main()")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartupErrorScreen screen(c.error, c.stack, c.log);
    EXPECT_EQ(screen.kind(), c.kind);
    EXPECT_EQ(screen.title(), c.title);
    EXPECT_TRUE(screen.lines().first().startsWith(c.firstLine)) << screen.lines().first().toStdString();
    EXPECT_EQ(screen.lines().last(), c.lastLine);
    const bool database = c.kind != StartupErrorScreen::Kind::other;
    EXPECT_EQ(screen.lines().contains(QStringLiteral("Stack trace:")), !database);
    if (database) EXPECT_TRUE(screen.lines().value(1).isRightToLeft());
    EXPECT_EQ(screen.lines().filter(QStringLiteral("Log file: ")).size(), c.log.isEmpty() ? 0 : 1);
    // The screen says which key store was asked, so the key can be looked for there.
    EXPECT_EQ(screen.lines().contains(QStringLiteral("Key store asked: the Secret Service on bus B")),
              c.kind == StartupErrorScreen::Kind::missingKey);
    // No other platform's key store is named on this one.
#ifndef Q_OS_MACOS
    EXPECT_FALSE(screen.lines().join(u' ').contains(QStringLiteral("Keychain")));
#endif
  }
  StartupErrorScreen shot(cases[0].error, {}, QStringLiteral("C:/Users/<user>/AppData/qiv_logs/app.log"));
  shot.resize(900, 560);
  shoot(&shot, QStringLiteral("startup_error_missing_key"));
  StartupErrorScreen other(cases[4].error, QStringLiteral("#0 main()\n#1 QCoreApplication::exec()"), {});
  other.resize(900, 560);
  shoot(&other, QStringLiteral("startup_error_other"));
}

TEST(SplashGate, HoldsThePageUntilTheFadeStartsThenLetsTapsThrough) {
  auto* page = new QPushButton(QStringLiteral("Page"));
  int taps = 0;
  QObject::connect(page, &QPushButton::clicked, [&] { ++taps; });
  SplashGate gate(page, QStringLiteral("Qiv"));
  gate.resize(800, 600);
  gate.show();
  shoot(&gate, QStringLiteral("splash_named"));
  const QPoint middle(400, 300);
  clickAt(&gate, middle);
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(gate.fading());

  ASSERT_TRUE(waitUntil([&] { return gate.fading(); }, std::chrono::milliseconds(2000)));
  EXPECT_FALSE(gate.done());
  clickAt(&gate, middle);
  EXPECT_EQ(taps, 1);
  ASSERT_TRUE(waitUntil([&] { return gate.done(); }, std::chrono::milliseconds(2000)));
  EXPECT_EQ(gate.splash(), nullptr);
}

// Without a hold or a fade the splash goes on the loop's first turn, never
// in the constructor (whoever builds the gate can still connect to it), and
// from then on taps reach the page.
TEST(SplashGate, WithNoHoldAndNoFadeItGoesOnTheFirstTurnOfTheLoop) {
  auto* page = new QPushButton(QStringLiteral("Page"));
  int taps = 0;
  QObject::connect(page, &QPushButton::clicked, [&] { ++taps; });
  SplashGate gate(page, QStringLiteral("Qiv"), {.minimumMs = 0, .fadeMs = 0});
  QSignalSpy fading(&gate, &SplashGate::fadingChanged);
  QSignalSpy done(&gate, &SplashGate::doneChanged);
  gate.resize(800, 600);
  gate.show();
  EXPECT_FALSE(gate.fading());
  EXPECT_NE(gate.splash(), nullptr);

  QCoreApplication::processEvents();
  EXPECT_EQ(fading.count(), 1);
  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(gate.done());
  EXPECT_EQ(gate.splash(), nullptr);
  clickAt(&gate, QPoint(400, 300));
  EXPECT_EQ(taps, 1);
}

TEST(SplashGate, AGateRemovedEarlyDoesNothingLater) {
  auto* gate = new SplashGate(new QWidget, QStringLiteral("Qiv"), {.minimumMs = 50});
  delete gate;
  QTest::qWait(120);  // the timer went with its gate
  SUCCEED();
}

TEST(SplashScreen, ColumnWhenShortMiddleWhenTall) {
  SplashScreen splash(QStringLiteral("Qiv"));
  splash.resize(400, 700);
  splash.show();
  auto* name = splash.findChild<QLabel*>();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->geometry().top(), 350 + 44 + 20);
  splash.resize(400, 150);
  EXPECT_LT(name->geometry().top(), 150);
  EXPECT_EQ(name->text(), QStringLiteral("Qiv"));
}

TEST(BootstrapGateView, SplashThenAppAndNeverBackToAnErrorScreen) {
  BootstrapGateView gate;
  gate.resize(800, 560);
  gate.show();
  EXPECT_EQ(gate.shown(), BootstrapGateView::Shown::splash);
  shoot(&gate, QStringLiteral("startup_splash"));
  auto* app = new QLabel(QStringLiteral("app"));
  gate.showApp(app);
  EXPECT_EQ(gate.shown(), BootstrapGateView::Shown::app);
  gate.showFailure(std::make_exception_ptr(AppException(QStringLiteral("late"))));
  EXPECT_EQ(gate.current(), app);

  BootstrapGateView failing;
  failing.showFailure(std::make_exception_ptr(AppException(QStringLiteral("early"))));
  EXPECT_EQ(failing.shown(), BootstrapGateView::Shown::failure);
  EXPECT_NE(qobject_cast<StartupErrorScreen*>(failing.current()), nullptr);
}

class ShellPages : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en"))); }
  void TearDown() override {
    useTheme(false, false);
    QLocale::setDefault(QLocale(QStringLiteral("en")));
  }
};

TEST_F(ShellPages, NotFoundShowsThePathLeftToRightAndGoesHomeWithoutAWayBack) {
  Router router({{QStringLiteral("/home"), [](const RouteState&) { return new QLabel(QStringLiteral("home")); }}});
  router.setNotFoundPage(notFoundScreenFor(router));
  router.go(QStringLiteral("/patients/gone"));
  ASSERT_TRUE(waitUntil([&] { return !router.isNavigating() && !router.entries().isEmpty(); }));
  QWidget* page = router.buildPage(router.entries().last());
  auto* screen = qobject_cast<NotFoundScreen*>(page);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->shownPath(), QStringLiteral("/patients/gone"));
  QTest::mouseClick(screen->homeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/home"); }));
  EXPECT_FALSE(router.canPop());
  delete page;

  for (const auto& [path, shown] :
       QList<std::pair<std::optional<QString>, QString>>{{QStringLiteral("  /a/b  "), QStringLiteral("/a/b")},
                                                         {QStringLiteral("   "), QString()},
                                                         {std::nullopt, QString()}}) {
    NotFoundScreen s(path, {});
    EXPECT_EQ(s.shownPath(), shown);
  }

  for (bool persian : {false, true}) {
    for (bool dark : {false, true}) {
      useTheme(persian, dark);
      NotFoundScreen shot(QStringLiteral(" /patients/123/chart "), [] {});
      shot.setLocale(QLocale(persian ? QStringLiteral("fa") : QStringLiteral("en")));
      shot.setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
      shot.resize(900, 600);
      shot.show();
      auto* path = shot.findChildren<QLabel*>().last();
      EXPECT_EQ(path->layoutDirection(), Qt::LeftToRight);
      if (persian) EXPECT_EQ(shot.homeButton()->text(), QStringLiteral("رفتن به خانه"));
      shoot(&shot, QStringLiteral("not_found_%1_%2").arg(persian ? u"fa" : u"en", dark ? u"dark" : u"light"));
    }
  }
}

// The characters of a label's text in the order they stand on screen, from
// left to right, as the text engine lays the text out in a paragraph of
// `direction` (Auto: the direction its own letters give it): bidirectional
// control marks take no place and are left out. Glyph widths depend on the
// fonts found, the order does not.
QString leftToRightOnScreen(const QLabel* label, Qt::LayoutDirection direction) {
  const QString text = label->text();
  QTextLayout layout(text, label->font());
  QTextOption option;
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  QList<std::pair<double, QChar>> placed;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i].category() == QChar::Other_Format) continue;
    int at = i;
    const double leading = line.cursorToX(&at, QTextLine::Leading);
    at = i;
    const double trailing = line.cursorToX(&at, QTextLine::Trailing);
    placed.append({(leading + trailing) / 2, text[i]});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QString shown;
  for (const auto& [x, c] : placed) shown += c;
  return shown;
}

TEST_F(ShellPages, NotFoundPathIsALeftToRightIslandOfThePersianPage) {
  useTheme(true, false);
  for (const QString& shown :
       {QStringLiteral("/home"), QStringLiteral("/بیمار/12"), QStringLiteral("/patients?q=سارا")}) {
    SCOPED_TRACE(shown.toStdString());
    // As the shell hosts it, in a Persian page.
    QWidget host;
    host.setLocale(QLocale(QStringLiteral("fa")));
    host.setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(&host);
    auto* screen = new NotFoundScreen(shown, [] {});
    layout->addWidget(screen);
    host.resize(900, 640);
    host.show();
    EXPECT_EQ(screen->shownPath(), shown);
    const QLabel* path = screen->findChildren<QLabel*>().last();
    EXPECT_EQ(path->layoutDirection(), Qt::LeftToRight);
    // The order on screen is that of the same text in a left-to-right line
    // (a left-to-right mark leads it), in the label's direction; the path
    // starts at the left with its slash.
    QLabel reference(QChar(0x200E) + shown);
    reference.setFont(path->font());
    const QString leftToRight = leftToRightOnScreen(&reference, Qt::LeftToRight);
    EXPECT_TRUE(leftToRight.startsWith(u'/')) << leftToRight.toStdString();
    EXPECT_EQ(leftToRightOnScreen(path, path->layoutDirection()), leftToRight);
    // It is drawn in its own direction, not laid out as a document that
    // would read the direction from the letters.
    EXPECT_FALSE(path->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    if (shown.endsWith(QStringLiteral("12"))) shoot(&host, QStringLiteral("not_found_persian_path_fa"));
  }
  useTheme(false, false);
}

// The path as drawn: the same picture as a label of the bare path in a
// left-to-right line, whichever face the theme sets it in (a selectable label
// draws through a text document, which set "/home" as "home/" around isolate
// marks with the English face and its Persian fallback).
TEST_F(ShellPages, NotFoundPathIsDrawnAsTheBarePathInEitherFace) {
  for (const bool persianFace : {false, true}) {
    useTheme(persianFace, false);
    for (const QString& shown : {QStringLiteral("/home"), QStringLiteral("/patients/123/chart")}) {
      SCOPED_TRACE(shown.toStdString() + (persianFace ? " Persian face" : " English face"));
      QWidget host;
      host.setLocale(QLocale(QStringLiteral("fa")));
      host.setLayoutDirection(Qt::RightToLeft);
      auto* layout = new QVBoxLayout(&host);
      auto* screen = new NotFoundScreen(shown, [] {});
      layout->addWidget(screen);
      host.resize(900, 640);
      host.show();
      auto* path = qobject_cast<ThemedLabel*>(screen->findChildren<QLabel*>().last());
      ASSERT_TRUE(path);
      // Black on the page's ground, so that a letter out of place stands out
      // from the softening of its edges.
      path->setColorOverride(QColor(Qt::black));
      const QImage drawn = path->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
      // The bare path in a plain label of the same face, size and direction: its
      // letters alone make the line left to right.
      QLabel bare(shown);
      bare.setFont(path->font());
      bare.setPalette(path->palette());
      bare.setAlignment(path->alignment());
      bare.setLayoutDirection(Qt::LeftToRight);
      bare.resize(path->size());
      const QImage plain = bare.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
      ASSERT_EQ(drawn.size(), plain.size());
      int apart = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          const int d = std::abs(qGray(drawn.pixel(x, y)) - qGray(plain.pixel(x, y)));
          apart += d > 160;
        }
      EXPECT_EQ(apart, 0);
    }
  }
  useTheme(false, false);
}

TEST_F(ShellPages, LanguageToggleTapsOnlyTheOtherLanguageAndOnlyWithACallback) {
  QList<bool> chosen;
  LanguageToggle toggle(false, [&](bool persian) { chosen.append(persian); });
  toggle.show();
  QTest::mouseClick(toggle.option(QStringLiteral("en")), Qt::LeftButton);
  EXPECT_TRUE(chosen.isEmpty());
  QTest::mouseClick(toggle.option(QStringLiteral("fa")), Qt::LeftButton);
  EXPECT_EQ(chosen, QList<bool>{true});
  EXPECT_EQ(toggle.findChild<QAbstractButton*>(QStringLiteral("languageSwitch:fa")),
            toggle.option(QStringLiteral("fa")));

  LanguageToggle readOnly(true);
  readOnly.show();
  QTest::mouseClick(readOnly.option(QStringLiteral("en")), Qt::LeftButton);
  EXPECT_TRUE(readOnly.persian());
  EXPECT_TRUE(readOnly.option(QStringLiteral("en"))->testAttribute(Qt::WA_TransparentForMouseEvents));

  LanguageSwitch none(nullptr);
  EXPECT_EQ(none.size(), QSize(0, 0));
  EXPECT_EQ(none.toggle(), nullptr);

  for (bool persian : {false, true}) {
    for (bool dark : {false, true}) {
      useTheme(persian, dark);
      QWidget frame;
      frame.setLocale(QLocale(persian ? QStringLiteral("fa") : QStringLiteral("en")));
      frame.setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
      frame.setAutoFillBackground(true);
      QPalette p = frame.palette();
      p.setColor(QPalette::Window, OrvaneThemeX::mc(&frame).canvas);
      frame.setPalette(p);
      auto* box = new QVBoxLayout(&frame);
      auto* small = new LanguageToggle(persian, [](bool) {});
      auto* large = new LanguageToggle(
          persian, [](bool) {}, true);
      box->addWidget(small, 0, Qt::AlignCenter);
      box->addWidget(large, 0, Qt::AlignCenter);
      frame.resize(360, 160);
      frame.show();
      EXPECT_EQ(small->toolTip(), persian ? QStringLiteral("زبان") : QStringLiteral("Language"));
      EXPECT_EQ(small->option(QStringLiteral("en"))->text(), QStringLiteral("English"));
      shoot(&frame, QStringLiteral("language_toggle_%1_%2").arg(persian ? u"fa" : u"en", dark ? u"dark" : u"light"));
    }
  }
}

TEST_F(ShellPages, TheRouteTrailRecordsRoutePatternsNeverTheirIds) {
  RouteTrail::resetForTesting();
  QStringList crumbs;
  RouteTrail::setBreadcrumbSink([&](const QString&, const QString& route, bool) { crumbs.append(route); });
  // Put back however the test ends: the sink writes into this test's list.
  const auto forget = qScopeGuard([] { RouteTrail::resetForTesting(); });
  const auto page = [](const RouteState&) { return new QWidget; };
  Router router({{QStringLiteral("/home"), page},
                 {QStringLiteral("/patients/:id"), page},
                 {QStringLiteral("/patients/:id/chart"), page, PageKey::route, {}, QStringLiteral("/patients/:id")},
                 {QStringLiteral("/settings"), page}});
  followRouteTrail(router);
  const auto goTo = [&](const QString& location) {
    router.go(location);
    ASSERT_TRUE(waitUntil([&] { return router.location() == location && !router.isNavigating(); }));
  };
  goTo(QStringLiteral("/patients/p-1/chart"));
  goTo(QStringLiteral("/patients/p-2/chart"));
  goTo(QStringLiteral("/home"));
  router.push(QStringLiteral("/settings"));
  ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/settings"); }));
  EXPECT_EQ(crumbs, QStringList({QStringLiteral("/patients/:id/chart"), QStringLiteral("/home")}));
  EXPECT_EQ(RouteTrail::last(), QStringLiteral("/home"));
}

// A page that keeps what the user typed and relabels itself on a new
// language, as the app's pages do.
class CounterPage : public QWidget {
 public:
  CounterPage() {
    auto* box = new QVBoxLayout(this);
    input = new QLineEdit(this);
    count = new QLabel(this);
    box->addWidget(input);
    box->addWidget(count);
    relabel();
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LocaleChange) relabel();
    QWidget::changeEvent(e);
  }
  void relabel() { count->setText(AppLocalizations::of(this).number(1250)); }
  QLineEdit* input;
  QLabel* count;
};

// A page of the toolkit's own controls: a list long enough to scroll, a
// chip styled by the palette's names, as the patient list's are, and a check box.
class NativeControlsPage : public QWidget {
 public:
  NativeControlsPage() {
    auto* box = new QVBoxLayout(this);
    chip = new QPushButton(QStringLiteral("All"));
    chip->setStyleSheet(QStringLiteral("QPushButton{background:palette(base);border:none}"));
    chip->setFixedSize(80, 32);
    box->addWidget(chip);
    label = new ThemedLabel(QStringLiteral("Please select a patient."), &OrvaneText::title, &OrvaneColors::ink);
    box->addWidget(label);
    check = new QCheckBox(QStringLiteral("Send reminders"));
    box->addWidget(check);
    area = new QScrollArea;
    auto* tall = new QWidget;
    tall->setFixedSize(200, 2000);
    area->setWidget(tall);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->addWidget(area, 1);
  }
  QPushButton* chip;
  ThemedLabel* label;
  QCheckBox* check;
  QScrollArea* area;
};

// The widgets told their style changed while it lives.
struct StyleChangeCount : QObject {
  StyleChangeCount() { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::StyleChange && watched->isWidgetType()) ++count;
    return false;
  }
  int count = 0;
};

QColor nativeLookOver(const QColor& top, const QColor& ground) {
  const double a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + ground.redF() * (1 - a), top.greenF() * a + ground.greenF() * (1 - a),
                          top.blueF() * a + ground.blueF() * (1 - a));
}

// The toolkit's scroll bars and menus take the theme's colours under the app
// root, and a switch to dark reaches controls styled by the palette's names
// (which keep the colours they were first drawn with otherwise).
TEST_F(ShellPages, ScrollBarsMenusAndPaletteStyledControlsFollowTheTheme) {
  test::TempPreferences store;
  store.prefs().setString(QStringLiteral("app_locale"), QStringLiteral("en"));
  Router router({{QStringLiteral("/home"), [](const RouteState&) { return new NativeControlsPage; }}});
  AppRootOptions options;
  options.router = &router;
  options.prefs = &store.prefs();
  options.splash = {.minimumMs = 0, .fadeMs = 0};
  {
    AppRoot root(options);
    root.resize(500, 400);
    root.show();
    router.go(QStringLiteral("/home"));
    ASSERT_TRUE(waitUntil([&] { return root.currentPage() != nullptr && root.splashGate()->done(); }));
    auto* page = dynamic_cast<NativeControlsPage*>(root.currentPage());
    ASSERT_NE(page, nullptr);
    for (const bool dark : {false, true, false}) {
      SCOPED_TRACE(dark ? "dark" : "light");
      // A theme change repaints: no widget is polished again for it (an
      // application style sheet re-polished every widget of the process).
      StyleChangeCount restyled;
      test::runTask(root.theme().setThemeMode(dark ? ThemeModeSetting::dark : ThemeModeSetting::light));
      const QColor surface =
          (dark ? OrvaneTheme::dark(root.locale().state()) : OrvaneTheme::light(root.locale().state()))
              ->colors()
              .surface;
      // The blend's last step.
      ASSERT_TRUE(waitUntil([&] { return AppTheme::instance().current()->colors().surface == surface; }));
      QApplication::processEvents();
      EXPECT_TRUE(qApp->styleSheet().isEmpty());
      // The chip alone, whose sheet names the palette's colours.
      EXPECT_LE(restyled.count, 1);
      const OrvaneColors c = AppTheme::instance().current()->colors();
      EXPECT_EQ(page->chip->grab().toImage().pixelColor(40, 16), c.surface);
      // A themed label keeps the ink of the theme it now stands in.
      EXPECT_EQ(page->label->palette().color(QPalette::WindowText), c.ink);
      // The app's style draws the check box's box in the theme's inks, under the controls' style sheet too.
      QStyleOptionButton checkOption;
      checkOption.initFrom(page->check);
      const QRect indicator =
          page->check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &checkOption, page->check);
      EXPECT_GE(test::strongestContrast(page->check->grab().toImage(), indicator, c.canvas), 48);
      QScrollBar* bar = page->area->verticalScrollBar();
      EXPECT_EQ(bar->width(), 10);
      QStyleOptionSlider opt;
      opt.initFrom(bar);
      opt.orientation = Qt::Vertical;
      opt.minimum = bar->minimum();
      opt.maximum = bar->maximum();
      opt.sliderPosition = opt.sliderValue = bar->value();
      opt.pageStep = bar->pageStep();
      opt.singleStep = bar->singleStep();
      const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
      // As it stands on screen: the bar's track is clear, the area's ground shows through.
      const QPoint at = bar->mapTo(&root, handle.center());
      const QColor shown = root.grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
      const QColor expected = nativeLookOver(c.lineStrong, page->area->palette().color(QPalette::Window));
      EXPECT_NEAR(shown.red(), expected.red(), 3) << shown.name().toStdString() << " " << expected.name().toStdString();
      EXPECT_NEAR(shown.green(), expected.green(), 3);
      EXPECT_NEAR(shown.blue(), expected.blue(), 3);
      shoot(&root, QStringLiteral("native_controls_%1").arg(dark ? u"dark" : u"light"));
    }
  }
}

TEST_F(ShellPages, APersianSwitchMirrorsTheFrameAndSwitchesDigitsWithoutLosingThePage) {
  test::TempPreferences store;
  store.prefs().setString(QStringLiteral("app_locale"), QStringLiteral("en"));
  Router router({{QStringLiteral("/home"), [](const RouteState&) { return new CounterPage; }}});
  AppRootOptions options;
  options.router = &router;
  options.prefs = &store.prefs();
  options.splash = {.minimumMs = 0, .fadeMs = 0};
  QList<bool> languages;
  options.languageChanged = [&](bool persian) { languages.append(persian); };
  QWidget* switchHolder = nullptr;
  options.wrapPages = [&](QWidget* pages) {
    auto* frame = new QWidget;
    auto* box = new QVBoxLayout(frame);
    switchHolder = frame;
    box->addWidget(pages);
    return frame;
  };
  AppRoot root(options);
  auto* languageSwitch = new LanguageSwitch(&root.locale(), switchHolder);
  switchHolder->layout()->addWidget(languageSwitch);
  root.resize(700, 420);
  root.show();
  router.go(QStringLiteral("/home"));
  ASSERT_TRUE(waitUntil([&] { return root.currentPage() != nullptr && root.splashGate()->done(); }));
  auto* page = dynamic_cast<CounterPage*>(root.currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(root.windowTitle(), QStringLiteral("Qiv"));
  EXPECT_EQ(page->count->text(), QStringLiteral("1,250"));
  QTest::keyClicks(page->input, QStringLiteral("half-typed"));
  shoot(&root, QStringLiteral("app_root_en_light"));

  QTest::mouseClick(languageSwitch->toggle()->option(QStringLiteral("fa")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return root.locale().isPersian(); }));
  EXPECT_EQ(root.currentPage(), page);
  EXPECT_EQ(page->input->text(), QStringLiteral("half-typed"));
  EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(page->count->text(), QStringLiteral("۱٬۲۵۰"));
  EXPECT_EQ(root.windowTitle(), QStringLiteral("Qiv"));
  EXPECT_EQ(store.prefs().getString(QStringLiteral("app_locale")), QStringLiteral("fa"));
  EXPECT_EQ(languages, (QList<bool>{false, true}));
  EXPECT_TRUE(languageSwitch->toggle()->persian());
  EXPECT_TRUE(waitUntil([] { return AppTheme::instance().current()->persian(); }));

  // Dark display settings re-theme in place too.
  test::runTask(root.theme().setThemeMode(ThemeModeSetting::dark));
  ASSERT_TRUE(waitUntil([&] { return AppTheme::instance().current()->isDark(); }));
  EXPECT_EQ(root.currentPage(), page);
  QTest::qWait(260);
  shoot(&root, QStringLiteral("app_root_fa_dark"));
}

}  // namespace
}  // namespace qiv
