// The local backend's rules beyond the clinic, met as a client meets them:
// raw requests on 127.0.0.1 with the project's key and a caller's token.

#include "domain/access/permission_catalog.h"
#include "support/backend/local_backend.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace qiv::test {
namespace {

enum class RulesCaller { anon, receptionist, owner, lab, otherOwner };

struct RulesAnswer {
  int status = 0;
  QByteArray body;
  Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }
};

// A backend with two clinics: "Lotus" (owner, receptionist, lab seat, two
// patients of which one is named by a lab case, an audit entry, a client
// setting) and "Cedar" (owner, one patient).
class RulesBackend {
 public:
  RulesBackend() : backend_(dir_.path() + QStringLiteral("/standin")) {
    if (!backend_.start()) throw std::runtime_error("backend did not start");
    owner_ = backend_.seedClinic(QStringLiteral("Lotus"), QStringLiteral("owner@lotus.test"),
                                 QStringLiteral("owner-pass-1"));
    receptionist_ = backend_.addMember(owner_.clinicId, QStringLiteral("desk@lotus.test"),
                                       QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
    lab_ = backend_.addMember(owner_.clinicId, QStringLiteral("lab@lotus.test"), QStringLiteral("lab-pass-1"),
                              QStringLiteral("lab"));
    other_ = backend_.seedClinic(QStringLiteral("Cedar"), QStringLiteral("owner@cedar.test"),
                                 QStringLiteral("cedar-pass-1"));
    backend_.putRow(QStringLiteral("patients"), patient("pa1", owner_.clinicId));
    backend_.putRow(QStringLiteral("patients"), patient("pa2", owner_.clinicId));
    backend_.putRow(QStringLiteral("patients"), patient("pb1", other_.clinicId));
    backend_.putRow(QStringLiteral("lab_cases"), labCase());
    backend_.putRow(QStringLiteral("audit_log"), Json{{"id", "au1"},
                                                      {"clinic_id", owner_.clinicId},
                                                      {"user_id", receptionist_.userId},
                                                      {"action", "insert"},
                                                      {"updated_at", "2025-01-01T08:00:00.000Z"}});
    backend_.putRow(QStringLiteral("client_config"), Json{{"id", "crash"}, {"dsn", "https://crash.example.test/1"}});
  }

  static Json patient(const char* id, const QString& clinic) {
    return Json{{"id", id},
                {"clinic_id", clinic},
                {"first_name", "Sara"},
                {"last_name", "Karimi"},
                {"phone_number", "09121234567"},
                {"email", "sara@example.test"},
                {"date_of_birth", "1990-04-01"},
                {"national_id", "0012345678"},
                {"updated_at", "2025-01-01T08:00:00.000Z"},
                {"deleted", false}};
  }
  Json labCase() const {
    return Json{{"id", "case1"},
                {"clinic_id", owner_.clinicId},
                {"patient_id", "pa1"},
                {"lab_name", "North Lab"},
                {"sent_date", "2025-01-02"},
                {"expected_return_date", "2025-01-09"},
                {"status", "Sent"},
                {"notes", Json()},
                {"created_at", "2025-01-02T08:00:00.000Z"},
                {"updated_at", "2025-01-02T08:00:00.000Z"},
                {"deleted", false}};
  }

  const BackendStandIn::Account& account(RulesCaller caller) const {
    switch (caller) {
      case RulesCaller::receptionist: return receptionist_;
      case RulesCaller::lab: return lab_;
      case RulesCaller::otherOwner: return other_;
      default: return owner_;
    }
  }

  QString tokenOf(RulesCaller caller) {
    if (caller == RulesCaller::anon) return {};
    const BackendStandIn::Account& a = account(caller);
    const RulesAnswer answer = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                                    Json{{"email", a.email}, {"password", a.password}}.dump().c_str());
    if (answer.status != 200) throw std::runtime_error("sign-in failed: " + answer.body.toStdString());
    return QString::fromStdString(answer.json().value("access_token", std::string()));
  }

  // `{clinic}`, `{other_clinic}`, `{desk_member}`, `{owner_member}`,
  // `{desk_user}`, `{owner_user}`, `{other_user}` name the seeded ids.
  QString filled(QString text) const {
    text.replace(QStringLiteral("{clinic}"), owner_.clinicId);
    text.replace(QStringLiteral("{other_clinic}"), other_.clinicId);
    text.replace(QStringLiteral("{desk_member}"), receptionist_.memberId);
    text.replace(QStringLiteral("{owner_member}"), owner_.memberId);
    text.replace(QStringLiteral("{desk_user}"), receptionist_.userId);
    text.replace(QStringLiteral("{owner_user}"), owner_.userId);
    text.replace(QStringLiteral("{other_user}"), other_.userId);
    text.replace(QStringLiteral("{lab_user}"), lab_.userId);
    return text;
  }

