/*
 * Drives `AppLockService` through enabling, locking, unlocking, idle time and sign-out, with
 * preferences, secret storage, clock, session and patient mode all under the test's control.
 * `restart()` builds a new service over the same stored data, which is how the tests show what
 * survives a restart. Most tests begin with `lockedForA()`, which enables PIN 2468 and starts
 * afresh, so the app is locked. Time moves through `clock_.advance()`, and a sign-out clears
 * `uid_`, on which the storage keys depend.
 */
#include "data/app_lock/app_lock_service.h"
#include "core/security/secure_storage.h"
#include "core/utils/clock.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <stdexcept>

namespace qiv {
namespace {

using test::runTask;
using namespace std::chrono_literals;

// Secure storage that can be told to fail, as a locked or broken keyring does.
class FlakySecureStorage : public SecureStorage {
 public:
  bool failReads = false;
  bool failWrites = false;
  // Delays reads, so a test can look at the service while its PIN is still on the way.
  bool slow = false;
  // Holds the real values. Tests write or remove here directly to damage the stored data even
  // while the switches above make the outer calls fail.
  InMemorySecureStorage inner;

  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (slow) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (failReads) throw std::runtime_error("keyring locked");
    co_return co_await inner.read(key);
  }
  QCoro::Task<> write(QString key, QString value) override {
    if (failWrites) throw std::runtime_error("keyring refused");
    co_await inner.write(key, value);
  }
  QCoro::Task<> remove(QString key) override {
    if (failWrites) throw std::runtime_error("keyring refused");
    co_await inner.remove(key);
  }
  // Reads past the failure switches, so a check on stored data works while the service itself is
  // being refused.
  std::optional<QString> stored(const QString& key) { return runTask(inner.read(key)); }
};

class AppLockServiceTest : public ::testing::Test {
 protected:
  // A new service over the same preferences and secrets, as the next start of the app.
  AppLockService& restart() {
    AppLockServiceDeps deps;
    deps.prefs = &prefs_.prefs();
    deps.secure = &secure_;
    deps.currentUserId = [this] { return uid_; };
    deps.patientModeOn = [this] { return patientMode_; };
    // Keeps the service's own callback so that `switchUser()` can report a session change by hand.
    deps.watchSession = [this](QObject*, std::function<void()> onChange) { sessionChanged_ = std::move(onChange); };
    deps.hashIterations = iterations_;
    service_ = std::make_unique<AppLockService>(deps);
    service_->setOnSignOut([this]() -> QCoro::Task<> {
      ++signOuts_;
      // Clears the user as a real sign-out would. Tests that look at this user's keys afterwards
      // have to copy the id first or spell the key out.
      uid_.clear();
      co_return;
    });
    return *service_;
  }
  // User A with the lock on and PIN 2468, the app started afresh: locked.
  AppLockService& lockedForA() {
    AppLockService& s = restart();
    runTask(s.enable(QStringLiteral("2468")));
    AppLockService& again = restart();
    runTask(again.start());
    EXPECT_TRUE(again.locked());
    return again;
  }
  // Needs a service that has registered its session callback, since calling an empty
  // `std::function` throws. The service takes the new user over asynchronously, hence the wait. An
  // empty id stands for signed out and matches an `activeUid()` without a value.
  void switchUser(const QString& uid) {
    uid_ = uid;
    sessionChanged_();
    ASSERT_TRUE(test::waitUntil([&] { return service_->activeUid().value_or(QString()) == uid; }));
  }
  // Built from the current `uid_`, so after a sign-out or a switch it names another user's entry.
  QString pinKey() const { return QStringLiteral("app_lock_pin.") + uid_; }
  QString wrongKey() const { return QStringLiteral("app_lock_wrong.") + uid_; }

