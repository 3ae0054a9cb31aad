// One-time codes of the local backend against callers who mean it harm: a
// flood of code requests beside a member's reads, a stranger's wrong codes
// beside the owner's right one, and answers that would tell a stranger
// whether a mobile number has an account. Met over HTTP, as a caller of any
// make would send them, on the server's clock moved where they wait.

#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"
#include "support/test_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <algorithm>
#include <functional>
#include <vector>

namespace qiv::test {
namespace {

class StandInCodesTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    token_ = signedInClient(owner_).auth().currentSession()->accessToken.toUtf8();
  }
  void TearDown() override {
    standIn_->setClockOffsetSeconds(0);
    BackendFixture::TearDown();
  }
  QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body, bool anonymous = true,
                     const QByteArray& more = {}) const {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\n" + more;
    if (!anonymous) out += "Authorization: Bearer " + token_ + "\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }
  RawHttpAnswer call(const QHostAddress& from, const QByteArray& target, const Json& body) {
    RawHttpConnection connection(standIn_->port(), from);
    return connection.exchange(request("POST", target, toJsonText(body).toUtf8()));
  }
  RawHttpAnswer sms(const QHostAddress& from, const Json& body) { return call(from, "/functions/v1/sms-otp", body); }

  const QHostAddress owner{QStringLiteral("127.0.0.1")};
  const QHostAddress stranger{QStringLiteral("127.0.0.2")};
  QByteArray token_;
};