  RulesAnswer call(const QByteArray& method, const QString& pathAndQuery, const QString& token,
                   const QByteArray& body = {}, const QByteArray& prefer = {}) {
    QNetworkRequest request(QUrl(backend_.baseUrl().toString() + pathAndQuery));
    request.setRawHeader("apikey", backend_.anonKey().toLatin1());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!prefer.isEmpty()) request.setRawHeader("Prefer", prefer);
    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    RulesAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
  }

  // Every row of the tables the rules guard, as stored.
  Json snapshot() const {
    Json all = Json::object();
    for (const char* table : {"patients", "lab_cases", "audit_log", "client_config", "clinics", "clinic_members",
                              "member_doctor_links", "clinic_roles", "profiles", "clinic_settings"}) {
      Json rows = Json::array();
      for (const Json& row : backend_.rows(QString::fromLatin1(table))) rows.push_back(row);
      all[table] = rows;
    }
    return all;
  }
  Json rowsOfClinic(const QString& clinic) const {
    Json out = Json::array();
    for (const Json& table : snapshot()) {
      for (const Json& row : table) {
        if (row.value("clinic_id", Json()) == Json(clinic) || row.value("id", Json()) == Json(clinic))
          out.push_back(row);
      }
    }
    return out;
  }

  QTemporaryDir dir_;
  BackendStandIn backend_;
  QNetworkAccessManager network_;
  BackendStandIn::Account owner_, receptionist_, lab_, other_;
};

struct RuleCase {
  const char* name;
  const char* table;  // with its query
  QByteArray method;
  RulesCaller caller;
  const char* body;  // placeholders as RulesBackend::filled
  int status;
  QByteArray prefer = {};
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) { return out << c.name; }

constexpr const char* kMerge = "resolution=merge-duplicates";
constexpr const char* kIgnore = "resolution=ignore-duplicates";
using RC = RulesCaller;

