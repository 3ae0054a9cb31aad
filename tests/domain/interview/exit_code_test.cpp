#include "domain/interview/exit_code.h"

#include "core/utils/clock.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRegularExpression>

namespace qiv {
namespace {

using std::chrono::seconds;

TEST(ExitCodeTest, ValidCodesAreSixDigitsInAnyScript) {
  const struct {
    const char16_t* code;
    bool valid;
  } cases[] = {
      {u"123456", true},   {u"  123456 ", true}, {u"۱۲۳۴۵۶", true},  {u"١٢٣٤٥٦", true},  {u"12345", false},
      {u"1234567", false}, {u"123 456", false},  {u"12345a", false}, {u"abcdef", false}, {u"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isValidExitCode(QString::fromUtf16(c.code)), c.valid) << QString::fromUtf16(c.code).toStdString();
}

TEST(ExitCodeTest, HashIsSaltedAndVerifiesInAnyDigits) {
  const QString first = test::runTask(hashExitCode(QStringLiteral("246810")));
  const QString second = test::runTask(hashExitCode(QStringLiteral(" 246810 ")));
  static const QRegularExpression form(
      QStringLiteral("^pbkdf2-sha256\\$60000\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$"));
  EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
  EXPECT_NE(first, second);
  EXPECT_FALSE(first.contains(QStringLiteral("246810")));
  // Each check runs the full derivation: one typed form per stored one.
  EXPECT_TRUE(test::runTask(verifyExitCode(QString::fromUtf16(u"۲۴۶۸۱۰"), first)));
  EXPECT_TRUE(test::runTask(verifyExitCode(QStringLiteral("246810"), second)));
  EXPECT_FALSE(test::runTask(verifyExitCode(QStringLiteral("246811"), first)));
}

TEST(ExitCodeTest, StoredCountIsUsedAndMalformedFormsMatchNothing) {
  const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  const auto formWith = [&](const QString& count, int iterations) {
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "135790", salt, iterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(count, QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
  };
  // Made with another, lower count than new hashes use: still verifies, and asks to be made anew.
  const QString good = formWith(QStringLiteral("20000"), 20000);
  EXPECT_TRUE(test::runTask(verifyExitCode(QStringLiteral("135790"), good)));
  EXPECT_TRUE(exitCodeNeedsRehash(good));
  EXPECT_FALSE(exitCodeNeedsRehash(test::runTask(hashExitCode(QStringLiteral("135790")))));
  const QStringList parts = good.split(u'$');
  const QString malformed[] = {
      QString(),
      parts.mid(0, 3).join(u'$'),
      QStringLiteral("bcrypt$") + parts.mid(1).join(u'$'),
      formWith(QStringLiteral("0"), 1),
      formWith(QStringLiteral("-5"), 1),
      formWith(QStringLiteral("ten"), 1),
      // A corrupt synced count would keep the pad busy for hours: refused unrun.
      formWith(QStringLiteral("2000000000"), 1),
      // A synced count below the floor gives the code to an offline search at once.
      formWith(QStringLiteral("1"), 1),
      formWith(QStringLiteral("9999"), 9999),
      parts.mid(0, 2).join(u'$') + QStringLiteral("$not*base64$") + parts[3],
      parts.mid(0, 3).join(u'$') + QStringLiteral("$AAAA"),
  };
  for (const QString& stored : malformed)
    EXPECT_FALSE(test::runTask(verifyExitCode(QStringLiteral("135790"), stored))) << stored.toStdString();
  EXPECT_FALSE(test::runTask(verifyExitCode(QStringLiteral("135790"), std::nullopt)));
}

// A device's two clocks as a test moves them: the wall clock may be set to
// anything, the steady one only runs on.
struct TwoClocks {
  DateTime wall = DateTime::utc(2026, 3, 1, 9);
  Micros steady{5'000'000};
  LockoutTime now() const { return {wall, steady}; }
  void run(seconds by) {
    wall = wall.add(by);
    steady += by;
  }
};

void failTimes(ExitCodeLockout& lockout, const TwoClocks& clocks, int times) {
  for (int i = 0; i < times; ++i) lockout.fail(clocks.now());
}

TEST(ExitCodeLockoutTest, FiveWrongCodesLockForAMinuteOnTheAppClock) {
  TwoClocks clocks;
  ExitCodeLockout lockout;
  failTimes(lockout, clocks, 4);
  EXPECT_EQ(lockout.failures(), 4);
  EXPECT_FALSE(lockout.remaining(clocks.now()));
  lockout.succeed();
  EXPECT_EQ(lockout.failures(), 0);
  EXPECT_FALSE(lockout.remaining(clocks.now()));

  failTimes(lockout, clocks, 5);
  EXPECT_EQ(lockout.failures(), 0);
  EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(60)));
  clocks.run(seconds(59));
  EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(1)));
  clocks.run(seconds(1));
  EXPECT_FALSE(lockout.remaining(clocks.now()));  // the exact end is open again
  EXPECT_TRUE(lockout.lockedUntil());             // an expired lock is not cleared
}

// Each lock that follows without a right code is twice as long, up to an
// hour; a right code starts over at a minute.
TEST(ExitCodeLockoutTest, EachLockInARowIsTwiceAsLongUpToAnHour) {
  TwoClocks clocks;
  ExitCodeLockout lockout;
  for (const qint64 expected : {60, 120, 240, 480, 960, 1920, 3600, 3600}) {
    SCOPED_TRACE(expected);
    failTimes(lockout, clocks, 4);
    EXPECT_FALSE(lockout.remaining(clocks.now())) << "four wrong codes lock nothing";
    lockout.fail(clocks.now());
    EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(expected)));
    clocks.run(seconds(expected));
    EXPECT_FALSE(lockout.remaining(clocks.now()));
  }
  lockout.succeed();
  failTimes(lockout, clocks, 5);
  EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(60)));
}

