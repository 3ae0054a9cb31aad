// An account's safety at the server: where its sessions end (a new
// password set by any road, a member taken out of the clinic, a device
// removed: what another desk got in with before serves no longer, and the
// account signs in anew), and the passwords it may not take (its clinic's
// name, its person's name, user name or mobile) on every road that sets
// one. Met over HTTP, as any caller would.

#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <functional>
#include <utility>
#include <vector>

namespace qiv::test {
namespace {

class StandInAccountSafetyTest : public BackendFixture {
 protected:
  RawHttpAnswer call(const QByteArray& method, const QByteArray& target, const Json& body = Json(),
                     const QString& bearer = {}) const {
    const QByteArray text = body.is_null() ? QByteArray() : toJsonText(body).toUtf8();
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\n";
    if (!bearer.isEmpty()) out += "Authorization: Bearer " + bearer.toUtf8() + "\r\n";
    out += "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text;
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(out);
  }
  struct Session {
    QString access, refresh;
  };
  Session signIn(const QString& email, const QString& password) const {
    const RawHttpAnswer answer =
        call("POST", "/auth/v1/token?grant_type=password", Json{{"email", email}, {"password", password}});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    const Json json = Json::parse(answer.body.toStdString(), nullptr, false);
    return {jsonString(json, "access_token"), jsonString(json, "refresh_token")};
  }
  int readPatients(const Session& s) const {
    return call("GET", "/rest/v1/patients?select=id", Json(), s.access).status;
  }
  int readOwnUser(const Session& s) const { return call("GET", "/auth/v1/user", Json(), s.access).status; }
  int refresh(const Session& s) const {
    return call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", s.refresh}}).status;
  }
  Json function(const QByteArray& name, const Json& body, const Session& s) const {
    const RawHttpAnswer answer = call("POST", "/functions/v1/" + name, body, s.access);
    EXPECT_EQ(answer.status, 200) << name.toStdString() << ": " << answer.body.toStdString();
    return Json::parse(answer.body.toStdString(), nullptr, false);
  }
};

// Each road, for a member signed in on one desk (and, for her own change,
// on the desk she changes it from): afterwards the first desk's access
// token reads nothing (the server ends it at once, well within its life),
// its refresh token gives no new one, and she signs in again.
TEST_F(StandInAccountSafetyTest, EveryRoadThatEndsAnAccountsAccessEndsTheSessionsTakenBeforeIt) {
  const Session owner = signIn(owner_.email, owner_.password);
  const QString newPassword = QStringLiteral("lotus-root-canal-42");
  struct Road {
    const char* name;
    // Ends the member's access; answers the password she signs in with
    // next, and the session it was done from that stays in (if any).
    std::function<QString(const BackendStandIn::Account&, Session& kept)> end;
    // Whether her new sign-in reads the clinic's rows.
    bool readsAfter;
    // Why the refresh refusal says the session ended.
    const char* why;
  };
  const Road roads[] = {
      {"a reset by an SMS code",
       [&](const BackendStandIn::Account& member, Session&) {
         const QString mobile = QStringLiteral("09351110001");
         EXPECT_EQ(
             call("POST", "/functions/v1/sms-otp", Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", mobile}})
                 .status,
             200);
         const RawHttpAnswer reset = call("POST", "/functions/v1/sms-otp",
                                          Json{{"action", "reset"},
                                               {"mobile", mobile},
                                               {"username", member.username},
                                               {"code", standIn_->lastSmsCode(mobile)},
                                               {"password", newPassword}});
         EXPECT_EQ(reset.status, 200) << reset.body.toStdString();
         return newPassword;
       },
       true, "password_changed"},
      {"a reset by a recovery code",
       [&](const BackendStandIn::Account& member, Session&) {
         const Session own = signIn(member.email, member.password);
         const Json codes = function("regenerate-recovery-codes", Json::object(), own).value("codes", Json::array());
         EXPECT_FALSE(codes.empty());
         const RawHttpAnswer reset = call("POST", "/functions/v1/recovery-code-reset",
                                          Json{{"username", member.username},
                                               {"code", codes.empty() ? Json("") : codes[0]},
                                               {"new_password", newPassword}});
         EXPECT_EQ(reset.status, 200) << reset.body.toStdString();
         return newPassword;
       },
       true, "password_changed"},
      {"a change by its owner on another desk",
       [&](const BackendStandIn::Account& member, Session& kept) {
         kept = signIn(member.email, member.password);
         const RawHttpAnswer changed = call("PUT", "/auth/v1/user", Json{{"password", newPassword}}, kept.access);
         EXPECT_EQ(changed.status, 200) << changed.body.toStdString();
         return newPassword;
       },
       true, "password_changed"},
      {"a password set from Team",
       [&](const BackendStandIn::Account& member, Session&) {
         return QString::fromStdString(
             function("manage-member", Json{{"action", "admin-reset-member-password"}, {"member_id", member.memberId}},
                      owner)
                 .value("temp_password", std::string()));
       },
       true, "password_changed"},
      {"a member removed from the clinic",
       [&](const BackendStandIn::Account& member, Session&) {
         function("manage-member", Json{{"action", "disable"}, {"member_id", member.memberId}}, owner);
         return member.password;
       },
       false, "member_off"},
  };
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ++n;
    const QString tag = QString::number(n);
    const BackendStandIn::Account member = standIn_->addMember(
        owner_.clinicId, QStringLiteral("desk%1@clinic.test").arg(tag), QStringLiteral("desk-molar-canal-%1").arg(tag),
        QStringLiteral("receptionist"), QStringLiteral("Desk %1").arg(tag), QStringLiteral("desk%1").arg(tag),
        QStringLiteral("0935111000") + tag);
    const Session before = signIn(member.email, member.password);
    ASSERT_EQ(readPatients(before), 200);
    Session kept;
    const QString password = road.end(member, kept);

    EXPECT_EQ(readPatients(before), 401) << "the access token taken before reads nothing";
    EXPECT_EQ(readOwnUser(before), 401);
    const RawHttpAnswer refused =
        call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", before.refresh}});
    EXPECT_EQ(refused.status, 400) << "its refresh token gives no new token";
    EXPECT_EQ(jsonString(Json::parse(refused.body.toStdString(), nullptr, false), "reason"), QLatin1String(road.why))
        << "and says why the session ended";
    if (!kept.access.isEmpty()) {
      EXPECT_EQ(readPatients(kept), 200) << "the desk she changed it from stays in";
      EXPECT_EQ(refresh(kept), 200);
    }
    const Session after = signIn(member.email, password);
    EXPECT_EQ(readOwnUser(after), 200);
    if (road.readsAfter) EXPECT_EQ(readPatients(after), 200);
  }
  EXPECT_EQ(readPatients(owner), 200) << "the owner who acted stays in";
}

// A device removed from the account: from the removal on, its sessions
// reach nothing of the clinic (only the device's own row, from which it
// learns it was removed and wipes what it holds), and they never come back:
// allowed again, the device signs in anew. Her other device keeps its session.
TEST_F(StandInAccountSafetyTest, ADeviceRemovedEndsTheSessionsItHolds) {
  const Session owner = signIn(owner_.email, owner_.password);
  const BackendStandIn::Account member =
      standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"), QStringLiteral("desk-molar-canal-1"),
                          QStringLiteral("receptionist"), QStringLiteral("Desk"), QStringLiteral("desk"));
  const auto registerDevice = [&](const Session& s, const QString& id) {
    const RawHttpAnswer answer =
        call("POST", "/rest/v1/rpc/register_clinic_device",
             Json{{"p_device_id", id}, {"p_device_secret", QString(43, u'k') + id.right(1)}, {"p_platform", "linux"}},
             s.access);
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return Json::parse(answer.body.toStdString(), nullptr, false);
  };
  const Session removed = signIn(member.email, member.password);
  const QString row = jsonString(registerDevice(removed, QStringLiteral("install-a")), "id");
  const Session other = signIn(member.email, member.password);
  registerDevice(other, QStringLiteral("install-b"));
  ASSERT_EQ(readPatients(removed), 200);
  const auto procedure = [&](const QByteArray& name) {
    const RawHttpAnswer answer = call("POST", "/rest/v1/rpc/" + name, Json{{"p_device_row", row}}, owner.access);
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
  };