  test::TempPreferences prefs_;
  FlakySecureStorage secure_;
  QString uid_ = QStringLiteral("user-a");
  bool patientMode_ = false;
  int iterations_ = 1000;  // the cost of real hashes has its own test
  std::function<void()> sessionChanged_;
  int signOuts_ = 0;
  ClockOverride clock_{DateTime::local(2026, 3, 1, 9, 0)};
  std::unique_ptr<AppLockService> service_;
};

TEST_F(AppLockServiceTest, OpensLockedOnlyForAUserWhoseLockIsOn) {
  AppLockService& off = restart();
  runTask(off.start());
  EXPECT_FALSE(off.locked());
  EXPECT_FALSE(off.enabled());

  AppLockService& on = lockedForA();
  EXPECT_TRUE(on.enabled());
  EXPECT_FALSE(on.pinUnreadable());
  EXPECT_FALSE(on.idleTimerActive());  // no idle timer while locked
  EXPECT_EQ(runTask(on.unlock(QStringLiteral("2468"))), UnlockResult::unlocked());
  EXPECT_FALSE(on.locked());
  EXPECT_TRUE(on.idleTimerActive());
}

TEST_F(AppLockServiceTest, LocksBeforeTheSecretStoreAnswers) {
  // Nothing of the app may show while the PIN is being read.
  for (bool lost : {false, true}) {
    uid_ = QStringLiteral("user-a");
    runTask(restart().enable(QStringLiteral("2468")));
    // Removes the hash but leaves the enabled flag in the preferences, so the service knows of a
    // lock whose PIN it can't find.
    if (lost) runTask(secure_.inner.remove(pinKey()));
    secure_.slow = true;
    AppLockService& s = restart();
    // A QCoro task runs at once up to its first suspension. With the slow read still pending, the
    // next line sees the state that `start()` set before any answer came.
    QCoro::Task<> starting = s.start();
    EXPECT_TRUE(s.locked()) << lost;
    runTask(std::move(starting));
    EXPECT_TRUE(s.locked()) << lost;
    EXPECT_EQ(s.pinUnreadable(), lost);
    // Reads must be quick again before the next round enables the lock anew.
    secure_.slow = false;
  }
  // A user without the lock is never covered.
  uid_ = QStringLiteral("user-c");
  secure_.slow = true;
  AppLockService& s = restart();
  QCoro::Task<> starting = s.start();
  EXPECT_FALSE(s.locked());
  runTask(std::move(starting));
  EXPECT_FALSE(s.locked());
}

TEST_F(AppLockServiceTest, FiveWrongPinsSignOutAndSwitchTheLockOff) {
  AppLockService& s = lockedForA();
  // Five tries in all: four wrong PINs count down 4, 3, 2, 1 and leave a stored count of 4, and
  // the fifth signs out.
  for (int triesLeft : {4, 3, 2, 1}) {
    EXPECT_EQ(runTask(s.unlock(QStringLiteral("1111"))), UnlockResult::wrongPin(triesLeft));
    EXPECT_TRUE(s.locked());
  }
  EXPECT_EQ(secure_.stored(wrongKey()), QStringLiteral("4"));
  // The fifth try empties `uid_`, and the checks after it still need this user's keys.
  const QString uid = uid_;
  EXPECT_EQ(runTask(s.unlock(QStringLiteral("1111"))), UnlockResult::lockedOut());
  EXPECT_EQ(signOuts_, 1);
  EXPECT_FALSE(s.locked());
  EXPECT_EQ(prefs_.prefs().getBool(AppLockService::kForcedOutKey), true);
  // The lockout removes the enabled flag, the hash and the count together. If the flag stayed
  // behind without a hash, the next start would be locked with an unreadable PIN.
  EXPECT_FALSE(prefs_.prefs().contains(AppLockService::kEnabledPrefix + uid));
  EXPECT_FALSE(secure_.stored(QStringLiteral("app_lock_pin.") + uid));
  EXPECT_FALSE(secure_.stored(QStringLiteral("app_lock_wrong.") + uid));
}

TEST_F(AppLockServiceTest, RestartingGrantsNoNewTriesAndTheRightPinResetsTheCount) {
  lockedForA();
  runTask(service_->unlock(QStringLiteral("1111")));
  runTask(service_->unlock(QStringLiteral("1111")));
  AppLockService& again = restart();
  runTask(again.start());
  // Two wrong tries before the restart and this one make three, so 5 - 3 = 2 are left.
  EXPECT_EQ(runTask(again.unlock(QStringLiteral("1111"))), UnlockResult::wrongPin(2));
  EXPECT_EQ(runTask(again.unlock(QStringLiteral("2468"))), UnlockResult::unlocked());
  again.lockNow();
  // Four left again rather than one: the right PIN set the stored count back, and this is the
  // first wrong try of a new row.
  EXPECT_EQ(runTask(again.unlock(QStringLiteral("1111"))), UnlockResult::wrongPin(4));
}

TEST_F(AppLockServiceTest, APinConfirmedInsideTheAppSharesTheLockScreensCountAndNeverUnlocks) {
  AppLockService& s = lockedForA();
  // Proving the PIN (before changing it or turning the lock off) is not unlocking.
  EXPECT_EQ(runTask(s.confirmPin(QStringLiteral("2468"))), UnlockResult::unlocked());
  EXPECT_TRUE(s.locked());
  EXPECT_EQ(runTask(s.confirmPin(QStringLiteral("1111"))), UnlockResult::wrongPin(4));
  // One wrong try through `confirmPin()` and one here make two, so three are left. With separate
  // counts this would answer four.
  EXPECT_EQ(runTask(s.unlock(QStringLiteral("1111"))), UnlockResult::wrongPin(3));
  EXPECT_EQ(runTask(s.confirmPin(QStringLiteral("2468"))), UnlockResult::unlocked());
  EXPECT_FALSE(secure_.stored(wrongKey())) << "a right PIN ends the row";
  for (int triesLeft : {4, 3, 2, 1})
    EXPECT_EQ(runTask(s.confirmPin(QStringLiteral("0000"))), UnlockResult::wrongPin(triesLeft));
  // The loop above used four tries, so the next one signs out and clears `uid_`.
  const QString uid = uid_;
  EXPECT_EQ(runTask(s.confirmPin(QStringLiteral("0000"))), UnlockResult::lockedOut());
  EXPECT_EQ(signOuts_, 1);
  EXPECT_FALSE(prefs_.prefs().contains(AppLockService::kEnabledPrefix + uid));
  // Nobody signed in: nothing to prove, nothing counted.
  EXPECT_EQ(runTask(s.confirmPin(QStringLiteral("2468"))), UnlockResult::lockedOut());
  EXPECT_EQ(signOuts_, 1);
}

// A stored count outside the possible range, or one that is no number, is treated as four wrong
// tries, so the next wrong PIN is the fifth. The sound value 2 becomes 3 and leaves 5 - 3 = 2
// tries.
TEST_F(AppLockServiceTest, ADamagedWrongCountLeavesOneTry) {
  const struct {
    const char* stored;
    UnlockResult next;
  } cases[] = {{"2", UnlockResult::wrongPin(2)},
               {"-1000", UnlockResult::lockedOut()},
               {"99", UnlockResult::lockedOut()},
               {"four", UnlockResult::lockedOut()}};
  for (const auto& c : cases) {
    // The lockout of the case before cleared the user and raised the counter, so both start over.
    uid_ = QStringLiteral("user-a");
    signOuts_ = 0;
    lockedForA();
    // Written after `start()`, so the case also shows that the count is taken from storage at the
    // time of the try.
    runTask(secure_.inner.write(wrongKey(), QString::fromLatin1(c.stored)));
    EXPECT_EQ(runTask(service_->unlock(QStringLiteral("1111"))), c.next) << c.stored;
  }
}

TEST_F(AppLockServiceTest, AWrongCountThatCannotBeKeptSignsOut) {
  AppLockService& s = lockedForA();
  // Set after the lock is in place, because enabling has to write the hash. It makes removals fail
  // too, and the sign-out must still happen.
  secure_.failWrites = true;
  EXPECT_EQ(runTask(s.unlock(QStringLiteral("1111"))), UnlockResult::lockedOut());
  EXPECT_EQ(signOuts_, 1);
}

TEST_F(AppLockServiceTest, AnUnreadablePinKeepsTheAppLocked) {
  // The keyring fails at start, or has lost the hash: the lock stays on and
  // no PIN opens it; only signing out does.
  for (bool lost : {false, true}) {
    uid_ = QStringLiteral("user-a");
    AppLockService& s = restart();
    runTask(s.enable(QStringLiteral("2468")));
    if (lost) runTask(secure_.inner.remove(pinKey()));
    // One cause per round: first the hash is there but reading throws, then reading works but the
    // hash is gone.
    secure_.failReads = !lost;
    AppLockService& again = restart();
    runTask(again.start());
    EXPECT_TRUE(again.locked()) << lost;
    EXPECT_TRUE(again.pinUnreadable()) << lost;
    EXPECT_NE(runTask(again.unlock(QStringLiteral("2468"))), UnlockResult::unlocked()) << lost;
    // Still locked, or (the wrong-try count being unreadable too) signed out.
    EXPECT_TRUE(again.locked() || uid_.isEmpty()) << lost;
    secure_.failReads = false;
    runTask(again.signOut());
    EXPECT_FALSE(again.locked()) << lost;
    // The key is spelled out because `signOut()` has emptied `uid_`, so `pinKey()` would name
    // another entry.
    EXPECT_FALSE(secure_.stored(QStringLiteral("app_lock_pin.user-a"))) << lost;
  }
}

TEST_F(AppLockServiceTest, AnOlderHashUnlocksAndIsReplacedByAStrongOne) {
  // Has to precede `lockedForA()`, which passes the value to the service.
  iterations_ = 20000;
  AppLockService& s = lockedForA();
  const QByteArray salt(16, '\x07');
  // Builds a hash for the same PIN with 10000 rounds, half of what this service uses. The stored
  // form is scheme, rounds, Base64 salt and Base64 key, separated by dollar signs.
  const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "2468", salt, 10000, 32);
  runTask(secure_.inner.write(pinKey(), QStringLiteral("pbkdf2-sha256$10000$") + QString::fromLatin1(salt.toBase64()) +
                                            u'$' + QString::fromLatin1(key.toBase64())));
  EXPECT_EQ(runTask(s.unlock(QStringLiteral("2468"))), UnlockResult::unlocked());
  // The stronger hash is stored after `unlock()` has answered, so the test waits for it. The
  // stored entry has to exist all the while, since the result is dereferenced unchecked.
  ASSERT_TRUE(
      test::waitUntil([&] { return secure_.stored(pinKey())->startsWith(QStringLiteral("pbkdf2-sha256$20000$")); }));
  EXPECT_TRUE(runTask(s.checkPin(QStringLiteral("2468"))));
  EXPECT_FALSE(runTask(s.checkPin(QStringLiteral("2467"))));
}

