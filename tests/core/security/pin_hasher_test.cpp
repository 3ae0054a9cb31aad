#include "core/security/pin_hasher.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRegularExpression>

namespace qiv {
namespace {

TEST(PinProblemTest, DigitsAndLengthDecide) {
  const struct {
    const char16_t* pin;
    std::optional<PinProblem> problem;
  } cases[] = {
      {u"123", PinProblem::tooShort},
      {u"", PinProblem::tooShort},
      {u"123456789", PinProblem::tooLong},
      {u"12a4", PinProblem::notDigits},
      {u"12 4", PinProblem::notDigits},
      {u"۱۲۳۴", PinProblem::notDigits},  // the lock screen converts Persian digits first
      {u"1234", std::nullopt},
      {u"12345678", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pinProblem(QString::fromUtf16(c.pin)), c.problem) << QString::fromUtf16(c.pin).toStdString();
  }
}

// A hash written the way older builds wrote them, with the given count.
QString legacyHash(const QString& pin, int iterations) {
  const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
  const QByteArray key =
      QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations, 32);
  return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

TEST(PinHasherTest, DerivesTheStandardKey) {
  // The key inside a stored hash is PBKDF2-HMAC-SHA256 as Qt's network module
  // (and every other implementation) computes it.
  for (int iterations : {1, 2, 4096}) {
    const QString stored = PinHasher::hashNow(QStringLiteral("0246"), iterations);
    const QStringList parts = stored.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    EXPECT_EQ(salt.size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()),
              QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "0246", salt, iterations, 32))
        << iterations;
  }
}

TEST(PinHasherTest, NewHashHasTheStoredFormAndTheStrongCost) {
  const QString stored = test::runTask(PinHasher::hash(QStringLiteral("2468")));
  static const QRegularExpression form(
      QStringLiteral("^pbkdf2-sha256\\$310000\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$"));
  EXPECT_TRUE(form.match(stored).hasMatch()) << stored.toStdString();
  EXPECT_TRUE(test::runTask(PinHasher::verify(QStringLiteral("2468"), stored)));
  EXPECT_FALSE(test::runTask(PinHasher::verify(QStringLiteral("2469"), stored)));
  EXPECT_FALSE(PinHasher::needsRehash(stored));
  // A fresh salt every time.
  EXPECT_NE(PinHasher::hashNow(QStringLiteral("2468"), 1000), PinHasher::hashNow(QStringLiteral("2468"), 1000));
}

TEST(PinHasherTest, OlderCountsStillVerifyAndAskForARehash) {
  for (int iterations : {10000, 20000}) {
    const QString stored = legacyHash(QStringLiteral("13579"), iterations);
    EXPECT_TRUE(PinHasher::verifyNow(QStringLiteral("13579"), stored)) << iterations;
    EXPECT_FALSE(PinHasher::verifyNow(QStringLiteral("13578"), stored)) << iterations;
    EXPECT_TRUE(PinHasher::needsRehash(stored)) << iterations;
  }
  // The stored count is the one used: 20000 does not verify as 10000.
  const QString stored = legacyHash(QStringLiteral("13579"), 20000);
  QString relabelled = stored;
  relabelled.replace(QStringLiteral("$20000$"), QStringLiteral("$10000$"));
  EXPECT_FALSE(PinHasher::verifyNow(QStringLiteral("13579"), relabelled));
}

// Below the floor a stored count verifies nothing, whatever key it holds; a
// caller whose own cost is lower (a test's) lowers the floor to it.
TEST(PinHasherTest, CountsBelowTheFloorNeverVerify) {
  for (int iterations : {1, 1000, PinHasher::kMinIterations - 1}) {
    const QString stored = legacyHash(QStringLiteral("2580"), iterations);
    EXPECT_FALSE(PinHasher::verifyNow(QStringLiteral("2580"), stored)) << iterations;
    EXPECT_FALSE(test::runTask(PinHasher::verify(QStringLiteral("2580"), stored))) << iterations;
  }
  EXPECT_TRUE(
      PinHasher::verifyNow(QStringLiteral("2580"), legacyHash(QStringLiteral("2580"), PinHasher::kMinIterations)));
  EXPECT_TRUE(PinHasher::verifyNow(QStringLiteral("2580"), legacyHash(QStringLiteral("2580"), 1000), 1000));
}

TEST(PinHasherTest, MalformedHashesNeverVerify) {
  const QString good = legacyHash(QStringLiteral("1234"), 10000);
  const QStringList parts = good.split(u'$');
  const QString broken[] = {
      QString(),
      parts.mid(0, 3).join(u'$'),                                                               // three parts
      good + QStringLiteral("$x"),                                                              // five parts
      QStringLiteral("pbkdf2-sha1$") + parts.mid(1).join(u'$'),                                 // another algorithm
      QStringLiteral("pbkdf2-sha256$0$") + parts.mid(2).join(u'$'),                             // no iterations
      QStringLiteral("pbkdf2-sha256$-5$") + parts.mid(2).join(u'$'),                            // negative count
      QStringLiteral("pbkdf2-sha256$ten$") + parts.mid(2).join(u'$'),                           // not a number
      QStringLiteral("pbkdf2-sha256$2000000000$") + parts.mid(2).join(u'$'),                    // a cost never run
      parts.mid(0, 2).join(u'$') + QStringLiteral("$%%%%$") + parts[3],                         // broken base64 salt
      parts.mid(0, 3).join(u'$') + QStringLiteral("$not*base64"),                               // broken base64 key
      parts.mid(0, 3).join(u'$') + u'$' + QString::fromLatin1(QByteArray(16, 'k').toBase64()),  // short key
  };
  for (const QString& stored : broken) {
    EXPECT_FALSE(PinHasher::verifyNow(QStringLiteral("1234"), stored)) << stored.toStdString();
    EXPECT_FALSE(PinHasher::needsRehash(stored)) << stored.toStdString();
  }
}

}  // namespace
}  // namespace qiv