// The device's clock set back (or forward) during a lock moves nothing of it.
TEST(ExitCodeLockoutTest, ALockRunsOnTheSteadyClockWhateverTheWallClockSays) {
  for (const qint64 shift : {-7200, 7200}) {
    SCOPED_TRACE(shift);
    TwoClocks clocks;
    ExitCodeLockout lockout;
    failTimes(lockout, clocks, 5);
    clocks.wall = clocks.wall.add(seconds(shift));
    clocks.steady += seconds(10);
    EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(50)));
  }
}

TEST(ExitCodeLockoutTest, CountLocksAndLockSurviveARestartAndAKeptEndNeverOutlastsItsLock) {
  TwoClocks clocks;
  test::TempPreferences store;
  {
    ExitCodeLockout lockout(store.prefs());
    failTimes(lockout, clocks, 3);
  }
  {
    ExitCodeLockout lockout(store.reopen());
    EXPECT_EQ(lockout.failures(), 3);
    failTimes(lockout, clocks, 2);
    EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(60)));
  }
  // A restart has a steady clock of its own: the wall clock places the kept lock.
  clocks.run(seconds(20));
  clocks.steady = Micros(1'000'000);
  {
    ExitCodeLockout lockout(store.reopen());
    EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(40)));
  }
  // Set back two hours before the restart: the kept end says two hours and
  // more, its lock was a minute.
  clocks.wall = clocks.wall.add(seconds(-7200));
  {
    ExitCodeLockout lockout(store.reopen());
    EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(60)));
    clocks.run(seconds(60));
    EXPECT_FALSE(lockout.remaining(clocks.now()));
    failTimes(lockout, clocks, 5);
    EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(120))) << "the second lock in a row";
  }
  {
    ExitCodeLockout lockout(store.reopen());
    EXPECT_EQ(lockout.locksInARow(), 2);
    lockout.succeed();
  }
  ExitCodeLockout lockout(store.reopen());
  EXPECT_EQ(lockout.failures(), 0);
  EXPECT_EQ(lockout.locksInARow(), 0);
  EXPECT_FALSE(lockout.lockedUntil());
}

// A lock written by an earlier build kept its end and no count: it counts as
// the first lock in a row, so the next one after it is two minutes.
TEST(ExitCodeLockoutTest, ALockKeptWithoutACountIsTheFirstLockInARow) {
  TwoClocks clocks;
  test::TempPreferences store;
  ASSERT_TRUE(store.prefs().setInt(QStringLiteral("kiosk/exitCodeLockedUntil"),
                                   clocks.wall.add(seconds(30)).microsecondsSinceEpoch()));
  ExitCodeLockout lockout(store.reopen());
  EXPECT_EQ(lockout.locksInARow(), 1);
  EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(30)));
  clocks.run(seconds(30));
  EXPECT_FALSE(lockout.remaining(clocks.now()));
  failTimes(lockout, clocks, 5);
  EXPECT_EQ(lockout.locksInARow(), 2);
  EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(120)));
}

// The check-in tablet's searches tell a patient to wait a minute: every lock is one.
TEST(ExitCodeLockoutTest, ALockoutCappedAtAMinuteNeverGrows) {
  TwoClocks clocks;
  test::TempPreferences store;
  ExitCodeLockout lockout(store.prefs(), QStringLiteral("checkIn"), ExitCodeLockout::kLockSeconds);
  for (int i = 0; i < 3; ++i) {
    failTimes(lockout, clocks, 5);
    EXPECT_EQ(lockout.remaining(clocks.now()), Micros(seconds(60)));
    clocks.run(seconds(60));
  }
}

}  // namespace
}  // namespace qiv
