// "send-intake-link" through the backend client against the local backend:
// who may ask (the right to contact patients), for whom (a live, reachable
// patient of the caller's clinic), to which address (the patient's own, or a
// minor's household head's), what it answers (a bare 200, the refusal codes)
// and what it records instead of a mail; and how the app reads each answer.

#include "data/forms/intake_link_sender.h"
#include "core/errors/backend_errors.h"
#include "support/backend/backend_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class IntakeLinkCall : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    other_ = standIn_->seedClinic(QStringLiteral("Other Dental"), QStringLiteral("other@clinic.test"),
                                  QStringLiteral("other-pass-1"));
    putPatient("p-adult", owner_.clinicId, "sara@example.com", "1990-04-02");
    putPatient("p-head", owner_.clinicId, "reza@example.com", "1980-01-01", "fam-1");
    putPatient("p-minor", owner_.clinicId, std::nullopt, "2018-06-01", "fam-1");
    putPatient("p-archived", owner_.clinicId, "old@example.com", "1970-01-01", std::nullopt, "archived");
    // Active, not deleted and with an address on record, so the refusal of this patient cannot be
    // laid to a missing or mismatched address.
    putPatient("demo-p", owner_.clinicId, "demo@example.com", "1990-01-01");
    putPatient("p-deleted", owner_.clinicId, "gone@example.com", "1990-01-01", std::nullopt, "active", true);
    putPatient("p-elsewhere", other_.clinicId, "far@example.com", "1990-01-01");
    standIn_->putRow(QStringLiteral("families"), Json{{"id", "fam-1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"head_of_household_patient_id", "p-head"},
                                                      {"updated_at", "2031-05-01T00:00:00.000Z"},
                                                      {"deleted", false}});
  }
  // A missing email or family is written as an explicit null, not left out of the row. The
  // defaults give an active, undeleted patient without a family, so a call names only what sets
  // its patient apart.
  void putPatient(const char* id, const QString& clinic, std::optional<QString> email, const char* born,
                  std::optional<QString> family = std::nullopt, const char* status = "active", bool deleted = false) {
    standIn_->putRow(QStringLiteral("patients"), Json{{"id", id},
                                                      {"clinic_id", clinic},
                                                      {"first_name", "Sara"},
                                                      {"last_name", "Karimi"},
                                                      {"email", email ? Json(*email) : Json()},
                                                      {"date_of_birth", born},
                                                      {"family_id", family ? Json(*family) : Json()},
                                                      {"status", status},
                                                      {"updated_at", "2031-05-01T00:00:00.000Z"},
                                                      {"deleted", deleted}});
  }
  // The function's own answer: its status and body, a refusal included.
  std::pair<int, Json> call(const BackendStandIn::Account& who, const Json& body) {
    // A refusal arrives as a FunctionCallException and is folded into the same pair as a success,
    // so tests compare both alike. An exception of another type passes through and fails the test.
    try {
      const FunctionResponse r =
          runTask(signedInClient(who).functions().invoke(QStringLiteral("send-intake-link"), body));
      return {r.status, r.data};
    } catch (const FunctionCallException& e) {
      return {e.status(), e.body()};
    }
  }
  // The language is fixed to "en" here; the refusal table calls sendIntakeLink itself because its
  // language varies.
  IntakeLinkSent send(const BackendStandIn::Account& who, const QString& patient, const QString& email) {
    return runTask(
        sendIntakeLink(commsFunctionCall(signedInClient(who).functions()), patient, email, QStringLiteral("en")));
  }
  // Counts this function's messages alone. An entry without a "function" field reads as an empty
  // string and is passed over.
  int recorded() const {
    int count = 0;
    for (const Json& m : standIn_->sentMessages())
      if (m.value("function", std::string()) == "send-intake-link") ++count;
    return count;
  }

  BackendStandIn::Account other_;
};

TEST_F(IntakeLinkCall, APatientsOwnAddressOrAMinorsHeadIsRecordedAndAnsweredWithABare200) {
  const auto own = call(owner_, intakeLinkBody("p-adult", " Sara@Example.com ", "en"));
  EXPECT_EQ(own.first, 200);
  // An empty answer may be read as null or as an empty string, and either counts as a bare 200.
  EXPECT_TRUE(own.second.is_null() || (own.second.is_string() && own.second.get<QString>().isEmpty()))
      << own.second.dump();
  EXPECT_EQ(call(owner_, intakeLinkBody("p-minor", "reza@example.com", "fa")).first, 200);
  const QList<Json> sent = standIn_->sentMessages();
  // Stops the test here if the count is off, since the checks below index both entries.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].value("function", std::string()), "send-intake-link");
  EXPECT_EQ(sent[0].value("to", std::string()), "sara@example.com");
  EXPECT_EQ(sent[0].value("clinic_id", std::string()), owner_.clinicId.toStdString());
  EXPECT_EQ(sent[1].value("to", std::string()), "reza@example.com");
  EXPECT_TRUE(QString::fromStdString(sent[1].value("text", std::string())).contains(u"(fa)"));
  // The app reads a bare 200 as sent.
  EXPECT_EQ(send(owner_, "p-adult", "sara@example.com"), IntakeLinkSent::sent);
}