const RuleCase kRuleCases[] = {
    // A row keeps its id; a write never reaches a row of another clinic.
    {"IdChangeOntoAnotherClinicsRow", "patients?id=eq.pa1", "PATCH", RC::receptionist, R"({"id":"pb1"})", 400},
    {"IdChangeOntoOwnClinicsRow", "patients?id=eq.pa1", "PATCH", RC::receptionist, R"({"id":"pa2"})", 400},
    {"SameIdInThePatchBody", "patients?id=eq.pa1", "PATCH", RC::receptionist, R"({"id":"pa1","first_name":"Mina"})",
     204},
    {"UpsertOverAnotherClinicsRow", "patients", "POST", RC::receptionist,
     R"({"id":"pb1","clinic_id":"{clinic}","first_name":"X"})", 403, kMerge},
    {"MoveOwnRowToAnotherClinic", "patients?id=eq.pa1", "PATCH", RC::receptionist, R"({"clinic_id":"{other_clinic}"})",
     403},
    // Memberships, doctor links, roles and clinics: the backend's functions write them.
    {"MemberMakesItselfOwner", "clinic_members?id=eq.{desk_member}", "PATCH", RC::receptionist,
     R"({"role":"owner","is_owner":true})", 403},
    {"MemberChangesItsStatus", "clinic_members?id=eq.{desk_member}", "PATCH", RC::receptionist,
     R"({"status":"active","capabilities":{"userManagement":true}})", 403},
    {"OwnerChangesARoleOverRest", "clinic_members?id=eq.{desk_member}", "PATCH", RC::owner, R"({"role":"dentist"})",
     403},
    {"MemberDeletesAMembership", "clinic_members?id=eq.{owner_member}", "DELETE", RC::receptionist, "", 403},
    {"OwnerInsertsAMembership", "clinic_members", "POST", RC::owner,
     R"({"id":"m9","clinic_id":"{clinic}","user_id":"{other_user}","role":"owner","is_owner":true,"status":"active"})",
     403},
    {"MemberRepointsItsMembership", "clinic_members", "POST", RC::receptionist,
     R"({"id":"{desk_member}","clinic_id":"{clinic}","user_id":"{desk_user}","role":"manager"})", 403, kMerge},
    {"MemberLinksItselfToADoctor", "member_doctor_links", "POST", RC::receptionist,
     R"({"id":"l9","clinic_id":"{clinic}","member_id":"{desk_member}","doctor_member_id":"{owner_member}"})", 403},
    {"MemberRewritesARoleMatrix", "clinic_roles", "POST", RC::receptionist,
     R"({"id":"{clinic}:receptionist","clinic_id":"{clinic}","role":"receptionist","permissions":{"userManagement":true}})",
     403, kMerge},
    {"MemberTakesOverTheClinic", "clinics?id=eq.{clinic}", "PATCH", RC::receptionist, R"({"owner_id":"{desk_user}"})",
     403},
    {"MemberMovesItsProfileToAnotherClinic", "profiles?id=eq.{desk_user}", "PATCH", RC::receptionist,
     R"({"clinic_id":"{other_clinic}"})", 403},
    {"MemberRaisesItsProfileRole", "profiles?id=eq.{desk_user}", "PATCH", RC::receptionist, R"({"role":"owner"})", 403},
    {"MemberClearsItsPasswordFlag", "profiles?id=eq.{desk_user}", "PATCH", RC::receptionist,
     R"({"must_change_password":false})", 204},
    // The audit trail is appended to, by its author.
    {"AuditEntryRewritten", "audit_log?id=eq.au1", "PATCH", RC::receptionist, R"({"action":"delete"})", 403},
    {"AuditEntryDeleted", "audit_log?id=eq.au1", "DELETE", RC::owner, "", 403},
    {"AuditEntryUpsertedOver", "audit_log", "POST", RC::receptionist,
     R"({"id":"au1","clinic_id":"{clinic}","user_id":"{desk_user}","action":"delete"})", 403, kMerge},
    {"AuditEntryAgainIgnored", "audit_log", "POST", RC::receptionist,
     R"({"id":"au1","clinic_id":"{clinic}","user_id":"{desk_user}","action":"insert"})", 201, kIgnore},
    {"AuditEntryOfItsAuthor", "audit_log", "POST", RC::receptionist,
     R"({"id":"au2","clinic_id":"{clinic}","user_id":"{desk_user}","action":"insert"})", 201},
    {"AuditEntryInAnothersName", "audit_log", "POST", RC::receptionist,
     R"({"id":"au3","clinic_id":"{clinic}","user_id":"{owner_user}","action":"insert"})", 403},
    // A lab seat's moves of a case leave its own trail.
    {"AuditEntryOfALabSeat", "audit_log", "POST", RC::lab,
     R"({"id":"au4","clinic_id":"{clinic}","user_id":"{lab_user}","action":"update"})", 201},
    {"AuditEntryOfALabSeatInAnothersName", "audit_log", "POST", RC::lab,
     R"({"id":"au5","clinic_id":"{clinic}","user_id":"{desk_user}","action":"update"})", 403},
    // Client settings: read by all, written by none.
    {"ClientConfigReadWithTheKey", "client_config", "GET", RC::anon, "", 200},
    {"ClientConfigInsertedWithTheKey", "client_config", "POST", RC::anon, R"({"id":"x","dsn":"https://evil.test/1"})",
     401},
    {"ClientConfigPatchedWithTheKey", "client_config?id=eq.crash", "PATCH", RC::anon,
     R"({"dsn":"https://evil.test/1"})", 401},
    {"ClientConfigDeletedWithTheKey", "client_config?id=eq.crash", "DELETE", RC::anon, "", 401},
    {"ClientConfigPatchedByAnOwner", "client_config?id=eq.crash", "PATCH", RC::owner,
     R"({"dsn":"https://evil.test/1"})", 403},
    // A lab seat moves the clinic's cases along.
    {"LabMovesACaseOn", "lab_cases?id=eq.case1", "PATCH", RC::lab,
     R"({"status":"Received","updated_at":"2025-01-03T08:00:00.000Z"})", 204},
    {"LabPushesTheCaseWholeWithANewStatus", "lab_cases", "POST", RC::lab,
     R"({"id":"case1","clinic_id":"{clinic}","patient_id":"pa1","lab_name":"North Lab","sent_date":"2025-01-02",
        "expected_return_date":"2025-01-09","status":"Received","notes":null,"created_at":"2025-01-02T08:00:00Z",
        "updated_at":"2025-01-03T08:00:00.000Z","deleted":false})",
     201, kMerge},
    {"LabMovesACaseColumnWiseWithAStaleLabName", "lab_cases", "POST", RC::lab,
     R"({"status":"Received","id":"case1","clinic_id":"{clinic}","patient_id":"pa1","lab_name":"Old Lab",
        "sent_date":"2025-01-02","expected_return_date":"2025-01-09","updated_at":"2025-01-03T08:00:00.000Z",
        "changed_columns":["status"]})",
     201, kMerge},
    // What the editor offers a technician: the days and the notes.
    {"LabMovesTheDueDayAndWritesANote", "lab_cases?id=eq.case1", "PATCH", RC::lab,
     R"({"expected_return_date":"2025-01-12","notes":"shade A2","updated_at":"2025-01-03T08:00:00.000Z"})", 204},
    {"LabCorrectsTheSentDayColumnWise", "lab_cases", "POST", RC::lab,
     R"({"sent_date":"2025-01-03","id":"case1","clinic_id":"{clinic}","patient_id":"pa1","lab_name":"Old Lab",
        "updated_at":"2025-01-03T08:00:00.000Z","changed_columns":["sent_date"]})",
     201, kMerge},
    {"LabRenamesTheLabColumnWise", "lab_cases", "POST", RC::lab,
     R"({"lab_name":"Old Lab","id":"case1","clinic_id":"{clinic}","patient_id":"pa1",
        "updated_at":"2025-01-03T08:00:00.000Z","changed_columns":["lab_name"]})",
     403, kMerge},
    {"LabRepointsACase", "lab_cases?id=eq.case1", "PATCH", RC::lab, R"({"patient_id":"pa2"})", 403},
    {"LabOpensACaseToReadAPatient", "lab_cases", "POST", RC::lab,
     R"({"id":"case9","clinic_id":"{clinic}","patient_id":"pa2","lab_name":"North Lab","status":"Sent"})", 403},
    {"LabDeletesACase", "lab_cases?id=eq.case1", "DELETE", RC::lab, "", 403},
    {"LabEditsAPatientOfItsCases", "patients?id=eq.pa1", "PATCH", RC::lab, R"({"phone_number":"0"})", 403},
    {"LabEditsTheClinicSettings", "clinic_settings?id=eq.{clinic}", "PATCH", RC::lab, R"({"clinic_name":"Mine"})", 403},
    // The clinic's settings: by those who may change them, with a well-formed link name.
    {"DeskChangesTheClinicSettings", "clinic_settings", "POST", RC::receptionist,
     R"({"id":"{clinic}","clinic_id":"{clinic}","clinic_name":"Mine","updated_at":"2025-01-01T08:00:00.000Z"})", 403,
     kMerge},
    {"OwnerSetsAMalformedLinkName", "clinic_settings", "POST", RC::owner,
     R"({"id":"{clinic}","clinic_id":"{clinic}","public_booking_slug":"-lotus dental-","updated_at":"2025-01-01T08:00:00.000Z"})",
     403, kMerge},
    {"OwnerChangesTheClinicSettings", "clinic_settings", "POST", RC::owner,
     R"({"id":"{clinic}","clinic_id":"{clinic}","clinic_name":"Lotus Dental","public_booking_slug":"lotus-dental","updated_at":"2025-01-01T08:00:00.000Z"})",
     201, kMerge},
    // The clinic's clinicians: kept by whoever manages the team.
    {"DeskAddsAProvider", "providers", "POST", RC::receptionist,
     R"({"id":"pr1","clinic_id":"{clinic}","name":"Dr New","updated_at":"2025-01-01T08:00:00.000Z"})", 403, kMerge},
    {"OwnerAddsAProvider", "providers", "POST", RC::owner,
     R"({"id":"pr1","clinic_id":"{clinic}","name":"Dr New","updated_at":"2025-01-01T08:00:00.000Z"})", 201, kMerge},
};

class StandInRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StandInRulesTest, AnswersAsTheRuleSaysAndRefusesWithoutAChange) {
  const RuleCase& c = GetParam();
  RulesBackend b;
  const Json before = b.snapshot();
  const Json otherClinicBefore = b.rowsOfClinic(b.other_.clinicId);
  const RulesAnswer answer = b.call(c.method, QStringLiteral("/rest/v1/") + b.filled(QString::fromUtf8(c.table)),
                                    b.tokenOf(c.caller), b.filled(QString::fromUtf8(c.body)).toUtf8(), c.prefer);
  EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
  if (c.status >= 400) EXPECT_EQ(b.snapshot(), before) << "a refused write changed the store";
  EXPECT_EQ(b.rowsOfClinic(b.other_.clinicId), otherClinicBefore) << "another clinic's rows changed";
  EXPECT_EQ(b.call("HEAD", QStringLiteral("/rest/v1/"), {}).status, 200) << "the server stopped answering";
}

INSTANTIATE_TEST_SUITE_P(Rules, StandInRulesTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a lab seat reads of a patient

const char* const kLabReadPersonal[] = {"phone_number", "email", "date_of_birth", "national_id"};

TEST(StandInLabReadsTest, PatientsReachALabSeatWithoutTheirPersonalColumns) {
  RulesBackend b;
  const QString token = b.tokenOf(RC::lab);
  const Json rows = b.call("GET", QStringLiteral("/rest/v1/patients?select=*"), token).json();
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(rows.size(), 1u) << "only the patient of the clinic's case";
  EXPECT_EQ(rows[0].value("first_name", std::string()), "Sara");
  for (const char* column : kLabReadPersonal) EXPECT_FALSE(rows[0].contains(column)) << column;
  // A filter on a column the seat may not read finds nothing.
  EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?phone_number=eq.09121234567"), token).json(),
            Json::array());

  const RulesAnswer feed = b.call("POST", QStringLiteral("/rest/v1/rpc/sync_pull"), token,
                                  R"({"p_cursors":{"patients":{"since":"0"}},"p_limit":500})");
  const Json fed = feed.json().value("tables", Json::object()).value("patients", Json::object()).value("rows", Json());
  ASSERT_TRUE(fed.is_array()) << feed.body.toStdString();
  ASSERT_EQ(fed.size(), 1u);
  for (const char* column : kLabReadPersonal) EXPECT_FALSE(fed[0].contains(column)) << column;

  // The clinic's other members read the whole record.
  const Json desk =
      b.call("GET", QStringLiteral("/rest/v1/patients?id=eq.pa1"), b.tokenOf(RC::receptionist)).json().at(0);
  for (const char* column : kLabReadPersonal) EXPECT_TRUE(desk.contains(column)) << column;
}

// ---- columns the server keeps itself

