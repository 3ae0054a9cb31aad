// The app lock's gate and lock screen, built offscreen and driven by events.
#include "presentation/features/app_lock/app_lock_gate.h"
#include "core/security/secure_storage.h"
#include "core/utils/clock.h"
#include "data/app_lock/app_lock_service.h"
#include "presentation/features/app_lock/app_lock_screen.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace qiv {
namespace {

using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;

// The device's secret store answers a little later, as a real keyring does,
// so an unlock attempt is seen while it runs.
class SlowSecureStorage : public InMemorySecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // The wait keeps the read pending until the event loop turns, so a check made straight after a
    // key press still finds the attempt running.
    co_await QCoro::sleepFor(20ms);
    co_return co_await InMemorySecureStorage::read(key);
  }
};

// The preferences, secrets and user id belong to the fixture, not to the service. Dropping
// service_ and asking for it again therefore acts as a restart of the app on the same device.
class AppLockGateTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage(false); }
  void TearDown() override {
    // The gate goes first because it was given a plain pointer to the service. Deleting is
    // harmless when the test has already removed the gate, as the guarded pointer is then null.
    delete gate_.data();
    service_.reset();
    // The default locale and the theme are shared by the whole process, so they are put back for
    // the next test.
    setLanguage(false);
  }

  // Changes the default locale and the theme together: showGate takes its layout direction from
  // the locale, and shot builds its themes from it.
  void setLanguage(bool fa) {
    const QLocale locale =
        fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
  }

  // Builds the service on first use and again after each reset, over the same stores.
  AppLockService& service() {
    if (!service_) {
      AppLockServiceDeps deps;
      deps.prefs = &prefs_.prefs();
      deps.secure = &secure_;
      // Asks for uid_ at each call, so the service sees a sign-out or a new user without being
      // rebuilt.
      deps.currentUserId = [this] { return uid_; };
      deps.hashIterations = 1000;
      service_ = std::make_unique<AppLockService>(deps);
    }
    return *service_;
  }
  // User A's lock switched on with PIN 2468, as a previous run left it.
  void lockWasOn() {
    runTask(service().enable(QStringLiteral("2468")));
    // The instance that set the PIN is dropped, so the next one has only the stored preferences
    // and secrets to go by.
    service_.reset();
  }
  // Overwrites gate_ and page_, so a test that shows a second gate must delete the first one
  // before calling this.
  AppLockGate* showGate(bool withService = true) {
    page_ = new QLabel(QStringLiteral("Patient list"));
    AppLockGateOptions options;
    if (withService) options.service = &service();
    options.signOut = [this]() -> QCoro::Task<> {
      ++signOuts_;
      // No user is signed in from here on. A test that goes on with the same user must set uid_
      // again.
      uid_.clear();
      co_return;
    };
    options.identity = [] { return QStringLiteral("dr.rahimi@clinic.test"); };
    gate_ = new AppLockGate(page_, options);
    gate_->setLayoutDirection(QLocale().textDirection());
    gate_->resize(900, 700);
    gate_->show();
    gate_->activateWindow();
    // The focus checks need an active window; a field in an inactive one never reports focus.
    EXPECT_TRUE(QTest::qWaitForWindowActive(gate_));
    return gate_;
  }
  // Waits, since the screen comes up through the event loop. The expectation does not stop the
  // test, so the result can be null after a failure. Fetch it again after each new lock, because
  // an unlock takes the old screen away.
  AppLockScreen* lockScreen() {
    EXPECT_TRUE(waitUntil([&] { return gate_->lockScreen() && gate_->lockScreen()->isVisible(); }));
    return gate_->lockScreen();
  }
  static void type(AppTextField* field, const QString& text) {
    for (const QChar c : text) {
      // keyClicks turns each character into Latin-1, which has no Persian digits. Those are sent
      // as key events that carry the text itself, with a press and a release each.
      if (c.unicode() < 128) {
        QTest::keyClicks(field->lineEdit(), QString(c));
      } else {
        QTest::sendKeyEvent(QTest::Press, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  // The screen as it stands, in the light and the dark theme of the current language.
  void shot(const QString& name) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots/app_lock");
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
      AppTheme::instance().setTheme(dark ? OrvaneTheme::dark(QLocale()) : OrvaneTheme::light(QLocale()));
      // Lets the widgets take up the new theme before the picture is grabbed.
      QApplication::processEvents();
      test::savePicture(gate_->grab(),
                        dir + u'/' + name + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")));
    }
    // The loop ends on the dark theme, so the light one is put back for the rest of the test.
    AppTheme::instance().setTheme(OrvaneTheme::light(QLocale()));
    QApplication::processEvents();
  }
  // Reads the stored count past the service; empty means no wrong try is on record. The key names
  // user-a outright, so it still works after a sign-out has cleared uid_.
  std::optional<QString> wrongCount() { return runTask(secure_.read(QStringLiteral("app_lock_wrong.user-a"))); }

  test::TempPreferences prefs_;
  SlowSecureStorage secure_;
  QString uid_ = QStringLiteral("user-a");
  std::unique_ptr<AppLockService> service_;
  QPointer<AppLockGate> gate_;
  QLabel* page_ = nullptr;
  int signOuts_ = 0;
};

TEST_F(AppLockGateTest, WithoutAServiceThePagesShowAndNothingLocks) {
  // A lock is stored as on, so the test shows that the gate without a service does not act on it.
  lockWasOn();
  showGate(false);
  QApplication::processEvents();
  EXPECT_TRUE(page_->isVisible());
  EXPECT_EQ(gate_->lockScreen(), nullptr);
}

TEST_F(AppLockGateTest, OpensLockedAndTheRightPinShowsThePagesAgain) {
  lockWasOn();
  showGate();
  // Covered from the first frame, before the PIN has been read.
  EXPECT_FALSE(page_->isVisible());
  AppLockScreen* screen = lockScreen();
  EXPECT_FALSE(page_->isVisible());  // nothing of the pages shows behind the lock
  // Focus arrives through the event loop, so it is waited for and not checked at once.
  EXPECT_TRUE(waitUntil([&] { return screen->pinField()->lineEdit()->hasFocus(); }));
  type(screen->pinField(), QStringLiteral("2468"));
  QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !service().locked(); }));
  // The page comes back in a step of its own after the service unlocks, hence the second wait.
  ASSERT_TRUE(waitUntil([&] { return page_->isVisible() && page_->isEnabled(); }));
  EXPECT_EQ(gate_->lockScreen(), nullptr);

  // Locked again: a fresh screen, with an empty field and no tries shown.
  service().lockNow();
  AppLockScreen* again = lockScreen();
  EXPECT_TRUE(again->pinField()->lineEdit()->text().isEmpty());
  EXPECT_TRUE(again->wrongPinText().isEmpty());
}

