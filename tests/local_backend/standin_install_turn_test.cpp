// A program on the clinic's computer that loops sign-ins and code requests
// under made-up install ids, fast, beside a member's new install and a new
// clinic's sign-up on the same computer (every program here calls from
// 127.0.0.1). The turn the server names to the member's new install is
// hers, and the codes a new clinic asks for are its number's and its own
// install's, whatever the loop sends; the loop stays bounded. Met over HTTP
// on the server's clock, moved a second at a time.

#include "local_backend/standin_code_sends.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <QHostAddress>
#include <algorithm>
#include <memory>
#include <vector>

namespace qiv::test {
namespace {

using local_backend::StandInCodeSends;

class StandInInstallTurnTest : public BackendFixture {
 protected:
  void TearDown() override {
    kept_.reset();
    standIn_->setClockOffsetSeconds(0);
    BackendFixture::TearDown();
  }
  RawHttpAnswer post(const QByteArray& target, const Json& body, const QByteArray& install,
                     const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1"))) const {
    const QByteArray text = toJsonText(body).toUtf8();
    QByteArray out = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\n";
    if (!install.isEmpty()) out += "X-Client-Id: " + install + "\r\n";
    out += "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text;
    if (from == QHostAddress(QStringLiteral("127.0.0.1"))) {
      // One connection kept alive, as a program looping requests would keep it.
      if (!kept_ || !kept_->isOpen()) kept_ = std::make_unique<RawHttpConnection>(standIn_->port(), from);
      return kept_->exchange(out);
    }
    RawHttpConnection connection(standIn_->port(), from);
    return connection.exchange(out);
  }
  RawHttpAnswer signIn(const QString& email, const QByteArray& install, const QString& password) const {
    return post("/auth/v1/token?grant_type=password", Json{{"email", email}, {"password", password}}, install);
  }
  RawHttpAnswer sendCode(const QString& mobile, const QByteArray& install,
                         const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1"))) const {
    return post("/functions/v1/sms-otp", Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", mobile}}, install,
                from);
  }
  static qint64 retryAfter(const RawHttpAnswer& answer) { return answer.headers.value("retry-after").toLongLong(); }
  QByteArray madeUp() { return QByteArray("0badf00d-0000-4000-8000-") + QByteArray::number(++madeUp_); }