TEST_F(AppLockServiceTest, NewHashesCarryTheStrongCostByDefault) {
  // Leaves `hashIterations` unset so that the default cost applies, and passes 60 seconds to
  // `runTask()` because 310000 rounds take far longer than the 1000 used elsewhere.
  AppLockServiceDeps deps;
  deps.prefs = &prefs_.prefs();
  deps.secure = &secure_;
  deps.currentUserId = [this] { return uid_; };
  AppLockService s(deps);
  runTask(s.enable(QStringLiteral("86420")), 60s);
  EXPECT_TRUE(secure_.stored(pinKey())->startsWith(QStringLiteral("pbkdf2-sha256$310000$")));
}

TEST_F(AppLockServiceTest, IdleMinutesLockAtTheFullTimeAndOnlyHonouredValuesCount) {
  AppLockService& s = lockedForA();
  runTask(s.unlock(QStringLiteral("2468")));
  // Puts 3 straight into the preferences, past `setMinutes()`. A value that isn't offered is read
  // as the default of 5, and `setMinutes(3)` leaves it so.
  prefs_.prefs().setInt(AppLockService::kMinutesPrefix + uid_, 3);
  EXPECT_EQ(s.minutes(), 5);
  s.setMinutes(3);
  EXPECT_EQ(s.minutes(), 5);
  s.setMinutes(2);
  EXPECT_EQ(s.minutes(), 2);
  // With 2 minutes set, 1:59 of idle time doesn't lock and 2:00 does, so the limit itself counts
  // as reached.
  clock_.advance(2min - 1s);
  s.checkIdle();
  EXPECT_FALSE(s.locked());
  clock_.advance(1s);
  s.checkIdle();
  EXPECT_TRUE(s.locked());
}

