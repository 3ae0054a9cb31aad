// The welcome page, driven by mouse events: on its own under a router, and
// inside the app's view as a device without a clinic's data first meets it.
#include "presentation/features/onboarding/welcome_page.h"
#include "app/startup/app_view.h"
#include "app/startup/startup_fixture.h"
#include "core/locale/locale_cubit.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/onboarding/language_corner.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/language_toggle.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace qiv {
namespace {

using test::waitUntil;

constexpr char kInviteCode[] = "pending_invite_code";
constexpr char kInviteAt[] = "pending_invite_at";

class WelcomePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLanguage(false, false);
    locale_ = std::make_unique<LocaleCubit>(prefs_.prefs(), QLocale(QLocale::English, QLocale::UnitedStates));
    Preferences* prefs = &prefs_.prefs();
    LocaleCubit* locale = locale_.get();
    // The other routes show where they were reached, query included.
    const auto plain = [](const RouteState& st) -> QWidget* { return new QLabel(st.full()); };
    router_ = std::make_unique<Router>(QList<Route>{
        Route(QStringLiteral("/welcome"),
              [prefs, locale](const RouteState&) -> QWidget* { return new WelcomePage(prefs, locale); }),
        Route(QStringLiteral("/login"), plain, PageKey::location),
        Route(QStringLiteral("/join"), plain),
    });
    view_ = std::make_unique<RouterView>(*router_);
    view_->resize(900, 720);
    view_->show();
    router_->go(QStringLiteral("/welcome"));
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
  }
  void TearDown() override {
    view_.reset();
    router_.reset();
    setLanguage(false, false);
  }

  void setLanguage(bool fa, bool dark) { test::applyLook(view_.get(), fa, dark); }
  WelcomePage* page() const { return qobject_cast<WelcomePage*>(view_->page()); }
  bool landsOn(const QString& location) {
    return waitUntil([&] { return router_->location() == location && !router_->isNavigating(); });
  }
  void rememberInvite() {
    prefs_.prefs().setValue(QString::fromLatin1(kInviteCode), QStringLiteral("ABCD-EFGH"));
    prefs_.prefs().setValue(QString::fromLatin1(kInviteAt), QDateTime::currentMSecsSinceEpoch());
  }
  bool holdsInvite() {
    return prefs_.prefs().value(QString::fromLatin1(kInviteCode)).has_value() ||
           prefs_.prefs().value(QString::fromLatin1(kInviteAt)).has_value();
  }

  test::TempPreferences prefs_;
  std::unique_ptr<LocaleCubit> locale_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<RouterView> view_;
};

// Sign-up starts an owner's sign-up and forgets an invite code entered
// earlier; sign-in and joining leave the code for the road they lead to.
TEST_F(WelcomePageTest, EachActionGoesWhereItLeadsAndOnlySignUpForgetsARememberedInvite) {
  struct Case {
    const char* button;
    QString location;
    bool keepsInvite;
  };
  const Case cases[] = {
      {"welcome:signUp", QStringLiteral("/login?mode=signup"), false},
      {"welcome:signIn", QStringLiteral("/login"), true},
      {"welcome:join", QStringLiteral("/join"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    router_->go(QStringLiteral("/welcome"));
    ASSERT_TRUE(landsOn(QStringLiteral("/welcome")));
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    rememberInvite();
    auto* button = page()->findChild<OrvaneButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return router_->state().full() == c.location && !router_->isNavigating(); }))
        << router_->state().full().toStdString();
    EXPECT_EQ(holdsInvite(), c.keepsInvite);
  }
}

// Sign-up still goes on when the device has no preferences store to forget in.
TEST_F(WelcomePageTest, SignUpWithoutAPreferencesStoreStillOpensSignUp) {
  // Inside the router's view, so that it finds the router as a routed page does.
  auto* bare = new WelcomePage(nullptr, nullptr, view_.get());
  bare->show();
  QTest::mouseClick(bare->signUpButton(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return router_->state().full() == u"/login?mode=signup"; }))
      << router_->state().full().toStdString();
  delete bare;
}