  int madeUp_ = 0;
  mutable std::unique_ptr<RawHttpConnection> kept_;
};

// The loop sends wrong passwords under made-up ids every second, never
// waiting; some of its ids come back at the turns they are told, as a
// guesser pacing the account's wait would. The member's new install (an id
// the account never saw, proving nothing) asks once in the middle of it, is
// told a turn, and tries exactly then: her right password signs her in, a
// wrong one is tried and refused, and her next try waits for a turn again.
// Meanwhile the loop's guesses are tried at its turns alone, a few a minute.
TEST_F(StandInInstallTurnTest, TheTurnNamedToAMembersNewInstallIsHersBesideAFastLoop) {
  const struct {
    const char* name;
    int perSecond;  // made-up ids the loop sends each second
    int lanes;      // of its ids that come back at their turns
    bool rightPassword;
  } cases[] = {
      {"a loop that never waits", 5, 0, true},
      {"a loop whose ids also take their turns", 5, 4, true},
      {"her wrong password at her turn", 5, 4, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case at a member's account of its own, a day after the one before.
    const qint64 start = qint64(++round) * 24 * 3600;
    qint64 now = start;
    standIn_->setClockOffsetSeconds(now);
    const BackendStandIn::Account her =
        standIn_->addMember(owner_.clinicId, QStringLiteral("dentist%1@clinic.test").arg(round),
                            QStringLiteral("molar-canal-lotus-%1").arg(round), QStringLiteral("dentist"));
    const auto signIn = [&](const QByteArray& install, const QString& password) {
      return StandInInstallTurnTest::signIn(her.email, install, password);
    };
    // Past twenty wrong passwords, the account waits for installs new to it.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(signIn(madeUp(), QStringLiteral("guess")).status, 400);
    const int idsBefore = madeUp_;

    std::vector<std::pair<qint64, QByteArray>> lanes;  // when each lane comes back, with which id
    int tried = 0;                                     // the loop's guesses tried (400)
    const auto loopSecond = [&] {
      for (auto& [next, id] : lanes) {
        if (now < next) continue;
        const RawHttpAnswer answer = signIn(id, QStringLiteral("guess"));
        tried += answer.status == 400;
        if (answer.status != 429) id = madeUp();
        next = now + std::max<qint64>(1, retryAfter(answer));
      }
      for (int i = 0; i < c.perSecond; ++i) {
        const QByteArray id = madeUp();
        const RawHttpAnswer answer = signIn(id, QStringLiteral("guess"));
        ASSERT_NE(answer.status, 200);
        tried += answer.status == 400;
        if (answer.status == 429 && int(lanes.size()) < c.lanes) lanes.emplace_back(now + retryAfter(answer), id);
      }
    };
    for (int s = 0; s < 10; ++s, standIn_->setClockOffsetSeconds(++now)) loopSecond();

    const QByteArray member = "5b2f8e71-0000-4000-8000-00000000" + QByteArray::number(round) + "0e";
    const QString password = c.rightPassword ? her.password : QStringLiteral("her-typo");
    const RawHttpAnswer told = signIn(member, password);
    ASSERT_EQ(told.status, 429) << "an install new to the account waits while the loop runs";
    const qint64 turn = now + retryAfter(told);
    ASSERT_GT(turn, now);
    // Hers comes after the turns told to the loop's ids before her, a few a minute.
    EXPECT_LE(turn - now, (madeUp_ - idsBefore) * 60 / 4 + 60);
    while (now < turn) {
      standIn_->setClockOffsetSeconds(++now);
      loopSecond();  // the loop goes first in each second, her turn's too
    }
    const RawHttpAnswer atTurn = signIn(member, password);
    if (c.rightPassword) {
      EXPECT_EQ(atTurn.status, 200) << atTurn.body.toStdString();
    } else {
      EXPECT_EQ(atTurn.status, 400) << "her password is tried at her turn";
      const RawHttpAnswer after = signIn(member, her.password);
      EXPECT_EQ(after.status, 429) << "a turn serves one try";
      EXPECT_GT(retryAfter(after), 0);
    }
    // Four a minute, past the few the account's doubling wait lets through first.
    const qint64 minutes = (now - start) / 60 + 1;
    EXPECT_LE(tried, int(minutes) * 4 + 5) << "the loop's guesses are tried a few a minute";
  }
}

// A loop of made-up ids asks for sign-up codes to made-up numbers, fast,
// and for one number again and again. Each number has its own part of the
// budget of a code's life: the new clinic's number on this computer, asked
// for by its own install, is sent its code whatever the loop spent; the
// number the loop asks for again is sent a few, until that code's life has
// passed on the server's clock; a caller naming no install is one caller.
TEST_F(StandInInstallTurnTest, EachNumberAndCallerHasItsOwnPartOfTheCodeSendBudget) {
  standIn_->setClockOffsetSeconds(24 * 3600);
  const auto error = [](const RawHttpAnswer& answer) {
    return jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.body)), "error");
  };
  int number = 0;
  const auto madeUpNumber = [&] { return QStringLiteral("0912%1").arg(++number, 7, 10, QChar(u'0')); };
  int sent = 0;
  for (int i = 0; i < 150; ++i) sent += sendCode(madeUpNumber(), madeUp()).status == 200;
  EXPECT_EQ(sent, 150) << "a made-up number's code is its own and its caller's";
  const QString target = QStringLiteral("09351234567");
  int toTarget = 0;
  for (int i = 0; i < 30; ++i) toTarget += sendCode(target, madeUp()).status == 200;
  EXPECT_EQ(toTarget, StandInCodeSends::kPerNumber) << "one number is sent a few codes";
  int unnamed = 0;
  for (int i = 0; i < 30; ++i) unnamed += sendCode(madeUpNumber(), {}).status == 200;
  EXPECT_EQ(unnamed, StandInCodeSends::kPerCaller) << "callers naming no install are one caller";