TEST_F(AppLockServiceTest, ActivityPatientModeAndABackwardClockDelayTheLock) {
  AppLockService& s = lockedForA();
  runTask(s.unlock(QStringLiteral("2468")));
  clock_.advance(4min);
  s.noteActivity();
  // Eight minutes after unlocking but four after the last activity, which is under the limit of
  // five.
  clock_.advance(4min);
  s.checkIdle();
  EXPECT_FALSE(s.locked());

  patientMode_ = true;
  // An hour in patient mode, far over the limit. Each check in this mode must move the idle start
  // along, or the first check after it would lock at once.
  for (int i = 0; i < 4; ++i) {
    clock_.advance(15min);
    s.checkIdle();
  }
  EXPECT_FALSE(s.locked());
  patientMode_ = false;
  s.checkIdle();
  EXPECT_FALSE(s.locked());  // the idle time starts when patient mode ends

  // A clock set back makes the idle time negative, which doesn't lock and must not move the idle
  // start. After going forward 1h 4min the idle time is 4 minutes; counted from the set-back time
  // it would be 64 and would lock. One minute more reaches 5.
  clock_.advance(-1h);
  s.checkIdle();
  EXPECT_FALSE(s.locked());
  clock_.advance(1h + 4min);
  s.checkIdle();
  EXPECT_FALSE(s.locked());
  clock_.advance(1min);
  s.checkIdle();
  EXPECT_TRUE(s.locked());
}