// The texts follow the interface language in place; screenshots in English
// and Persian, light and dark, under /tmp/shots/welcome/.
TEST_F(WelcomePageTest, RelabelsInPlaceWhenTheLanguageChangesAndShowsTheLanguageSwitch) {
  WelcomePage* shown = page();
  ASSERT_NE(shown->languageCorner()->languageSwitch(), nullptr);
  EXPECT_TRUE(shown->languageCorner()->languageSwitch()->isVisible());
  EXPECT_EQ(shown->frame()->title()->text(), QStringLiteral("Welcome to Qiv"));
  EXPECT_EQ(shown->signInButton()->shownLabel(), QStringLiteral("Sign in"));
  setLanguage(true, false);
  QApplication::processEvents();
  EXPECT_EQ(page(), shown);
  EXPECT_EQ(shown->frame()->title()->text(), QStringLiteral("به قیو خوش آمدید"));
  EXPECT_EQ(shown->signInButton()->shownLabel(), QStringLiteral("ورود"));
  EXPECT_EQ(shown->joinButton()->shownLabel(), QStringLiteral("کد دعوت دارید؟ به تیم مطب بپیوندید"));

  QDir().mkpath(QStringLiteral("/tmp/shots/welcome"));
  for (bool fa : {false, true})
    for (bool dark : {false, true}) {
      setLanguage(fa, dark);
      test::runTask(locale_->setLocale(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                          : QLocale(QLocale::English, QLocale::UnitedStates)));
      QApplication::processEvents();
      EXPECT_TRUE(test::savePicture(view_->grab(), QStringLiteral("/tmp/shots/welcome/welcome_%1_%2.png")
                                                       .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                            dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
}

// The welcome page promises only what this build holds: it names, in either
// language, no feature that is not built yet (imaging, reports, the AI tools,
// a phone app).
TEST_F(WelcomePageTest, PromisesOnlyWhatThisBuildHolds) {
  const struct {
    bool fa;
    const char16_t* unbuilt;
  } cases[] = {{false, u"\\b(imaging|radiograph|reports?|AI|phone)\\b"},
               {true, u"(تصویربرداری|رادیوگرافی|گزارش|هوش مصنوعی|موبایل)"}};
  for (const auto& c : cases) {
    setLanguage(c.fa, false);
    QApplication::processEvents();
    const QString shown = page()->frame()->subtitle()->text();
    EXPECT_FALSE(shown.isEmpty());
    const QRegularExpression unbuilt(QString::fromUtf16(c.unbuilt), QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(unbuilt.match(shown).hasMatch()) << shown.toStdString();
  }
}

// The app as a newcomer starts it: signed out on a device that never held a
// clinic's data, it opens the welcome page, whose language switch works and
// whose sign-in button reaches the sign-in page in one click.
class WelcomeInTheAppTest : public test::StartupFixture {
 protected:
  void TearDown() override {
    view_.reset();
    StartupFixture::TearDown();
  }
  std::unique_ptr<QWidget> view_;
};

TEST_F(WelcomeInTheAppTest, ANewDeviceLandsOnTheWelcomePageAndReachesSignInInOneClick) {
  ASSERT_EQ(boot(), nullptr);
  view_.reset(buildAppView(registry()));
  view_->resize(1024, 700);
  view_->show();
  auto* root = static_cast<AppRoot*>(view_.get());
  Router& router = root->router();
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<WelcomePage*>(root->currentPage()) != nullptr; }))
      << router.location().toStdString();
  EXPECT_EQ(router.location(), QStringLiteral("/welcome"));
  auto* welcome = qobject_cast<WelcomePage*>(root->currentPage());

  ASSERT_NE(welcome->languageCorner()->languageSwitch(), nullptr);
  const bool wasPersian = root->locale().isPersian();
  auto* toggle = welcome->languageCorner()->languageSwitch()->toggle();
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle->option(wasPersian ? QStringLiteral("en") : QStringLiteral("fa")), Qt::LeftButton);
  const QString title = wasPersian ? QStringLiteral("Welcome to Qiv") : QStringLiteral("به قیو خوش آمدید");
  EXPECT_TRUE(waitUntil([&] { return welcome->frame()->title()->text() == title; }))
      << welcome->frame()->title()->text().toStdString();

  QTest::mouseClick(welcome->signInButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginPage*>(root->currentPage()) != nullptr; }))
      << router.location().toStdString();
  EXPECT_EQ(router.location(), QStringLiteral("/login"));
  EXPECT_FALSE(qobject_cast<LoginPage*>(root->currentPage())->isSignUp());
}

}  // namespace
}  // namespace qiv
