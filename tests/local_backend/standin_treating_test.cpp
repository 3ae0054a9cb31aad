// A member's own step into treating patients ("manage-member"
// "treat_patients") and the codes a caller types, over HTTP as any caller
// would send them: each caller acts on herself alone and only where her
// seat allows; the owner's "no" takes back what her "yes" gave; a dentist
// taken off the schedule is named again by the provider she was; a code one
// digit longer or shorter than the one sent serves nobody.

#include "domain/access/permission_catalog.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/raw_http.h"
#include "support/qstring_printer.h"

#include <functional>
#include <map>

namespace qiv::test {
namespace {

class StandInTreatingTest : public BackendFixture {
 protected:
  RawHttpAnswer call(const QByteArray& target, const Json& body, const QString& bearer = {}) const {
    const QByteArray text = toJsonText(body).toUtf8();
    QByteArray out = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + standIn_->anonKey().toUtf8() +
                     "\r\nContent-Type: application/json\r\n";
    if (!bearer.isEmpty()) out += "Authorization: Bearer " + bearer.toUtf8() + "\r\n";
    out += "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text;
    RawHttpConnection connection(standIn_->port());
    return connection.exchange(out);
  }
  QString tokenOf(const BackendStandIn::Account& a) const {
    const RawHttpAnswer answer =
        call("/auth/v1/token?grant_type=password", Json{{"email", a.email}, {"password", a.password}});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return jsonString(Json::parse(answer.body.toStdString(), nullptr, false), "access_token");
  }
  std::pair<int, QString> manage(const BackendStandIn::Account& caller, Json body) const {
    const RawHttpAnswer answer = call("/functions/v1/manage-member", body, tokenOf(caller));
    return {answer.status, jsonString(Json::parse(answer.body.toStdString(), nullptr, false), "error")};
  }
  Json memberRow(const QString& memberId) const {
    return standIn_->row(QStringLiteral("clinic_members"), memberId).value_or(Json::object());
  }
  // A member row as the step may change it.
  static Json treating(const Json& row) {
    return Json{{"is_provider", row.value("is_provider", Json())},
                {"provider_id", row.value("provider_id", Json())},
                {"capabilities", row.value("capabilities", Json::object())}};
  }
  BackendStandIn::Account member(const char* role) {
    return standIn_->addMember(owner_.clinicId, QStringLiteral("%1@clinic.test").arg(QLatin1String(role)),
                               QStringLiteral("%1-molar-canal-7").arg(QLatin1String(role)), QString::fromLatin1(role),
                               QStringLiteral("Mina %1").arg(QLatin1String(role)));
  }
};

// Who asks, and what comes of it: a seat that may not treat is refused in
// its own words and nothing changes; whoever may acts on her own row alone,
// whatever member the request names; the owner alone takes the personal
// clinical grants, a dentist only her schedule link.
TEST_F(StandInTreatingTest, EachCallerTreatsPatientsHerselfAloneAndOnlyWhereHerSeatAllows) {
  const BackendStandIn::Account receptionist = member("receptionist");
  const BackendStandIn::Account assistant = member("assistant");
  const BackendStandIn::Account lab = member("lab");
  const BackendStandIn::Account dentist = member("dentist");
  const struct {
    const char* name;
    const BackendStandIn::Account* caller;
    // The member the request names besides itself; empty: none.
    QString names;
    int status;
    QString error;
    bool becomesProvider, ownerGrants;
  } cases[] = {
      {"the receptionist", &receptionist, {}, 403, QStringLiteral("owner_only"), false, false},
      {"the receptionist naming the dentist", &receptionist, dentist.memberId, 403, QStringLiteral("owner_only"), false,
       false},
      {"the assistant", &assistant, {}, 403, QStringLiteral("owner_only"), false, false},
      {"the lab seat", &lab, {}, 409, QStringLiteral("lab_cannot_be_provider"), false, false},
      {"the dentist naming the receptionist", &dentist, receptionist.memberId, 200, {}, true, false},
      {"the owner naming the assistant", &owner_, assistant.memberId, 200, {}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<QString, Json> before;
    for (const BackendStandIn::Account* a :
         {&receptionist, &assistant, &lab, &dentist, static_cast<const BackendStandIn::Account*>(&owner_)})
      before[a->memberId] = treating(memberRow(a->memberId));
    Json body{{"action", "treat_patients"}, {"value", true}};
    if (!c.names.isEmpty()) body["member_id"] = c.names;
    const auto [status, error] = manage(*c.caller, body);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(error, c.error);
    for (const auto& [id, was] : before) {
      if (id == c.caller->memberId) continue;
      EXPECT_EQ(treating(memberRow(id)), was) << "another member's row is untouched";
    }
    const Json own = memberRow(c.caller->memberId);
    if (!c.becomesProvider) {
      EXPECT_EQ(treating(own), before[c.caller->memberId]) << "a refused step changes nothing";
      continue;
    }
    EXPECT_TRUE(jsonBool(own, "is_provider"));
    EXPECT_FALSE(jsonString(own, "provider_id").isEmpty()) << "named on the schedule";
    const Json grants = own.value("capabilities", Json::object());
    for (Capability right : PermissionCatalog::treatingOwnerGrants())
      EXPECT_EQ(grants.contains(capabilityName(right).toStdString()), c.ownerGrants)
          << capabilityName(right).toStdString();
  }
}

// The owner's "I do not treat patients" takes back off what her "yes" gave
// her (the personal clinical grants, the provider flag), and a personal
// exception she held before stays as it was.
TEST_F(StandInTreatingTest, TheOwnersNoTakesBackTheClinicalGrantsHerYesGave) {
  Json row = memberRow(owner_.memberId);
  row["capabilities"] = Json{{"patientRecordsWrite", false}};
  standIn_->putRow(QStringLiteral("clinic_members"), row);
  const Json before = memberRow(owner_.memberId).value("capabilities", Json::object());
  ASSERT_EQ(before, (Json{{"patientRecordsWrite", false}}));

  ASSERT_EQ(manage(owner_, Json{{"action", "treat_patients"}, {"value", true}}).first, 200);
  ASSERT_NE(memberRow(owner_.memberId).value("capabilities", Json::object()), before) << "the yes gave grants";
  ASSERT_EQ(manage(owner_, Json{{"action", "treat_patients"}, {"value", false}}).first, 200);
  const Json after = memberRow(owner_.memberId);
  EXPECT_FALSE(jsonBool(after, "is_provider"));
  EXPECT_EQ(after.value("capabilities", Json::object()), before);
}

// Provider status given up through the Team page's "Remove provider status"
// ("set_provider" false): on the owner's own row it is her "I do not treat
// patients" and takes back what her "yes" gave; on a dentist's row the
// owner's exceptions for her stay as they were.
TEST_F(StandInTreatingTest, RemovingProviderStatusTakesBackOnlyTheOwnersTreatingGrants) {
  const BackendStandIn::Account dentist = member("dentist");
  const Json kept{{"patientRecordsWrite", false}};
  Json dentistGrants = kept;
  for (Capability right : PermissionCatalog::treatingOwnerGrants())
    dentistGrants[capabilityName(right).toStdString()] = true;
  const struct {
    const char* name;
    const BackendStandIn::Account* target;
    Json capabilitiesBefore;
    Json capabilitiesAfter;
  } cases[] = {
      {"the owner's own row", &owner_, kept, kept},
      {"a dentist's row", &dentist, dentistGrants, dentistGrants},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json row = memberRow(c.target->memberId);
    row["capabilities"] = c.capabilitiesBefore;
    standIn_->putRow(QStringLiteral("clinic_members"), row);
    if (c.target == &owner_) {
      ASSERT_EQ(manage(owner_, Json{{"action", "treat_patients"}, {"value", true}}).first, 200);
      const Json granted = memberRow(owner_.memberId).value("capabilities", Json::object());
      for (Capability right : PermissionCatalog::treatingOwnerGrants())
        ASSERT_EQ(granted.value(capabilityName(right).toStdString(), Json()), Json(true));
    } else {
      ASSERT_EQ(
          manage(owner_, Json{{"action", "set_provider"}, {"member_id", c.target->memberId}, {"is_provider", true}})
              .first,
          200);
    }
    ASSERT_TRUE(jsonBool(memberRow(c.target->memberId), "is_provider"));

    const auto [status, error] =
        manage(owner_, Json{{"action", "set_provider"}, {"member_id", c.target->memberId}, {"is_provider", false}});
    ASSERT_EQ(status, 200) << error.toStdString();
    const Json after = memberRow(c.target->memberId);
    EXPECT_FALSE(jsonBool(after, "is_provider"));
    EXPECT_EQ(after.value("capabilities", Json::object()), c.capabilitiesAfter);
  }
}

// A dentist the owner took off the schedule, at her next work, is named
// again by the provider row she had: no second provider of her name.
TEST_F(StandInTreatingTest, ADentistTakenOffTheScheduleRelinksToTheProviderSheWas) {
  const BackendStandIn::Account dentist = member("dentist");
  ASSERT_EQ(manage(dentist, Json{{"action", "treat_patients"}, {"value", true}}).first, 200);
  const QString provider = jsonString(memberRow(dentist.memberId), "provider_id");
  ASSERT_FALSE(provider.isEmpty());
  const qsizetype providers = standIn_->rows(QStringLiteral("providers")).size();

  ASSERT_EQ(
      manage(owner_, Json{{"action", "link_provider"}, {"member_id", dentist.memberId}, {"provider_id", ""}}).first,
      200);
  ASSERT_TRUE(jsonString(memberRow(dentist.memberId), "provider_id").isEmpty()) << "off the schedule";
  ASSERT_EQ(manage(dentist, Json{{"action", "treat_patients"}, {"value", true}}).first, 200);
  EXPECT_EQ(jsonString(memberRow(dentist.memberId), "provider_id"), provider);
  EXPECT_EQ(standIn_->rows(QStringLiteral("providers")).size(), providers) << "no duplicate provider";
}

// Every kind of code the backend sends is refused one digit longer or one
// shorter than sent, and the code as sent still serves.
TEST_F(StandInTreatingTest, ACodeOneDigitLongerOrShorterThanSentIsRefused) {
  const QString memberMobile = QStringLiteral("09351112233");
  standIn_->createUser(QStringLiteral("ali") + standIn_->syntheticDomain(), QStringLiteral("ali-molar-canal-7"), {},
                       true, QStringLiteral("ali"), memberMobile);
  standIn_->setAutoConfirm(false);
  const QString newMobile = QStringLiteral("09127776655");
  const QString email = QStringLiteral("new.clinic@clinic.test");
  const struct {
    const char* name;
    std::function<void()> send;
    std::function<int(const QString&)> typeCode;
    std::function<QString()> sentCode;
  } cases[] = {
      {"an SMS reset code",
       [&] {
         ASSERT_EQ(
             call("/functions/v1/sms-otp", Json{{"action", "send"}, {"purpose", "reset"}, {"mobile", memberMobile}})
                 .status,
             200);
       },
       [&](const QString& code) {
         return call("/functions/v1/sms-otp", Json{{"action", "reset"},
                                                   {"mobile", memberMobile},
                                                   {"code", code},
                                                   {"password", "ali-new-molar-canal-8"}})
             .status;
       },
       [&] { return standIn_->lastSmsCode(memberMobile); }},
      {"an SMS sign-up code",
       [&] {
         ASSERT_EQ(call("/functions/v1/sms-otp", Json{{"action", "send"}, {"purpose", "signup"}, {"mobile", newMobile}})
                       .status,
                   200);
       },
       [&](const QString& code) {
         return call("/functions/v1/sms-otp",
                     Json{{"action", "verify"}, {"purpose", "signup"}, {"mobile", newMobile}, {"code", code}})
             .status;
       },
       [&] { return standIn_->lastSmsCode(newMobile); }},
      {"an e-mail sign-up code",
       [&] {
         ASSERT_EQ(call("/auth/v1/signup", Json{{"email", email}, {"password", "lotus-molar-canal-9"}}).status, 200);
       },
       [&](const QString& code) {
         return call("/auth/v1/verify", Json{{"type", "signup"}, {"email", email}, {"token", code}}).status;
       },
       [&] { return standIn_->lastEmailCode(email); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    const QString code = c.sentCode();
    ASSERT_EQ(code.size(), 6);
    for (const QString& near : {code + code.back(), code + QStringLiteral("0"), code.left(5)}) {
      SCOPED_TRACE(near.toStdString());
      const int status = c.typeCode(near);
      EXPECT_TRUE(status == 400 || status == 403) << status;
    }
    EXPECT_EQ(c.typeCode(code), 200);
  }
}

}  // namespace
}  // namespace qiv::test