  const struct {
    const char* name;
    QString mobile;
    QByteArray install;
    QHostAddress from;
    qint64 after;  // seconds on from the loop's sends
    int status;
  } cases[] = {
      {"a new clinic's number from its own install, here", QStringLiteral("09127776600"), "9a41e2c7-new-clinic",
       QHostAddress(QStringLiteral("127.0.0.1")), 0, 200},
      {"the number the loop spent, from a new install here", target, "9a41e2c7-another",
       QHostAddress(QStringLiteral("127.0.0.1")), 0, 429},
      {"the number the loop spent, from another computer", target, "9a41e2c7-elsewhere",
       QHostAddress(QStringLiteral("127.0.0.2")), 0, 200},
      {"the number the loop spent, within the code's life", target, "9a41e2c7-later",
       QHostAddress(QStringLiteral("127.0.0.1")), StandInCodeSends::kLifeSeconds - 1, 429},
      {"the number the loop spent, once the code's life has passed", target, "9a41e2c7-next",
       QHostAddress(QStringLiteral("127.0.0.1")), StandInCodeSends::kLifeSeconds + 1, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn_->setClockOffsetSeconds(24 * 3600 + c.after);
    const RawHttpAnswer answer = sendCode(c.mobile, c.install, c.from);
    EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
    if (c.status == 429) EXPECT_EQ(error(answer), u"ip_limit");
  }
}

// The same budget decided on a clock the test sets, send by send: each
// number's part and each caller's, paid back as each send's code's life
// passes, whatever others spent meanwhile.
// A program looping made-up ids and numbers from one address has the
// service send at most so many codes within a code's life: each costs the
// clinic. An install that proves itself, and another address, still get theirs.
TEST(StandInCodeSendsTest, CallersProvingNothingSendOnlySoManyCodesFromOneAddress) {
  StandInCodeSends sends;
  int made = 0;
  const auto fresh = [&made] {
    return StandInCodeSends::Asker{QStringLiteral("id:%1").arg(++made), QStringLiteral("127.0.0.1")};
  };
  for (qsizetype i = 0; i < StandInCodeSends::kUnprovenPerAddress; ++i) {
    const auto asker = fresh();
    const QString to = QStringLiteral("made-up %1").arg(i);
    ASSERT_TRUE(sends.admits(asker, to, 1)) << i;
    sends.note(asker, to, 1);
  }
  const qint64 life = StandInCodeSends::kLifeSeconds;
  EXPECT_FALSE(sends.admits(fresh(), QStringLiteral("one more"), 2)) << "the loop is held";
  EXPECT_TRUE(
      sends.admits({QStringLiteral("device:desk"), QStringLiteral("127.0.0.1"), true}, QStringLiteral("own"), 2))
      << "a proven install is not";
  EXPECT_TRUE(sends.admits({QStringLiteral("id:far"), QStringLiteral("elsewhere")}, QStringLiteral("one more"), 2))
      << "nor another address";
  EXPECT_TRUE(sends.admits(fresh(), QStringLiteral("one more"), life + 2)) << "once the sends' life passed";
}

TEST(StandInCodeSendsTest, EachNumberAndCallerGetsItsPartBackAsACodesLifePasses) {
  StandInCodeSends sends;
  const StandInCodeSends::Asker here{QStringLiteral("peer:127.0.0.1"), QStringLiteral("127.0.0.1")};
  const StandInCodeSends::Asker elsewhere{QStringLiteral("id:b"), QStringLiteral("loopback")};
  const StandInCodeSends::Asker proven{QStringLiteral("device:desk"), QStringLiteral("127.0.0.1"), true};
  int made = 0;
  const auto fresh = [&made] {
    return StandInCodeSends::Asker{QStringLiteral("id:%1").arg(++made), QStringLiteral("127.0.0.1")};
  };
  // Ten sends to one number at 0..9 s from fresh ids here, twenty from one caller to numbers of their own.
  for (int i = 0; i < StandInCodeSends::kPerNumber; ++i) {
    const auto asker = fresh();
    ASSERT_TRUE(sends.admits(asker, QStringLiteral("target"), i));
    sends.note(asker, QStringLiteral("target"), i);
  }
  for (int i = 0; i < StandInCodeSends::kPerCaller; ++i) {
    ASSERT_TRUE(sends.admits(here, QStringLiteral("n%1").arg(i), 10));
    sends.note(here, QStringLiteral("n%1").arg(i), 10);
  }
  const qint64 life = StandInCodeSends::kLifeSeconds;
  const struct {
    const char* name;
    StandInCodeSends::Asker asker;
    const char* to;
    qint64 at;
    bool admitted;
  } cases[] = {
      {"the number, from a fresh id here", fresh(), "target", 20, false},
      {"the number, from another computer", elsewhere, "target", 20, true},
      {"the number, from an install of its account", proven, "target", 20, true},
      {"another number, from a fresh id here", fresh(), "other", 20, true},
      {"the spent caller, to a new number", here, "new", 20, false},
      {"the number, before its first send's life passed", fresh(), "target", life - 1, false},
      {"the number, once its first send's life passed", fresh(), "target", life + 1, true},
      {"the spent caller, before its sends' life passed", here, "new", life + 9, false},
      {"the spent caller, once its sends' life passed", here, "new", life + 11, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sends.admits(c.asker, QString::fromLatin1(c.to), c.at), c.admitted);
  }
}

}  // namespace
}  // namespace qiv::test
