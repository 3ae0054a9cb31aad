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
  // Made with another count than new hashes use: still verifies.
  EXPECT_TRUE(test::runTask(verifyExitCode(QStringLiteral("135790"), formWith(QStringLiteral("1000"), 1000))));
  const QString good = formWith(QStringLiteral("1000"), 1000);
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
      parts.mid(0, 2).join(u'$') + QStringLiteral("$not*base64$") + parts[3],
      parts.mid(0, 3).join(u'$') + QStringLiteral("$AAAA"),
  };
  for (const QString& stored : malformed)
    EXPECT_FALSE(test::runTask(verifyExitCode(QStringLiteral("135790"), stored))) << stored.toStdString();
  EXPECT_FALSE(test::runTask(verifyExitCode(QStringLiteral("135790"), std::nullopt)));
}

TEST(ExitCodeLockoutTest, FiveWrongCodesLockForAMinuteOnTheAppClock) {
  ClockOverride clock(DateTime::utc(2026, 3, 1, 9));
  ExitCodeLockout lockout;
  for (int i = 0; i < 4; ++i) lockout.fail(Clock::now());
  EXPECT_EQ(lockout.failures(), 4);
  EXPECT_FALSE(lockout.remaining(Clock::now()));
  lockout.succeed();
  EXPECT_EQ(lockout.failures(), 0);
  EXPECT_FALSE(lockout.remaining(Clock::now()));

  for (int i = 0; i < 5; ++i) lockout.fail(Clock::now());
  EXPECT_EQ(lockout.failures(), 0);
  EXPECT_EQ(lockout.remaining(Clock::now()), Micros(seconds(60)));
  clock.advance(seconds(59));
  EXPECT_EQ(lockout.remaining(Clock::now()), Micros(seconds(1)));
  clock.advance(seconds(1));
  EXPECT_FALSE(lockout.remaining(Clock::now()));  // the exact end is open again
  EXPECT_TRUE(lockout.lockedUntil());             // an expired lock is not cleared
}

TEST(ExitCodeLockoutTest, CountAndLockSurviveARestart) {
  ClockOverride clock(DateTime::utc(2026, 3, 1, 9));
  test::TempPreferences store;
  {
    ExitCodeLockout lockout(store.prefs());
    for (int i = 0; i < 3; ++i) lockout.fail(Clock::now());
  }
  {
    ExitCodeLockout lockout(store.reopen());
    EXPECT_EQ(lockout.failures(), 3);
    lockout.fail(Clock::now());
    lockout.fail(Clock::now());
    EXPECT_EQ(lockout.remaining(Clock::now()), Micros(seconds(60)));
  }
  clock.advance(seconds(20));
  {
    ExitCodeLockout lockout(store.reopen());
    EXPECT_EQ(lockout.remaining(Clock::now()), Micros(seconds(40)));
    lockout.succeed();
  }
  ExitCodeLockout lockout(store.reopen());
  EXPECT_EQ(lockout.failures(), 0);
  EXPECT_FALSE(lockout.lockedUntil());
}

}  // namespace
}  // namespace qiv