// What the clinic's devices write, and what the server stores of it: the
// author from the caller's session, who completed a plan line, and a
// filing's answer, whatever the client sent in their place.
TEST(StandInServerColumnsTest, AuthorsCompletionAndFilingAnswersComeFromTheServer) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const QString owner = b.tokenOf(RC::owner);
  const auto post = [&b](const QString& token, const char* table, const Json& row) {
    Json body = row;
    body["clinic_id"] = b.owner_.clinicId;
    body["updated_at"] = "2025-02-01T08:00:00.000Z";
    return b.call("POST", QStringLiteral("/rest/v1/%1").arg(QLatin1String(table)), token, body.dump().c_str(), kMerge)
        .status;
  };
  const auto stored = [&b](const char* table, const char* id, const char* column) {
    return b.backend_.row(QString::fromLatin1(table), QString::fromLatin1(id))->value(column, Json());
  };
  const std::string deskUser = b.receptionist_.userId.toStdString();

  struct AuthorCase {
    const char* table;
    const char* column;
  };
  for (const AuthorCase& c :
       {AuthorCase{"treatment_plans", "created_by"}, AuthorCase{"ledger_entries", "created_by"},
        AuthorCase{"payment_requests", "created_by"}, AuthorCase{"prescriptions", "created_by"},
        AuthorCase{"lab_cases", "created_by"}, AuthorCase{"inventory_transactions", "by_user_id"}}) {
    // A forged author on the first insert, none on a later write, another member's write: the first writer stays.
    EXPECT_EQ(post(desk, c.table, Json{{"id", "r1"}, {c.column, b.owner_.userId}}), 201) << c.table;
    EXPECT_EQ(stored(c.table, "r1", c.column), deskUser) << c.table;
    EXPECT_EQ(post(owner, c.table, Json{{"id", "r1"}, {"note", "again"}}), 201) << c.table;
    EXPECT_EQ(post(owner, c.table, Json{{"id", "r1"}, {c.column, nullptr}}), 201) << c.table;
    EXPECT_EQ(stored(c.table, "r1", c.column), deskUser) << c.table;
    const QString patch = QStringLiteral("/rest/v1/%1?id=eq.r1").arg(QLatin1String(c.table));
    EXPECT_EQ(b.call("PATCH", patch, owner, Json{{c.column, b.owner_.userId}}.dump().c_str()).status, 204);
    EXPECT_EQ(stored(c.table, "r1", c.column), deskUser) << c.table;
  }

  // Who completed a plan line: the member whose write moved it to "Completed".
  const auto line = [&](const QString& token, const char* status) {
    return post(token, "treatment_plan_items",
                Json{{"id", "li1"}, {"status", status}, {"completed_by", b.other_.userId}});
  };
  struct LineStep {
    const QString* token;
    const char* status;
    Json completedBy;
  };
  const Json nobody;
  const LineStep steps[] = {{&desk, "Planned", nobody},
                            {&desk, "Completed", Json(deskUser)},
                            {&owner, "Completed", Json(deskUser)},
                            {&owner, "In-Progress", nobody},
                            {&owner, "Completed", Json(b.owner_.userId.toStdString())}};
  for (const LineStep& step : steps) {
    EXPECT_EQ(line(*step.token, step.status), 201);
    EXPECT_EQ(stored("treatment_plan_items", "li1", "completed_by"), step.completedBy) << step.status;
  }

  // A filing: the device writes it pending; the answer is the server's.
  EXPECT_EQ(post(desk, "claim_submissions",
                 Json{{"id", "fi1"},
                      {"claim_id", "cl1"},
                      {"response_status", "pending"},
                      {"submission_ref", "forged"},
                      {"response_message", "forged"}}),
            201);
  EXPECT_EQ(stored("claim_submissions", "fi1", "submission_ref"), nullptr);
  EXPECT_EQ(stored("claim_submissions", "fi1", "response_message"), nullptr);
  ASSERT_TRUE(b.backend_.answerFiling(QStringLiteral("fi1"), QStringLiteral("rejected"), QStringLiteral("TM-9"),
                                      QStringLiteral("Missing referral")));
  EXPECT_FALSE(b.backend_.answerFiling(QStringLiteral("nope"), QStringLiteral("paid"), {}, {}));
  EXPECT_EQ(
      post(desk, "claim_submissions", Json{{"id", "fi1"}, {"response_status", "pending"}, {"submission_ref", "x"}}),
      201);
  EXPECT_EQ(stored("claim_submissions", "fi1", "response_status"), "rejected");
  EXPECT_EQ(stored("claim_submissions", "fi1", "submission_ref"), "TM-9");
  EXPECT_EQ(stored("claim_submissions", "fi1", "response_message"), "Missing referral");
  EXPECT_TRUE(stored("claim_submissions", "fi1", "submitted_at").is_string());
}

// ---- the clinic's settings row