  procedure("revoke_clinic_device");
  EXPECT_EQ(readPatients(removed), 403) << "a removed device reads nothing of the clinic";
  EXPECT_TRUE(jsonBool(registerDevice(removed, QStringLiteral("install-a")), "revoked")) << "and learns it was removed";
  procedure("allow_clinic_device");
  EXPECT_EQ(readPatients(removed), 401) << "allowed again, its session taken before stays out";
  EXPECT_EQ(readOwnUser(removed), 401);
  EXPECT_EQ(refresh(removed), 400);

  EXPECT_EQ(readPatients(other), 200) << "her other device is not the one removed";
  EXPECT_EQ(refresh(other), 200);
  const Session anew = signIn(member.email, member.password);
  EXPECT_FALSE(jsonBool(registerDevice(anew, QStringLiteral("install-a")), "revoked"));
  EXPECT_EQ(readPatients(anew), 200);
}

// Every road that sets a password refuses the account's own names, for a
// clinic named in Persian and one named in English, the Persian names written
// in Latin letters too, and the Persian word for "password" with a run; each
// server function's refusal names which of them the password is too close
// to, or that it is easy to guess; a strong password (a Persian passphrase
// for a clinic named in Persian) is then taken on each road. A refusal
// spends no code: the code sent serves the next try.
TEST_F(StandInAccountSafetyTest, EveryRoadRefusesAPasswordThatIsTheAccountsOwnName) {
  struct Clinic {
    const char* name;
    QString clinicName, personName, username, mobile;
    bool fa;
    // The names as written in Latin letters, with the reason each is refused for.
    std::vector<std::pair<QString, const char*>> inLatin = {};
    QString strong = QStringLiteral("blue-harbor-lantern-71");
  };
  const Clinic clinics[] = {
      {"named in Persian", QStringLiteral("دندانپزشکی مهرگان"), QStringLiteral("سارا احمدی"),
       QStringLiteral("sara.ahmadi"), QStringLiteral("0912123456"), true},
      {"named in English", QStringLiteral("Arya Dental"), QStringLiteral("Kaveh Rostami"), QStringLiteral("kaveh_r"),
       QStringLiteral("0935765432"), false},
      {"named in Persian, its names typed in Latin letters",
       QStringLiteral("دندانپزشکی نگین"),
       QStringLiteral("مریم کاظمی"),
       QStringLiteral("maryam_k"),
       QStringLiteral("0912555443"),
       true,
       {{QStringLiteral("kazemi1375"), "person_name"}, {QStringLiteral("dandanpezeshkinegin"), "clinic_name"}},
       QStringLiteral("کتاب‌های کهنه زیر باران")},
  };
  // A road's try of one password: its status, its refusal's code and the reason it names.
  struct Answer {
    int status;
    QString code, reason;
  };
  using Try = std::function<Answer(const QString& password)>;
  const auto answerOf = [](const RawHttpAnswer& a) {
    const Json json = Json::parse(a.body.toStdString(), nullptr, false);
    QString code = jsonString(json, "error");
    if (code.isEmpty()) code = jsonString(json, "error_code");
    return Answer{a.status, code, jsonString(json, "reason")};
  };
  int n = 0;
  for (const Clinic& clinic : clinics) {
    SCOPED_TRACE(clinic.name);
    const QString tag = QString::number(++n);
    const BackendStandIn::Account founder =
        standIn_->seedClinic(clinic.clinicName, QStringLiteral("founder%1@clinic.test").arg(tag),
                             QStringLiteral("founder-molar-canal-%1").arg(tag));
    const Session founderSession = signIn(founder.email, founder.password);
    const QString inviteCode = QStringLiteral("HHHH777%1").arg(tag);
    standIn_->addInvite(inviteCode, founder.clinicId, QStringLiteral("receptionist"));
    // Who the road's account is: user names and mobiles are each account's own.
    struct Person {
      QString username, mobile;
    };
    struct Road {
      const char* name;
      // Sets the road up for the person; answers its try.
      std::function<Try(const Person&)> open;
      // Whether the road weighs the mobile before the caller proves the
      // account is hers: a recovery code's road knows no mobile until its
      // code holds, and a password of digits alone is easy to guess anyway.
      bool mobileBeforeTheCode = true;
    };
    const auto member = [&](const Person& who) {
      return standIn_->addMember(founder.clinicId, who.username + QStringLiteral("@clinic.test"),
                                 QStringLiteral("desk-molar-canal-%1").arg(tag), QStringLiteral("receptionist"),
                                 clinic.personName, who.username, who.mobile);
    };
    const auto firstPassword = [&](const Session& own) -> Try {
      return [this, answerOf, own](const QString& p) {
        return answerOf(call("PUT", "/auth/v1/user", Json{{"password", p}}, own.access));
      };
    };
    const Road roads[] = {
        {"a sign-up",
         [&](const Person& who) -> Try {
           return [&, who](const QString& p) {
             return answerOf(call("POST", "/functions/v1/create-clinic",
                                  Json{{"self_signup", true},
                                       {"username", who.username},
                                       {"password", p},
                                       {"display_name", clinic.personName},
                                       {"name", clinic.clinicName},
                                       {"contact_phone", who.mobile}}));
           };
         }},
        {"joining by an invite code",
         [&](const Person& who) -> Try {
           return [&, who](const QString& p) {
             return answerOf(call("POST", "/functions/v1/create-clinic",
                                  Json{{"invite_signup", true},
                                       {"invite_code", inviteCode},
                                       {"username", who.username},
                                       {"password", p},
                                       {"display_name", clinic.personName},
                                       {"contact_phone", who.mobile}}));
           };
         }},
        {"a reset by an SMS code",
         [&](const Person& who) -> Try {
           member(who);
           EXPECT_EQ(call("POST", "/functions/v1/sms-otp",
                          Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", who.mobile}})
                         .status,
                     200);
           const QString code = standIn_->lastSmsCode(who.mobile);
           return [&, who, code](const QString& p) {
             return answerOf(call("POST", "/functions/v1/sms-otp",
                                  Json{{"action", "reset"}, {"mobile", who.mobile}, {"code", code}, {"password", p}}));
           };
         }},
        {"a reset by a recovery code",
         [&](const Person& who) -> Try {
           const BackendStandIn::Account m = member(who);
           const Json codes = function("regenerate-recovery-codes", Json::object(), signIn(m.email, m.password))
                                  .value("codes", Json::array());
           const QString code = codes.empty() ? QString() : jsonText(codes[0]);
           return [&, who, code](const QString& p) {
             return answerOf(call("POST", "/functions/v1/recovery-code-reset",
                                  Json{{"username", who.username}, {"code", code}, {"new_password", p}}));
           };
         },
         false},
        {"a change by its owner",
         [&](const Person& who) -> Try {
           const BackendStandIn::Account m = member(who);
           return firstPassword(signIn(m.email, m.password));
         }},
        {"the first password after one set from Team",
         [&](const Person& who) -> Try {
           const BackendStandIn::Account m = member(who);
           const QString temporary = QString::fromStdString(
               function("manage-member", Json{{"action", "admin-reset-member-password"}, {"member_id", m.memberId}},
                        founderSession)
                   .value("temp_password", std::string()));
           return firstPassword(signIn(m.email, temporary));
         }},
    };
    int r = 0;
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      const Person who{clinic.username + QString::number(++r) + tag, clinic.mobile + QString::number(r)};
      const QString digits = clinic.fa ? QStringLiteral("۱۴۰۳") : QStringLiteral("2024");
      std::vector<std::pair<QString, const char*>> guessable = {
          {clinic.clinicName, "clinic_name"},
          {clinic.clinicName + digits, "clinic_name"},
          {clinic.personName, "person_name"},
          {clinic.personName + QStringLiteral(" ") + digits, "person_name"},
          {who.username, "username"},
          {who.username + QStringLiteral("!99"), "username"},
          {who.mobile, "mobile"},
          // The mobile as written with its country code, and in the other digit set with one more digit.
          {clinic.fa ? QStringLiteral("+98 ") + who.mobile.mid(1) : QStringLiteral("۰") + who.mobile.mid(1) + u'۷',
           "mobile"},
          {QStringLiteral("گذرواژه123"), "easy_to_guess"},
      };
      guessable.insert(guessable.end(), clinic.inLatin.begin(), clinic.inLatin.end());
      const Try attempt = road.open(who);
      for (const auto& [password, reason] : guessable) {
        SCOPED_TRACE(password.toStdString());
        const Answer answer = attempt(password);
        EXPECT_TRUE(answer.status == 400 || answer.status == 422) << answer.status;
        EXPECT_EQ(answer.code, u"weak_password");
        // The server functions say why; the authentication service's own route answers in its words.
        if (answer.status == 400)
          EXPECT_EQ(answer.reason, QLatin1String(reason) == u"mobile" && !road.mobileBeforeTheCode
                                       ? QStringLiteral("easy_to_guess")
                                       : QString::fromLatin1(reason));
      }
      const Answer answer = attempt(clinic.strong);
      EXPECT_EQ(answer.status, 200) << answer.code.toStdString();
    }
  }
}

}  // namespace
}  // namespace qiv::test