// A stranger's wrong codes count against the stranger's address: five of
// them hold that address (its right code too), and the code the owner was
// sent still serves the owner, whatever kind of code it is.
TEST_F(StandInCodesTest, FiveWrongCodesFromAnotherAddressLeaveTheOwnersCodeWorking) {
  const QString memberMobile = QStringLiteral("09351112233");
  standIn_->createUser(QStringLiteral("ali") + standIn_->syntheticDomain(), QStringLiteral("ali-molar-canal-7"), {},
                       true, QStringLiteral("ali"), memberMobile);
  standIn_->setAutoConfirm(false);
  const QString newMobile = QStringLiteral("09127776655");
  const QString email = QStringLiteral("new.clinic@clinic.test");

  const struct {
    const char* name;
    std::function<void()> send;
    std::function<RawHttpAnswer(const QHostAddress&, const QString&)> typeCode;
    std::function<QString()> sentCode;
  } cases[] = {
      {"a member's SMS reset code",
       [&] {
         ASSERT_EQ(sms(owner, Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", memberMobile}}).status, 200);
       },
       [&](const QHostAddress& from, const QString& code) {
         return sms(
             from,
             Json{
                 {"action", "reset"}, {"mobile", memberMobile}, {"code", code}, {"password", "ali-new-molar-canal-8"}});
       },
       [&] { return standIn_->lastSmsCode(memberMobile); }},
      {"a new clinic's SMS sign-up code",
       [&] {
         ASSERT_EQ(sms(owner, Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", newMobile}}).status, 200);
       },
       [&](const QHostAddress& from, const QString& code) {
         return sms(from, Json{{"action", "verify"}, {"purpose", "signup"}, {"mobile", newMobile}, {"code", code}});
       },
       [&] { return standIn_->lastSmsCode(newMobile); }},
      {"an e-mail sign-up's code",
       [&] {
         ASSERT_EQ(call(owner, "/auth/v1/signup", Json{{"email", email}, {"password", "lotus-molar-canal-9"}}).status,
                   200);
       },
       [&](const QHostAddress& from, const QString& code) {
         return call(from, "/auth/v1/verify", Json{{"type", "signup"}, {"email", email}, {"token", code}});
       },
       [&] { return standIn_->lastEmailCode(email); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    const QString code = c.sentCode();
    ASSERT_EQ(code.size(), 6);
    const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < 5; ++i) {
      const int status = c.typeCode(stranger, wrong).status;
      ASSERT_TRUE(status == 400 || status == 403) << status;
    }
    EXPECT_EQ(c.typeCode(stranger, code).status, 429) << "the guessing address waits, its right code too";
    const RawHttpAnswer right = c.typeCode(owner, code);
    EXPECT_EQ(right.status, 200) << right.body.toStdString();
  }
}

// A reset by SMS and a sign-up's code answer a mobile with an account in the
// same words as one without, at every step; only the holder of a sign-up's
// right code learns that the number is taken.
TEST_F(StandInCodesTest, ResetAndSignUpAnswersDoNotTellWhetherAMobileHasAnAccount) {
  const QString withAccount = QStringLiteral("09351112233");
  const QString withoutAccount = QStringLiteral("09350000000");
  standIn_->createUser(QStringLiteral("ali") + standIn_->syntheticDomain(), QStringLiteral("ali-molar-canal-7"), {},
                       true, QStringLiteral("ali"), withAccount);
  // What every step answers, its wait given as whether there is one.
  const auto said = [](const RawHttpAnswer& answer) {
    Json body = Json::parse(answer.body.toStdString(), nullptr, false);
    if (body.is_object() && body.contains("retry_after_sec")) body["retry_after_sec"] = true;
    return QStringLiteral("%1 %2").arg(answer.status).arg(toJsonText(body));
  };
  const auto steps = [&](const QString& mobile, qint64 day) {
    const qint64 start = day * 24 * 3600;
    standIn_->setClockOffsetSeconds(start);
    const QString strong = QStringLiteral("lotus-molar-canal-9");
    QStringList answers;
    answers << said(
        sms(owner, Json{{"action", "reset"}, {"mobile", mobile}, {"code", "123456"}, {"password", strong}}));
    answers << said(sms(owner, Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", mobile}}));
    answers << said(sms(owner, Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", mobile}}));
    answers << said(sms(owner, Json{{"action", "reset"}, {"mobile", mobile}, {"code", "12345"}, {"password", strong}}));
    answers << said(
        sms(owner, Json{{"action", "reset"}, {"mobile", mobile}, {"code", "123456"}, {"password", "qwertyuiop"}}));
    standIn_->setClockOffsetSeconds(start + 11 * 60);
    answers << said(
        sms(owner, Json{{"action", "reset"}, {"mobile", mobile}, {"code", "123456"}, {"password", strong}}));
    answers << said(sms(owner, Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", mobile}}));
    answers << said(
        sms(owner, Json{{"action", "verify"}, {"purpose", "signup"}, {"mobile", mobile}, {"code", "12345"}}));
    return answers;
  };
  const QStringList with = steps(withAccount, 1);
  const QStringList without = steps(withoutAccount, 2);
  EXPECT_EQ(with, without);
  EXPECT_TRUE(with.value(1).startsWith(QStringLiteral("200"))) << with.value(1).toStdString();
  EXPECT_TRUE(with.value(6).startsWith(QStringLiteral("200"))) << "a sign-up's code goes to a taken number too";
  EXPECT_FALSE(with.join(u' ').contains(QStringLiteral("mobile_used")));

  // The holder of the right code is told the number is taken; a free number's holder gets its ticket.
  const auto verify = [&](const QString& mobile, qint64 day) {
    standIn_->setClockOffsetSeconds(day * 24 * 3600 + 11 * 60);
    return sms(
        owner,
        Json{{"action", "verify"}, {"purpose", "signup"}, {"mobile", mobile}, {"code", standIn_->lastSmsCode(mobile)}});
  };
  const RawHttpAnswer taken = verify(withAccount, 1);
  EXPECT_EQ(taken.status, 409);
  EXPECT_TRUE(taken.body.contains("mobile_used")) << taken.body.toStdString();
  const RawHttpAnswer free = verify(withoutAccount, 2);
  EXPECT_EQ(free.status, 200);
  EXPECT_TRUE(free.body.contains("ticket")) << free.body.toStdString();
}

// A guesser at the member's own address (every program of the computer
// shares 127.0.0.1) keeps the account's wait going with four turns at once,
// taking each again with a fresh install id as it is spent. A brand-new
// install of the member that shows itself by a code only the member has (it
// set her password with a code sent to her mobile or one of her recovery
// codes) is proven there and signs her in at once; one that shows nothing is
// one more install new to the account, told a turn beside the guesser's,
// and signs her in at that turn.
TEST_F(StandInCodesTest, ANewInstallThatResetsByTheMembersCodeSignsInWithinAMinuteBesideAGuesser) {
  const QString mobile = QStringLiteral("09351112233");
  const QString minaEmail = QStringLiteral("mina") + standIn_->syntheticDomain();
  standIn_->createUser(minaEmail, QStringLiteral("mina-molar-canal-7"), {}, true, QStringLiteral("mina"), mobile);
  const BackendStandIn::Account sara =
      standIn_->addMember(owner_.clinicId, QStringLiteral("sara@clinic.test"), QStringLiteral("sara-molar-canal-7"),
                          QStringLiteral("dentist"), QStringLiteral("Sara"), QStringLiteral("sara"));
  const Json codes =
      runTask(signedInClient(sara).functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object()))
          .data.value("codes", Json::array());
  ASSERT_FALSE(codes.empty());
  const QString newPassword = QStringLiteral("lotus-root-canal-42");
  int installs = 0;
  const auto fresh = [&] { return QByteArray("6f1c1d8e-0000-4000-8000-4") + QByteArray::number(++installs); };
  const auto signIn = [&](const QString& email, const QByteArray& install, const QString& password) {
    RawHttpConnection connection(standIn_->port(), owner);
    return connection.exchange(request("POST", "/auth/v1/token?grant_type=password",
                                       toJsonText(Json{{"email", email}, {"password", password}}).toUtf8(), true,
                                       "X-Client-Id: " + install + "\r\n"));
  };
  const struct {
    const char* name;
    QString email;
    // What the member's new install does first (its id given).
    std::function<void(const QByteArray&)> show;
    bool shown;  // false: it shows nothing, and waits for the turn it is told
  } cases[] = {
      {"a reset by an SMS code", minaEmail,
       [&](const QByteArray& install) {
         RawHttpConnection sender(standIn_->port(), owner);
         ASSERT_EQ(sender
                       .exchange(request(
                           "POST", "/functions/v1/sms-otp",
                           toJsonText(Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", mobile}}).toUtf8(),
                           true, "X-Client-Id: " + install + "\r\n"))
                       .status,
                   200);
         RawHttpConnection resetter(standIn_->port(), owner);
         const RawHttpAnswer reset = resetter.exchange(request("POST", "/functions/v1/sms-otp",
                                                               toJsonText(Json{{"action", "reset"},
                                                                               {"mobile", mobile},
                                                                               {"code", standIn_->lastSmsCode(mobile)},
                                                                               {"password", newPassword}})
                                                                   .toUtf8(),
                                                               true, "X-Client-Id: " + install + "\r\n"));
         ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
       },
       true},
      {"a reset by a recovery code", sara.email,
       [&](const QByteArray& install) {
         RawHttpConnection resetter(standIn_->port(), owner);
         const RawHttpAnswer reset = resetter.exchange(
             request("POST", "/functions/v1/recovery-code-reset",
                     toJsonText(Json{{"username", "sara"}, {"code", codes[0]}, {"new_password", newPassword}}).toUtf8(),
                     true, "X-Client-Id: " + install + "\r\n"));
         ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
       },
       true},
      {"nothing shown, the new password known", minaEmail, [](const QByteArray&) {}, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Virtual time, each case a day after the one before.
    const qint64 start = qint64(++round) * 24 * 3600;
    qint64 now = start;
    standIn_->setClockOffsetSeconds(now);
    // Past twenty wrong passwords, the account waits for installs new to it,
    // and four of the guesser's installs hold every turn of the address.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(signIn(c.email, fresh(), QStringLiteral("guess")).status, 400);
    std::vector<std::pair<qint64, QByteArray>> lanes;
    for (int i = 0; i < 4; ++i) lanes.emplace_back(now, fresh());
    const QByteArray member = fresh();
    c.show(member);
    qint64 memberNext = now;
    int memberStatus = 0;
    qint64 firstTold = 0;  // the turn the server named to her first (0: none)
    while (now - start <= 90 && memberStatus != 200) {
      standIn_->setClockOffsetSeconds(now);
      for (auto& [next, install] : lanes) {
        if (now < next) continue;
        RawHttpAnswer answer = signIn(c.email, install, QStringLiteral("guess"));
        if (answer.status != 429) {
          install = fresh();
          answer = signIn(c.email, install, QStringLiteral("guess"));
        }
        next = now + std::max<qint64>(1, answer.headers.value("retry-after").toLongLong());
      }
      if (now >= memberNext) {
        const RawHttpAnswer answer = signIn(c.email, member, newPassword);
        memberStatus = answer.status;
        if (memberStatus == 429) {
          memberNext = now + std::max<qint64>(1, answer.headers.value("retry-after").toLongLong());
          if (firstTold == 0) firstTold = memberNext;
        } else {
          ASSERT_EQ(memberStatus, 200) << answer.body.toStdString();
        }
      }
      if (memberStatus != 200) ++now;
    }
    EXPECT_EQ(memberStatus, 200);
    if (c.shown) {
      EXPECT_EQ(now, start) << "no guess holds an install that showed the member's code";
    } else {
      EXPECT_GT(firstTold, start) << "an install that showed nothing waits beside the guesser's";
      EXPECT_EQ(now, firstTold) << "and signs in at the turn it was told";
    }
  }
}

// Codes are sent within a bound per caller, beyond one per number a minute:
// callers naming no install are their address, which spends its own share
// and leaves others theirs.
TEST_F(StandInCodesTest, CodeSendsAreBoundedPerCaller) {
  int number = 0;
  const auto send = [&](const QHostAddress& from) {
    const QString mobile = QStringLiteral("0912%1").arg(++number, 7, 10, QChar(u'0'));
    return sms(from, Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", mobile}}).status;
  };
  int sent = 0;
  for (int i = 0; i < 40; ++i) sent += send(stranger) == 200 ? 1 : 0;
  EXPECT_EQ(sent, 20) << "one caller's share of a code's life";
  EXPECT_EQ(send(owner), 200) << "another address still gets its codes";
  // A code's life later, the address has its share again.
  standIn_->setClockOffsetSeconds(11 * 60);
  EXPECT_EQ(send(stranger), 200);
}

// Every program of the clinic's computer calls from 127.0.0.1. A stranger
// there spends sends of codes and wrong codes, named by an install id of its
// own or by none; it stays bounded, and each member's road is still answered:
// her SMS reset from her registered install, a new clinic's sign-up from a
// new install, and her new install with a code only she holds (the SMS code
// it asked for before the stranger began or beside it, a recovery code).
TEST_F(StandInCodesTest, AStrangerAtTheMembersAddressSpendsOnlyItsOwnSendsAndTries) {
  const QString mobile = QStringLiteral("09351112233");
  const BackendStandIn::Account sara =
      standIn_->addMember(owner_.clinicId, QStringLiteral("sara@clinic.test"), QStringLiteral("sara-molar-canal-7"),
                          QStringLiteral("dentist"), QStringLiteral("Sara"), QStringLiteral("sara"), mobile);
  BackendClient& saraClient = signedInClient(sara);
  const Json codes = runTask(saraClient.functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object()))
                         .data.value("codes", Json::array());
  ASSERT_GE(codes.size(), 2u);
  const QByteArray secret = "Wb8kP3nR6tY1uI9oA2sD5fG8hJ0lZ3xC6vB9nM1qE4r";
  ASSERT_FALSE(runTask(saraClient.rest().rpc(QStringLiteral("register_clinic_device"),
                                             Json{{"p_device_id", "sara-laptop"},
                                                  {"p_device_secret", secret.toStdString()},
                                                  {"p_platform", "windows"},
                                                  {"p_app_version", "1.0.0"}}))
                   .is_null());
  const QByteArray registered =
      "X-Client-Id: 7d0e4c1a-sara-laptop\r\nX-Device-Id: sara-laptop\r\nX-Device-Secret: " + secret + "\r\n";
  const auto as = [](const QByteArray& install) {
    return install.isEmpty() ? QByteArray() : "X-Client-Id: " + install + "\r\n";
  };
  const auto fn = [&](const QByteArray& name, const Json& body, const QByteArray& headers) {
    RawHttpConnection connection(standIn_->port(), owner);
    return connection.exchange(request("POST", "/functions/v1/" + name, toJsonText(body).toUtf8(), true, headers));
  };
  const auto send = [&](const QString& to, const char* purpose, const QByteArray& headers) {
    return fn("sms-otp", Json{{"action", "send"}, {"purpose", purpose}, {"mobile", to}}, headers);
  };
  const auto resetBySms = [&](const QString& code, const QString& password, const QByteArray& headers) {
    return fn(
        "sms-otp",
        Json{{"action", "reset"}, {"mobile", mobile}, {"username", "sara"}, {"code", code}, {"password", password}},
        headers);
  };
  const auto resetByRecovery = [&](const QString& code, const QString& password, const QByteArray& headers) {
    return fn("recovery-code-reset", Json{{"username", "sara"}, {"code", code}, {"new_password", password}}, headers);
  };
  const auto error = [](const RawHttpAnswer& answer) {
    return jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.body)), "error");
  };
  standIn_->setClockOffsetSeconds(24 * 3600);

  // The member's new install asks for her reset code before the stranger begins.
  const QByteArray early = "5b2f8e71-sara-new-desk";
  ASSERT_EQ(send(mobile, "reset", as(early)).status, 200);
  const QString earlyCode = standIn_->lastSmsCode(mobile);
  ASSERT_EQ(earlyCode.size(), 6);

  // The stranger, as one program with an install id and as callers naming none.
  int madeUp = 0;
  for (const QByteArray& install : {QByteArray("c0ffee00-stranger-1"), QByteArray()}) {
    SCOPED_TRACE(install.isEmpty() ? "no install id" : install.constData());
    int sent = 0;
    RawHttpAnswer last;
    for (int i = 0; i < 30; ++i) {
      last = send(QStringLiteral("0912%1").arg(++madeUp, 7, 10, QChar(u'0')), "signup", as(install));
      sent += last.status == 200 ? 1 : 0;
    }
    EXPECT_LE(sent, 20) << "the stranger's sends are bounded";
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(send(mobile, "reset", as(install)).status, 429) << "its share is spent, the member's number too";
    const QString wrong = earlyCode == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(resetBySms(wrong, QStringLiteral("stranger-pass-x9"), as(install)).status, 400);
    EXPECT_EQ(resetBySms(earlyCode, QStringLiteral("stranger-pass-x9"), as(install)).status, 429)
        << "the stranger's guesses hold the stranger; her code never served it";
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(
          resetByRecovery(QStringLiteral("0000-000%1").arg(i), QStringLiteral("stranger-pass-x9"), as(install)).status,
          400);
    EXPECT_EQ(resetByRecovery(QStringLiteral("0000-0009"), QStringLiteral("stranger-pass-x9"), as(install)).status,
              429);
  }
  // Her new install asks for a code of its own beside the stranger's spent share.
  const QByteArray later = "5b2f8e71-sara-other-desk";
  ASSERT_EQ(send(mobile, "reset", as(later)).status, 200);
  const QString laterCode = standIn_->lastSmsCode(mobile);
  // Fresh ids buy the stranger a few asks of the member's number, never her codes.
  int toHer = 0;
  for (int i = 0; i < 20; ++i)
    toHer += send(mobile, "reset", as("c0ffee00-rotating-" + QByteArray::number(i))).status == 200 ? 1 : 0;
  EXPECT_LT(toHer, 20) << "the member's number is sent a bounded count of codes";

  int round = 0;
  const auto password = [&] { return QStringLiteral("sara-root-canal-%1").arg(++round + 40); };
  const struct {
    const char* name;
    std::function<RawHttpAnswer()> road;
  } members[] = {
      {"her SMS reset from her registered install",
       [&] {
         const RawHttpAnswer sent = send(mobile, "reset", registered);
         if (sent.status != 200) return sent;
         return resetBySms(standIn_->lastSmsCode(mobile), password(), registered);
       }},
      {"a new clinic's sign-up from a new install",
       [&] {
         const QByteArray clinic = as("9a41e2c7-new-clinic");
         const QString newMobile = QStringLiteral("09127776655");
         const RawHttpAnswer sent = send(newMobile, "signup", clinic);
         if (sent.status != 200) return sent;
         const RawHttpAnswer verified = fn("sms-otp",
                                           Json{{"action", "verify"},
                                                {"purpose", "signup"},
                                                {"mobile", newMobile},
                                                {"code", standIn_->lastSmsCode(newMobile)}},
                                           clinic);
         if (verified.status != 200) return verified;
         return fn("create-clinic",
                   Json{{"self_signup", true},
                        {"username", "newclinic"},
                        {"password", "lotus-molar-canal-9"},
                        {"display_name", "Dr New"},
                        {"name", "New Dental"},
                        {"mobile_ticket", jsonString(jsonObjectOrEmpty(QString::fromUtf8(verified.body)), "ticket")}},
                   clinic);
       }},
      {"her new install by the SMS code it asked for before the stranger began",
       [&] { return resetBySms(earlyCode, password(), as(early)); }},
      {"her new install by the SMS code it asked for after the stranger began",
       [&] { return resetBySms(laterCode, password(), as(later)); }},
      {"her new install by a recovery code",
       [&] {
         return resetByRecovery(jsonString(Json{{"c", codes[1]}}, "c"), password(), as("5b2f8e71-sara-third"));
       }},
  };
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    const RawHttpAnswer answer = m.road();
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
  }
  EXPECT_EQ(error(send(QStringLiteral("09120000999"), "signup", as("c0ffee00-stranger-1"))), u"ip_limit")
      << "the stranger is still bounded";
}

// A program of the clinic's computer names a fresh install id at every
// request, or none: it asks codes for a member's number and for made-up
// numbers, and types wrong SMS codes, recovery codes and passwords for her.
// Its fresh ids spend the budgets of what they name (the member's number,
// her account's wrong codes) and of the caller they are, never another
// caller's: every road of the member (a dentist, whom Team cannot reset) is
// still answered at once, and so is a new clinic's sign-up on its own
// computer and on this one.
TEST_F(StandInCodesTest, FreshInstallIdsSpendTheBudgetsOfWhatTheyNameAndNoOtherCallers) {
  const QString mobile = QStringLiteral("09351112233");
  const BackendStandIn::Account sara =
      standIn_->addMember(owner_.clinicId, QStringLiteral("sara@clinic.test"), QStringLiteral("sara-molar-canal-7"),
                          QStringLiteral("dentist"), QStringLiteral("Sara"), QStringLiteral("sara"), mobile);
  BackendClient& saraClient = signedInClient(sara);
  const Json codes = runTask(saraClient.functions().invoke(QStringLiteral("regenerate-recovery-codes"), Json::object()))
                         .data.value("codes", Json::array());
  ASSERT_GE(codes.size(), 2u);
  const QByteArray secret = "Wb8kP3nR6tY1uI9oA2sD5fG8hJ0lZ3xC6vB9nM1qE4r";
  ASSERT_FALSE(runTask(saraClient.rest().rpc(QStringLiteral("register_clinic_device"),
                                             Json{{"p_device_id", "sara-laptop"},
                                                  {"p_device_secret", secret.toStdString()},
                                                  {"p_platform", "windows"},
                                                  {"p_app_version", "1.0.0"}}))
                   .is_null());
  const QByteArray registered =
      "X-Client-Id: 7d0e4c1a-sara-laptop\r\nX-Device-Id: sara-laptop\r\nX-Device-Secret: " + secret + "\r\n";
  const auto as = [](const QByteArray& install) {
    return install.isEmpty() ? QByteArray() : "X-Client-Id: " + install + "\r\n";
  };
  // The clinic's computer, and another clinic's.
  const QHostAddress here = owner;
  const QHostAddress elsewhere = stranger;
  const auto post = [&](const QHostAddress& from, const QByteArray& target, const Json& body,
                        const QByteArray& headers) {
    RawHttpConnection connection(standIn_->port(), from);
    return connection.exchange(request("POST", target, toJsonText(body).toUtf8(), true, headers));
  };
  const auto send = [&](const QHostAddress& from, const QString& to, const char* purpose, const QByteArray& headers) {
    return post(from, "/functions/v1/sms-otp", Json{{"action", "send"}, {"purpose", purpose}, {"mobile", to}}, headers);
  };
  const auto resetBySms = [&](const QHostAddress& from, const QString& code, const QString& password,
                              const QByteArray& headers) {
    return post(
        from, "/functions/v1/sms-otp",
        Json{{"action", "reset"}, {"mobile", mobile}, {"username", "sara"}, {"code", code}, {"password", password}},
        headers);
  };
  const auto resetByRecovery = [&](const QString& code, const QString& password, const QByteArray& headers) {
    return post(here, "/functions/v1/recovery-code-reset",
                Json{{"username", "sara"}, {"code", code}, {"new_password", password}}, headers);
  };
  const auto signIn = [&](const QString& password, const QByteArray& headers) {
    return post(here, "/auth/v1/token?grant_type=password", Json{{"email", sara.email}, {"password", password}},
                headers);
  };
  const auto error = [](const RawHttpAnswer& answer) {
    return jsonString(jsonObjectOrEmpty(QString::fromUtf8(answer.body)), "error");
  };
  standIn_->setClockOffsetSeconds(24 * 3600);

  // Her new install on the clinic's computer asks for a reset code before the stranger begins.
  const QByteArray early = "5b2f8e71-sara-new-desk";
  ASSERT_EQ(send(here, mobile, "reset", as(early)).status, 200);
  const QString earlyCode = standIn_->lastSmsCode(mobile);
  ASSERT_EQ(earlyCode.size(), 6);

  // The stranger: a fresh install id at every request, every fifth without one.
  int asked = 0, madeUp = 0;
  const auto fresh = [&] {
    return ++asked % 5 == 0 ? QByteArray() : as("c0ffee00-fresh-" + QByteArray::number(asked));
  };
  int signUpCodes = 0, codesToHer = 0, recoveryGuesses = 0;
  for (int i = 0; i < 250; ++i)
    signUpCodes +=
        send(here, QStringLiteral("0912%1").arg(++madeUp, 7, 10, QChar(u'0')), "signup", fresh()).status == 200;
  for (int i = 0; i < 20; ++i) codesToHer += send(here, mobile, "reset", fresh()).status == 200;
  for (int i = 0; i < 30; ++i)
    ASSERT_NE(
        resetBySms(here, QStringLiteral("%1").arg(100000 + i), QStringLiteral("stranger-pass-x9"), fresh()).status,
        200);
  for (int i = 0; i < 30; ++i)
    recoveryGuesses += resetByRecovery(QStringLiteral("0000-%1").arg(i, 4, 10, QChar(u'0')),
                                       QStringLiteral("stranger-pass-x9"), fresh())
                           .status == 400;
  for (int i = 0; i < 30; ++i) ASSERT_NE(signIn(QStringLiteral("guess-%1").arg(i), fresh()).status, 200);
  EXPECT_GT(signUpCodes, 60) << "a made-up number's code is its own and the caller's";
  EXPECT_LE(codesToHer, 10) << "her number is sent a bounded count of codes";
  EXPECT_LE(recoveryGuesses, 25) << "fresh ids share the account's wrong recovery codes";

  QString password = sara.password;
  int round = 0;
  const auto next = [&] { return password = QStringLiteral("sara-root-canal-%1").arg(++round + 40); };
  // A new clinic's install asks for the code of its own number, and founds the clinic with it.
  const auto newClinic = [&](const QHostAddress& from, const char* number, const char* username) {
    const QByteArray clinic = as("9a41e2c7-new-clinic-" + QByteArray(username));
    const QString newMobile = QString::fromLatin1(number);
    const RawHttpAnswer sent = send(from, newMobile, "signup", clinic);
    if (sent.status != 200) return sent;
    const RawHttpAnswer verified = post(from, "/functions/v1/sms-otp",
                                        Json{{"action", "verify"},
                                             {"purpose", "signup"},
                                             {"mobile", newMobile},
                                             {"code", standIn_->lastSmsCode(newMobile)}},
                                        clinic);
    if (verified.status != 200) return verified;
    return post(from, "/functions/v1/create-clinic",
                Json{{"self_signup", true},
                     {"username", username},
                     {"password", "lotus-molar-canal-9"},
                     {"display_name", "Dr New"},
                     {"name", "New Dental"},
                     {"mobile_ticket", jsonString(jsonObjectOrEmpty(QString::fromUtf8(verified.body)), "ticket")}},
                clinic);
  };
  const struct {
    const char* name;
    std::function<RawHttpAnswer()> road;
  } roads[] = {
      {"her registered install: a reset by SMS",
       [&] {
         const RawHttpAnswer sent = send(here, mobile, "reset", registered);
         if (sent.status != 200) return sent;
         return resetBySms(here, standIn_->lastSmsCode(mobile), next(), registered);
       }},
      {"her registered install: a recovery code",
       [&] {
         return resetByRecovery(jsonString(Json{{"c", codes[0]}}, "c"), next(), registered);
       }},
      {"her registered install: her password", [&] { return signIn(password, registered); }},
      {"the code her new install asked for before", [&] { return resetBySms(here, earlyCode, next(), as(early)); }},
      {"her new install: the password its own code set", [&] { return signIn(password, as(early)); }},
      {"her new install on another computer: a code it asks for now",
       [&] {
         const QByteArray home = as("5b2f8e71-sara-home");
         const RawHttpAnswer sent = send(elsewhere, mobile, "reset", home);
         if (sent.status != 200) return sent;
         return resetBySms(elsewhere, standIn_->lastSmsCode(mobile), next(), home);
       }},
      {"a new clinic's sign-up on its own computer", [&] { return newClinic(elsewhere, "09127776655", "newclinic"); }},
      {"a new clinic's sign-up on this computer", [&] { return newClinic(here, "09127776600", "otherclinic"); }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    const RawHttpAnswer answer = r.road();
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  // The stranger stays bounded, whatever id it names next: her number's
  // budget is spent, and so is the one of the callers naming no install.
  EXPECT_EQ(error(send(here, mobile, "reset", fresh())), u"ip_limit");
  EXPECT_EQ(error(send(here, QStringLiteral("09120000999"), "signup", {})), u"ip_limit");
  EXPECT_EQ(resetByRecovery(QStringLiteral("0000-9999"), QStringLiteral("stranger-pass-x9"), fresh()).status, 429);
}

// Anonymous requests for codes write their own small values, never the
// whole state: thirty a second leave another caller's reads answered at
// once, however many accounts the state holds.
TEST_F(StandInCodesTest, ThirtyCodeSendsASecondKeepAnotherCallersReadsFast) {
  // The accounts' part of the state as a large server's: 40,000 accounts.
  for (int i = 0; i < 40000; ++i)
    standIn_->createUser(QStringLiteral("member%1@clinic.test").arg(i), QStringLiteral("member-pass-%1").arg(i), {},
                         true, QStringLiteral("member%1").arg(i));
  QCoreApplication::processEvents();  // the state written once, before the sends begin
  std::vector<qint64> waits;
  int number = 0;
  // Three seconds of the server's clock, thirty sends each, from addresses
  // of this computer (each with its share) and others' own numbers.
  for (int second = 0; second < 3; ++second) {
    standIn_->setClockOffsetSeconds(second);
    for (int i = 0; i < 30; ++i) {
      const QString mobile = QStringLiteral("0913%1").arg(++number, 7, 10, QChar(u'0'));
      RawHttpConnection sender(standIn_->port(), i % 2 ? owner : stranger);
      RawHttpConnection reader(standIn_->port());
      // The send first, then the read behind it: the read waits for what the send costs.
      sender.send(request("POST", "/functions/v1/sms-otp",
                          toJsonText(Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", mobile}}).toUtf8()));
      QElapsedTimer timer;
      timer.start();
      reader.send(request("GET", "/rest/v1/patients?select=id&limit=5", {}, false));
      const RawHttpAnswer read = reader.answer();
      waits.push_back(timer.elapsed());
      ASSERT_EQ(read.status, 200);
      const int status = sender.answer().status;
      ASSERT_TRUE(status == 200 || status == 429) << status;
    }
  }
  std::sort(waits.begin(), waits.end());
  const qint64 p99 = waits[size_t(double(waits.size()) * 0.99)];
  EXPECT_LT(p99, safetyNetMs(100)) << "p99 of the reads beside the sends, ms";
}

}  // namespace
}  // namespace qiv::test
