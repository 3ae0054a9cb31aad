// The clinic-unknown page, driven by clicks and its own timer, over a session
// load whose answers the test hands out one by one.
#include "presentation/features/onboarding/clinic_unknown_page.h"
#include "data/session/clinic_session.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>

namespace qiv {
namespace {

using test::waitUntil;

// A session load that waits until the test answers it.
class LoadGate : public test::TestGate {
 public:
  // Raised before the wait begins, so once a test sees it rise, the load is already listening for
  // the gate and an answer given then reaches it.
  int started = 0;
  QCoro::Task<ClinicSessionLoad> load() {
    ++started;
    // The answer is read only after this wait, so each load returns whatever was stored last
    // before the gate opened.
    co_await qCoro(this, &LoadGate::opened);
    if (fails_) throw std::runtime_error("connection reset");
    co_return answer_;
  }
  // Stores both values before opening the gate, because the waiting load may resume inside open()
  // and reads them at once. With fails set, the load throws and the given result is never
  // returned.
  void answer(ClinicSessionLoad result, bool fails = false) {
    answer_ = result;
    fails_ = fails;
    open();
  }

 private:
  ClinicSessionLoad answer_{};
  bool fails_ = false;
};

// Builds a router with the real page at /clinic-unknown and plain labels at the two places it can
// lead to. The tests steer the page through gate_ and session_ and read the outcome from the page
// or from the router's location.
class ClinicUnknownPageTest : public ::testing::Test {
 protected:
  // Pass a short interval to let the timer start a check by itself. With the default, loads start
  // from a click or a hand-fired timeout.
  void open(int checkEveryMs = ClinicUnknownPage::kCheckEveryMs) {
    // Locale and theme are set before the page is built, since the tests compare its English text.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(english);
    AppTheme::instance().setTheme(OrvaneTheme::light(english));
    const auto plain = [](const RouteState& st) -> QWidget* { return new QLabel(st.full()); };
    // The route builder keeps these raw pointers and runs later, during navigation, so the gate
    // and session must outlive the router and view.
    LoadGate* gate = &gate_;
    ClinicSession* session = &session_;
    router_ = std::make_unique<Router>(QList<Route>{
        Route(QStringLiteral("/clinic-unknown"),
              [gate, session, checkEveryMs](const RouteState&) -> QWidget* {
                AuthPageServices s;
                s.session = session;
                return new ClinicUnknownPage(
                    s, QStringLiteral("owner@clinic.test"), [gate] { return gate->load(); }, checkEveryMs);
              }),
        Route(QStringLiteral("/home"), plain),
        Route(QStringLiteral("/login"), plain),
    });
    view_ = std::make_unique<RouterView>(*router_);
    view_->resize(800, 720);
    view_->show();
    router_->go(QStringLiteral("/clinic-unknown"));
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
  }
  // The view goes first because it was built on a reference to the router. Calling this twice is
  // harmless, which matters because one test also calls it by hand: resetting an empty pointer
  // does nothing.
  void TearDown() override {
    view_.reset();
    router_.reset();
  }
  // Null once another page is shown, for example the label at /home, so fetch it again or keep a
  // pointer only while the location is unchanged.
  ClinicUnknownPage* page() const { return qobject_cast<ClinicUnknownPage*>(view_->page()); }
  bool landsOn(const QString& location) {
    return waitUntil([&] { return router_->location() == location && !router_->isNavigating(); });
  }