TEST_F(AppLockGateTest, ThePinFieldTakesDigitsOnlyAndAnEmptyUnlockCountsNothing) {
  lockWasOn();
  showGate();
  AppLockScreen* screen = lockScreen();
  QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
  QApplication::processEvents();
  // The secret store is slow, so an attempt that had begun would still be busy here.
  EXPECT_FALSE(screen->state().busy);
  EXPECT_FALSE(wrongCount());

  // The letters are dropped and the Persian digits turn Latin: ۱ ۲ a ۳ b 4 leaves 1234.
  type(screen->pinField(), QStringLiteral("۱۲a۳b4"));
  EXPECT_EQ(screen->pinField()->lineEdit()->text(), QStringLiteral("1234"));
  // Four digits are in the field and eight is the most it holds, so 5678 fit and 9 and 0 are
  // refused.
  type(screen->pinField(), QStringLiteral("567890"));
  EXPECT_EQ(screen->pinField()->lineEdit()->text(), QStringLiteral("12345678"));
}

TEST_F(AppLockGateTest, WrongPinsShowTheTriesLeftInBothLanguages) {
  for (bool fa : {false, true}) {
    setLanguage(fa);
    // The first round ends in a sign-out that clears uid_. It must be set before lockWasOn, which
    // stores the PIN under the current user.
    uid_ = QStringLiteral("user-a");
    // The second round expects "4 tries" again, so the count spent in the first must not outlast
    // the sign-out and the new PIN.
    lockWasOn();
    showGate();
    AppLockScreen* screen = lockScreen();
    shot(fa ? QStringLiteral("locked_fa") : QStringLiteral("locked_en"));
    // Five wrong PINs in a row sign the user out, so only the first four have a message: 5 - 1 = 4
    // left, then 3, 2 and 1. English words the last one differently, Persian keeps the pattern.
    const QStringList expected =
        fa ? QStringList{QStringLiteral(
                             "پین اشتباه است. ۴ بار دیگر می‌توانید امتحان کنید؛ پس از آن از حساب خارج می‌شوید."),
                         QStringLiteral(
                             "پین اشتباه است. ۳ بار دیگر می‌توانید امتحان کنید؛ پس از آن از حساب خارج می‌شوید."),
                         QStringLiteral(
                             "پین اشتباه است. ۲ بار دیگر می‌توانید امتحان کنید؛ پس از آن از حساب خارج می‌شوید."),
                         QStringLiteral(
                             "پین اشتباه است. ۱ بار دیگر می‌توانید امتحان کنید؛ پس از آن از حساب خارج می‌شوید.")}
           : QStringList{QStringLiteral("Wrong PIN. 4 tries left before you are logged out."),
                         QStringLiteral("Wrong PIN. 3 tries left before you are logged out."),
                         QStringLiteral("Wrong PIN. 2 tries left before you are logged out."),
                         QStringLiteral("Wrong PIN. One more wrong PIN logs you out.")};
    for (const QString& message : expected) {
      type(screen->pinField(), QStringLiteral("1111"));
      QTest::keyClick(screen->pinField()->lineEdit(), Qt::Key_Return);
      // While the attempt runs, nothing can be pressed.
      EXPECT_TRUE(screen->state().busy);
      // No events are processed between the key press and these checks; they rely on the slow read
      // still being under way.
      EXPECT_FALSE(screen->pinField()->lineEdit()->isEnabled());
      EXPECT_FALSE(screen->unlockButton()->isEnabled());
      EXPECT_FALSE(screen->forgotButton()->isEnabled());
      ASSERT_TRUE(waitUntil([&] { return !screen->state().busy; }));
      EXPECT_EQ(screen->wrongPinText(), message);
      // The next pass types into the same field without clearing it, so a leftover would turn 1111
      // into 11111111.
      EXPECT_TRUE(screen->pinField()->lineEdit()->text().isEmpty());
      EXPECT_TRUE(screen->pinField()->lineEdit()->isEnabled());
      // The field has the focus again for the next try.
      EXPECT_TRUE(waitUntil([&] { return screen->pinField()->lineEdit()->hasFocus(); }));
    }
    shot(fa ? QStringLiteral("wrong_pin_fa") : QStringLiteral("wrong_pin_en"));
    // The fifth wrong PIN. The gate drops its lock screen after this, so screen must not be used
    // again.
    type(screen->pinField(), QStringLiteral("1111"));
    QTest::keyClick(screen->pinField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return signOuts_ == 1; }));
    // The forced sign-out leaves a mark in the preferences, which outlive the service.
    EXPECT_EQ(prefs_.prefs().getBool(AppLockService::kForcedOutKey), true);
    ASSERT_TRUE(waitUntil([&] { return gate_->lockScreen() == nullptr && page_->isVisible(); }));
    // TearDown runs once, after both rounds, so each round clears up here in the same order: gate,
    // then service.
    delete gate_.data();
    service_.reset();
    signOuts_ = 0;
  }
}