TEST_F(AppLockServiceTest, ReturningAfterTheIdleMinutesLocks) {
  const struct {
    Micros away;
    bool locks;
  } cases[] = {{5min, true}, {5min - 1s, false}, {2h, true}};
  for (const auto& c : cases) {
    AppLockService& s = lockedForA();
    runTask(s.unlock(QStringLiteral("2468")));
    s.onLifecycle(AppLifecycleState::hidden);
    clock_.advance(1s);
    // Were the absence counted from here, the 5 minute case would come to 4:59 and stay open.
    s.onLifecycle(AppLifecycleState::paused);  // the earliest moment counts
    clock_.advance(c.away - 1s);
    // Passing through inactive on the way back decides nothing yet; the absence is judged at
    // resumed.
    s.onLifecycle(AppLifecycleState::inactive);
    EXPECT_FALSE(s.locked());
    s.onLifecycle(AppLifecycleState::resumed);
    EXPECT_EQ(s.locked(), c.locks) << c.away.count();
  }
}

TEST_F(AppLockServiceTest, AnotherUserNeverInheritsTheLock) {
  AppLockService& s = lockedForA();
  switchUser(QStringLiteral("user-b"));
  EXPECT_FALSE(s.locked());
  EXPECT_FALSE(s.enabled());
  // Without a lock switched on there is no PIN to open the screen again, so `lockNow()` does
  // nothing for this user.
  s.lockNow();
  EXPECT_FALSE(s.locked());
  s.setMinutes(10);
  EXPECT_EQ(prefs_.prefs().getInt(AppLockService::kMinutesPrefix + QStringLiteral("user-b")), 10);

  switchUser(QString());  // signed out
  EXPECT_FALSE(s.enabled());
  // With nobody signed in there is nothing to open, so any PIN is answered with unlocked.
  // `confirmPin()` answers lockedOut in the same state.
  EXPECT_EQ(runTask(s.unlock(QStringLiteral("0000"))), UnlockResult::unlocked());
}

TEST_F(AppLockServiceTest, EnableChangeAndDisable) {
  AppLockService& s = restart();
  runTask(s.start());
  // Too short, not all digits, and too long: each leaves the lock off without an error the caller
  // would see.
  for (const char* bad : {"123", "12a4", "123456789"}) {
    runTask(s.enable(QString::fromLatin1(bad)));
    EXPECT_FALSE(s.enabled()) << bad;
  }
  runTask(s.enable(QStringLiteral("1234")));
  EXPECT_TRUE(s.enabled());
  EXPECT_TRUE(s.idleTimerActive());
  // A wrong PIN is counted even though the app isn't locked at this point. The failed `checkPin()`
  // below adds nothing, so the stored count is still 1 after it.
  runTask(s.unlock(QStringLiteral("0000")));
  runTask(s.changePin(QStringLiteral("98765")));
  EXPECT_FALSE(runTask(s.checkPin(QStringLiteral("1234"))));
  EXPECT_TRUE(runTask(s.checkPin(QStringLiteral("98765"))));
  EXPECT_EQ(secure_.stored(wrongKey()), QStringLiteral("1"));  // a new PIN keeps the count
  runTask(s.disable());
  EXPECT_FALSE(s.enabled());
  EXPECT_FALSE(s.idleTimerActive());
  EXPECT_FALSE(secure_.stored(pinKey()));
  EXPECT_FALSE(secure_.stored(wrongKey()));
  EXPECT_EQ(signOuts_, 0);
}

TEST_F(AppLockServiceTest, ForgettingThePinSignsOutAndTheNextSignInIsNotLocked) {
  AppLockService& s = lockedForA();
  runTask(s.signOut());
  EXPECT_EQ(signOuts_, 1);
  EXPECT_FALSE(s.locked());
  // Unlike a lockout after five wrong PINs, a sign-out the user asks for leaves no forced-out
  // mark.
  EXPECT_FALSE(prefs_.prefs().contains(AppLockService::kForcedOutKey));
  switchUser(QStringLiteral("user-a"));
  AppLockService& again = restart();
  runTask(again.start());
  EXPECT_FALSE(again.locked());
}

}  // namespace
}  // namespace qiv