  // Members are destroyed in reverse order, so the gate and session go after the router and view
  // that point at them.
  LoadGate gate_;
  ClinicSession session_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<RouterView> view_;
};

// What a press of "Retry" shows for each answer of the load.
TEST_F(ClinicUnknownPageTest, RetryShowsASpinnerThenTheOutcome) {
  struct Case {
    const char* name;
    ClinicSessionLoad answer;
    bool throws;
    // Puts a failed load and an empty clinic id in the session before the press. The gate never
    // writes to the session, so the load can answer "loaded" while the session still says
    // otherwise, and the page must then stay.
    bool recordedFailedWithoutClinic;
    bool goesHome;
  };
  const Case cases[] = {
      {"loaded", ClinicSessionLoad::loaded, false, false, true},
      {"failed", ClinicSessionLoad::failed, false, false, false},
      {"signed out", ClinicSessionLoad::signedOut, false, false, false},
      {"error", ClinicSessionLoad::loaded, true, false, false},
      {"loaded but recorded failed", ClinicSessionLoad::loaded, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session is shared by all rows, so what the previous row left there is cleared first.
    session_.clinicId.clear();
    session_.lastLoad = c.recordedFailedWithoutClinic ? std::optional(ClinicSessionLoad::failed) : std::nullopt;
    open();
    ClinicUnknownPage* shown = page();
    EXPECT_EQ(shown->shownStillNoAnswer(), QString());
    QTest::mouseClick(shown->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return gate_.started == 1; }));
    EXPECT_TRUE(shown->retryButton()->busy());
    gate_.answer(c.answer, c.throws);
    if (c.goesHome) {
      EXPECT_TRUE(landsOn(QStringLiteral("/home")));
    } else {
      ASSERT_TRUE(waitUntil([&] { return !shown->retrying(); }));
      EXPECT_FALSE(shown->retryButton()->busy());
      EXPECT_EQ(shown->shownStillNoAnswer(),
                QStringLiteral("Still no answer from the server. Check your connection (or VPN) and try again."));
      EXPECT_EQ(router_->location(), QStringLiteral("/clinic-unknown"));
    }
    TearDown();
    // Each row waits for a count of exactly 1, so the count starts again from zero.
    gate_.started = 0;
  }
}

// The timer checks by itself: a failure changes nothing on the page, a
// success goes home without a press. The page's own timer is fired by hand
// (its interval never passes during the test), and the test goes on as soon
// as the events the answer queued are handled: no wall clock decides.
TEST_F(ClinicUnknownPageTest, AutomaticChecksStaySilentOnFailureAndGoHomeOnSuccess) {
  open();
  auto* timer = page()->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), ClinicUnknownPage::kCheckEveryMs);
  // Invoking the signal by name runs the page's own handler without waiting for the interval or
  // changing the timer's state.
  const auto intervalPasses = [timer] { QMetaObject::invokeMethod(timer, "timeout"); };
  // Turns of the event loop until `done` holds; queued work only, so a
  // bounded number of turns is enough on any machine.
  const auto handled = [](const std::function<bool()>& done) {
    for (int turn = 0; turn < 10000 && !done(); ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
  };

  intervalPasses();
  ASSERT_TRUE(handled([&] { return gate_.started == 1; }));
  // The check is running, yet the button stays idle: only a press shows the spinner.
  EXPECT_TRUE(page()->checking());
  EXPECT_FALSE(page()->retryButton()->busy());
  gate_.answer(ClinicSessionLoad::failed);
  ASSERT_TRUE(handled([&] { return !page()->checking(); }));
  EXPECT_EQ(page()->shownStillNoAnswer(), QString());
  EXPECT_FALSE(page()->retryButton()->busy());
  EXPECT_EQ(router_->location(), QStringLiteral("/clinic-unknown"));

  intervalPasses();
  // The count is not reset here, so the second check brings it to 2.
  ASSERT_TRUE(handled([&] { return gate_.started == 2; }));
  QEventLoop settled;
  // Connected before the answer is given, so that a navigation settling later ends the loop.
  QObject::connect(router_.get(), &Router::settled, &settled, &QEventLoop::quit);
  gate_.answer(ClinicSessionLoad::loaded);
  // A quit that arrives before exec() is lost, so the loop is entered only if the router is not
  // already at rest on /home.
  if (router_->location() != QStringLiteral("/home") || router_->isNavigating()) settled.exec();
  EXPECT_EQ(router_->location(), QStringLiteral("/home"));
}

// A press while an automatic check runs starts no second load; the running
// check answers the press.
TEST_F(ClinicUnknownPageTest, RetryDuringARunningCheckShowsThatChecksOutcome) {
  open(30);
  ASSERT_TRUE(waitUntil([&] { return gate_.started == 1; }));
  ClinicUnknownPage* shown = page();
  // Without further ticks, a second load could only come from the press.
  shown->findChild<QTimer*>()->stop();
  QTest::mouseClick(shown->retryButton(), Qt::LeftButton);
  EXPECT_TRUE(shown->retryButton()->busy());
  // Gives a wrongly started second load time to show up in the count.
  QTest::qWait(50);
  EXPECT_EQ(gate_.started, 1);
  gate_.answer(ClinicSessionLoad::failed);
  ASSERT_TRUE(waitUntil([&] { return !shown->retrying(); }));
  EXPECT_TRUE(shown->stillNoAnswer());
  EXPECT_FALSE(shown->shownStillNoAnswer().isEmpty());
}

TEST_F(ClinicUnknownPageTest, LogOutGoesToSignIn) {
  open();
  QTest::mouseClick(page()->logOutButton(), Qt::LeftButton);
  EXPECT_TRUE(landsOn(QStringLiteral("/login")));
  // Logging out needs no answer from the load, so none was started.
  EXPECT_EQ(gate_.started, 0);
}

// Pictures in English and Persian, light and dark, with the error line shown.
TEST_F(ClinicUnknownPageTest, Screenshots) {
  open();
  QTest::mouseClick(page()->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return gate_.started == 1; }));
  gate_.answer(ClinicSessionLoad::failed);
  ASSERT_TRUE(waitUntil([&] { return page()->stillNoAnswer(); }));
  QDir().mkpath(QStringLiteral("/tmp/shots/welcome"));
  // Four pictures of the same failed state, from clinic_unknown_en_light.png to
  // clinic_unknown_fa_dark.png.
  for (bool fa : {false, true})
    for (bool dark : {false, true}) {
      const QLocale locale =
          fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
      QLocale::setDefault(locale);
      AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(locale) : OrvaneTheme::light(locale));
      // The view was built under the English default, so locale and direction are also set on it
      // directly.
      view_->setLocale(locale);
      view_->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
      // Lets queued layout and style changes take effect before the picture is taken.
      QApplication::processEvents();
      EXPECT_TRUE(test::savePicture(view_->grab(), QStringLiteral("/tmp/shots/welcome/clinic_unknown_%1_%2.png")
                                                       .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                            dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
  // The default locale and the theme belong to the whole process, so they are put back for tests
  // that run afterwards.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QLocale::setDefault(english);
  AppTheme::instance().setTheme(OrvaneTheme::light(english));
}

}  // namespace
}  // namespace qiv