TEST_F(AppLockGateTest, ForgotPinSignsOutAndTheNextSignInIsNotLocked) {
  lockWasOn();
  showGate();
  AppLockScreen* screen = lockScreen();
  QTest::mouseClick(screen->forgotButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return signOuts_ == 1; }));
  EXPECT_FALSE(service().locked());
  // Forgetting the PIN removes both the switch and the secret. If only the secret went, the next
  // sign-in would meet a lock that no PIN can open.
  EXPECT_FALSE(prefs_.prefs().contains(AppLockService::kEnabledPrefix + QStringLiteral("user-a")));
  EXPECT_FALSE(runTask(secure_.read(QStringLiteral("app_lock_pin.user-a"))));

  delete gate_.data();
  service_.reset();
  uid_ = QStringLiteral("user-a");
  showGate();
  QApplication::processEvents();
  // Runs a full refresh first, so "not locked" is the settled state and not just a look taken too
  // early.
  runTask(service().refresh());
  EXPECT_FALSE(service().locked());
  EXPECT_TRUE(page_->isVisible());
}

TEST_F(AppLockGateTest, AnUnreadablePinOffersOnlyTheWayOut) {
  for (bool fa : {false, true}) {
    setLanguage(fa);
    uid_ = QStringLiteral("user-a");
    lockWasOn();
    // Only the secret is removed. The preference still says the lock is on, so there is a lock but
    // no PIN to compare with.
    runTask(secure_.remove(QStringLiteral("app_lock_pin.user-a")));
    showGate();
    // The screen is fetched anew on each pass, and the pointer used below is taken only once the
    // wait is over.
    ASSERT_TRUE(waitUntil([&] { return lockScreen() && !lockScreen()->offersPin(); }));
    AppLockScreen* screen = lockScreen();
    EXPECT_EQ(screen->pinField(), nullptr);
    EXPECT_EQ(screen->unlockButton(), nullptr);
    ASSERT_NE(screen->forgotButton(), nullptr);
    shot(fa ? QStringLiteral("unreadable_fa") : QStringLiteral("unreadable_en"));
    QTest::mouseClick(screen->forgotButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return signOuts_ == 1; }));
    delete gate_.data();
    service_.reset();
    signOuts_ = 0;
  }
}

TEST_F(AppLockGateTest, KeysAndPointerAnywhereCountAsActivity) {
  // Time moves only through advance, so the idle spans below are exact.
  ClockOverride clock(DateTime::local(2026, 3, 1, 9, 0));
  lockWasOn();
  showGate();
  AppLockScreen* screen = lockScreen();
  type(screen->pinField(), QStringLiteral("2468"));
  QTest::keyClick(screen->pinField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !service().locked(); }));

  clock.advance(4min);
  // The key goes to the page and not to the gate, which shows that input to a child widget counts
  // too.
  QTest::keyClick(page_, Qt::Key_A);
  clock.advance(4min);
  service().checkIdle();
  // Eight minutes have passed since the unlock but only four since the key press, so the idle
  // count did start again.
  EXPECT_FALSE(service().locked());
  QTest::mouseMove(page_, QPoint(10, 10));
  QTest::mouseClick(page_, Qt::LeftButton);
  clock.advance(4min);
  service().checkIdle();
  EXPECT_FALSE(service().locked());
  // Makes it 4 + 1 = 5 minutes since the click. No other limit was chosen, so the lock falls at
  // exactly five minutes, not after them.
  clock.advance(1min);
  service().checkIdle();
  EXPECT_TRUE(service().locked());
}

}  // namespace
}  // namespace qiv