// A settings write merges into the stored row as every device merges it, and
// the row's stamp moves past both the stored one and the write's own.
TEST(StandInSettingsTest, AWriteMergesIntoTheRowAndIsStampedLaterThanBoth) {
  RulesBackend b;
  Json row = *b.backend_.row(QStringLiteral("clinic_settings"), b.owner_.clinicId);
  row["tooth_status_colors"] = R"({"COMPLETED":"#111111","PLANNED":"#222222"})";
  row["working_days_csv"] = "1,2,3";
  row["updated_at"] = "2030-01-01T08:00:00.000Z";
  b.backend_.putRow(QStringLiteral("clinic_settings"), row);
  const Json write = Json::parse(b.filled(QStringLiteral(R"({"id":"{clinic}","clinic_id":"{clinic}",
      "updated_at":"2031-01-01T08:00:00.000Z","reminder_lead_days":3,
      "merge_patch":{"tooth_status_colors":{"COMPLETED":null,"MISSING":"#333333"},
                     "working_days_csv":{"add":["6"],"remove":["2"]}}})"))
                                     .toStdString());
  const RulesAnswer answer = b.call("POST", QStringLiteral("/rest/v1/clinic_settings"), b.tokenOf(RC::owner),
                                    QByteArray::fromStdString(write.dump()), kMerge);
  ASSERT_EQ(answer.status, 201) << answer.body.toStdString();
  const Json stored = *b.backend_.row(QStringLiteral("clinic_settings"), b.owner_.clinicId);
  EXPECT_EQ(nlohmann::json::parse(stored["tooth_status_colors"].get<std::string>()),
            nlohmann::json::parse(R"({"PLANNED":"#222222","MISSING":"#333333"})"));
  EXPECT_EQ(stored["working_days_csv"], "1,3,6");
  EXPECT_EQ(stored["reminder_lead_days"], 3);
  EXPECT_FALSE(stored.contains("merge_patch"));
  EXPECT_GT(stored["updated_at"].get<std::string>(), std::string("2031-01-01T08:00:00.000Z"));

  // A role matrix that grants the right lets the receptionist write too.
  Json role{{"id", (b.owner_.clinicId + QStringLiteral(":receptionist")).toStdString()},
            {"clinic_id", b.owner_.clinicId.toStdString()},
            {"role", "receptionist"},
            {"permissions", Json{{capabilityName(Capability::clinicSettingsWrite).toStdString(), true}}},
            {"updated_at", "2025-01-01T08:00:00.000Z"},
            {"deleted", false}};
  b.backend_.putRow(QStringLiteral("clinic_roles"), role);
  const RulesAnswer desk = b.call(
      "POST", QStringLiteral("/rest/v1/clinic_settings"), b.tokenOf(RC::receptionist),
      b.filled(QStringLiteral(R"({"id":"{clinic}","clinic_id":"{clinic}","clinic_city":"Shiraz"})")).toUtf8(), kMerge);
  EXPECT_EQ(desk.status, 201) << desk.body.toStdString();
  EXPECT_EQ(b.backend_.row(QStringLiteral("clinic_settings"), b.owner_.clinicId)->value("clinic_city", Json()),
            "Shiraz");
}

// ---- membership

TEST(StandInMembershipTest, AMembershipRowOfAnotherClinicNeverMovesTheCaller) {
  RulesBackend b;
  // Cedar names Lotus's receptionist, and that row comes first in change order.
  b.backend_.putRow(QStringLiteral("clinic_members"), Json{{"id", "stray"},
                                                           {"clinic_id", b.other_.clinicId},
                                                           {"user_id", b.receptionist_.userId},
                                                           {"role", "owner"},
                                                           {"is_owner", true},
                                                           {"status", "active"},
                                                           {"deleted", false}});
  b.backend_.putRow(QStringLiteral("clinic_members"),
                    *b.backend_.row(QStringLiteral("clinic_members"), b.receptionist_.memberId));
  const Json rows =
      b.call("GET", QStringLiteral("/rest/v1/patients?select=id&order=id"), b.tokenOf(RC::receptionist)).json();
  EXPECT_EQ(rows, Json::parse(R"([{"id":"pa1"},{"id":"pa2"}])"));
}

// ---- codes, passwords and signed addresses

class StandInSecretsTest : public ::testing::Test {
 protected:
  RulesBackend b_;
  RulesAnswer post(const QString& path, const Json& body) { return b_.call("POST", path, {}, body.dump().c_str()); }
  RulesAnswer verify(const QString& email, const QString& code) {
    return post(QStringLiteral("/auth/v1/verify"), Json{{"type", "signup"}, {"email", email}, {"token", code}});
  }
  RulesAnswer reset(const QString& code) {
    return post(QStringLiteral("/functions/v1/recovery-code-reset"),
                Json{{"username", "nika"}, {"code", code}, {"new_password", "brand-new-pass"}});
  }
  QStringList createAccount() {
    const RulesAnswer created = post(QStringLiteral("/functions/v1/create-clinic"), Json{{"self_signup", true},
                                                                                         {"username", "nika"},
                                                                                         {"password", "nika-pass-1"},
                                                                                         {"display_name", "Nika"},
                                                                                         {"name", "Nika Dental"}});
    EXPECT_EQ(created.status, 200) << created.body.toStdString();
    QStringList codes;
    for (const Json& c : created.json().value("recovery_codes", Json::array()))
      codes.append(QString::fromStdString(c.get<std::string>()));
    return codes;
  }
};

TEST_F(StandInSecretsTest, AnEmailCodeTakesFewTriesAndExpires) {
  const QString email = QStringLiteral("new@lotus.test");
  ASSERT_EQ(post(QStringLiteral("/auth/v1/signup"), Json{{"email", email}, {"password", "new-pass-12"}}).status, 200);
  QString code = b_.backend_.lastEmailCode(email);
  const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(verify(email, wrong).status, 403);
  EXPECT_EQ(verify(email, code).status, 429) << "the right code after five wrong ones";

  ASSERT_EQ(post(QStringLiteral("/auth/v1/resend"), Json{{"type", "signup"}, {"email", email}}).status, 200);
  code = b_.backend_.lastEmailCode(email);
  b_.backend_.setClockOffsetSeconds(601);
  EXPECT_EQ(verify(email, code).status, 403) << "a code older than its life";

  ASSERT_EQ(post(QStringLiteral("/auth/v1/resend"), Json{{"type", "signup"}, {"email", email}}).status, 200);
  EXPECT_EQ(verify(email, b_.backend_.lastEmailCode(email)).status, 200);
}

TEST_F(StandInSecretsTest, RecoveryCodesTakeFewTriesThenWait) {
  const QStringList codes = createAccount();
  ASSERT_EQ(codes.size(), 10);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reset(QStringLiteral("0000-000%1").arg(i)).status, 400);
  EXPECT_EQ(reset(codes[0]).status, 429) << "a right code after five wrong ones";
  b_.backend_.setClockOffsetSeconds(601);
  EXPECT_EQ(reset(codes[0]).status, 200);
  EXPECT_EQ(reset(codes[0]).status, 400) << "a code serves once";
}

TEST_F(StandInSecretsTest, PasswordsAndRecoveryCodesAreKeptAsArgon2id) {
  createAccount();
  const QString userId =
      b_.backend_.rows(QStringLiteral("clinic_members")).last().value("user_id", std::string()).c_str();
  const QStringList stored = b_.backend_.storedSecretsOf(userId);
  ASSERT_EQ(stored.size(), 11);
  for (const QString& s : stored) EXPECT_TRUE(s.startsWith(QLatin1String("$argon2id$v=19$"))) << s.toStdString();
}

// A store of the JSON-file era kept one round of salted SHA-256.
TEST(StandInLegacyStoreTest, OldHashesServeAndAreHashedAnewAtTheNextSignIn) {
  QTemporaryDir dir;
  const auto sha = [](const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
  };
  const Json store = {
      {"users", Json::array({Json{{"id", "u1"},
                                  {"email", "old@lotus.test"},
                                  {"password_hash", sha(QStringLiteral("s4lt:old-pass-1"))},
                                  {"salt", "s4lt"},
                                  {"username", "oldie"},
                                  {"confirmed", true},
                                  {"recovery", Json::array({sha(QStringLiteral("s4lt:1234-5678"))})}}})},
      {"tables", Json::object()}};
  QFile file(dir.path() + QStringLiteral("/standin_store.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(store.dump()));
  file.close();

  BackendStandIn backend(dir.path());
  ASSERT_TRUE(backend.start());
  QNetworkAccessManager network;
  const auto call = [&](const QString& path, const Json& body) {
    QNetworkRequest request(QUrl(backend.baseUrl().toString() + path));
    request.setRawHeader("apikey", backend.anonKey().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
  };
  const QString signIn = QStringLiteral("/auth/v1/token?grant_type=password");
  EXPECT_EQ(call(signIn, Json{{"email", "old@lotus.test"}, {"password", "wrong-pass-1"}}), 400);
  ASSERT_TRUE(backend.storedSecretsOf(QStringLiteral("u1")).at(0).size() == 64) << "unchanged by a wrong password";

  EXPECT_EQ(call(signIn, Json{{"email", "old@lotus.test"}, {"password", "old-pass-1"}}), 200);
  const QStringList stored = backend.storedSecretsOf(QStringLiteral("u1"));
  ASSERT_EQ(stored.size(), 2);
  EXPECT_TRUE(stored[0].startsWith(QLatin1String("$argon2id$"))) << stored[0].toStdString();
  EXPECT_TRUE(stored[1].startsWith(QLatin1String("sha256+$argon2id$"))) << stored[1].toStdString();
  EXPECT_EQ(call(signIn, Json{{"email", "old@lotus.test"}, {"password", "old-pass-1"}}), 200);
  EXPECT_EQ(call(QStringLiteral("/functions/v1/recovery-code-reset"),
                 Json{{"username", "oldie"}, {"code", "1234-5678"}, {"new_password", "brand-new-pass"}}),
            200)
      << "the wrapped recovery code still serves";
  EXPECT_EQ(call(signIn, Json{{"email", "old@lotus.test"}, {"password", "brand-new-pass"}}), 200);
}

TEST_F(StandInSecretsTest, SignedStorageAddressesExpire) {
  const QString token = b_.tokenOf(RC::owner);
  const RulesAnswer signedUpload = b_.call("POST", QStringLiteral("/functions/v1/generate-r2-upload-url"), token,
                                           R"({"filename":"x-ray.png","contentType":"image/png","purpose":"record"})");
  ASSERT_EQ(signedUpload.status, 200) << signedUpload.body.toStdString();
  const QUrl upload(QString::fromStdString(signedUpload.json().value("uploadUrl", std::string())));
  const QString path = upload.path() + u'?';
  QUrlQuery query(upload);
  ASSERT_FALSE(query.queryItemValue(QStringLiteral("expires")).isEmpty()) << upload.toString().toStdString();

  // A later expiry than the one signed is a forgery.
  QUrlQuery stretched = query;
  stretched.removeQueryItem(QStringLiteral("expires"));
  stretched.addQueryItem(QStringLiteral("expires"),
                         QString::number(query.queryItemValue(QStringLiteral("expires")).toLongLong() + 86400));
  EXPECT_EQ(b_.call("PUT", path + stretched.toString(), {}, "png").status, 403);

  b_.backend_.setClockOffsetSeconds(3601);
  EXPECT_EQ(b_.call("PUT", path + query.toString(), {}, "png").status, 403) << "an expired address";
  b_.backend_.setClockOffsetSeconds(0);
  EXPECT_EQ(b_.call("PUT", path + query.toString(), {}, "png").status, 200);
  EXPECT_EQ(b_.call("HEAD", QStringLiteral("/rest/v1/"), {}).status, 200);
}

// ---- electronic claim filing

TEST(StandInFilingTest, FilesOnlyAHeldFilingOfTheCallersClinicAndAnswersAsItsLinkIsSet) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const QString cedar = b.tokenOf(RC::otherOwner);
  const auto post = [&b, &desk](const char* table, Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    row["updated_at"] = "2025-02-01T08:00:00.000Z";
    return b.call("POST", QStringLiteral("/rest/v1/%1").arg(QLatin1String(table)), desk, row.dump().c_str(), kMerge)
        .status;
  };
  ASSERT_EQ(post("insurance_claims", Json{{"id", "cl1"},
                                          {"patient_id", "pa1"},
                                          {"claim_date", "2025-02-01T08:00:00.000Z"},
                                          {"status", "submitted"},
                                          {"procedures_list", "[]"}}),
            201);
  ASSERT_EQ(post("claim_submissions", Json{{"id", "fi1"}, {"claim_id", "cl1"}, {"response_status", "pending"}}), 201);
  const auto file = [&b](const QString& token, const char* submission, const char* claim) {
    return b.call("POST", QStringLiteral("/functions/v1/tamin-submit-claim"), token,
                  Json{{"submissionId", submission}, {"claimId", claim}}.dump().c_str());
  };
  struct Refusal {
    const char* name;
    const QString* token;
    const char* submission;
    const char* claim;
    int status;
    const char* error;
  };
  const QString anon;
  for (const Refusal& r : {Refusal{"signed out", &anon, "fi1", "cl1", 401, "unauthorized"},
                           Refusal{"another clinic", &cedar, "fi1", "cl1", 404, "claim_not_found"},
                           Refusal{"a filing not held", &desk, "fi9", "cl1", 404, "submission_not_found"},
                           Refusal{"a filing of another claim", &desk, "fi1", "cl2", 404, "claim_not_found"}}) {
    const RulesAnswer answer = file(*r.token, r.submission, r.claim);
    EXPECT_EQ(answer.status, r.status) << r.name;
    EXPECT_EQ(answer.json().value("error", std::string()), r.error) << r.name;
  }
  // Not configured by default; nothing is marked sent.
  RulesAnswer answer = file(desk, "fi1", "cl1");
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.json().value("error", std::string()), "tamin_not_configured");
  EXPECT_TRUE(b.backend_.row(QStringLiteral("claim_submissions"), QStringLiteral("fi1"))->value("submitted_at", Json()).is_null());
  b.backend_.setTaminAnswer(500, Json("gateway down"));
  answer = file(desk, "fi1", "cl1");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, QByteArray("gateway down"));
  b.backend_.setTaminAnswer(200, Json{{"queued", true}});
  EXPECT_EQ(file(desk, "fi1", "cl1").status, 200);
  EXPECT_TRUE(b.backend_.row(QStringLiteral("claim_submissions"), QStringLiteral("fi1"))->value("submitted_at", Json()).is_string());

  // A claim written again without its status keeps the stored one.
  ASSERT_EQ(post("insurance_claims", Json{{"id", "cl1"}, {"patient_id", "pa1"}, {"total_amount", 5.0}}), 201);
  const auto claim = b.backend_.row(QStringLiteral("insurance_claims"), QStringLiteral("cl1"));
  EXPECT_EQ(claim->value("status", Json()), "submitted");
  EXPECT_EQ(claim->value("total_amount", Json()), 5.0);
}

}  // namespace
}  // namespace qiv::test