TEST_F(IntakeLinkCall, RefusalsAndHowTheAppReadsThem) {
  const auto lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"),
                                       QStringLiteral("lab-pass-12"), QStringLiteral("lab"));
  const auto paused = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                          QStringLiteral("desk-pass-12"), QStringLiteral("receptionist"));
  // The stored row is read whole and put back with one field changed, so the account can still
  // sign in and the 403 comes from the function, not from the sign-in.
  Json member = *standIn_->row(QStringLiteral("clinic_members"), paused.memberId);
  member["status"] = "paused";
  standIn_->putRow(QStringLiteral("clinic_members"), member);
  // status and code are compared with the raw answer, read with what the app makes of it: the 403
  // cases read as refused, the 400 cases as notSent.
  struct Case {
    const char* what;
    const BackendStandIn::Account* caller;
    Json body;
    int status;
    const char* code;
    IntakeLinkSent read;
  };
  const Case cases[] = {
      {"a lab seat", &lab, intakeLinkBody("p-adult", "sara@example.com", "en"), 403, "no_contact_permission",
       IntakeLinkSent::refused},
      {"a paused member", &paused, intakeLinkBody("p-adult", "sara@example.com", "en"), 403, "no_contact_permission",
       IntakeLinkSent::refused},
      {"another clinic's patient", &owner_, intakeLinkBody("p-elsewhere", "far@example.com", "en"), 400,
       "recipient_not_patient", IntakeLinkSent::notSent},
      {"the caller's patient from the other clinic", &other_, intakeLinkBody("p-adult", "sara@example.com", "en"), 400,
       "recipient_not_patient", IntakeLinkSent::notSent},
      {"a deleted patient", &owner_, intakeLinkBody("p-deleted", "gone@example.com", "en"), 400,
       "recipient_not_patient", IntakeLinkSent::notSent},
      {"an archived patient", &owner_, intakeLinkBody("p-archived", "old@example.com", "en"), 400,
       "recipient_not_patient", IntakeLinkSent::notSent},
      {"the demo patient", &owner_, intakeLinkBody("demo-p", "demo@example.com", "en"), 400, "recipient_not_patient",
       IntakeLinkSent::notSent},
      {"an address not on the record", &owner_, intakeLinkBody("p-adult", "someone@else.com", "en"), 400,
       "recipient_not_patient", IntakeLinkSent::notSent},
      {"the head's address for an adult", &owner_, intakeLinkBody("p-adult", "reza@example.com", "en"), 400,
       "recipient_not_patient", IntakeLinkSent::notSent},
      {"an unknown patient", &owner_, intakeLinkBody("p-none", "sara@example.com", "en"), 400, "recipient_not_patient",
       IntakeLinkSent::notSent},
      {"two addresses", &owner_, intakeLinkBody("p-adult", "sara@example.com, reza@example.com", "en"), 400,
       "one_recipient", IntakeLinkSent::notSent},
      {"another language", &owner_, intakeLinkBody("p-adult", "sara@example.com", "de"), 400, "invalid_input",
       IntakeLinkSent::notSent},
      {"no patient id", &owner_, Json{{"email", "sara@example.com"}, {"lang", "en"}}, 400, "invalid_input",
       IntakeLinkSent::notSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [status, body] = call(*c.caller, c.body);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(body.value("error", std::string()), c.code) << body.dump();
    // sendIntakeLink takes a patient id and an address, so the body without an id is checked by
    // the raw call alone.
    if (c.body.contains("patientId") && c.body.contains("email"))
      EXPECT_EQ(runTask(sendIntakeLink(commsFunctionCall(signedInClient(*c.caller).functions()),
                                       c.body["patientId"].get<QString>(), c.body["email"].get<QString>(),
                                       c.body["lang"].get<QString>())),
                c.read);
  }
  // Read after the loop, so it covers the raw calls and the app's calls together: 13 of the first
  // and 12 of the second, none of which may leave a message.
  EXPECT_EQ(recorded(), 0) << "nothing refused is recorded";
}

}  // namespace
}  // namespace qiv::test
