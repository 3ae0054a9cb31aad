// The local backend's rules beyond the clinic, met as a client meets them:
// raw requests on 127.0.0.1 with the project's key and a caller's token.

#include "core/di/service_registry.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/sync/sync_engine.h"
#include "domain/access/permission_catalog.h"
#include "domain/insurance/filed_content.h"
#include "domain/wrapup/signed_lines.h"
#include "local_backend/standin_store.h"
#include "support/app/app_harness.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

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
    // The books and a draft script; a filing waiting for the payer.
    const auto ofLotus = [this](Json row) {
      row["clinic_id"] = owner_.clinicId;
      row["updated_at"] = "2025-01-01T08:00:00.000Z";
      row["deleted"] = false;
      return row;
    };
    backend_.putRow(
        QStringLiteral("prescriptions"),
        ofLotus(Json{{"id", "rx1"}, {"patient_id", "pa1"}, {"status", "draft"}, {"medications_json", "[]"}}));
    backend_.putRow(QStringLiteral("ledger_entries"), ofLotus(Json{{"id", "le1"},
                                                                   {"patient_id", "pa1"},
                                                                   {"type", "Charge"},
                                                                   {"amount", 120.0},
                                                                   {"date", "2025-01-01T08:00:00.619032Z"},
                                                                   {"description", "Filling"}}));
    Json voided = ofLotus(Json{{"id", "le0"}, {"patient_id", "pa1"}, {"type", "Payment"}, {"amount", 30.0}});
    voided["deleted"] = true;
    backend_.putRow(QStringLiteral("ledger_entries"), voided);
    backend_.putRow(QStringLiteral("payment_requests"),
                    ofLotus(Json{{"id", "pq1"}, {"patient_id", "pa1"}, {"amount", 50.0}, {"status", "paid"}}));
    // A request paid at the desk, its payment on the books.
    backend_.putRow(QStringLiteral("ledger_entries"), ofLotus(Json{{"id", "pr-pq3"},
                                                                   {"patient_id", "pa1"},
                                                                   {"type", "Payment"},
                                                                   {"amount", 1500000.0},
                                                                   {"date", "2025-01-01T08:00:00.000Z"},
                                                                   {"description", "PR-000003"}}));
    backend_.putRow(QStringLiteral("payment_requests"), ofLotus(Json{{"id", "pq3"},
                                                                     {"patient_id", "pa1"},
                                                                     {"amount", 1500000.0},
                                                                     {"status", "paid"},
                                                                     {"ledger_entry_id", "pr-pq3"},
                                                                     {"paid_at", "2025-01-01T08:00:00.000Z"}}));
    backend_.putRow(
        QStringLiteral("insurance_claims"),
        ofLotus(Json{{"id", "cl1"}, {"patient_id", "pa1"}, {"status", "Submitted"}, {"total_amount", 90.0}}));
    backend_.putRow(QStringLiteral("claim_submissions"),
                    ofLotus(Json{{"id", "fi0"}, {"claim_id", "cl0"}, {"response_status", "pending"}}));
    // A reset asked the receptionist for a new password.
    Json deskProfile = *backend_.row(QStringLiteral("profiles"), receptionist_.userId);
    deskProfile["must_change_password"] = true;
    backend_.putRow(QStringLiteral("profiles"), deskProfile);
    // Rows two devices edit apart, each change naming its columns.
    backend_.putRow(QStringLiteral("follow_ups"), ofLotus(Json{{"id", "fu1"},
                                                               {"patient_id", "pa1"},
                                                               {"kind", "recall"},
                                                               {"status", "open"},
                                                               {"priority", 1},
                                                               {"assignee_id", "u-dentist"},
                                                               {"note", Json()}}));
    backend_.putRow(
        QStringLiteral("reminders"),
        ofLotus(Json{
            {"id", "rm1"}, {"title", "Order gloves"}, {"due_date", "2025-01-10T00:00:00.000Z"}, {"completed", false}}));
    backend_.putRow(QStringLiteral("appointments"), ofLotus(Json{{"id", "ap1"},
                                                                 {"patient_id", "pa1"},
                                                                 {"start_time", "2025-01-09T09:00:00.000Z"},
                                                                 {"end_time", "2025-01-09T09:30:00.000Z"},
                                                                 {"status", "scheduled"}}));
    backend_.putRow(QStringLiteral("patient_contact_prefs"),
                    ofLotus(Json{{"id", "pa1"}, {"patient_id", "pa1"}, {"language", "fa"}, {"do_not_contact", false}}));
    Json cedarSettings = *backend_.row(QStringLiteral("clinic_settings"), other_.clinicId);
    cedarSettings["public_booking_slug"] = "cedar-dental";
    backend_.putRow(QStringLiteral("clinic_settings"), cedarSettings);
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
    // A stamp of the moment the call goes, as a device writes it.
    text.replace(QStringLiteral("{now}"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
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
    for (const char* table : {"patients",
                              "lab_cases",
                              "audit_log",
                              "client_config",
                              "clinics",
                              "clinic_members",
                              "member_doctor_links",
                              "clinic_roles",
                              "profiles",
                              "clinic_settings",
                              "prescriptions",
                              "ledger_entries",
                              "payment_requests",
                              "insurance_claims",
                              "claim_submissions",
                              "devices",
                              "appointments",
                              "radiographs",
                              "follow_ups",
                              "reminders",
                              "patient_contact_prefs",
                              "interviews"}) {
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
  // What an accepted write leaves: "<table>/<id>/<column>" and the stored value
  // as JSON (placeholders as RulesBackend::filled), or kStoreUnchanged.
  std::vector<std::pair<const char*, const char*>> after = {};
};
// An accepted call that changes no row (a read, a filter that matches nothing).
constexpr std::pair<const char*, const char*> kStoreUnchanged{"", ""};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) { return out << c.name; }

constexpr const char* kMerge = "resolution=merge-duplicates";
constexpr const char* kIgnore = "resolution=ignore-duplicates";
using RC = RulesCaller;

// A write as a desk sends it over a row it holds: naming each column it
// carries as changed, so that the rule a test is about judges it, not the
// stamp a whole row is judged by.
Json namingItsColumns(Json row) {
  Json named = Json::array();
  for (auto it = row.begin(); it != row.end(); ++it)
    if (it.key() != "id" && it.key() != "updated_at") named.push_back(it.key());
  row["changed_columns"] = std::move(named);
  return row;
}

const RuleCase kRuleCases[] = {
    // A row keeps its id; a write never reaches a row of another clinic.
    {"IdChangeOntoAnotherClinicsRow", "patients?id=eq.pa1", "PATCH", RC::receptionist, R"({"id":"pb1"})", 400},
    {"IdChangeOntoOwnClinicsRow", "patients?id=eq.pa1", "PATCH", RC::receptionist, R"({"id":"pa2"})", 400},
    {"SameIdInThePatchBody",
     "patients?id=eq.pa1",
     "PATCH",
     RC::receptionist,
     R"({"id":"pa1","first_name":"Mina","updated_at":"{now}"})",
     204,
     {},
     {{"patients/pa1/first_name", R"("Mina")"}}},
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
    // Set by a reset, cleared by the next password change only.
    {"MemberClearsItsPasswordFlag",
     "profiles?id=eq.{desk_user}",
     "PATCH",
     RC::receptionist,
     R"({"must_change_password":false,"display_name":"Desk"})",
     204,
     {},
     {{"profiles/{desk_user}/must_change_password", "true"}, {"profiles/{desk_user}/display_name", R"("Desk")"}}},
    {"MemberRenamesItself",
     "profiles?id=eq.{desk_user}",
     "PATCH",
     RC::receptionist,
     R"({"display_name":"Desk"})",
     204,
     {},
     {{"profiles/{desk_user}/display_name", R"("Desk")"}}},
    // The audit trail is appended to, by its author.
    {"AuditEntryRewritten", "audit_log?id=eq.au1", "PATCH", RC::receptionist, R"({"action":"delete"})", 403},
    {"AuditEntryDeleted", "audit_log?id=eq.au1", "DELETE", RC::owner, "", 403},
    {"AuditEntryUpsertedOver", "audit_log", "POST", RC::receptionist,
     R"({"id":"au1","clinic_id":"{clinic}","user_id":"{desk_user}","action":"delete"})", 403, kMerge},
    {"AuditEntryAgainIgnored",
     "audit_log",
     "POST",
     RC::receptionist,
     R"({"id":"au1","clinic_id":"{clinic}","user_id":"{desk_user}","action":"insert"})",
     201,
     kIgnore,
     {kStoreUnchanged}},
    {"AuditEntryOfItsAuthor",
     "audit_log",
     "POST",
     RC::receptionist,
     R"({"id":"au2","clinic_id":"{clinic}","user_id":"{desk_user}","action":"insert"})",
     201,
     {},
     {{"audit_log/au2/user_id", R"("{desk_user}")"}, {"audit_log/au2/action", R"("insert")"}}},
    {"AuditEntryInAnothersName", "audit_log", "POST", RC::receptionist,
     R"({"id":"au3","clinic_id":"{clinic}","user_id":"{owner_user}","action":"insert"})", 403},
    // A lab seat's moves of a case leave its own trail.
    {"AuditEntryOfALabSeat",
     "audit_log",
     "POST",
     RC::lab,
     R"({"id":"au4","clinic_id":"{clinic}","user_id":"{lab_user}","action":"update"})",
     201,
     {},
     {{"audit_log/au4/user_id", R"("{lab_user}")"}}},
    {"AuditEntryOfALabSeatInAnothersName", "audit_log", "POST", RC::lab,
     R"({"id":"au5","clinic_id":"{clinic}","user_id":"{desk_user}","action":"update"})", 403},
    // Client settings: read by all, written by none.
    {"ClientConfigReadWithTheKey",
     "client_config",
     "GET",
     RC::anon,
     "",
     200,
     {},
     {kStoreUnchanged, {"answer/0/dsn", R"("https://crash.example.test/1")"}}},
    {"ClientConfigInsertedWithTheKey", "client_config", "POST", RC::anon, R"({"id":"x","dsn":"https://evil.test/1"})",
     401},
    {"ClientConfigPatchedWithTheKey", "client_config?id=eq.crash", "PATCH", RC::anon,
     R"({"dsn":"https://evil.test/1"})", 401},
    {"ClientConfigDeletedWithTheKey", "client_config?id=eq.crash", "DELETE", RC::anon, "", 401},
    {"ClientConfigPatchedByAnOwner", "client_config?id=eq.crash", "PATCH", RC::owner,
     R"({"dsn":"https://evil.test/1"})", 403},
    // A lab seat moves the clinic's cases along.
    {"LabMovesACaseOn",
     "lab_cases?id=eq.case1",
     "PATCH",
     RC::lab,
     R"({"status":"Received","updated_at":"2025-01-03T08:00:00.000Z"})",
     204,
     {},
     {{"lab_cases/case1/status", R"("Received")"}}},
    {"LabPushesTheCaseWholeWithANewStatus",
     "lab_cases",
     "POST",
     RC::lab,
     R"({"id":"case1","clinic_id":"{clinic}","patient_id":"pa1","lab_name":"North Lab","sent_date":"2025-01-02",
        "expected_return_date":"2025-01-09","status":"Received","notes":null,"created_at":"2025-01-02T08:00:00Z",
        "updated_at":"2025-01-03T08:00:00.000Z","deleted":false})",
     201,
     kMerge,
     {{"lab_cases/case1/status", R"("Received")"}}},
    {"LabMovesACaseColumnWiseWithAStaleLabName",
     "lab_cases",
     "POST",
     RC::lab,
     R"({"status":"Received","id":"case1","clinic_id":"{clinic}","patient_id":"pa1","lab_name":"Old Lab",
        "sent_date":"2025-01-02","expected_return_date":"2025-01-09","updated_at":"2025-01-03T08:00:00.000Z",
        "changed_columns":["status"]})",
     201,
     kMerge,
     {{"lab_cases/case1/status", R"("Received")"}, {"lab_cases/case1/lab_name", R"("North Lab")"}}},
    // What the editor offers a technician: the days and the notes.
    {"LabMovesTheDueDayAndWritesANote",
     "lab_cases?id=eq.case1",
     "PATCH",
     RC::lab,
     R"({"expected_return_date":"2025-01-12","notes":"shade A2","updated_at":"2025-01-03T08:00:00.000Z"})",
     204,
     {},
     {{"lab_cases/case1/expected_return_date", R"("2025-01-12")"}, {"lab_cases/case1/notes", R"("shade A2")"}}},
    {"LabCorrectsTheSentDayColumnWise",
     "lab_cases",
     "POST",
     RC::lab,
     R"({"sent_date":"2025-01-03","id":"case1","clinic_id":"{clinic}","patient_id":"pa1","lab_name":"Old Lab",
        "updated_at":"2025-01-03T08:00:00.000Z","changed_columns":["sent_date"]})",
     201,
     kMerge,
     {{"lab_cases/case1/sent_date", R"("2025-01-03")"}, {"lab_cases/case1/lab_name", R"("North Lab")"}}},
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
    {"OwnerChangesTheClinicSettings",
     "clinic_settings",
     "POST",
     RC::owner,
     R"({"id":"{clinic}","clinic_id":"{clinic}","clinic_name":"Lotus Dental","public_booking_slug":"lotus-dental","updated_at":"2025-01-01T08:00:00.000Z"})",
     201,
     kMerge,
     {{"clinic_settings/{clinic}/public_booking_slug", R"("lotus-dental")"},
      {"clinic_settings/{clinic}/clinic_name", R"("Lotus Dental")"}}},
    {"OwnerTakesAnotherClinicsLinkName", "clinic_settings", "POST", RC::owner,
     R"({"id":"{clinic}","clinic_id":"{clinic}","public_booking_slug":"cedar-dental"})", 409, kMerge},
    // Every write of the settings row goes through the same merge and checks.
    {"DeskRenamesTheClinicByPatch", "clinic_settings?id=eq.{clinic}", "PATCH", RC::receptionist,
     R"({"clinic_name":"Mine"})", 403},
    {"DeskSwitchesOffDeviceApprovalByPatch", "clinic_settings?id=eq.{clinic}", "PATCH", RC::receptionist,
     R"({"require_device_approval":false})", 403},
    {"OwnerPatchesAMalformedLinkName", "clinic_settings?id=eq.{clinic}", "PATCH", RC::owner,
     R"({"public_booking_slug":"-lotus dental-"})", 403},
    {"OwnerPatchesAnotherClinicsLinkName", "clinic_settings?id=eq.{clinic}", "PATCH", RC::owner,
     R"({"public_booking_slug":"cedar-dental"})", 409},
    {"OwnerRenamesTheClinicByPatch",
     "clinic_settings?id=eq.{clinic}",
     "PATCH",
     RC::owner,
     R"({"clinic_name":"Lotus Dental","updated_at":"2025-01-01T08:00:00.000Z"})",
     204,
     {},
     {{"clinic_settings/{clinic}/clinic_name", R"("Lotus Dental")"}}},
    {"OwnerDeletesTheSettingsRow", "clinic_settings?id=eq.{clinic}", "DELETE", RC::owner, "", 403},
    {"OwnerSoftDeletesTheSettingsRow",
     "clinic_settings?id=eq.{clinic}",
     "PATCH",
     RC::owner,
     R"({"deleted":true})",
     204,
     {},
     {{"clinic_settings/{clinic}/deleted", "false"}}},
    // A script is signed by a member who holds the signing right, in its own name.
    {"DeskStoresASignedScript", "prescriptions", "POST", RC::receptionist,
     R"({"id":"rx2","clinic_id":"{clinic}","patient_id":"pa1","status":"signed","signed_by":"{owner_user}"})", 403},
    {"DeskStoresAScriptWithoutStatus", "prescriptions", "POST", RC::receptionist,
     R"({"id":"rx2","clinic_id":"{clinic}","patient_id":"pa1"})", 403},
    {"DeskSignsADraft", "prescriptions?id=eq.rx1", "PATCH", RC::receptionist, R"({"status":"signed"})", 403},
    {"OwnerWithoutTheRightSignsADraft", "prescriptions?id=eq.rx1", "PATCH", RC::owner, R"({"status":"signed"})", 403},
    {"DeskEditsADraft",
     "prescriptions?id=eq.rx1",
     "PATCH",
     RC::receptionist,
     R"({"notes":"twice a day","signed_by":"{owner_user}","updated_at":"{now}"})",
     204,
     {},
     {{"prescriptions/rx1/signed_by", "null"}, {"prescriptions/rx1/notes", R"("twice a day")"}}},
    {"OwnerDeletesAScript", "prescriptions?id=eq.rx1", "DELETE", RC::owner, "", 403},
    // The books: no row is removed outright; amounts are numbers; voids are the managers'.
    {"OwnerDeletesALedgerEntry", "ledger_entries?id=eq.le1", "DELETE", RC::owner, "", 403},
    {"DeskDeletesAPaymentRequest", "payment_requests?id=eq.pq1", "DELETE", RC::receptionist, "", 403},
    {"DeskDeletesAFiling", "claim_submissions?id=eq.fi0", "DELETE", RC::receptionist, "", 403},
    {"DeskVoidsALedgerEntry", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist, R"({"deleted":true})", 403},
    {"OwnerVoidsALedgerEntry",
     "ledger_entries?id=eq.le1",
     "PATCH",
     RC::owner,
     R"({"deleted":true,"updated_at":"{now}"})",
     204,
     {},
     {{"ledger_entries/le1/deleted", "true"}}},
    {"DeskTakesAPaidRequestAway", "payment_requests?id=eq.pq1", "PATCH", RC::receptionist, R"({"deleted":true})", 403},
    {"DeskWritesATextAmount", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist, R"({"amount":"abc"})", 400},
    {"DeskWritesANullAmount", "payment_requests", "POST", RC::receptionist,
     R"({"id":"pq2","clinic_id":"{clinic}","patient_id":"pa1","amount":null})", 400},
    // What was posted stays posted, whoever writes it: a correction is a void and a new entry.
    {"DeskRewritesAPostedAmount", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist,
     R"({"amount":1,"updated_at":"{now}"})", 400},
    {"OwnerRewritesAPostedAmount", "ledger_entries?id=eq.le1", "PATCH", RC::owner,
     R"({"amount":80.5,"updated_at":"{now}"})", 400},
    {"DeskTurnsAChargeIntoAPayment", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist,
     R"({"type":"Payment","updated_at":"{now}"})", 400},
    {"DeskMovesAnEntryToAnotherPatient", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist,
     R"({"patient_id":"pa2","updated_at":"{now}"})", 400},
    {"DeskRedatesAnEntry", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist,
     R"({"date":"2024-06-01T08:00:00.000Z","updated_at":"{now}"})", 400},
    {"DeskUpsertsAPostedEntryWithAnotherAmount", "ledger_entries", "POST", RC::receptionist,
     R"({"id":"le1","clinic_id":"{clinic}","patient_id":"pa1","type":"Charge","amount":1,
        "date":"2025-01-01T08:00:00.000Z","description":"Filling","updated_at":"{now}","deleted":false})",
     400, kMerge},
    {"DeskResendsAPostedEntryAsItStands",
     "ledger_entries",
     "POST",
     RC::receptionist,
     R"({"id":"le1","clinic_id":"{clinic}","patient_id":"pa1","type":"Charge","amount":120,
        "date":"2025-01-01T08:00:00Z","description":"Filling","updated_at":"{now}","deleted":false})",
     201,
     kMerge,
     {{"ledger_entries/le1/amount", "120"}}},
    // A device keeps the day to the second, and its void sends the entry as it keeps it.
    {"OwnerVoidsAnEntryFromItsCopyKeptToTheSecond",
     "ledger_entries",
     "POST",
     RC::owner,
     R"({"id":"le1","clinic_id":"{clinic}","patient_id":"pa1","type":"Charge","amount":120,
        "date":"2025-01-01T08:00:00Z","description":"Filling","updated_at":"{now}","deleted":true})",
     201,
     kMerge,
     {{"ledger_entries/le1/deleted", "true"}}},
    {"DeskRedatesAnEntryBySeconds", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist,
     R"({"date":"2025-01-01T08:00:01.000Z","updated_at":"{now}"})", 400},
    {"DeskRewordsAnEntry", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist,
     R"({"description":"refund to owner","updated_at":"{now}"})", 400},
    {"DeskMovesAnEntrysProvider", "ledger_entries?id=eq.le1", "PATCH", RC::receptionist,
     R"({"provider_id":"prov-owner","updated_at":"{now}"})", 400},
    {"DeskBringsBackAVoidedEntry", "ledger_entries?id=eq.le0", "PATCH", RC::receptionist,
     R"({"deleted":false,"updated_at":"{now}"})", 403},
    // A paid request keeps its payment; it is unpaid again only once that
    // payment is off the books, so it is never reopened and taken away with
    // the money still posted.
    {"DeskStepsBackAPaidRequest", "payment_requests?id=eq.pq3", "PATCH", RC::receptionist,
     R"({"status":"pending","ledger_entry_id":null,"paid_at":null,"updated_at":"{now}"})", 400},
    {"OwnerStepsBackAPaidRequestWithItsPaymentPosted", "payment_requests?id=eq.pq3", "PATCH", RC::owner,
     R"({"status":"pending","ledger_entry_id":null,"paid_at":null,"updated_at":"{now}"})", 400},
    {"DeskRepointsAPaidRequest", "payment_requests?id=eq.pq3", "PATCH", RC::receptionist,
     R"({"ledger_entry_id":"le0","updated_at":"{now}"})", 400},
    {"DeskTakesAPaidRequestWithItsPaymentAway", "payment_requests?id=eq.pq3", "PATCH", RC::receptionist,
     R"({"deleted":true,"updated_at":"{now}"})", 403},
    {"DeskNotesAPaidRequest",
     "payment_requests?id=eq.pq3",
     "PATCH",
     RC::receptionist,
     R"({"note":"by card","updated_at":"{now}"})",
     204,
     {},
     {{"payment_requests/pq3/note", R"("by card")"}, {"payment_requests/pq3/status", R"("paid")"}}},
    // The payer's answer is the server's.
    {"DeskMarksAFilingPaid",
     "claim_submissions?id=eq.fi0",
     "PATCH",
     RC::receptionist,
     R"({"response_status":"paid","updated_at":"{now}"})",
     204,
     {},
     {{"claim_submissions/fi0/response_status", R"("pending")"}}},
    {"DeskFilesAnAcceptedClaim",
     "claim_submissions",
     "POST",
     RC::receptionist,
     R"({"id":"fi2","clinic_id":"{clinic}","claim_id":"cl0","response_status":"accepted","updated_at":"{now}"})",
     201,
     {},
     {{"claim_submissions/fi2/response_status", R"("pending")"}}},
    // The server orders writes itself: the stamp a device sends, old, absent,
    // unreadable or past the server's clock, decides nothing of what lands.
    {"WriteStampedBeforeTheStoredRow",
     "patients?id=eq.pa1",
     "PATCH",
     RC::receptionist,
     R"({"first_name":"Old","updated_at":"2024-12-31T08:00:00.000Z"})",
     204,
     {},
     {{"patients/pa1/first_name", R"("Old")"}}},
    // A whole row names nothing of what its desk read: one stamped before
    // the stored row, or stamped by no clock, is refused as stale; a desk
    // whose writes name their columns sends none over a stored row.
    {"UpsertOfAPaymentStampedBeforeIt",
     "payment_requests",
     "POST",
     RC::receptionist,
     R"({"id":"pq1","clinic_id":"{clinic}","note":"by card","updated_at":"2024-12-31T08:00:00.000Z"})",
     409,
     kMerge,
     {kStoreUnchanged}},
    {"PatchWithoutAStamp",
     "patients?id=eq.pa1",
     "PATCH",
     RC::receptionist,
     R"({"first_name":"X"})",
     204,
     {},
     {{"patients/pa1/first_name", R"("X")"}}},
    {"PatchWithANumberStamp",
     "patients?id=eq.pa1",
     "PATCH",
     RC::receptionist,
     R"({"first_name":"X","updated_at":1767000000})",
     204,
     {},
     {{"patients/pa1/first_name", R"("X")"}}},
    {"PatchWithATextStamp",
     "patients?id=eq.pa1",
     "PATCH",
     RC::receptionist,
     R"({"first_name":"X","updated_at":"yesterday"})",
     204,
     {},
     {{"patients/pa1/first_name", R"("X")"}}},
    {"PatchStampedInTheFuture",
     "patients?id=eq.pa1",
     "PATCH",
     RC::receptionist,
     R"({"allergies":"none known","updated_at":"2099-01-01T00:00:00.000Z"})",
     204,
     {},
     {{"patients/pa1/allergies", R"("none known")"}}},
    {"InsertWithoutAStamp",
     "appointments",
     "POST",
     RC::receptionist,
     R"({"id":"ap9","clinic_id":"{clinic}","status":"scheduled"})",
     201,
     {},
     {{"appointments/ap9/status", R"("scheduled")"}}},
    {"UpsertStampedNow",
     "patients",
     "POST",
     RC::receptionist,
     R"({"id":"pa1","clinic_id":"{clinic}","first_name":"Now","updated_at":"{now}"})",
     201,
     kMerge,
     {{"patients/pa1/first_name", R"("Now")"}}},
    // Rows of care, money, imaging and the schedule go by their `deleted`
    // flag; no filter sweeps a table, and no row of them is removed outright.
    {"DeskSweepsThePatients", "patients?id=not.is.null", "DELETE", RC::receptionist, "", 400},
    {"DeskSweepsThePatientsByName", "patients?first_name=like.*", "DELETE", RC::receptionist, "", 400},
    {"DeskDeletesByIdAndClinic", "patients?id=eq.pa1&clinic_id=eq.{clinic}", "DELETE", RC::receptionist, "", 400},
    {"OwnerDeletesAPatient", "patients?id=eq.pa1", "DELETE", RC::owner, "", 403},
    {"DeskDeletesTwoPatients", "patients?id=in.(pa1,pa2)", "DELETE", RC::receptionist, "", 403},
    {"DeskDeletesAPatientsFilms", "radiographs?patient_id=eq.pa1", "DELETE", RC::receptionist, "", 400},
    {"DeskDeletesACase", "lab_cases?id=eq.case1", "DELETE", RC::receptionist, "", 403},
    // Device rows are written by the device procedures only.
    {"DeskRevokesADevice", "devices", "POST", RC::receptionist,
     R"({"id":"dv1","clinic_id":"{clinic}","user_id":"{owner_user}","revoked":true})", 403},
    // Nothing tells a row of another clinic exists.
    {"InsertOverAnotherClinicsId", "patients", "POST", RC::receptionist,
     R"({"id":"pb1","clinic_id":"{clinic}","first_name":"X"})", 403},
    // A lab seat's filters read what it is served: a cut column matches nothing.
    {"LabPatchFilteredByAPhone",
     "patients?phone_number=eq.09121234567",
     "PATCH",
     RC::lab,
     R"({"first_name":"X"})",
     204,
     {},
     {kStoreUnchanged}},
    {"LabDeleteFilteredByAPhone", "patients?phone_number=eq.09121234567", "DELETE", RC::lab, "", 400},
    {"LabPatchOfItsCasesPatient", "patients?id=eq.pa1", "PATCH", RC::lab, R"({"first_name":"X"})", 403},
    // The clinic's clinicians: kept by whoever manages the team.
    {"DeskAddsAProvider", "providers", "POST", RC::receptionist,
     R"({"id":"pr1","clinic_id":"{clinic}","name":"Dr New","updated_at":"2025-01-01T08:00:00.000Z"})", 403, kMerge},
    // An edit that names its changed columns lands only those: the other
    // columns it carries may be stale on its device, and another device's
    // change of them stays.
    {"FollowUpNoteOverAStaleAssignee",
     "follow_ups",
     "POST",
     RC::receptionist,
     R"({"id":"fu1","clinic_id":"{clinic}","patient_id":"pa1","kind":"recall","status":"open","priority":1,
        "assignee_id":null,"note":"left a message","updated_at":"{now}","changed_columns":["note"]})",
     201,
     kMerge,
     {{"follow_ups/fu1/note", R"("left a message")"},
      {"follow_ups/fu1/assignee_id", R"("u-dentist")"},
      {"follow_ups/fu1/changed_columns", "null"}}},
    {"ReminderDoneOverAStaleTitle",
     "reminders",
     "POST",
     RC::receptionist,
     R"({"id":"rm1","completed":true,"clinic_id":"{clinic}","title":"Old title","due_date":"2025-01-01T00:00:00.000Z",
        "updated_at":"{now}","changed_columns":["completed"]})",
     201,
     kMerge,
     {{"reminders/rm1/completed", "true"},
      {"reminders/rm1/title", R"("Order gloves")"},
      {"reminders/rm1/due_date", R"("2025-01-10T00:00:00.000Z")"}}},
    {"VisitStatusOverAStaleTime",
     "appointments",
     "POST",
     RC::receptionist,
     R"({"id":"ap1","clinic_id":"{clinic}","patient_id":"pa1","start_time":"2025-01-08T09:00:00.000Z",
        "end_time":"2025-01-08T09:30:00.000Z","operatory_id":"op1","status":"arrived","visit_status":"arrived",
        "confirmation_status":"unconfirmed","arrived_at":null,"updated_at":"{now}",
        "changed_columns":["status","visit_status","confirmation_status","arrived_at"]})",
     201,
     kMerge,
     {{"appointments/ap1/status", R"("arrived")"},
      {"appointments/ap1/start_time", R"("2025-01-09T09:00:00.000Z")"},
      {"appointments/ap1/changed_columns", "null"}}},
    {"ContactLanguageOverAStaleOptOut",
     "patient_contact_prefs",
     "POST",
     RC::receptionist,
     R"({"id":"pa1","patient_id":"pa1","language":"en","do_not_contact":true,"clinic_id":"{clinic}",
        "updated_at":"{now}","deleted":false,"changed_columns":["language"]})",
     201,
     kMerge,
     {{"patient_contact_prefs/pa1/language", R"("en")"}, {"patient_contact_prefs/pa1/do_not_contact", "false"}}},
    // Rows about a patient name one of the clinic's own.
    {"FollowUpOfAnotherClinicsPatient", "follow_ups", "POST", RC::receptionist,
     R"({"id":"fu2","clinic_id":"{clinic}","patient_id":"pb1","kind":"manual","status":"open","updated_at":"{now}"})",
     403},
    {"InterviewOfAnotherClinicsPatient", "interviews", "POST", RC::owner,
     R"({"id":"iv2","clinic_id":"{clinic}","patient_id":"pb1","status":"active","updated_at":"{now}"})", 403},
    {"FollowUpMovedToAnotherClinicsPatient", "follow_ups?id=eq.fu1", "PATCH", RC::receptionist,
     R"({"patient_id":"pb1","updated_at":"{now}"})", 403},
    {"FollowUpOfTheClinicsPatient",
     "follow_ups",
     "POST",
     RC::receptionist,
     R"({"id":"fu2","clinic_id":"{clinic}","patient_id":"pa2","kind":"manual","status":"open","updated_at":"{now}"})",
     201,
     {},
     {{"follow_ups/fu2/patient_id", R"("pa2")"}}},
    {"OwnerAddsAProvider",
     "providers",
     "POST",
     RC::owner,
     R"({"id":"pr1","clinic_id":"{clinic}","name":"Dr New","updated_at":"2025-01-01T08:00:00.000Z"})",
     201,
     kMerge,
     {{"providers/pr1/name", R"("Dr New")"}, {"providers/pr1/clinic_id", R"("{clinic}")"}}},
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
  else EXPECT_FALSE(c.after.empty()) << "an accepted case says what it leaves";
  for (const auto& [at, value] : c.after) {
    if (std::string_view(at).empty()) {  // kStoreUnchanged
      EXPECT_EQ(b.snapshot(), before) << "the call changed the store";
      continue;
    }
    const QStringList where = b.filled(QString::fromUtf8(at)).split(u'/');
    const Json expected = Json::parse(b.filled(QString::fromUtf8(value)).toStdString());
    if (where[0] == u"answer") {
      const Json rows = answer.json();
      const qsizetype index = where[1].toInt();
      ASSERT_TRUE(rows.is_array() && qsizetype(rows.size()) > index) << answer.body.toStdString();
      EXPECT_EQ(rows[size_t(index)].value(where[2].toStdString(), Json()), expected) << at;
      continue;
    }
    const auto row = b.backend_.row(where[0], where[1]);
    ASSERT_TRUE(row) << "no row " << at;
    EXPECT_EQ(row->value(where[2].toStdString(), Json()), expected) << at;
  }
  EXPECT_EQ(b.rowsOfClinic(b.other_.clinicId), otherClinicBefore) << "another clinic's rows changed";
  EXPECT_EQ(b.call("HEAD", QStringLiteral("/rest/v1/"), {}).status, 200) << "the server stopped answering";
}

INSTANTIATE_TEST_SUITE_P(Rules, StandInRulesTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A row removed outright stays removed: no copy a device kept brings it
// back, whatever its device's clock stamped it with, after a restart too.
TEST(StandInStampTest, ARemovedRowIsNotBroughtBackByAnyCopy) {
  RulesBackend b;
  const QString token = b.tokenOf(RC::receptionist);
  const QString path = QStringLiteral("/rest/v1/dot_phrase_macros");
  const auto macro = [&b](const QDateTime& at) {
    return QByteArray::fromStdString(Json{
        {"id", "dp1"},
        {"clinic_id", b.owner_.clinicId},
        {"phrase", "twice a day"},
        {"updated_at",
         at.toString(Qt::ISODateWithMs)}}.dump());
  };
  const QDateTime now = QDateTime::currentDateTimeUtc();
  ASSERT_EQ(b.call("POST", path, token, macro(now.addSecs(-60)), kMerge).status, 201);
  ASSERT_EQ(b.call("DELETE", path + QStringLiteral("?id=eq.dp1"), token).status, 204);
  ASSERT_FALSE(b.backend_.row(QStringLiteral("dot_phrase_macros"), QStringLiteral("dp1")));
  // The copy of a device that was offline over the removal, stamped by a
  // slow clock, by the server's, and by one ten minutes fast.
  for (const qint64 offset : {-240, -60, 0, 2, 600}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(b.call("POST", path, token, macro(now.addSecs(offset)), kMerge).status, 409);
    EXPECT_FALSE(b.backend_.row(QStringLiteral("dot_phrase_macros"), QStringLiteral("dp1")));
  }
}

// One write of a flow: who, the verb, the table with its query, the body
// (placeholders as RulesBackend::filled; "{at}" a stamp later than the
// step's before) and the answer.
struct FlowStep {
  RulesCaller caller;
  QByteArray method;
  const char* path;
  const char* body;
  int status;
};
struct Flow {
  const char* name;
  std::vector<FlowStep> steps;
};
std::ostream& operator<<(std::ostream& out, const Flow& f) { return out << f.name; }

constexpr const char* kReopenPq3 = R"({"status":"pending","ledger_entry_id":null,"paid_at":null,"updated_at":"{at}"})";
constexpr const char* kTakenOff = R"({"deleted":true,"updated_at":"{at}"})";

// Money leaves the books only the ways the app takes it off: a paid request
// (its payment of 1,500,000 posted) is reopened once its payment is voided
// by a manager or reversed in full, and a claim that went past its draft is
// taken away only with the settings right, reopened or not. Stepping either
// back first takes nothing off that could not be taken directly.
const Flow kBookFlows[] = {
    {"APaidRequestSteppedBackAtTheDesk",
     {{RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kReopenPq3, 400},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kTakenOff, 403}}},
    {"APaymentVoidedByTheOwnerThenItsRequestReopenedAndTakenAway",
     {{RC::receptionist, "PATCH", "ledger_entries?id=eq.pr-pq3", kTakenOff, 403},
      {RC::owner, "PATCH", "ledger_entries?id=eq.pr-pq3", kTakenOff, 204},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kReopenPq3, 204},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kTakenOff, 204}}},
    {"APaymentReversedInFullAtTheDeskThenItsRequestReopened",
     {{RC::receptionist, "POST", "ledger_entries",
       R"({"id":"rev-pr-pq3","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":-1500000,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kReopenPq3, 204}}},
    {"APaymentReversedInPartThenItsRequestReopened",
     {{RC::receptionist, "POST", "ledger_entries",
       R"({"id":"rev-pr-pq3","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":-1,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kReopenPq3, 400}}},
    {"APaymentReversedOnAnotherPatientsAccountThenItsRequestReopened",
     {{RC::receptionist, "POST", "ledger_entries",
       R"({"id":"rev-pr-pq3","clinic_id":"{clinic}","patient_id":"pa2","type":"Payment","amount":-1500000,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kReopenPq3, 400}}},
    // A request's payment stays as it was posted while its request waits
    // for its mark as received (the app sends the two tables one after the
    // other): nobody rewrites its amount or day then. A payment posted
    // before a receipt that differs is taken back by its reversal, and the
    // receipt posts under the next id.
    {"ARequestsPaymentKeptAsPostedBeforeItsRequestIsMarkedPaid",
     {{RC::receptionist, "POST", "payment_requests",
       R"({"id":"pq4","clinic_id":"{clinic}","patient_id":"pa1","amount":500000,"status":"pending","updated_at":"{at}"})",
       201},
      {RC::receptionist, "POST", "ledger_entries",
       R"({"id":"pr-pq4","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":500000,
           "date":"2025-01-02T08:00:00.000Z","description":"PR-000004","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "PATCH", "ledger_entries?id=eq.pr-pq4", R"({"amount":1,"updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "ledger_entries?id=eq.pr-pq4",
       R"({"date":"2024-03-01T08:00:00.000Z","updated_at":"{at}"})", 400},
      {RC::owner, "PATCH", "ledger_entries?id=eq.pr-pq4",
       R"({"amount":35,"date":"2025-01-03T08:00:00.000Z","updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "ledger_entries?id=eq.pr-pq4", R"({"type":"Charge","updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "ledger_entries?id=eq.pr-pq4", R"({"patient_id":"pa2","updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "ledger_entries?id=eq.pr-pq4",
       R"({"description":"refund to owner","updated_at":"{at}"})", 400},
      {RC::receptionist, "POST", "ledger_entries",
       R"({"id":"rev-pr-pq4","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":-500000,
           "date":"{at}","description":"PR-000004","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "POST", "ledger_entries",
       R"({"id":"pr-pq4-1","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":35,
           "date":"2025-01-03T08:00:00.000Z","description":"PR-000004","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq4",
       R"({"status":"paid","ledger_entry_id":"pr-pq4-1","paid_at":"{at}","updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "ledger_entries?id=eq.pr-pq4-1", R"({"amount":1,"updated_at":"{at}"})", 400}}},
    {"AFiledClaimReopenedAtTheDeskThenTakenAway",
     {{RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"status":"draft","updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", kTakenOff, 403},
      {RC::owner, "PATCH", "insurance_claims?id=eq.cl1", kTakenOff, 204}}},
    {"AClaimSubmittedFromItsDraftThenReopenedAndTakenAway",
     {{RC::receptionist, "POST", "insurance_claims",
       R"({"id":"cl6","clinic_id":"{clinic}","patient_id":"pa1","status":"draft","total_amount":90,"updated_at":"{at}"})",
       201},
      // Filed over the content it names, as a signing is.
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl6",
       R"({"status":"submitted","patient_id":"pa1","total_amount":90,"updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl6", R"({"status":"draft","updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl6", kTakenOff, 403}}},
    // A filed or paid claim is what the payer was asked and paid: its
    // amounts and patient change once it is a draft again, never in place.
    {"AFiledClaimChangesOnlyByItsMoves",
     {{RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"total_amount":1,"updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"patient_id":"pa2","updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"status":"paid","updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1",
       R"({"total_amount":1,"paid_amount":1,"updated_at":"{at}"})", 400},
      {RC::owner, "PATCH", "insurance_claims?id=eq.cl1", R"({"paid_amount":1,"updated_at":"{at}"})", 400},
      {RC::receptionist, "POST", "insurance_claims",
       R"({"id":"cl1","clinic_id":"{clinic}","patient_id":"pa2","status":"paid","total_amount":90,"updated_at":"{at}"})",
       400},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"status":"submitted","updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"status":"draft","updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"total_amount":80,"updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1",
       R"({"status":"submitted","patient_id":"pa1","total_amount":80,"updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"total_amount":1,"updated_at":"{at}"})", 400}}},
    // One taken off comes back only as it was: in its status, with its amounts and patient.
    {"APaidClaimTakenOffThenBroughtBackAtTheDesk",
     {{RC::owner, "PATCH", "insurance_claims?id=eq.cl1", R"({"status":"paid","updated_at":"{at}"})", 204},
      {RC::owner, "PATCH", "insurance_claims?id=eq.cl1", kTakenOff, 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1",
       R"({"deleted":false,"status":"submitted","total_amount":1,"patient_id":"pa2","updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1",
       R"({"deleted":false,"status":"submitted","updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1",
       R"({"deleted":false,"total_amount":1,"updated_at":"{at}"})", 400},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"total_amount":1,"updated_at":"{at}"})", 400},
      {RC::receptionist, "POST", "insurance_claims",
       R"({"id":"cl1","clinic_id":"{clinic}","patient_id":"pa2","status":"paid","total_amount":90,"deleted":false,
           "updated_at":"{at}"})",
       400},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"deleted":false,"updated_at":"{at}"})", 204},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl1", R"({"total_amount":1,"updated_at":"{at}"})", 400}}},
    // A reversal is voided, never reversed: its reversal would put the
    // money back while the request reads as taken back and is reopened.
    {"AReversalOfAReversalOfARequestsPayment",
     {{RC::receptionist, "POST", "ledger_entries",
       R"({"id":"rev-pr-pq3","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":-1500000,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "POST", "ledger_entries",
       R"({"id":"rev-rev-pr-pq3","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":1500000,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       400},
      {RC::owner, "POST", "ledger_entries",
       R"({"id":"rev-rev-pr-pq3","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":1500000,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       400},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kReopenPq3, 204}}},
    // Entry ids are one space for every clinic: another clinic's reversal of
    // this clinic's entry is refused before it takes the id of this clinic's own.
    {"AnotherClinicsReversalOfThisClinicsEntry",
     {{RC::otherOwner, "POST", "ledger_entries",
       R"({"id":"rev-pr-pq3","clinic_id":"{other_clinic}","patient_id":"pb1","type":"Payment","amount":-1500000,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       403},
      {RC::otherOwner, "POST", "ledger_entries",
       R"({"id":"rev-le1","clinic_id":"{other_clinic}","patient_id":"pb1","type":"Adjustment","amount":120,
           "date":"{at}","description":"Filling","updated_at":"{at}","deleted":false})",
       403},
      {RC::receptionist, "POST", "ledger_entries",
       R"({"id":"rev-pr-pq3","clinic_id":"{clinic}","patient_id":"pa1","type":"Payment","amount":-1500000,
           "date":"{at}","description":"PR-000003","updated_at":"{at}","deleted":false})",
       201},
      {RC::receptionist, "PATCH", "payment_requests?id=eq.pq3", kReopenPq3, 204}}},
    {"ADraftClaimTakenAwayAtTheDesk",
     {{RC::receptionist, "POST", "insurance_claims",
       R"({"id":"cl7","clinic_id":"{clinic}","patient_id":"pa1","status":"draft","total_amount":90,"updated_at":"{at}"})",
       201},
      {RC::receptionist, "PATCH", "insurance_claims?id=eq.cl7", kTakenOff, 204}}},
};

class StandInBooksTest : public ::testing::TestWithParam<Flow> {};

TEST_P(StandInBooksTest, MoneyLeavesTheBooksOnlyTheWaysTheAppTakesItOff) {
  RulesBackend b;
  std::map<RulesCaller, QString> tokens;
  QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-100);
  int n = 0;
  for (const FlowStep& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    if (!tokens.count(step.caller)) tokens[step.caller] = b.tokenOf(step.caller);
    at = at.addSecs(1);
    QString body = b.filled(QString::fromUtf8(step.body));
    body.replace(QStringLiteral("{at}"), at.toString(Qt::ISODateWithMs));
    const QString path = QString::fromUtf8(step.path);
    const QString table = path.section(u'?', 0, 0);
    const QString id = path.contains(u"id=eq.")
                           ? path.section(QStringLiteral("id=eq."), 1)
                           : QString::fromStdString(Json::parse(body.toStdString()).value("id", std::string()));
    const std::optional<Json> before = b.backend_.row(table, id);
    const RulesAnswer answer =
        b.call(step.method, QStringLiteral("/rest/v1/") + path, tokens[step.caller], body.toUtf8(), kMerge);
    EXPECT_EQ(answer.status, step.status) << answer.body.toStdString();
    if (step.status >= 400) EXPECT_EQ(b.backend_.row(table, id), before) << "a refused write changed the row";
  }
}

INSTANTIATE_TEST_SUITE_P(Flows, StandInBooksTest, ::testing::ValuesIn(kBookFlows),
                         [](const auto& info) { return std::string(info.param.name); });

// A store that holds a reversal of a reversal (written before they were
// refused) reads the chain to its end: the payment stands again, and its
// request stays paid; with the last link voided, it is taken back.
TEST(StandInBooksChainTest, APaymentStandsWhileItsReversalIsItselfTakenBack) {
  RulesBackend b;
  const auto entry = [&b](const char* id, double amount, bool deleted) {
    return Json{{"id", id},
                {"clinic_id", b.owner_.clinicId},
                {"patient_id", "pa1"},
                {"type", "Payment"},
                {"amount", amount},
                {"date", "2025-01-01T09:00:00.000Z"},
                {"description", "PR-000003"},
                {"updated_at", "2025-01-01T09:00:00.000Z"},
                {"deleted", deleted}};
  };
  b.backend_.putRow(QStringLiteral("ledger_entries"), entry("rev-pr-pq3", -1500000.0, false));
  b.backend_.putRow(QStringLiteral("ledger_entries"), entry("rev-rev-pr-pq3", 1500000.0, false));
  const QString desk = b.tokenOf(RC::receptionist);
  const auto reopen = [&] {
    QString body = QString::fromUtf8(kReopenPq3);
    body.replace(QStringLiteral("{at}"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return b.call("PATCH", QStringLiteral("/rest/v1/payment_requests?id=eq.pq3"), desk, body.toUtf8(), kMerge).status;
  };
  EXPECT_EQ(reopen(), 400);
  b.backend_.putRow(QStringLiteral("ledger_entries"), entry("rev-rev-pr-pq3", 1500000.0, true));
  EXPECT_EQ(reopen(), 204);
}

// The server orders writes as it stores them: each write that lands is
// stamped with the server's clock, later than the row's stamp before it,
// whatever the desk's clock stamped it with (4 minutes slow, 3 or 10 minutes
// fast, none at all), so no desk's edit is placed before another's by its
// clock, and every device's pull from the row's last stamp finds it. A write
// that lands nothing keeps the row's stamp and wakes nobody.
TEST(StandInStampTest, TheServerStampsEachWriteWhateverTheDesksClockSays) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const QString owner = b.tokenOf(RC::owner);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto stampAt = [&now](std::optional<int> seconds) {
    return seconds ? Json(now.addSecs(*seconds).toString(Qt::ISODateWithMs).toStdString()) : Json();
  };
  const auto post = [&b](const QString& token, Json row) {
    if (row["updated_at"].is_null()) row.erase("updated_at");
    return b.call("POST", QStringLiteral("/rest/v1/appointments"), token, row.dump().c_str(), kMerge).status;
  };
  const auto visit = [&](std::optional<int> clock, const char* status, const char* notes) {
    return Json{{"id", "ap5"},
                {"clinic_id", b.owner_.clinicId},
                {"patient_id", "pa1"},
                {"status", status},
                {"visit_status", "scheduled"},
                {"notes", notes},
                {"updated_at", stampAt(clock)}};
  };
  // Only `values`, naming `named` as changed, over the bases the desk read.
  const auto change = [&](std::optional<int> clock, Json values, Json named, Json bases) {
    Json row{{"id", "ap5"}, {"clinic_id", b.owner_.clinicId}, {"updated_at", stampAt(clock)}};
    row.update(values);
    row["changed_columns"] = std::move(named);
    if (!bases.is_null()) row["changed_from"] = std::move(bases);
    return row;
  };
  const auto stored = [&b](const char* column) {
    return b.backend_.row(QStringLiteral("appointments"), QStringLiteral("ap5"))->value(column, Json());
  };
  const auto micros = [](const Json& stamp) { return SyncDate::parse(stamp)->microsecondsSinceEpoch(); };
  const auto pulledAfter = [&](const Json& stamp) {
    const RulesAnswer page =
        b.call("GET",
               QStringLiteral("/rest/v1/appointments?id=eq.ap5&updated_at=gt.") +
                   QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(stamp.get<std::string>()))),
               owner);
    return page.json().size();
  };
  ASSERT_EQ(post(desk, visit(0, "scheduled", "")), 201);

  struct Step {
    const char* what;
    QString token;
    Json write;
    int status;
    const char* column;  // what the row then holds
    Json value;
    bool stamped;  // a new server stamp, later than the row's before
  };
  const Step steps[] = {
      {"a desk 10 minutes fast marks the patient arrived", owner,
       change(600, {{"visit_status", "arrived"}}, {"visit_status"}, {{"visit_status", "scheduled"}}), 201,
       "visit_status", "arrived", true},
      {"a desk 3 minutes behind it adds a note", desk,
       change(420, {{"notes", "call first"}}, {"notes"}, {{"notes", ""}}), 201, "notes", "call first", true},
      {"a desk 4 minutes slow changes the status", desk,
       change(-240, {{"status", "confirmed"}}, {"status"}, {{"status", "scheduled"}}), 201, "status", "confirmed",
       true},
      {"a desk whose write carries no stamp changes the note", owner,
       change(std::nullopt, {{"notes", "call first, then text"}}, {"notes"}, {{"notes", "call first"}}), 201, "notes",
       "call first, then text", true},
      {"the arrival undone over the arrival it read", desk,
       change(-240, {{"visit_status", "scheduled"}}, {"visit_status"}, {{"visit_status", "arrived"}}), 201,
       "visit_status", "scheduled", true},
      {"a note over a note changed since: told, whatever its clock", owner,
       change(600, {{"notes", "lost?"}}, {"notes"}, {{"notes", "call first"}}), 409, "notes", "call first, then text",
       false},
      {"a write naming a column it does not carry", desk, change(600, Json::object(), {"notes"}, nullptr), 201, "notes",
       "call first, then text", false},
      // null: the row as stored when the step runs, stamped a day ahead.
      {"a whole row as stored, stamped a day ahead", owner, nullptr, 201, "notes", "call first, then text", false},
      // A desk of the release before sends its rows whole, naming nothing it
      // read: it is judged by its stamp, as that release's server did.
      {"a whole row from a slow desk of the release before, stamped before the row's change", desk,
       visit(-240, "booked", "whole"), 409, "notes", "call first, then text", false},
      {"a whole row of the release before stamped by no clock", desk, visit(std::nullopt, "booked", "whole"), 409,
       "notes", "call first, then text", false},
      {"a whole row of the release before stamped after the row's change", desk, visit(60, "booked", "whole"), 201,
       "notes", "whole", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Json before = stored("updated_at");
    const qint64 calledAt = QDateTime::currentMSecsSinceEpoch() * 1000;
    Json write = step.write;
    if (write.is_null()) {
      write = *b.backend_.row(QStringLiteral("appointments"), QStringLiteral("ap5"));
      write["updated_at"] = stampAt(86400);
    }
    EXPECT_EQ(post(step.token, write), step.status);
    EXPECT_EQ(stored(step.column), step.value);
    const Json after = stored("updated_at");
    if (!step.stamped) {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_GT(micros(after), micros(before));
    // The server's clock, never the desk's.
    EXPECT_GE(micros(after), calledAt - 1000);
    EXPECT_LE(micros(after), QDateTime::currentMSecsSinceEpoch() * 1000 + 1000);
    EXPECT_EQ(pulledAfter(before), 1u);
  }
}

// A test's log of writes keeps every REST write taken or refused, in turn:
// its caller's sign-in, each row as sent with its bases, the answer, and the
// row as held before and after it; nothing is kept until it is asked for.
TEST(StandInWriteLogTest, KeepsEachWriteWithItsCallerBasesAndRowsBeforeAndAfter) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const auto post = [&b, &desk](const Json& row) {
    return b.call("POST", QStringLiteral("/rest/v1/appointments"), desk, row.dump().c_str(), kMerge).status;
  };
  const auto change = [&b](const char* notes, const Json& base) {
    return Json{{"id", "ap1"},
                {"clinic_id", b.owner_.clinicId},
                {"notes", notes},
                {"changed_columns", {"notes"}},
                {"changed_from", {{"notes", base}}}};
  };
  ASSERT_EQ(post(change("unlogged", Json())), 201);
  EXPECT_TRUE(b.backend_.writeLog().empty());
  b.backend_.keepWriteLog(true);
  ASSERT_EQ(post(change("call first", Json("unlogged"))), 201);
  // Over a base another write moved since: refused, and logged as refused.
  ASSERT_EQ(post(change("lost?", Json("unlogged"))), 409);
  ASSERT_EQ(b.call("PATCH", QStringLiteral("/rest/v1/appointments?id=eq.ap1"), desk, R"({"notes":"patched"})").status,
            204);
  const std::vector<StandInWriteRecord>& log = b.backend_.writeLog();
  ASSERT_EQ(log.size(), 3u);
  struct Expected {
    int status;
    const char* sent;
    const char* before;
    const char* after;
  };
  const Expected expected[] = {{201, "call first", "unlogged", "call first"},
                               {409, "lost?", "call first", "call first"},
                               {204, "patched", "call first", "patched"}};
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    const StandInWriteRecord& w = log[i];
    EXPECT_EQ(w.turn, long(i) + 1);
    EXPECT_EQ(w.table, QStringLiteral("appointments"));
    EXPECT_EQ(w.status, expected[i].status);
    EXPECT_EQ(w.userId, b.receptionist_.userId);
    EXPECT_FALSE(w.sessionId.isEmpty());
    ASSERT_EQ(w.sent.size(), 1u);
    ASSERT_EQ(w.before.size(), 1u);
    ASSERT_EQ(w.stored.size(), 1u);
    EXPECT_EQ(w.sent[0].value("notes", Json()), Json(expected[i].sent));
    EXPECT_EQ(w.sent[0].value("id", Json()), Json("ap1"));
    ASSERT_TRUE(w.before[0] && w.stored[0]);
    EXPECT_EQ(w.before[0]->value("notes", Json()), Json(expected[i].before));
    EXPECT_EQ(w.stored[0]->value("notes", Json()), Json(expected[i].after));
  }
  EXPECT_EQ(log[0].sent[0].value("changed_from", Json()), Json({{"notes", "unlogged"}}));
  EXPECT_EQ(log[1].answer.value("code", Json()), Json("QV409"));
  b.backend_.keepWriteLog(false);
  EXPECT_TRUE(b.backend_.writeLog().empty());
}

// A row is never made after the server first stores it: a visit booked on a
// desk 10 minutes fast carries that desk's time as its making, which the
// server keeps no later than its own stamp of the write; a row made offline
// an hour before it reaches the server keeps its own time, and a later
// change never moves it.
TEST(StandInStampTest, ARowIsNotMadeLaterThanTheServerStoresIt) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto at = [&now](int seconds) { return now.addSecs(seconds).toString(Qt::ISODateWithMs).toStdString(); };
  const auto micros = [](const Json& stamp) { return SyncDate::parse(stamp)->microsecondsSinceEpoch(); };
  struct Case {
    const char* what;
    const char* id;
    int madeAt;        // the desk's clock when it made the row, from now
    bool keepsItsOwn;  // its own time stands; else the server's stamp
  };
  const Case cases[] = {{"booked on a desk 10 minutes fast", "ap6", 600, false},
                        {"booked on a desk 3 minutes fast", "ap7", 180, false},
                        {"booked offline an hour ago", "ap8", -3600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json visit{{"id", c.id},
                     {"clinic_id", b.owner_.clinicId},
                     {"patient_id", "pa1"},
                     {"start_time", "2025-01-09T09:00:00.000Z"},
                     {"end_time", "2025-01-09T09:30:00.000Z"},
                     {"created_at", at(c.madeAt)},
                     {"updated_at", at(c.madeAt)}};
    ASSERT_EQ(b.call("POST", QStringLiteral("/rest/v1/appointments"), desk, visit.dump().c_str(), kMerge).status, 201);
    const Json stored = *b.backend_.row(QStringLiteral("appointments"), QString::fromLatin1(c.id));
    if (c.keepsItsOwn) EXPECT_EQ(micros(stored.at("created_at")), micros(Json(at(c.madeAt))));
    else EXPECT_EQ(stored.at("created_at"), stored.at("updated_at"));
    EXPECT_LE(micros(stored.at("created_at")), micros(stored.at("updated_at")));
    // A later change of the visit from the same fast desk keeps when it was made.
    Json change{{"id", c.id},
                {"clinic_id", b.owner_.clinicId},
                {"notes", "call first"},
                {"created_at", at(c.madeAt)},
                {"changed_columns", {"notes"}},
                {"changed_from", {{"notes", nullptr}}}};
    ASSERT_EQ(b.call("POST", QStringLiteral("/rest/v1/appointments"), desk, change.dump().c_str(), kMerge).status, 201);
    EXPECT_EQ(b.backend_.row(QStringLiteral("appointments"), QString::fromLatin1(c.id))->at("created_at"),
              stored.at("created_at"));
  }
}

// A signature, completion or filing covers what it carries, whatever sent
// it: a desk on an older release sends the whole row it read, naming no
// base, and where that content is not what the server holds (another desk
// changed it since) the move is refused (409 "QV409") and the row kept;
// carrying the content as stored, it lands. And a record removed on
// another desk is signed nowhere.
TEST(StandInStampTest, ASigningOverContentChangedSinceIsRefusedWhateverSentIt) {
  RulesBackend b;
  // The owner treats patients: scripts and visit records are hers to sign.
  b.backend_.treatPatients(b.owner_.memberId);
  const QString owner = b.tokenOf(RC::owner);
  struct Road {
    const char* table;
    Json draft;  // as stored before the other desk's change
    const char* column;
    Json changed;  // the other desk's value
    Json signs;    // the columns the signing sets
  };
  const Road roads[] = {
      {"prescriptions",
       {{"patient_id", "pa1"},
        {"status", "draft"},
        {"medications_json", R"([{"name":"Amoxicillin","dose":"1 capsule"}])"}},
       "medications_json",
       Json(R"([{"name":"Amoxicillin","dose":"2 capsules"}])"),
       {{"status", "signed"}, {"signed_at", "2025-03-04T10:30:00.000Z"}}},
      {"consents",
       {{"patient_id", "pa1"},
        {"status", "draft"},
        {"type", "extraction"},
        {"title", "Extraction"},
        {"body", "Removal of tooth 38."}},
       "body",
       Json("Removal of teeth 38 and 48, with sedation."),
       {{"status", "signed"}, {"signed_at", "2025-03-04T10:30:00.000Z"}}},
      {"visit_records",
       {{"patient_id", "pa1"},
        {"status", "draft"},
        {"narrative", "Caries on 36."},
        {"occurred_at", "2025-03-04T09:00:00Z"}},
       "narrative",
       Json("Caries on 36 and 37."),
       {{"status", "signed"}, {"signed_at", "2025-03-04T10:30:00.000Z"}}},
      {"intake_forms",
       {{"patient_id", "pa1"}, {"status", "draft"}, {"allergies", "Latex"}},
       "allergies",
       Json("Latex, penicillin"),
       {{"status", "completed"}}},
      {"form_submissions",
       {{"patient_id", "pa1"}, {"status", "draft"}, {"answers_json", R"({"fasting":"since 8 am"})"}},
       "answers_json",
       Json(R"({"fasting":"ate at 11 am"})"),
       {{"status", "completed"}}},
      {"insurance_claims",
       {{"patient_id", "pa1"},
        {"status", "Draft"},
        {"member_id", "M-1"},
        {"total_amount", 1800000.0},
        {"claim_date", "2025-03-04T09:00:00Z"}},
       "member_id",
       Json("M-1234"),
       {{"status", "submitted"}}},
      {"treatment_plan_items",
       {{"plan_id", "pl1"},
        {"status", "Planned"},
        {"tooth_number", 16},
        {"procedure_code", "D2740"},
        {"description", "Crown"},
        {"fee", 1200000.0}},
       "tooth_number",
       Json(26),
       {{"status", "Completed"}}},
  };
  // Clinical records, perio exams and lab cases have no move to signed or
  // completed: a finding's new status is a row of its own, and their other
  // rows change by their editors' bases.
  for (const Road& road : roads) {
    SCOPED_TRACE(road.table);
    const QString table = QString::fromLatin1(road.table);
    const QString path = QStringLiteral("/rest/v1/") + table;
    Json draft = road.draft;
    draft["id"] = "sg1";
    draft["clinic_id"] = b.owner_.clinicId;
    draft["updated_at"] = "2025-03-04T09:00:00.000Z";
    Json changed = draft;
    changed[road.column] = road.changed;
    b.backend_.putRow(table, changed);
    // The older desk signs the row as it read it, naming only what its signing sets.
    Json stale = draft;
    stale.update(road.signs);
    Json named = Json::array();
    for (auto it = road.signs.begin(); it != road.signs.end(); ++it) named.push_back(it.key());
    for (const bool columnWise : {false, true}) {
      Json write = stale;
      if (columnWise) write["changed_columns"] = named;
      const RulesAnswer refused = b.call("POST", path, owner, write.dump().c_str(), kMerge);
      EXPECT_EQ(refused.status, 409) << columnWise;
      EXPECT_EQ(jsonString(refused.json(), "code"), QStringLiteral("QV409")) << columnWise;
      EXPECT_EQ(b.backend_.row(table, QStringLiteral("sg1"))->value(road.column, Json()), road.changed);
      EXPECT_EQ(b.backend_.row(table, QStringLiteral("sg1"))->value("status", Json()), road.draft.at("status"));
    }
    // Over the content as it is stored, the signature stands.
    Json over = changed;
    over.update(road.signs);
    EXPECT_EQ(b.call("POST", path, owner, over.dump().c_str(), kMerge).status, 201);
    EXPECT_EQ(b.backend_.row(table, QStringLiteral("sg1"))->value("status", Json()), road.signs.at("status"));
    b.backend_.deleteRow(table, QStringLiteral("sg1"));
  }

  // A draft removed on another desk.
  const QString path = QStringLiteral("/rest/v1/consents");
  Json draft{{"id", "cs9"},          {"clinic_id", b.owner_.clinicId},
             {"patient_id", "pa1"},  {"status", "draft"},
             {"type", "extraction"}, {"title", "Extraction"},
             {"body", "Removal."},   {"updated_at", "2025-03-04T09:00:00.000Z"}};
  Json gone = draft;
  gone["deleted"] = true;
  b.backend_.putRow(QStringLiteral("consents"), gone);
  const auto deleted = [&b] {
    return b.backend_.row(QStringLiteral("consents"), QStringLiteral("cs9"))->value("deleted", Json());
  };
  struct Save {
    const char* what;
    Json write;
    int status;
    Json deletedAfter;
  };
  Json columnWise = draft;
  columnWise["deleted"] = false;
  columnWise["body"] = "Removal, corrected.";
  columnWise["changed_columns"] = Json::array({"body"});
  columnWise["changed_from"] = Json{{"body", "Removal."}};
  Json signing = draft;
  signing["deleted"] = false;
  signing["status"] = "signed";
  signing["changed_columns"] = Json::array({"status"});
  Json restore{{"id", "cs9"},
               {"clinic_id", b.owner_.clinicId},
               {"deleted", false},
               {"changed_columns", Json::array({"deleted"})},
               {"changed_from", Json{{"deleted", true}}}};
  const Save saves[] = {
      {"the patient signs on the pad still open", signing, 409, Json(true)},
      // A change of its columns never lands on it: the removal's undo restores it as it was removed.
      {"the page still open saves its change", columnWise, 409, Json(true)},
      {"the removal's undo", restore, 201, Json(false)},
  };
  for (const Save& save : saves) {
    SCOPED_TRACE(save.what);
    EXPECT_EQ(b.call("POST", path, owner, save.write.dump().c_str(), kMerge).status, save.status);
    EXPECT_EQ(deleted(), save.deletedAfter);
  }
  EXPECT_EQ(b.backend_.row(QStringLiteral("consents"), QStringLiteral("cs9"))->value("body", Json()), Json("Removal."));
}

// A visit's signature covers its lines: a desk names the notes and rows its
// page showed (their count and digest, in the record's answers), and the
// server refuses the signing (409 "QV409", naming "lines") where the lines it
// holds are others: a note or row added, changed or taken off since. A desk
// on an older release names none: over a record that holds lines it is
// told to update (409 "QV426"), over one without it is judged by its row.
TEST(StandInStampTest, AVisitSignatureOverLinesChangedSinceIsRefused) {
  RulesBackend b;
  b.backend_.treatPatients(b.owner_.memberId);
  const QString owner = b.tokenOf(RC::owner);
  const Json record{{"id", "vr1"},
                    {"clinic_id", b.owner_.clinicId},
                    {"patient_id", "pa1"},
                    {"status", "draft"},
                    {"narrative", "Caries on 36."},
                    {"answers_json", "{}"},
                    {"occurred_at", "2025-03-04T09:00:00Z"},
                    {"updated_at", "2025-03-04T09:00:00.000Z"}};
  const auto line = [&b](const char* id, const char* text) {
    return Json{{"id", id},
                {"clinic_id", b.owner_.clinicId},
                {"patient_id", "pa1"},
                {"record_id", "vr1"},
                {"kind", "narrative"},
                {"body", text},
                {"teeth_json", "[]"},
                {"replaces_json", "[]"},
                {"deleted", false}};
  };
  const Json own = line("n-own", "Caries on 36.");
  const Json tramadol = line("n-tramadol", "Tramadol 50 mg given for pain.");
  Json row{{"id", "e-36"},
           {"clinic_id", b.owner_.clinicId},
           {"patient_id", "pa1"},
           {"record_id", "vr1"},
           {"source", "doctor_manual"},
           {"kind", "finding"},
           {"text", "Caries on 36."},
           {"status", "confirmed"},
           {"deleted", false}};
  Json rowOn37 = row;
  rowOn37["text"] = "Caries on 37.";
  Json ownGone = own;
  ownGone["deleted"] = true;
  Json elsewhere = tramadol;
  elsewhere["id"] = "n-other";
  elsewhere["record_id"] = "vr2";
  const auto signing = [&](std::optional<SignedLines> shown) {
    Json write = record;
    write["status"] = "signed";
    write["signed_at"] = "2025-03-04T10:30:00.000Z";
    Json answers = Json::object();
    if (shown) answers["shown_lines"] = shown->toJson();
    write["answers_json"] = toJsonText(answers).toStdString();
    write["changed_columns"] = Json::array({"status", "signed_at", "answers_json", "narrative"});
    write["changed_from"] = Json{{"answers_json", "{}"}, {"narrative", "Caries on 36."}};
    return write;
  };
  struct Case {
    const char* what;
    std::vector<Json> notesHeld, rowsHeld;    // as the server holds them
    std::vector<Json> notesShown, rowsShown;  // as the signing desk's page showed them
    bool older;                               // a desk on an older release: it names no lines
    int status;
  };
  const Case cases[] = {
      {"the lines it showed", {own, elsewhere}, {row}, {own}, {row}, false, 201},
      {"a note added since", {own, tramadol}, {row}, {own}, {row}, false, 409},
      {"a row added since", {own}, {row, rowOn37}, {own}, {row}, false, 409},
      {"a row changed since", {own}, {rowOn37}, {own}, {row}, false, 409},
      {"a note taken off since", {ownGone}, {row}, {own}, {row}, false, 409},
      {"a line it showed that was never sent", {own}, {row}, {own, tramadol}, {row}, false, 409},
      // Told to update: its signing names none of the lines the record holds.
      {"an older release over a note added since", {own, tramadol}, {row}, {}, {}, true, 409},
      {"an older release over a record without lines", {}, {}, {}, {}, true, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.backend_.putRow(QStringLiteral("visit_records"), record);
    for (const char* id : {"n-own", "n-tramadol", "n-other"}) b.backend_.deleteRow(QStringLiteral("visit_notes"), id);
    b.backend_.deleteRow(QStringLiteral("clinical_entries"), QStringLiteral("e-36"));
    for (const Json& n : c.notesHeld) b.backend_.putRow(QStringLiteral("visit_notes"), n);
    for (const Json& e : c.rowsHeld) b.backend_.putRow(QStringLiteral("clinical_entries"), e);
    const std::optional<SignedLines> shown =
        c.older ? std::nullopt : std::optional(signedLinesOf(c.notesShown, c.rowsShown));
    const RulesAnswer answer =
        b.call("POST", QStringLiteral("/rest/v1/visit_records"), owner, signing(shown).dump().c_str(), kMerge);
    EXPECT_EQ(answer.status, c.status);
    const Json stored = *b.backend_.row(QStringLiteral("visit_records"), QStringLiteral("vr1"));
    EXPECT_EQ(stored.value("status", Json()), Json(c.status == 201 ? "signed" : "draft")) << stored.dump();
    if (c.status == 409) {
      EXPECT_EQ(jsonString(answer.json(), "code"), c.older ? QStringLiteral("QV426") : QStringLiteral("QV409"));
      EXPECT_TRUE(answer.body.contains("lines")) << answer.body.toStdString();
    }
    b.backend_.deleteRow(QStringLiteral("visit_records"), QStringLiteral("vr1"));
  }
}

// A change of named columns carries what its writer's row held in them
// before ("changed_from"): a column another writer changed since, to a third
// value, refuses the write whole (409 "QV409"), naming each such column with
// the value stored now. A column the other writer left alone, or changed to
// the same value, lands as before, and so does a write that carries no base.
TEST(StandInStampTest, AValueChangedSinceTheWritersBaseRefusesTheWrite) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const QString owner = b.tokenOf(RC::owner);
  const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-120);
  const auto stamp = [&t0](int ms) { return t0.addMSecs(ms).toString(Qt::ISODateWithMs).toStdString(); };
  const auto post = [&b](const QString& token, const Json& row) {
    return b.call("POST", QStringLiteral("/rest/v1/patients"), token, row.dump().c_str(), kMerge);
  };
  Json sara = *b.backend_.row(QStringLiteral("patients"), QStringLiteral("pa1"));
  sara["email"] = "sara@old.test";
  sara["phone_number"] = "0912 000 0000";
  sara["date_of_birth"] = "1990-05-01";
  sara["updated_at"] = stamp(0);
  b.backend_.putRow(QStringLiteral("patients"), sara);
  const auto change = [&](int ms, Json values, Json bases) {
    Json row = sara;
    row.update(values);
    row["updated_at"] = stamp(ms);
    Json named = Json::array();
    for (auto it = values.begin(); it != values.end(); ++it) named.push_back(it.key());
    row["changed_columns"] = std::move(named);
    if (!bases.is_null()) row["changed_from"] = std::move(bases);
    return row;
  };
  const auto stored = [&b](const char* column) {
    return b.backend_.row(QStringLiteral("patients"), QStringLiteral("pa1"))->value(column, Json());
  };
  struct Step {
    const char* what;
    QString token;
    Json write;
    int status;
    Json email;  // what the row then holds
    Json phone;
    Json refusedColumns;  // the columns the refusal names, with the stored values
  };
  const Step steps[] = {
      {"desk 1's e-mail over the value it read", owner,
       change(1000, {{"email", "sara@one.test"}}, {{"email", "sara@old.test"}}), 201, "sara@one.test", "0912 000 0000",
       nullptr},
      {"desk 2's e-mail over the value it read before", desk,
       change(2000, {{"email", "sara@two.test"}}, {{"email", "sara@old.test"}}), 409, "sara@one.test", "0912 000 0000",
       Json{{"email", "sara@one.test"}}},
      {"the same change with a phone: nothing of it lands", desk,
       change(2100, {{"email", "sara@two.test"}, {"phone_number", "0912 222 2222"}},
              {{"email", "sara@old.test"}, {"phone_number", "0912 000 0000"}}),
       409, "sara@one.test", "0912 000 0000", Json{{"email", "sara@one.test"}}},
      {"desk 2's phone alone, which nobody else changed", desk,
       change(2200, {{"phone_number", "0912 222 2222"}}, {{"phone_number", "0912 000 0000"}}), 201, "sara@one.test",
       "0912 222 2222", nullptr},
      {"desk 2's e-mail to the value desk 1 wrote", desk,
       change(2300, {{"email", "sara@one.test"}}, {{"email", "sara@old.test"}}), 201, "sara@one.test", "0912 222 2222",
       nullptr},
      {"desk 2 keeps its e-mail over the value it was shown", desk,
       change(2400, {{"email", "sara@two.test"}}, {{"email", "sara@one.test"}}), 201, "sara@two.test", "0912 222 2222",
       nullptr},
      {"a queued change of an older app, with no base", owner, change(2500, {{"email", "sara@three.test"}}, nullptr),
       201, "sara@three.test", "0912 222 2222", nullptr},
      {"a day over the same day sent as its midnight", desk,
       change(2600, {{"date_of_birth", "1990-05-02T00:00:00.000Z"}}, {{"date_of_birth", "1990-05-01T00:00:00.000Z"}}),
       201, "sara@three.test", "0912 222 2222", nullptr},
      {"a day over another day", owner,
       change(2700, {{"date_of_birth", "1990-05-03T00:00:00.000Z"}}, {{"date_of_birth", "1990-05-01T00:00:00.000Z"}}),
       409, "sara@three.test", "0912 222 2222", Json{{"date_of_birth", "1990-05-02T00:00:00.000Z"}}},
      {"an instant kept to the microsecond", owner,
       change(2800, {{"date_of_birth", "1990-05-04T08:30:05.123456Z"}},
              {{"date_of_birth", "1990-05-02T00:00:00.000Z"}}),
       201, "sara@three.test", "0912 222 2222", nullptr},
      {"over it, that instant as a desk keeps it, in whole seconds", desk,
       change(2900, {{"date_of_birth", "1990-05-05T00:00:00.000Z"}}, {{"date_of_birth", "1990-05-04T08:30:05.000Z"}}),
       201, "sara@three.test", "0912 222 2222", nullptr},
      {"over a base a second off", owner,
       change(3000, {{"date_of_birth", "1990-05-06T00:00:00.000Z"}}, {{"date_of_birth", "1990-05-05T00:00:01.000Z"}}),
       409, "sara@three.test", "0912 222 2222", Json{{"date_of_birth", "1990-05-05T00:00:00.000Z"}}},
      {"an instant a microsecond past its second", owner,
       change(3100, {{"date_of_birth", "1990-05-07T00:00:00.000001Z"}}, {{"date_of_birth", "1990-05-05T00:00:00Z"}}),
       201, "sara@three.test", "0912 222 2222", nullptr},
      {"over a base a microsecond off, both kept to the microsecond", desk,
       change(3200, {{"date_of_birth", "1990-05-08T00:00:00.000Z"}},
              {{"date_of_birth", "1990-05-07T00:00:00.000002Z"}}),
       409, "sara@three.test", "0912 222 2222", Json{{"date_of_birth", "1990-05-07T00:00:00.000001Z"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const RulesAnswer answer = post(step.token, step.write);
    EXPECT_EQ(answer.status, step.status) << answer.body.toStdString();
    EXPECT_EQ(stored("email"), step.email);
    EXPECT_EQ(stored("phone_number"), step.phone);
    EXPECT_FALSE(b.backend_.row(QStringLiteral("patients"), QStringLiteral("pa1"))->contains("changed_from"));
    if (step.refusedColumns.is_null()) continue;
    const Json body = answer.json();
    EXPECT_EQ(body.value("code", Json()), Json("QV409")) << answer.body.toStdString();
    const auto details = tryParseJson(QString::fromStdString(body.value("details", std::string())));
    ASSERT_TRUE(details) << answer.body.toStdString();
    EXPECT_EQ(details->value("id", Json()), Json("pa1"));
    EXPECT_EQ(details->value("columns", Json()), step.refusedColumns);
  }
  // A PATCH lands its values; how a write lands is no column of the row.
  const Json patch{{"email", "sara@four.test"},
                   {"updated_at", stamp(4000)},
                   {"changed_columns", Json::array({"email"})},
                   {"changed_from", Json{{"email", "sara@three.test"}}}};
  const RulesAnswer patched =
      b.call("PATCH", QStringLiteral("/rest/v1/patients?id=eq.pa1"), owner, patch.dump().c_str());
  EXPECT_EQ(patched.status, 204) << patched.body.toStdString();
  EXPECT_EQ(stored("email"), Json("sara@four.test"));
  for (const char* key : {"changed_columns", "changed_from"})
    EXPECT_FALSE(b.backend_.row(QStringLiteral("patients"), QStringLiteral("pa1"))->contains(key)) << key;
}

// Status marks of two desks as the app sends them, each naming only the
// columns it writes with what its desk's copy held there: the server judges
// them by those bases as it judges any change. A check-in and the patient's
// answer from desks that have not seen each other's both land; a step over
// the check-in (to Confirmed, a cancellation with its arrival cleared) is
// refused naming the columns moved since; the check-in's undo by its desk
// lands and leaves the answer.
TEST(StandInStampTest, StatusMarksOfTwoDesksAreJudgedByTheirBases) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const QString owner = b.tokenOf(RC::owner);
  const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-120);
  const auto stamp = [&t0](int ms) { return t0.addMSecs(ms).toString(Qt::ISODateWithMs).toStdString(); };
  Json visit = *b.backend_.row(QStringLiteral("appointments"), QStringLiteral("ap1"));
  visit["status"] = "Scheduled";
  visit["visit_status"] = "scheduled";
  visit["confirmation_status"] = "unconfirmed";
  visit["arrived_at"] = nullptr;
  visit["notes"] = "Bring the x-rays";
  visit["updated_at"] = stamp(0);
  b.backend_.putRow(QStringLiteral("appointments"), visit);
  const Json arrival = "2025-01-09T09:02:00.000Z";
  const Json kept = "2025-01-09T09:02:00.000000+00:00";  // the arrival as the server spells it
  const Json scheduled{{"status", "Scheduled"}, {"visit_status", "scheduled"}, {"arrived_at", nullptr}};
  const Json arrived{{"status", "Arrived"}, {"visit_status", "arrived"}, {"arrived_at", arrival}};
  const auto mark = [&](int ms, Json values, Json bases) {
    Json row = Json::object();
    for (const char* key : {"id", "clinic_id", "patient_id", "start_time", "end_time"}) row[key] = visit[key];
    Json named = Json::array();
    for (auto it = values.begin(); it != values.end(); ++it) {
      row[it.key()] = it.value();
      named.push_back(it.key());
    }
    row["updated_at"] = stamp(ms);
    row["changed_columns"] = std::move(named);
    row["changed_from"] = std::move(bases);
    return row;
  };
  struct Step {
    const char* what;
    QString token;
    Json write;
    int status;
    Json holds;           // the visit's status columns then
    Json refusedColumns;  // the columns the refusal names, with the stored values
  };
  const Json both{{"visit_status", "arrived"}, {"confirmation_status", "confirmed"}, {"arrived_at", kept}};
  const Step steps[] = {
      {"desk 1 checks the patient in", owner, mark(1000, arrived, scheduled), 201,
       Json{{"visit_status", "arrived"}, {"confirmation_status", "unconfirmed"}, {"arrived_at", kept}}, nullptr},
      {"desk 2, not yet pulled, takes the patient's answer", desk,
       mark(2000, {{"confirmation_status", "confirmed"}}, {{"confirmation_status", "unconfirmed"}}), 201, both,
       nullptr},
      {"desk 2's Confirmed step from its copy", desk,
       mark(2100,
            {{"status", "Confirmed"},
             {"visit_status", "confirmed"},
             {"confirmation_status", "confirmed"},
             {"arrived_at", nullptr}},
            {{"status", "Scheduled"},
             {"visit_status", "scheduled"},
             {"confirmation_status", "unconfirmed"},
             {"arrived_at", nullptr}}),
       409, both, Json{{"status", "Arrived"}, {"visit_status", "arrived"}, {"arrived_at", kept}}},
      {"desk 2's cancellation from its copy, its arrival cleared", desk,
       mark(2200,
            {{"status", "Cancelled"},
             {"visit_status", "cancelled"},
             {"arrived_at", nullptr},
             {"notes", "Bring the x-rays\nCancelled at the patient's request"}},
            {{"status", "Scheduled"},
             {"visit_status", "scheduled"},
             {"arrived_at", nullptr},
             {"notes", "Bring the x-rays"}}),
       409, both, Json{{"status", "Arrived"}, {"visit_status", "arrived"}, {"arrived_at", kept}}},
      {"desk 1 takes its check-in back", owner, mark(3000, scheduled, arrived), 201,
       Json{{"visit_status", "scheduled"}, {"confirmation_status", "confirmed"}, {"arrived_at", nullptr}}, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const RulesAnswer answer =
        b.call("POST", QStringLiteral("/rest/v1/appointments"), step.token, step.write.dump().c_str(), kMerge);
    EXPECT_EQ(answer.status, step.status) << answer.body.toStdString();
    const Json stored = *b.backend_.row(QStringLiteral("appointments"), QStringLiteral("ap1"));
    for (auto it = step.holds.begin(); it != step.holds.end(); ++it)
      EXPECT_EQ(stored.value(it.key(), Json()), it.value()) << it.key() << " in " << stored.dump();
    EXPECT_EQ(stored.value("notes", Json()), Json("Bring the x-rays"));
    if (step.refusedColumns.is_null()) continue;
    const Json body = answer.json();
    EXPECT_EQ(body.value("code", Json()), Json("QV409")) << answer.body.toStdString();
    const auto details = tryParseJson(QString::fromStdString(body.value("details", std::string())));
    ASSERT_TRUE(details) << answer.body.toStdString();
    const Json columns = details->value("columns", Json::object());
    EXPECT_EQ(columns.size(), step.refusedColumns.size()) << columns.dump();
    for (auto it = step.refusedColumns.begin(); it != step.refusedColumns.end(); ++it)
      EXPECT_EQ(columns.value(it.key(), Json()), it.value()) << it.key() << " in " << columns.dump();
  }
}

// A member's socket on the clinic's private channel (frames as objects).
class ClinicChannel {
 public:
  // Joins with the token; `tables` adds a change stream of each.
  ClinicChannel(const BackendStandIn& backend, const QString& clinic, const QString& token,
                const Json& tables = Json::array()) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) { frames_.append(text); });
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                          .arg(backend.port())
                          .arg(backend.anonKey())));
    if (!waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; })) return;
    Json changes = Json::array();
    for (const Json& table : tables) changes.push_back(Json{{"event", "*"}, {"schema", "public"}, {"table", table}});
    socket_.sendTextMessage(
        toJsonText(Json{{"topic", QStringLiteral("realtime:clinic:") + clinic},
                        {"event", "phx_join"},
                        {"ref", "1"},
                        {"payload", Json{{"access_token", token},
                                         {"config", Json{{"private", true}, {"postgres_changes", changes}}}}}}));
    if (!waitUntil([this] { return !frames_.isEmpty(); })) return;
    joinReply_ = tryParseJson(frames_.takeFirst()).value_or(Json());
  }
  bool joined() const { return jsonString(joinReply_.value("payload", Json()), "status") == u"ok"; }
  const Json& joinReply() const { return joinReply_; }
  void clear() { frames_.clear(); }
  // The frames that came since the last clear, once a heartbeat's answer
  // shows every frame sent before it has arrived.
  QStringList received() {
    socket_.sendTextMessage(
        toJsonText(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"ref", "hb"}, {"payload", Json::object()}}));
    const auto isBeat = [](const QString& f) { return f.contains(QLatin1String("\"hb\"")); };
    if (!waitUntil([&] { return std::any_of(frames_.begin(), frames_.end(), isBeat); })) return {};
    QStringList out;
    for (const QString& f : frames_)
      if (!isBeat(f)) out.append(f);
    frames_.clear();
    return out;
  }

 private:
  QWebSocket socket_;
  QStringList frames_;
  Json joinReply_;
};

// ---- the rule table: member x table x verb -> answer

// Who the server lets do what, table by table. Letters name the members of
// the clinic: o owner, d dentist, a assistant, r receptionist, l lab seat;
// i a member still "invited", x another clinic's owner (both hold nothing of
// the clinic but their own profile). A session on a held-back device and an
// anonymous caller appear only where everyone reads: every other table refuses them. Each verb acts
// on a row of the clinic stored beforehand (the caller's own profile; the
// clinic's one settings row): GET reads it by id, POST inserts a new row,
// POST merge upserts over the stored one, PATCH and DELETE filter it by id;
// realtime is the clinic channel's event of a change of it, sent to those
// who read it.
struct TableRule {
  const char* table;
  const char* read;
  const char* insert;
  const char* merge;
  const char* patch;
  const char* remove;
};

constexpr const char* kStaff = "odar";
constexpr const char* kClinic = "odarl";
constexpr const char* kNobody = "";
constexpr const char* kManagers = "o";
constexpr const char* kSignedIn = "odarlix";

// Records of care, the schedule and imaging: taken off by `deleted`, never removed outright.
#define QIV_CLINIC_TABLE(name) \
  { name, kStaff, kStaff, kStaff, kStaff, kNobody }
// Rows of the books and signed scripts: likewise.
#define QIV_KEPT_TABLE(name) \
  { name, kStaff, kStaff, kStaff, kStaff, kNobody }
// A member's marks and the clinic's templates: removed by their id.
#define QIV_REMOVABLE_TABLE(name) \
  { name, kStaff, kStaff, kStaff, kStaff, kStaff }

const TableRule kTableRules[] = {
    QIV_CLINIC_TABLE("account_deletion_requests"),
    QIV_REMOVABLE_TABLE("alert_receipts"),
    QIV_CLINIC_TABLE("alerts"),
    QIV_CLINIC_TABLE("appointment_requests"),
    QIV_CLINIC_TABLE("appointment_series"),
    QIV_CLINIC_TABLE("appointment_types"),
    QIV_CLINIC_TABLE("appointments"),
    {"audit_log", kStaff, kClinic, kNobody, kNobody, kNobody},
    QIV_KEPT_TABLE("claim_submissions"),
    // Read with the project's key alone, by everyone.
    {"client_config", "odarlhixn", kNobody, kNobody, kNobody, kNobody},
    {"clinic_members", kStaff, kNobody, kNobody, kNobody, kNobody},
    {"clinic_roles", kStaff, kNobody, kNobody, kNobody, kNobody},
    {"clinic_settings", kClinic, kNobody, kManagers, kManagers, kNobody},
    // A visit's record, rows and problems are the chart's: whoever may chart (a dentist, an assistant).
    {"clinical_entries", kStaff, "da", "da", "da", kNobody},
    QIV_CLINIC_TABLE("clinical_notes"),
    {"clinical_problems", kStaff, "da", "da", "da", kNobody},
    QIV_CLINIC_TABLE("clinical_records"),
    {"clinics", kStaff, kNobody, kNobody, kNobody, kNobody},
    QIV_CLINIC_TABLE("communication_log"),
    QIV_CLINIC_TABLE("consents"),
    {"devices", kStaff, kNobody, kNobody, kNobody, kNobody},
    QIV_REMOVABLE_TABLE("dot_phrase_macros"),
    QIV_CLINIC_TABLE("etiology_cases"),
    QIV_CLINIC_TABLE("families"),
    QIV_CLINIC_TABLE("follow_ups"),
    QIV_CLINIC_TABLE("form_submissions"),
    // The clinic's forms are its settings.
    {"form_templates", kStaff, kManagers, kManagers, kManagers, kManagers},
    QIV_KEPT_TABLE("insurance_claims"),
    QIV_CLINIC_TABLE("intake_forms"),
    QIV_CLINIC_TABLE("inventory_items"),
    QIV_KEPT_TABLE("inventory_transactions"),
    // An item written reviewed (any status but "unreviewed", such as the
    // probe's "draft") takes the review right: whoever may chart.
    {"interview_items", kStaff, "da", kStaff, kStaff, kNobody},
    // Turns are appended, never written again.
    {"interview_turns", kStaff, kStaff, kNobody, kNobody, kNobody},
    QIV_CLINIC_TABLE("interviews"),
    {"lab_cases", kClinic, kStaff, kClinic, kClinic, kNobody},
    QIV_KEPT_TABLE("ledger_entries"),
    {"member_doctor_links", kStaff, kNobody, kNobody, kNobody, kNobody},
    QIV_CLINIC_TABLE("patient_alerts"),
    QIV_CLINIC_TABLE("patient_contact_prefs"),
    QIV_CLINIC_TABLE("patient_coverages"),
    QIV_CLINIC_TABLE("patient_documents"),
    QIV_CLINIC_TABLE("patient_tags"),
    // A lab seat reads only the patients of the clinic's cases (none here).
    QIV_CLINIC_TABLE("patients"),
    QIV_CLINIC_TABLE("pathology_cases"),
    QIV_CLINIC_TABLE("payer_contracts"),
    QIV_KEPT_TABLE("payment_requests"),
    // What patients send is the server's: a device only marks a stored one attached.
    {"pending_intakes", kStaff, kNobody, kNobody, kNobody, kNobody},
    // A perio exam and its teeth are the chart's: whoever may chart.
    {"perio_exams", kStaff, "da", "da", "da", kNobody},
    {"perio_measurements", kStaff, "da", "da", "da", kNobody},
    QIV_KEPT_TABLE("prescriptions"),
    {"profiles", kSignedIn, kNobody, kSignedIn, kSignedIn, kNobody},
    {"providers", kStaff, kManagers, kManagers, kManagers, kNobody},
    // Films and mounts: whoever works with images (a dentist, an assistant).
    {"radiograph_mounts", kStaff, "da", "da", "da", kNobody},
    {"radiographs", kStaff, "da", "da", "da", kNobody},
    QIV_CLINIC_TABLE("receipt_prints"),
    QIV_CLINIC_TABLE("reminders"),
    QIV_REMOVABLE_TABLE("rx_templates"),
    // The support desk's threads: members open tickets and add messages; the desk answers.
    {"support_messages", kStaff, kStaff, kNobody, kNobody, kNobody},
    {"support_tickets", kStaff, kStaff, kNobody, kNobody, kNobody},
    QIV_CLINIC_TABLE("treatment_materials"),
    QIV_CLINIC_TABLE("treatment_plan_items"),
    QIV_CLINIC_TABLE("treatment_plans"),
    // A visit record's lines of free text are the chart's too.
    {"visit_notes", kStaff, "da", "da", "da", kNobody},
    {"visit_records", kStaff, "da", "da", "da", kNobody},
    // Made by the wrap-up's server function; members read them.
    {"visit_wrapup_runs", kStaff, kNobody, kNobody, kNobody, kNobody},
};

enum class Verb { get, insert, merge, patch, remove };
constexpr Verb kVerbs[] = {Verb::get, Verb::insert, Verb::merge, Verb::patch, Verb::remove};
const char* verbName(Verb v) {
  switch (v) {
    case Verb::get: return "GET";
    case Verb::insert: return "POST";
    case Verb::merge: return "POST merge";
    case Verb::patch: return "PATCH";
    case Verb::remove: return "DELETE";
  }
  return "";
}

// The members of the table, each with its letter (none: never allowed).
struct Member {
  char letter;
  const char* name;
};
constexpr Member kMembers[] = {
    {'o', "owner"},    {'d', "dentist"},          {'a', "assistant"},      {'r', "receptionist"},
    {'l', "lab seat"}, {'h', "held-back device"}, {'i', "invited member"}, {'x', "another clinic's owner"},
    {'n', "anonymous"}};

// What the rule table makes of a member's verb: the status, and whether the
// stored row changed (or, for a read, was served).
struct Answer {
  int status;
  bool applies;
};

Answer expectedAnswer(const TableRule& rule, const Member& m, Verb verb) {
  const auto in = [&m](const char* who) { return std::string_view(who).find(m.letter) != std::string_view::npos; };
  const bool reads = in(rule.read);
  // A held-back session reads its own device row only (not the one seeded here).
  if (m.letter == 'h' && !reads)
    return {verb == Verb::get && std::string_view(rule.table) == "devices" ? 200 : 403, false};
  const int refused = m.letter == 'n' ? 401 : 403;
  switch (verb) {
    case Verb::get: return {200, reads};
    case Verb::insert: return in(rule.insert) ? Answer{201, true} : Answer{refused, false};
    case Verb::merge: return in(rule.merge) ? Answer{201, true} : Answer{refused, false};
    // A row the caller cannot read is one the filter does not find.
    case Verb::patch: return in(rule.patch) ? Answer{204, true} : Answer{reads ? refused : 204, false};
    case Verb::remove: return in(rule.remove) ? Answer{204, true} : Answer{reads ? refused : 204, false};
  }
  return {};
}

// The backend of the rule table: the clinic's members of every kind.
class RuleTableBackend : public RulesBackend {
 public:
  RuleTableBackend() {
    dentist_ = backend_.addMember(owner_.clinicId, QStringLiteral("dentist@lotus.test"),
                                  QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
    assistant_ = backend_.addMember(owner_.clinicId, QStringLiteral("assistant@lotus.test"),
                                    QStringLiteral("assistant-pass-1"), QStringLiteral("assistant"));
    held_ = backend_.addMember(owner_.clinicId, QStringLiteral("held@lotus.test"), QStringLiteral("held-pass-1"),
                               QStringLiteral("receptionist"));
    invited_ = backend_.addMember(owner_.clinicId, QStringLiteral("invited@lotus.test"),
                                  QStringLiteral("invited-pass-1"), QStringLiteral("receptionist"));
    Json membership = *backend_.row(QStringLiteral("clinic_members"), invited_.memberId);
    membership["status"] = "invited";
    backend_.putRow(QStringLiteral("clinic_members"), membership);
    for (const Member& m : kMembers) tokens_[m.letter] = signIn(m.letter);
    // The held-back install registers while the clinic approves new ones.
    Json settings = *backend_.row(QStringLiteral("clinic_settings"), owner_.clinicId);
    settings["require_device_approval"] = true;
    backend_.putRow(QStringLiteral("clinic_settings"), settings);
    const RulesAnswer registered =
        call("POST", QStringLiteral("/rest/v1/rpc/register_clinic_device"), tokens_['h'],
             R"({"p_device_id":"held-pc","p_device_secret":"held-pc-secret-0123456789abcdef012345",)"
             R"("p_platform":"windows","p_app_version":"1.0.0","p_region":"voze"})");
    if (registered.json().value("blocked", false) != true)
      throw std::runtime_error("the install was not held back: " + registered.body.toStdString());
  }

  const BackendStandIn::Account& accountOf(char letter) const {
    switch (letter) {
      case 'd': return dentist_;
      case 'a': return assistant_;
      case 'r': return receptionist_;
      case 'l': return lab_;
      case 'h': return held_;
      case 'i': return invited_;
      case 'x': return other_;
      default: return owner_;
    }
  }
  QString signIn(char letter) {
    if (letter == 'n') return {};
    const BackendStandIn::Account& a = accountOf(letter);
    const RulesAnswer answer = call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                                    Json{{"email", a.email}, {"password", a.password}}.dump().c_str());
    return QString::fromStdString(answer.json().value("access_token", std::string()));
  }

  // The stored row a member's verb acts on, seeded for it alone.
  QString targetOf(const TableRule& rule, const Member& m, Verb verb) {
    const QString table = QString::fromLatin1(rule.table);
    if (table == u"profiles") return accountOf(m.letter == 'n' ? 'o' : m.letter).userId;
    if (table == u"clinic_settings" || table == u"clinics") return owner_.clinicId;
    QString id = QStringLiteral("%1-%2-%3").arg(table).arg(QLatin1Char(m.letter)).arg(int(verb));
    Json row{{"id", id},          {"clinic_id", owner_.clinicId}, {"user_id", owner_.userId},
             {"status", "draft"}, {"notes", "as seeded"},         {"updated_at", "2025-01-01T08:00:00.000Z"},
             {"deleted", false}};
    if (table == u"clinics") row.erase("clinic_id");
    // A receipt is its member's own, kept under its alert and its member.
    if (table == u"alert_receipts") {
      const QString user = accountOf(m.letter).userId;
      row["alert_id"] = id;
      row["user_id"] = user;
      id = receiptIdOf(id, user);
      row["id"] = id;
    }
    backend_.putRow(table, row);
    return id;
  }

  static QString receiptIdOf(const QString& alertId, const QString& user) { return alertId + u':' + user; }

  // Each verb writes its own value, so an accepted write is read back as its own.
  static Json probeOf(const TableRule& rule, const Member& m, Verb verb) {
    const std::string value = std::string("by ") + m.letter + "-" + verbName(verb);
    // What a lab seat may change of a case: its notes.
    return Json{{std::string_view(rule.table) == "lab_cases" ? "notes" : "probe", value}};
  }

  BackendStandIn::Account dentist_, assistant_, held_, invited_;
  std::map<char, QString> tokens_;
};

// A signature picture the session uploads as the app's storage client does:
// the address the server answered for it.
std::string uploadedPicture(RulesBackend& b, const QString& token) {
  static int n = 0;
  const RulesAnswer signedPut =
      b.call("POST", QStringLiteral("/functions/v1/generate-r2-upload-url"), token,
             QByteArray::fromStdString(
                 Json{{"filename", "signature-" + std::to_string(++n) + ".png"}, {"contentType", "image/png"}}.dump()));
  EXPECT_EQ(signedPut.status, 200) << signedPut.body.toStdString();
  const QUrl upload(QString::fromStdString(signedPut.json().value("uploadUrl", std::string())));
  EXPECT_EQ(b.call("PUT", upload.path() + u'?' + upload.query(QUrl::FullyEncoded), {}, QByteArray("\x89PNG")).status,
            200);
  return signedPut.json().value("publicUrl", std::string());
}

// The table above speaks for every table the server serves, and for no other.
TEST(StandInRuleTableTest, TheTableNamesEveryServedTable) {
  QStringList named;
  for (const TableRule& rule : kTableRules) named << QString::fromLatin1(rule.table);
  named.sort();
  EXPECT_EQ(named, BackendStandIn::syncedTables());
}

// A visit note's writer and whether they sign visits are the server's, as of
// its first write: a dentist's line is the signer's on every device that
// pulls it, an assistant's is not, whatever either device sends; a later
// write by another member keeps both.
TEST(StandInServerColumnsTest, AVisitNotesWriterAndSignerFlagComeFromTheServer) {
  RuleTableBackend b;
  const auto post = [&b](char letter, const Json& fields) {
    Json body = fields;
    body["clinic_id"] = b.owner_.clinicId;
    body["patient_id"] = "pa1";
    body["record_id"] = "vr1";
    body["kind"] = "narrative";
    body["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    return b.call("POST", QStringLiteral("/rest/v1/visit_notes"), b.tokens_[letter], body.dump().c_str(), kMerge)
        .status;
  };
  const auto stored = [&b](const char* id, const char* column) {
    return b.backend_.row(QStringLiteral("visit_notes"), QString::fromLatin1(id))->value(column, Json());
  };
  struct Case {
    char writer;
    const BackendStandIn::Account* account;
    bool signer;
  };
  for (const Case& c : {Case{'d', &b.dentist_, true}, Case{'a', &b.assistant_, false}}) {
    SCOPED_TRACE(std::string(1, c.writer));
    const std::string id = std::string("vn-") + c.writer;
    // Sent with the opposite flag and another writer, as a forged or stale device would.
    ASSERT_EQ(post(c.writer, Json{{"id", id},
                                  {"body", "first"},
                                  {"by_signer", !c.signer},
                                  {"created_by", b.owner_.userId.toStdString()}}),
              201);
    EXPECT_EQ(stored(id.c_str(), "by_signer"), Json(c.signer));
    EXPECT_EQ(stored(id.c_str(), "created_by"), Json(c.account->userId.toStdString()));
    // Written again by the other one: the first write's stands.
    ASSERT_EQ(post(c.writer == 'd' ? 'a' : 'd', Json{{"id", id}, {"body", "again"}, {"by_signer", !c.signer}}), 201);
    EXPECT_EQ(stored(id.c_str(), "body"), Json("again"));
    EXPECT_EQ(stored(id.c_str(), "by_signer"), Json(c.signer));
    EXPECT_EQ(stored(id.c_str(), "created_by"), Json(c.account->userId.toStdString()));
  }
}

// A signed visit record takes addenda only: a new row of it that is not an
// addendum, or a change of a row it already holds, is refused for whoever
// charts, the record's own dentist included; an addendum row is taken.
TEST(StandInRuleTableTest, ASignedVisitRecordTakesOnlyAddendumRows) {
  RuleTableBackend b;
  const auto ofLotus = [&b](Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    row["patient_id"] = "pa1";
    row["updated_at"] = "2025-01-01T08:00:00.000Z";
    row["deleted"] = false;
    return row;
  };
  b.backend_.putRow(QStringLiteral("visit_records"),
                    ofLotus(Json{{"id", "vr1"}, {"status", "signed"}, {"signed_by", b.dentist_.userId.toStdString()}}));
  b.backend_.putRow(QStringLiteral("clinical_entries"),
                    ofLotus(Json{{"id", "ce1"}, {"record_id", "vr1"}, {"text", "as signed"}}));
  // Another visit of the patient, and a row of it.
  b.backend_.putRow(QStringLiteral("visit_records"), ofLotus(Json{{"id", "vr2"}, {"status", "draft"}}));
  b.backend_.putRow(QStringLiteral("clinical_entries"),
                    ofLotus(Json{{"id", "ce9"}, {"record_id", "vr2"}, {"text", "another visit"}}));
  // An addendum written after the signature.
  b.backend_.putRow(QStringLiteral("clinical_entries"),
                    ofLotus(Json{{"id", "ce7"}, {"record_id", "vr1"}, {"addendum_of", "vr1"}, {"text", "addendum"}}));
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  struct Case {
    const char* name;
    const char* id;
    Json body;
    const char* prefer;
    int dentist;    // the answer to the dentist, who signs visits
    int assistant;  // and to the assistant, who charts without signing
  };
  const auto addendum = [&](const char* of) {
    return ofLotus(Json{{"id", "ce3"}, {"record_id", "vr1"}, {"addendum_of", of}, {"text", "addendum"}});
  };
  const Case cases[] = {
      {"a new row that is no addendum", "ce2", ofLotus(Json{{"id", "ce2"}, {"record_id", "vr1"}, {"text", "late"}}), "",
       400, 400},
      {"a signed row rewritten", "ce1", ofLotus(Json{{"id", "ce1"}, {"record_id", "vr1"}, {"text", "changed"}}), kMerge,
       400, 400},
      // Where it was signed: its visit and patient.
      {"a signed row moved to another visit", "ce1",
       ofLotus(Json{{"id", "ce1"}, {"record_id", "vr2"}, {"text", "as signed"}}), kMerge, 400, 400},
      {"a signed row moved to another visit and rewritten", "ce1",
       ofLotus(Json{{"id", "ce1"}, {"record_id", "vr2"}, {"text", "changed"}}), kMerge, 400, 400},
      {"a signed row moved to a record the server has not", "ce1",
       ofLotus(Json{{"id", "ce1"}, {"record_id", "vr-none"}, {"text", "as signed"}}), kMerge, 400, 400},
      {"a signed row moved to another patient", "ce1",
       [&] {
         Json row = ofLotus(Json{{"id", "ce1"}, {"record_id", "vr1"}, {"text", "as signed"}});
         row["patient_id"] = "pa2";
         return row;
       }(),
       kMerge, 400, 400},
      {"an addendum moved to another visit and patient", "ce7",
       [&] {
         Json row = ofLotus(Json{{"id", "ce7"}, {"record_id", "vr2"}, {"addendum_of", "vr1"}, {"text", "changed"}});
         row["patient_id"] = "pa2";
         return row;
       }(),
       kMerge, 400, 400},
      {"an addendum of a row of another visit", "ce3", addendum("ce9"), "", 400, 400},
      {"an addendum of a row the server has not", "ce3", addendum("ce-none"), "", 400, 400},
      {"an addendum of another record", "ce3", addendum("vr2"), "", 400, 400},
      {"an addendum of a row", "ce3", addendum("ce1"), "", 201, 403},
      {"a late addendum of the record", "ce4", addendum("vr1"), "", 201, 403},
      {"an addendum naming another patient", "ce5",
       [&] {
         Json row = addendum("vr1");
         row["patient_id"] = "pa2";
         return row;
       }(),
       "", 400, 400},
  };
  for (const char letter : {'d', 'a'}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " by " + letter);
      const int status = letter == 'd' ? c.dentist : c.assistant;
      const QString id = QString::fromLatin1(c.id) + (c.dentist == 201 ? QString(QLatin1Char(letter)) : QString());
      Json body = c.body;
      body["id"] = id.toStdString();
      body["updated_at"] = now.toStdString();
      const std::optional<Json> before = b.backend_.row(QStringLiteral("clinical_entries"), id);
      const RulesAnswer answer = b.call("POST", QStringLiteral("/rest/v1/clinical_entries"), b.tokens_[letter],
                                        QByteArray::fromStdString(body.dump()), c.prefer);
      EXPECT_EQ(answer.status, status) << answer.body.toStdString();
      const std::optional<Json> after = b.backend_.row(QStringLiteral("clinical_entries"), id);
      if (status == 201) {
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value("text", Json()), Json("addendum"));
      } else {
        EXPECT_EQ(answer.json().value("code", std::string()), status == 400 ? "23514" : "42501")
            << answer.body.toStdString();
        EXPECT_EQ(after, before) << "the refused write changed the stored row";
      }
    }
  }
}

// What a patient signed stays as signed, whoever writes and however: a signed
// consent's text, signer and status are never rewritten, taken back to a
// draft or removed, by any member's token and any verb, as a signed script's
// are not; its signature's link is still filled in, and the owner, who keeps
// the clinic's settings, may take it off (and back), as the app's own
// screens allow.
TEST(StandInRuleTableTest, ASignedConsentKeepsItsTextSignerAndStatus) {
  RuleTableBackend b;
  const Json signedConsent{{"id", "cs1"},
                           {"clinic_id", b.owner_.clinicId.toStdString()},
                           {"patient_id", "pa1"},
                           {"type", "treatment"},
                           {"title", "Extraction consent"},
                           {"body", "Removal of tooth 38."},
                           {"status", "signed"},
                           {"signed_at", "2025-01-01T09:00:00.000Z"},
                           {"signer_name", "Sara Zand"},
                           {"created_at", "2025-01-01T08:00:00.000Z"},
                           {"updated_at", "2025-01-01T09:00:00.000Z"},
                           {"deleted", false}};
  const std::string later = "2025-01-02T08:00:00.000Z";
  const auto with = [&](Json fields) {
    Json row = signedConsent;
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    row["updated_at"] = later;
    return row.dump();
  };
  struct Write {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    const char* prefer;
  };
  const Write writes[] = {
      {"its text patched", "PATCH", "consents?id=eq.cs1",
       Json{{"body", "Removal of teeth 38 and 48, with sedation."}, {"updated_at", later}}.dump(), ""},
      {"taken back to a draft", "PATCH", "consents?id=eq.cs1",
       Json{{"status", "draft"}, {"signed_at", nullptr}, {"updated_at", later}}.dump(), ""},
      {"its signer renamed", "PATCH", "consents?id=eq.cs1",
       Json{{"signer_name", "Someone Else"}, {"updated_at", later}}.dump(), ""},
      {"its title patched", "PATCH", "consents?id=eq.cs1",
       Json{{"title", "General consent"}, {"updated_at", later}}.dump(), ""},
      {"its text upserted", "POST", "consents", with(Json{{"body", "Removal of teeth 38 and 48."}}), kMerge},
      {"its signer renamed by upsert", "POST", "consents", with(Json{{"signer_name", "Someone Else"}}), kMerge},
      {"taken back to a draft by upsert", "POST", "consents", with(Json{{"status", "draft"}, {"signed_at", nullptr}}),
       kMerge},
      {"moved to another patient by upsert", "POST", "consents", with(Json{{"patient_id", "pa2"}}), kMerge},
      {"its text named as changed", "POST", "consents",
       [&] {
         Json row = Json::parse(with(Json{{"body", "Removal of teeth 38 and 48."}}));
         row["changed_columns"] = Json::array({"body"});
         row["changed_from"] = Json{{"body", "Removal of tooth 38."}};
         return row.dump();
       }(),
       kMerge},
      {"inserted again over it", "POST", "consents", with(Json{{"body", "Removal of teeth 38 and 48."}}), ""},
      {"removed", "DELETE", "consents?id=eq.cs1", "", ""},
  };
  for (const char letter : {'o', 'd', 'a', 'r', 'l'}) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(w.name) + " by " + letter);
      b.backend_.putRow(QStringLiteral("consents"), signedConsent);
      const Json asSigned = *b.backend_.row(QStringLiteral("consents"), QStringLiteral("cs1"));
      const RulesAnswer answer = b.call(w.method, QStringLiteral("/rest/v1/") + QString::fromLatin1(w.path),
                                        b.tokens_[letter], QByteArray::fromStdString(w.body), w.prefer);
      // A lab seat reads no consents: its filter finds none to write.
      if (letter == 'l' && std::string_view(w.method) != "POST") EXPECT_EQ(answer.status, 204);
      else EXPECT_GE(answer.status, 400) << answer.body.toStdString();
      const std::optional<Json> after = b.backend_.row(QStringLiteral("consents"), QStringLiteral("cs1"));
      ASSERT_TRUE(after) << "a signed consent is never removed";
      for (const char* column : {"body", "title", "status", "signed_at", "signer_name", "patient_id", "deleted"})
        EXPECT_EQ(after->value(column, Json()), asSigned.value(column, Json())) << column << ": " << after->dump();
    }
  }
  // Its signature's link, filled in by the desk that uploaded it (a consent
  // signed before the server noted its signing's session).
  b.backend_.putRow(QStringLiteral("consents"), signedConsent);
  const std::string picture = uploadedPicture(b, b.tokens_['r']);
  EXPECT_EQ(b.call("PATCH", QStringLiteral("/rest/v1/consents?id=eq.cs1"), b.tokens_['r'],
                   QByteArray::fromStdString(Json{{"signature_url", picture}, {"updated_at", later}}.dump()))
                .status,
            204);
  EXPECT_EQ(b.backend_.row(QStringLiteral("consents"), QStringLiteral("cs1"))->value("signature_url", Json()),
            Json(picture));
  // Taken off by the owner alone, and back.
  const auto takeOff = [&](char letter, bool deleted, const std::string& at) {
    return b
        .call("PATCH", QStringLiteral("/rest/v1/consents?id=eq.cs1"), b.tokens_[letter],
              QByteArray::fromStdString(Json{{"deleted", deleted}, {"updated_at", at}}.dump()))
        .status;
  };
  EXPECT_EQ(takeOff('r', true, later), 403);
  EXPECT_EQ(takeOff('o', true, later), 204);
  EXPECT_EQ(b.backend_.row(QStringLiteral("consents"), QStringLiteral("cs1"))->value("deleted", Json()), Json(true));
  EXPECT_EQ(takeOff('o', false, "2025-01-02T09:00:00.000Z"), 204);
  EXPECT_EQ(b.backend_.row(QStringLiteral("consents"), QStringLiteral("cs1"))->value("deleted", Json()), Json(false));
}

// A signature's picture is its signing's: the picture of a signed consent, a
// completed intake or clinic form and the photos of a signed script are never
// replaced or taken away, by any member's token and any verb; a link still
// missing is filled in once, and a consent or form that is not signed takes
// no picture, so a refused signing's picture never reaches its row.
TEST(StandInRuleTableTest, ASignaturesPictureIsItsSigningsOnEveryVerb) {
  RuleTableBackend b;
  const std::string clinic = b.owner_.clinicId.toStdString();
  const std::string later = "2025-01-02T08:00:00.000Z";
  const Json photos = Json(toJsonText(Json::array({Json{{"id", "ph1"}, {"url", "lotus/rx/ph1.jpg"}, {"caption", ""}},
                                                   Json{{"id", "ph2"}, {"caption", "x-ray"}}}))
                               .toStdString());
  struct Signed {
    const char* table;
    const char* column;  // the picture
    Json row;            // as signed
    Json other;          // another picture
    Json cleared;        // none
  };
  const auto base = [&](const char* id, Json fields) {
    Json row{{"id", id},
             {"clinic_id", clinic},
             {"patient_id", "pa1"},
             {"signed_at", "2025-01-01T09:00:00.000Z"},
             {"signer_name", "Sara Zand"},
             {"updated_at", "2025-01-01T09:00:00.000Z"},
             {"deleted", false}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return row;
  };
  const auto imagesText = [](Json list) { return Json(toJsonText(list).toStdString()); };
  const Signed rows[] = {
      {"consents", "signature_url",
       base("cs1", Json{{"status", "signed"},
                        {"title", "Extraction consent"},
                        {"body", "Removal of tooth 38."},
                        {"signature_url", "lotus/consents/cs1.png"}}),
       Json("lotus/consents/other.png"), Json()},
      {"intake_forms", "signature_url",
       base("in1",
            Json{{"status", "completed"}, {"allergies", "Penicillin"}, {"signature_url", "lotus/intake/in1.png"}}),
       Json("lotus/intake/other.png"), Json("")},
      {"form_submissions", "signature_url",
       base("fs1", Json{{"status", "completed"},
                        {"template_id", "tpl-sedation"},
                        {"answers_json", "{}"},
                        {"signature_url", "lotus/forms/fs1.png"}}),
       Json("lotus/forms/other.png"), Json()},
      {"prescriptions", "images_json",
       base("rx9", Json{{"status", "signed"}, {"medications_json", "[]"}, {"images_json", photos}}),
       // The linked photo's link replaced, the waiting one left as it is.
       imagesText(Json::array({Json{{"id", "ph1"}, {"url", "lotus/rx/other.jpg"}, {"caption", ""}},
                               Json{{"id", "ph2"}, {"caption", "x-ray"}}})),
       Json("[]")},
  };
  // Further pictures a signed script is given: a photo dropped, one added, a caption rewritten.
  const Json scriptPictures[] = {
      imagesText(Json::array({Json{{"id", "ph2"}, {"caption", "x-ray"}}})),
      imagesText(Json::array({Json{{"id", "ph1"}, {"url", "lotus/rx/ph1.jpg"}, {"caption", ""}},
                              Json{{"id", "ph2"}, {"caption", "x-ray"}},
                              Json{{"id", "ph3"}, {"url", "lotus/rx/ph3.jpg"}, {"caption", ""}}})),
      imagesText(Json::array({Json{{"id", "ph1"}, {"url", "lotus/rx/ph1.jpg"}, {"caption", "a note"}},
                              Json{{"id", "ph2"}, {"caption", "x-ray"}}})),
  };
  struct Write {
    std::string name;
    const char* method;
    QString path;
    std::string body;
    const char* prefer;
  };
  const auto writesOf = [&](const Signed& s) {
    const QString table = QString::fromLatin1(s.table);
    const QString byId = table + QStringLiteral("?id=eq.") + QString::fromStdString(s.row["id"].get<std::string>());
    const auto whole = [&](const Json& picture) {
      Json row = s.row;
      row[s.column] = picture;
      row["updated_at"] = later;
      return row;
    };
    const auto patch = [&](const Json& picture) { return Json{{s.column, picture}, {"updated_at", later}}.dump(); };
    const auto named = [&](const Json& picture) {
      Json row = whole(picture);
      row["changed_columns"] = Json::array({s.column});
      row["changed_from"] = Json{{s.column, s.row[s.column]}};
      return row.dump();
    };
    std::vector<Json> pictures{s.other, s.cleared};
    if (table == u"prescriptions")
      pictures.insert(pictures.end(), std::begin(scriptPictures), std::end(scriptPictures));
    std::vector<Write> writes;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const std::string n = " " + std::to_string(i) + " " + pictures[i].dump();
      writes.push_back({"patched" + n, "PATCH", byId, patch(pictures[i]), ""});
      writes.push_back({"upserted" + n, "POST", table, whole(pictures[i]).dump(), kMerge});
      writes.push_back({"named as changed" + n, "POST", table, named(pictures[i]), kMerge});
      writes.push_back({"inserted over it" + n, "POST", table, whole(pictures[i]).dump(), ""});
    }
    writes.push_back({"removed", "DELETE", byId, "", ""});
    return writes;
  };
  for (const Signed& s : rows) {
    const QString table = QString::fromLatin1(s.table);
    const QString id = QString::fromStdString(s.row["id"].get<std::string>());
    for (const char letter : {'o', 'd', 'a', 'r', 'l'}) {
      for (const Write& w : writesOf(s)) {
        SCOPED_TRACE(std::string(s.table) + ": " + w.name + " by " + letter);
        b.backend_.putRow(table, s.row);
        const RulesAnswer answer = b.call(w.method, QStringLiteral("/rest/v1/") + w.path, b.tokens_[letter],
                                          QByteArray::fromStdString(w.body), w.prefer);
        // A lab seat reads none of these rows: its filter finds none to write.
        if (letter == 'l' && std::string_view(w.method) != "POST") EXPECT_EQ(answer.status, 204);
        else EXPECT_GE(answer.status, 400) << answer.body.toStdString();
        const std::optional<Json> after = b.backend_.row(table, id);
        ASSERT_TRUE(after) << "a signed row is never removed";
        EXPECT_EQ(after->value(s.column, Json()), s.row[s.column]) << after->dump();
        EXPECT_EQ(after->value("status", Json()), s.row["status"]) << after->dump();
      }
    }
  }
  // A picture still missing is filled in once, by the desk that uploaded it
  // (rows signed before the server noted their signing's session).
  for (const Signed& s : rows) {
    SCOPED_TRACE(s.table);
    const QString table = QString::fromLatin1(s.table);
    const QString id = QString::fromStdString(s.row["id"].get<std::string>());
    Json waiting = s.row;
    Json filled = s.row[s.column];
    if (table == u"prescriptions") {
      waiting[s.column] = photos;
      filled = imagesText(Json::array({Json{{"id", "ph1"}, {"url", "lotus/rx/ph1.jpg"}, {"caption", ""}},
                                       Json{{"id", "ph2"}, {"url", "lotus/rx/ph2.jpg"}, {"caption", "x-ray"}}}));
    } else {
      waiting[s.column] = Json();
      filled = uploadedPicture(b, b.tokens_['d']);
    }
    b.backend_.putRow(table, waiting);
    const RulesAnswer answer =
        b.call("PATCH", QStringLiteral("/rest/v1/") + table + QStringLiteral("?id=eq.") + id, b.tokens_['d'],
               QByteArray::fromStdString(Json{{s.column, filled}, {"updated_at", later}}.dump()));
    EXPECT_EQ(answer.status, 204) << answer.body.toStdString();
    EXPECT_EQ(b.backend_.row(table, id)->value(s.column, Json()), filled);
  }
  // A consent or form left unsigned takes no picture: a signing the server
  // did not keep leaves none behind; one signed with its picture keeps it.
  for (const Signed& s : rows) {
    if (std::string_view(s.table) == "prescriptions") continue;
    SCOPED_TRACE(s.table);
    const QString table = QString::fromLatin1(s.table);
    const QString id = QString::fromStdString(s.row["id"].get<std::string>());
    Json draft = s.row;
    draft["status"] = "draft";
    draft["signed_at"] = nullptr;
    draft[s.column] = nullptr;
    for (const char letter : {'o', 'd'}) {
      b.backend_.putRow(table, draft);
      const RulesAnswer answer =
          b.call("PATCH", QStringLiteral("/rest/v1/") + table + QStringLiteral("?id=eq.") + id, b.tokens_[letter],
                 QByteArray::fromStdString(Json{{s.column, s.other}, {"updated_at", later}}.dump()));
      EXPECT_EQ(answer.status, 400) << letter << ": " << answer.body.toStdString();
      EXPECT_EQ(answer.json().value("code", std::string()), "23514") << answer.body.toStdString();
      EXPECT_EQ(b.backend_.row(table, id)->value(s.column, Json()), Json()) << letter;
    }
    b.backend_.putRow(table, draft);
    Json signing = s.row;
    signing["updated_at"] = later;
    signing[s.column] = uploadedPicture(b, b.tokens_['o']);
    signing["changed_columns"] = Json::array({"status", "signed_at", s.column});
    signing["changed_from"] = Json{{"status", "draft"}, {"signed_at", nullptr}, {s.column, nullptr}};
    const RulesAnswer answer = b.call("POST", QStringLiteral("/rest/v1/") + table, b.tokens_['o'],
                                      QByteArray::fromStdString(signing.dump()), kMerge);
    EXPECT_EQ(answer.status, 201) << answer.body.toStdString();
    EXPECT_EQ(b.backend_.row(table, id)->value(s.column, Json()), signing[s.column]);
  }
}

// A visit note is a line of its record: a signed record takes none after
// its signature and keeps the ones it was signed with as they were, for
// whoever charts; a note stays on its record and patient; a note sent again
// unchanged (its answer lost) is taken, and a draft record's notes are
// written as before.
TEST(StandInRuleTableTest, ASignedVisitRecordKeepsItsNotesAsSigned) {
  RuleTableBackend b;
  const auto ofLotus = [&b](Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    if (!row.contains("patient_id")) row["patient_id"] = "pa1";
    row["updated_at"] = "2025-01-01T08:00:00.000Z";
    row["deleted"] = false;
    return row;
  };
  b.backend_.putRow(QStringLiteral("visit_records"),
                    ofLotus(Json{{"id", "vr1"}, {"status", "signed"}, {"signed_by", b.dentist_.userId.toStdString()}}));
  b.backend_.putRow(QStringLiteral("visit_records"), ofLotus(Json{{"id", "vr2"}, {"status", "draft"}}));
  const auto note = [&](const char* id, const char* record, const char* body) {
    return ofLotus(Json{{"id", id},
                        {"record_id", record},
                        {"kind", "narrative"},
                        {"body", body},
                        {"written_at", "2025-01-01T08:00:00.000Z"},
                        {"created_at", "2025-01-01T08:00:00.000Z"}});
  };
  b.backend_.putRow(QStringLiteral("visit_notes"), note("vn1", "vr1", "as signed"));
  b.backend_.putRow(QStringLiteral("visit_notes"), note("vn2", "vr2", "draft line"));
  const Json signedNote = *b.backend_.row(QStringLiteral("visit_notes"), QStringLiteral("vn1"));
  const auto withPatient = [](Json row, const char* patient) {
    row["patient_id"] = patient;
    return row;
  };
  struct Case {
    const char* name;
    Json body;
    const char* prefer;
    int answer;  // to the dentist and to the assistant alike
    const char* code;
  };
  const Case cases[] = {
      {"a new note of the signed record", note("vn3", "vr1", "late"), "", 400, "23514"},
      {"a signed note rewritten", note("vn1", "vr1", "changed"), kMerge, 400, "23514"},
      {"a signed note taken off",
       [&] {
         Json row = signedNote;
         row["deleted"] = true;
         return row;
       }(),
       kMerge, 400, "23514"},
      {"a signed note moved to the draft record", note("vn1", "vr2", "as signed"), kMerge, 400, "23514"},
      {"a draft note moved onto the signed record", note("vn2", "vr1", "draft line"), kMerge, 400, "23514"},
      {"a draft note moved to another patient", withPatient(note("vn2", "vr2", "draft line"), "pa2"), kMerge, 400,
       "23514"},
      {"a new note naming another patient than its record's", withPatient(note("vn4", "vr2", "x"), "pa2"), "", 400,
       "23514"},
      {"a signed note sent again unchanged", signedNote, kMerge, 201, ""},
      {"a draft note written again", note("vn2", "vr2", "draft line, longer"), kMerge, 201, ""},
      {"a new note of the draft record", note("vn5", "vr2", "new line"), "", 201, ""},
  };
  for (const char letter : {'d', 'a'}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " by " + letter);
      Json body = c.body;
      // Each writer's new rows are its own.
      if (c.answer == 201 && c.prefer[0] == 0) body["id"] = body["id"].get<std::string>() + letter;
      const QString id = QString::fromStdString(body["id"].get<std::string>());
      const std::optional<Json> before = b.backend_.row(QStringLiteral("visit_notes"), id);
      const RulesAnswer answer = b.call("POST", QStringLiteral("/rest/v1/visit_notes"), b.tokens_[letter],
                                        QByteArray::fromStdString(body.dump()), c.prefer);
      EXPECT_EQ(answer.status, c.answer) << answer.body.toStdString();
      const std::optional<Json> after = b.backend_.row(QStringLiteral("visit_notes"), id);
      if (c.answer == 201) {
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value("body", Json()), body["body"]);
      } else {
        EXPECT_EQ(answer.json().value("code", std::string()), c.code) << answer.body.toStdString();
        EXPECT_EQ(after, before) << "the refused write changed the stored row";
      }
    }
  }
  // Whoever does not chart writes no note at all, on a draft record too.
  const RulesAnswer desk = b.call("POST", QStringLiteral("/rest/v1/visit_notes"), b.tokens_['r'],
                                  QByteArray::fromStdString(note("vn6", "vr2", "desk").dump()), "");
  EXPECT_EQ(desk.status, 403) << desk.body.toStdString();
  EXPECT_FALSE(b.backend_.row(QStringLiteral("visit_notes"), QStringLiteral("vn6")));
}

// Who did something is the caller, as the server sets it: a visit's move,
// a follow-up's claim and a receipt of an alert are the writer's own,
// whoever's id the write carried, and a member writes and removes only
// their own receipts (those of an alert taken off go with it).
TEST(StandInRuleTableTest, WhoDidSomethingIsTheCaller) {
  RuleTableBackend b;
  const std::string desk = b.receptionist_.userId.toStdString();
  const std::string dentist = b.dentist_.userId.toStdString();
  const std::string owner = b.owner_.userId.toStdString();
  const auto ofLotus = [&b](Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    row["updated_at"] = "2025-01-01T08:00:00.000Z";
    row["deleted"] = false;
    return row;
  };
  b.backend_.putRow(QStringLiteral("alerts"), ofLotus(Json{{"id", "al1"}, {"kind", "urgent_interview"}}));
  b.backend_.putRow(QStringLiteral("alert_receipts"),
                    ofLotus(Json{{"id", "al1:" + owner}, {"alert_id", "al1"}, {"user_id", owner}}));
  b.backend_.putRow(QStringLiteral("alert_receipts"),
                    ofLotus(Json{{"id", "al1:" + dentist}, {"alert_id", "al1"}, {"user_id", dentist}}));
  QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-60);
  const auto write = [&](const char* method, const QString& path, Json body) {
    at = at.addSecs(1);
    body["updated_at"] = at.toString(Qt::ISODateWithMs).toStdString();
    return b.call(method, QStringLiteral("/rest/v1/") + path, b.tokens_['r'], body.dump().c_str(), kMerge).status;
  };
  const auto stored = [&b](const char* table, const std::string& id, const char* column) {
    const auto row = b.backend_.row(QString::fromLatin1(table), QString::fromStdString(id));
    return row ? row->value(column, Json()) : Json("(no row)");
  };
  // A no-show marked in the dentist's name is the desk's; a booking only booked is nobody's.
  EXPECT_EQ(write("PATCH", QStringLiteral("appointments?id=eq.ap1"),
                  Json{{"visit_status", "no_show"}, {"status_by", dentist}}),
            204);
  EXPECT_EQ(stored("appointments", "ap1", "status_by"), Json(desk));
  EXPECT_EQ(write("PATCH", QStringLiteral("appointments?id=eq.ap1"), Json{{"notes", "called"}, {"status_by", dentist}}),
            204);
  EXPECT_EQ(stored("appointments", "ap1", "status_by"), Json(desk)) << "kept while the visit does not move";
  EXPECT_EQ(write("POST", QStringLiteral("appointments"),
                  ofLotus(Json{{"id", "ap9"},
                               {"patient_id", "pa1"},
                               {"visit_status", "scheduled"},
                               {"status_by", dentist},
                               {"start_time", "2025-01-09T10:00:00.000Z"},
                               {"end_time", "2025-01-09T10:30:00.000Z"}})),
            201);
  EXPECT_EQ(stored("appointments", "ap9", "status_by"), Json());
  // A follow-up claimed as the dentist is the desk's claim; a release is nobody's.
  EXPECT_EQ(write("PATCH", QStringLiteral("follow_ups?id=eq.fu1"), Json{{"claimed_by", dentist}}), 204);
  EXPECT_EQ(stored("follow_ups", "fu1", "claimed_by"), Json(desk));
  EXPECT_EQ(write("PATCH", QStringLiteral("follow_ups?id=eq.fu1"), Json{{"claimed_by", nullptr}}), 204);
  EXPECT_EQ(stored("follow_ups", "fu1", "claimed_by"), Json());
  // The dentist's receipt of the alert: not written, marked or removed by the desk.
  const Json dentistReceipt =
      *b.backend_.row(QStringLiteral("alert_receipts"), QString::fromStdString("al1:" + dentist));
  EXPECT_EQ(write("PATCH", QString::fromStdString("alert_receipts?id=eq.al1:" + dentist),
                  Json{{"read_at", "2025-01-02T08:00:00.000Z"}, {"dismissed_at", "2025-01-02T08:00:00.000Z"}}),
            403);
  EXPECT_EQ(write("POST", QStringLiteral("alert_receipts"),
                  ofLotus(Json{{"id", "al1:" + dentist},
                               {"alert_id", "al1"},
                               {"user_id", dentist},
                               {"read_at", "2025-01-02T08:00:00.000Z"}})),
            403);
  EXPECT_EQ(b.backend_.row(QStringLiteral("alert_receipts"), QString::fromStdString("al1:" + dentist)), dentistReceipt);
  EXPECT_EQ(
      b.call("DELETE", QString::fromStdString("/rest/v1/alert_receipts?id=eq.al1:" + owner), b.tokens_['r']).status,
      403);
  EXPECT_TRUE(b.backend_.row(QStringLiteral("alert_receipts"), QString::fromStdString("al1:" + owner)));
  // The desk's own receipt, sent with another member's id, stays the desk's own.
  EXPECT_EQ(write("POST", QStringLiteral("alert_receipts"),
                  ofLotus(Json{{"id", "al1:" + desk},
                               {"alert_id", "al1"},
                               {"user_id", dentist},
                               {"read_at", "2025-01-02T08:00:00.000Z"}})),
            201);
  EXPECT_EQ(stored("alert_receipts", "al1:" + desk, "user_id"), Json(desk));
  EXPECT_EQ(
      b.call("DELETE", QString::fromStdString("/rest/v1/alert_receipts?id=eq.al1:" + desk), b.tokens_['r']).status,
      204);
  // A receipt the desk writes under the id of the dentist's, before she has
  // one, is refused: kept, it would stand as the desk's where the dentist's
  // own goes, and hers would be refused on her own alert.
  b.backend_.putRow(QStringLiteral("alerts"), ofLotus(Json{{"id", "al2"}, {"kind", "urgent_interview"}}));
  const Json underHerId =
      ofLotus(Json{{"id", "al2:" + dentist}, {"alert_id", "al2"}, {"read_at", "2025-01-02T08:00:00.000Z"}});
  EXPECT_EQ(write("POST", QStringLiteral("alert_receipts"), underHerId), 403);
  EXPECT_EQ(stored("alert_receipts", "al2:" + dentist, "user_id"), Json("(no row)"));
  at = at.addSecs(1);
  Json hers = underHerId;
  hers["updated_at"] = at.toString(Qt::ISODateWithMs).toStdString();
  EXPECT_EQ(
      b.call("POST", QStringLiteral("/rest/v1/alert_receipts"), b.tokens_['d'], hers.dump().c_str(), kMerge).status,
      201);
  EXPECT_EQ(stored("alert_receipts", "al2:" + dentist, "user_id"), Json(dentist));
  // An interview started in the dentist's name is the desk's; an item
  // reviewed by the dentist in the owner's name is the dentist's review.
  EXPECT_EQ(write("POST", QStringLiteral("interviews"),
                  ofLotus(Json{{"id", "iv1"}, {"patient_id", "pa1"}, {"started_by", dentist}})),
            201);
  EXPECT_EQ(stored("interviews", "iv1", "started_by"), Json(desk));
  EXPECT_EQ(write("PATCH", QStringLiteral("interviews?id=eq.iv1"), Json{{"started_by", owner}}), 204);
  EXPECT_EQ(stored("interviews", "iv1", "started_by"), Json(desk));
  at = at.addSecs(1);
  const Json item = ofLotus(Json{{"id", "ii1"},
                                 {"interview_id", "iv1"},
                                 {"patient_id", "pa1"},
                                 {"text", "Penicillin allergy"},
                                 {"status", "accepted"},
                                 {"reviewed_by", owner},
                                 {"updated_at", at.toString(Qt::ISODateWithMs).toStdString()}});
  EXPECT_EQ(
      b.call("POST", QStringLiteral("/rest/v1/interview_items"), b.tokens_['d'], item.dump().c_str(), kMerge).status,
      201);
  EXPECT_EQ(stored("interview_items", "ii1", "reviewed_by"), Json(dentist));

  // Once the alert is taken off, its receipts go with it, whoever's they are.
  EXPECT_EQ(write("PATCH", QStringLiteral("alerts?id=eq.al1"), Json{{"deleted", true}}), 204);
  EXPECT_EQ(write("PATCH", QString::fromStdString("alert_receipts?id=eq.al1:" + dentist),
                  Json{{"read_at", "2025-01-02T08:00:00.000Z"}, {"deleted", true}}),
            403);
  EXPECT_EQ(write("PATCH", QString::fromStdString("alert_receipts?id=eq.al1:" + dentist), Json{{"deleted", true}}),
            204);
  EXPECT_EQ(stored("alert_receipts", "al1:" + dentist, "deleted"), Json(true));
}

// A row about a patient names one of the clinic's own, on every table that
// holds patients' rows: written new, or moved there, another clinic's
// patient is refused, and the row stays as it was.
TEST(StandInRuleTableTest, ARowOfAnyPatientTableNamesOneOfTheClinicsPatients) {
  RuleTableBackend b;
  const QString dentist = b.tokens_['d'];
  for (const char* table : {"appointments",          "ledger_entries",    "lab_cases",        "radiographs",
                            "treatment_plans",       "reminders",         "patient_alerts",   "consents",
                            "payment_requests",      "patient_documents", "visit_records",    "communication_log",
                            "patient_contact_prefs", "patient_tags",      "insurance_claims", "clinical_notes",
                            "intake_forms",          "interview_items",   "follow_ups",       "interviews",
                            "interview_turns"}) {
    SCOPED_TRACE(table);
    const QString path = QStringLiteral("/rest/v1/") + QLatin1String(table);
    const auto row = [&](const char* id, const char* patient) {
      return QByteArray::fromStdString(Json{
          {"id", id},
          {"clinic_id", b.owner_.clinicId},
          {"patient_id", patient},
          {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
          {"deleted", false}}.dump());
    };
    const RulesAnswer foreign = b.call("POST", path, dentist, row("pt-foreign", "pb1"));
    EXPECT_EQ(foreign.status, 403) << foreign.body.toStdString();
    EXPECT_FALSE(b.backend_.row(QString::fromLatin1(table), QStringLiteral("pt-foreign")));
    const RulesAnswer own = b.call("POST", path, dentist, row("pt-own", "pa1"));
    EXPECT_EQ(own.status, 201) << own.body.toStdString();
    const RulesAnswer moved = b.call("POST", path, dentist, row("pt-own", "pb1"), kMerge);
    EXPECT_EQ(moved.status, 403) << moved.body.toStdString();
    const auto kept = b.backend_.row(QString::fromLatin1(table), QStringLiteral("pt-own"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value("patient_id", Json()), Json("pa1"));
  }
}

TEST(StandInRuleTableTest, EveryMemberMeetsEveryTablesRulesOnEveryVerb) {
  RuleTableBackend b;
  for (const TableRule& rule : kTableRules) {
    const QString table = QString::fromLatin1(rule.table);
    for (const Member& m : kMembers) {
      for (const Verb verb : kVerbs) {
        const Answer expected = expectedAnswer(rule, m, verb);
        const std::string where = std::string(m.name) + " " + verbName(verb) + " " + rule.table;
        const QString id = b.targetOf(rule, m, verb);
        const std::optional<Json> before = b.backend_.row(table, id);
        const Json probe = RuleTableBackend::probeOf(rule, m, verb);
        const std::string probeKey = probe.begin().key();
        Json body = probe;
        body["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);  // later than the seed's
        QByteArray prefer;
        QString path = QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table, id);
        QByteArray method = verbName(verb) == std::string_view("GET") ? "GET" : "POST";
        QString newId;
        switch (verb) {
          case Verb::get: break;
          case Verb::insert:
            newId = id + QStringLiteral("-new");
            if (table == u"alert_receipts") {
              body["alert_id"] = newId;
              newId = RuleTableBackend::receiptIdOf(newId, b.accountOf(m.letter).userId);
            }
            body["id"] = newId;
            body["clinic_id"] = b.owner_.clinicId;
            body["status"] = "draft";
            body["user_id"] = b.accountOf(m.letter).userId;
            path = QStringLiteral("/rest/v1/%1").arg(table);
            break;
          case Verb::merge:
            body["id"] = id;
            if (before && before->contains("clinic_id")) body["clinic_id"] = (*before)["clinic_id"];
            path = QStringLiteral("/rest/v1/%1").arg(table);
            prefer = kMerge;
            break;
          case Verb::patch: method = "PATCH"; break;
          case Verb::remove: method = "DELETE"; break;
        }
        const QByteArray sent =
            verb == Verb::get || verb == Verb::remove ? QByteArray() : QByteArray::fromStdString(body.dump());
        const RulesAnswer answer = b.call(method, path, b.tokens_[m.letter], sent, prefer);
        EXPECT_EQ(answer.status, expected.status) << where << ": " << answer.body.toStdString();

        const std::optional<Json> after = b.backend_.row(table, newId.isEmpty() ? id : newId);
        switch (verb) {
          case Verb::get: {
            const Json rows = answer.json();
            const bool served = rows.is_array() && rows.size() == 1;
            EXPECT_EQ(served, expected.applies) << where << ": " << answer.body.toStdString();
            break;
          }
          case Verb::insert:
            EXPECT_EQ(after.has_value(), expected.applies) << where;
            if (after && expected.applies) EXPECT_EQ(after->value(probeKey, Json()), probe.begin().value()) << where;
            break;
          case Verb::merge:
          case Verb::patch:
            ASSERT_TRUE(after) << where;
            EXPECT_EQ(after->value(probeKey, Json()) == probe.begin().value(), expected.applies) << where;
            break;
          case Verb::remove: EXPECT_EQ(!after.has_value(), expected.applies) << where; break;
        }
        if (!expected.applies && verb != Verb::get && verb != Verb::insert)
          EXPECT_EQ(after, before) << where << ": a refused write changed the row";
      }
    }
  }
}

// A row taken off on one desk is never changed by a desk that had not seen
// its removal, in any table a member writes: a change over it, named by its
// columns, whole or patched, is refused (PT409) and the row stays as its
// remover left it; a removal sent again lands nothing of what it carries; the
// undo of the removal brings it back as it was removed, and a change then lands.
TEST(StandInRuleTableTest, AChangeNeverLandsOnARowAnotherDeskRemoved) {
  RuleTableBackend b;
  // One settings row a clinic, and an account's own profile: never taken off.
  const QSet<QString> neverTakenOff = {QStringLiteral("clinic_settings"), QStringLiteral("profiles")};
  QStringList judged;
  for (const TableRule& rule : kTableRules) {
    const QString table = QString::fromLatin1(rule.table);
    if (neverTakenOff.contains(table) || std::string_view(rule.merge).empty()) continue;
    judged << table;
    SCOPED_TRACE(rule.table);
    const Member& writer = *std::find_if(std::begin(kMembers), std::end(kMembers),
                                         [&rule](const Member& m) { return m.letter == rule.merge[0]; });
    const QString token = b.tokens_[writer.letter];
    const QString id = b.targetOf(rule, writer, Verb::merge);
    Json removed = *b.backend_.row(table, id);
    removed["deleted"] = true;
    b.backend_.putRow(table, removed);
    const Json asRemoved = *b.backend_.row(table, id);
    const std::string column = RuleTableBackend::probeOf(rule, writer, Verb::merge).begin().key();
    const auto bodyOf = [&](Json change) {
      change["id"] = id;
      change["clinic_id"] = b.owner_.clinicId;
      change["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
      return QByteArray::fromStdString(change.dump());
    };
    const QString path = QStringLiteral("/rest/v1/%1").arg(table);
    const Json named{{column, "changed on a desk that had not pulled"},
                     {"changed_columns", Json::array({column})},
                     {"changed_from", Json{{column, asRemoved.value(column, Json())}}}};
    const Json whole{{column, "changed on a desk that had not pulled"}};
    for (const auto& [how, body] : {std::pair("named", bodyOf(named)), std::pair("whole", bodyOf(whole))}) {
      const RulesAnswer answer = b.call("POST", path, token, body, kMerge);
      EXPECT_EQ(answer.status, 409) << how << ": " << answer.body.toStdString();
      EXPECT_EQ(answer.json().value("code", Json()), Json("PT409")) << how << ": " << answer.body.toStdString();
      EXPECT_EQ(b.backend_.row(table, id), asRemoved) << how;
    }
    const RulesAnswer patched = b.call("PATCH", path + QStringLiteral("?id=eq.") + id, token,
                                       QByteArray::fromStdString(Json{{column, "patched over the removal"}}.dump()));
    EXPECT_EQ(patched.status, 409) << patched.body.toStdString();
    EXPECT_EQ(b.backend_.row(table, id), asRemoved) << "patched";
    // A second removal of it, from a desk holding an older copy.
    const RulesAnswer again =
        b.call("POST", path, token, bodyOf(Json{{"deleted", true}, {column, "an older copy"}}), kMerge);
    EXPECT_EQ(again.status, 201) << again.body.toStdString();
    EXPECT_EQ(b.backend_.row(table, id), asRemoved) << "removed again";
    const RulesAnswer undone = b.call("POST", path, token,
                                      bodyOf(Json{{"deleted", false},
                                                  {"changed_columns", Json::array({"deleted"})},
                                                  {"changed_from", Json{{"deleted", true}}}}),
                                      kMerge);
    EXPECT_EQ(undone.status, 201) << undone.body.toStdString();
    const std::optional<Json> back = b.backend_.row(table, id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value("deleted", Json()), Json(false));
    EXPECT_EQ(back->value(column, Json()), asRemoved.value(column, Json())) << "brought back as it was removed";
    const RulesAnswer live = b.call("POST", path, token, bodyOf(named), kMerge);
    EXPECT_EQ(live.status, 201) << live.body.toStdString();
    EXPECT_EQ(b.backend_.row(table, id)->value(column, Json()), Json("changed on a desk that had not pulled"));
  }
  for (const char* table : {"providers", "payer_contracts", "appointment_types", "appointments", "patients"})
    EXPECT_TRUE(judged.contains(QString::fromLatin1(table))) << table;
}

// The code a refusal answers with; none when the answer is no refusal's object.
std::string answeredCode(const RulesAnswer& answer) {
  const Json body = answer.json();
  return body.is_object() ? body.value("code", std::string()) : std::string();
}

// The note a visit's signing wrote (the note the signed record names by
// `soap_note_id`) is frozen with the record, as the record's own lines are:
// rewritten or taken off, patched or upserted, whole or by its columns, it
// is refused for whoever charts (400) and for whoever does not (403), and
// stays as signed. The same writes of a note no signed record names land
// (204, 201), and so does the signed note sent again as it stands.
TEST(StandInRuleTableTest, TheNoteAVisitsSigningWroteIsFrozenWithItsRecord) {
  RuleTableBackend b;
  const auto ofLotus = [&b](Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    row["patient_id"] = "pa1";
    row["updated_at"] = "2025-01-01T08:00:00.000Z";
    row["deleted"] = false;
    return row;
  };
  const auto note = [&](const char* id) {
    return ofLotus(Json{{"id", id},
                        {"date", "2025-01-01T08:00:00.000Z"},
                        {"subjective", "Pain on 36."},
                        {"objective", "Deep distal caries."},
                        {"assessment", "Irreversible pulpitis."},
                        {"plan", "Root canal next visit."}});
  };
  b.backend_.putRow(QStringLiteral("visit_records"), ofLotus(Json{{"id", "vr1"},
                                                                  {"status", "signed"},
                                                                  {"soap_note_id", "cn-signed"},
                                                                  {"signed_by", b.dentist_.userId.toStdString()}}));
  // A draft names its note too, before it is signed.
  b.backend_.putRow(QStringLiteral("visit_records"),
                    ofLotus(Json{{"id", "vr2"}, {"status", "draft"}, {"soap_note_id", "cn-draft"}}));
  const QString later = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  struct Write {
    const char* name;
    const char* method;
    // The write over the note `id`.
    std::function<Json(const char* id)> body;
    const char* prefer;
  };
  const auto patchOf = [later](Json fields) {
    return [fields, later](const char*) {
      Json body = fields;
      body["updated_at"] = later;
      return body;
    };
  };
  const auto upsertOf = [&note, later](Json fields, bool named) {
    return [&note, fields, named, later](const char* id) {
      Json body = note(id);
      Json from = Json::object();
      Json columns = Json::array();
      for (auto it = fields.begin(); it != fields.end(); ++it) {
        from[it.key()] = body[it.key()];
        columns.push_back(it.key());
        body[it.key()] = it.value();
      }
      if (named) {
        body["changed_columns"] = columns;
        body["changed_from"] = from;
      }
      body["updated_at"] = later;
      return body;
    };
  };
  const Write writes[] = {
      {"its plan patched", "PATCH", patchOf(Json{{"plan", "Extraction instead."}}), ""},
      {"taken off by a patch", "PATCH", patchOf(Json{{"deleted", true}}), ""},
      {"its assessment upserted by its column", "POST", upsertOf(Json{{"assessment", "Reversible pulpitis."}}, true),
       kMerge},
      {"taken off by an upsert of its flag", "POST", upsertOf(Json{{"deleted", true}}, true), kMerge},
      {"written whole again with another plan", "POST", upsertOf(Json{{"plan", "Extraction instead."}}, false), kMerge},
  };
  for (const char letter : {'o', 'd', 'a', 'r'}) {
    const bool charts = letter == 'd' || letter == 'a';
    for (const Write& w : writes) {
      for (const char* id : {"cn-signed", "cn-draft"}) {
        SCOPED_TRACE(std::string(w.name) + ", " + id + ", by " + letter);
        b.backend_.putRow(QStringLiteral("clinical_notes"), note(id));
        const Json before = *b.backend_.row(QStringLiteral("clinical_notes"), QString::fromLatin1(id));
        const bool patch = std::string_view(w.method) == "PATCH";
        const QString path = QStringLiteral("/rest/v1/clinical_notes") +
                             (patch ? QStringLiteral("?id=eq.") + QString::fromLatin1(id) : QString());
        const RulesAnswer answer =
            b.call(w.method, path, b.tokens_[letter], QByteArray::fromStdString(w.body(id).dump()), w.prefer);
        const Json after = *b.backend_.row(QStringLiteral("clinical_notes"), QString::fromLatin1(id));
        if (std::string_view(id) == "cn-draft") {
          EXPECT_EQ(answer.status, patch ? 204 : 201) << answer.body.toStdString();
          EXPECT_NE(after, before) << "a note no signed record names is written";
          continue;
        }
        EXPECT_EQ(answer.status, charts ? 400 : 403) << answer.body.toStdString();
        EXPECT_EQ(answeredCode(answer), charts ? "23514" : "42501") << answer.body.toStdString();
        EXPECT_EQ(after, before) << "the signed note stays as signed";
      }
    }
    // Sent again as it stands (a lost answer's resend), it lands nothing and is taken.
    Json again = note("cn-signed");
    const RulesAnswer resent = b.call("POST", QStringLiteral("/rest/v1/clinical_notes"), b.tokens_[letter],
                                      QByteArray::fromStdString(again.dump()), kMerge);
    EXPECT_EQ(resent.status, 201) << letter << ": " << resent.body.toStdString();
  }
}

// A removal is made over the record as its page showed it, and names its
// status as a base: over a record another desk signed, completed or filed
// since, it is refused (409 "PT409"), the record kept, whoever sends it (the
// owner, who may take off a signed record she saw signed). The same removal
// over the record as it stands lands, and so does one that names no status
// (an older release's), judged by the record's own rules.
TEST(StandInRuleTableTest, ARemovalOverARecordSignedCompletedOrFiledSinceItsPageShowedItIsRefused) {
  RuleTableBackend b;
  struct Kind {
    const char* table;
    Json shown;  // the status the removing desk's page showed
    Json now;    // the status another desk gave it since
  };
  const Kind kinds[] = {
      {"consents", "draft", "signed"},
      {"form_submissions", "draft", "completed"},
      {"intake_forms", "draft", "completed"},
      {"insurance_claims", "Draft", "submitted"},
      {"treatment_plan_items", "Planned", "Completed"},
  };
  struct Base {
    const char* name;
    int answer;
  };
  const Base bases[] = {{"the status its page showed", 409}, {"the status as it stands", 201}, {"no status", 201}};
  int n = 0;
  for (const Kind& k : kinds) {
    for (const Base& base : bases) {
      SCOPED_TRACE(std::string(k.table) + ", removed over " + base.name);
      const QString table = QString::fromLatin1(k.table);
      const std::string id = "frozen-" + std::to_string(++n);
      b.backend_.putRow(table, Json{{"id", id},
                                    {"clinic_id", b.owner_.clinicId.toStdString()},
                                    {"patient_id", "pa1"},
                                    {"plan_id", "pl-live"},
                                    {"status", k.now},
                                    {"updated_at", "2025-01-01T08:00:00.000Z"},
                                    {"deleted", false}});
      const Json before = *b.backend_.row(table, QString::fromStdString(id));
      Json from{{"deleted", false}};
      if (base.answer == 409) from["status"] = k.shown;
      else if (std::string_view(base.name) == "the status as it stands") from["status"] = k.now;
      const Json removal{{"id", id},
                         {"clinic_id", b.owner_.clinicId.toStdString()},
                         {"status", base.answer == 409 ? k.shown : k.now},
                         {"deleted", true},
                         {"changed_columns", Json::array({"deleted"})},
                         {"changed_from", from},
                         {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
      const RulesAnswer answer = b.call("POST", QStringLiteral("/rest/v1/") + table, b.tokens_['o'],
                                        QByteArray::fromStdString(removal.dump()), kMerge);
      EXPECT_EQ(answer.status, base.answer) << answer.body.toStdString();
      const Json after = *b.backend_.row(table, QString::fromStdString(id));
      if (base.answer == 409) {
        EXPECT_EQ(answeredCode(answer), "PT409") << answer.body.toStdString();
        EXPECT_EQ(after, before) << "the record stands as the other desk left it";
      } else {
        EXPECT_EQ(after.value("deleted", Json()), Json(true)) << after.dump();
        EXPECT_EQ(after.value("status", Json()), k.now) << "a removal lands only its flag";
      }
    }
  }
}

// A line never lands under a record taken off: a visit's note or clinical
// entry naming a removed visit record, a problem opened or last seen at one,
// a plan line of a removed plan or moved onto one are refused (409 "PT409"),
// and nothing is stored. The same lines under a live record land, and so do
// a line taken off under a removed record and a problem last seen at one
// edited elsewhere.
TEST(StandInRuleTableTest, ALineNamingARemovedRecordOrPlanIsRefused) {
  RuleTableBackend b;
  const auto ofLotus = [&b](Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    row["patient_id"] = "pa1";
    row["updated_at"] = "2025-01-01T08:00:00.000Z";
    if (!row.contains("deleted")) row["deleted"] = false;
    return row;
  };
  b.backend_.putRow(QStringLiteral("visit_records"),
                    ofLotus(Json{{"id", "vr-gone"}, {"status", "draft"}, {"deleted", true}}));
  b.backend_.putRow(QStringLiteral("visit_records"), ofLotus(Json{{"id", "vr-live"}, {"status", "draft"}}));
  b.backend_.putRow(QStringLiteral("treatment_plans"), ofLotus(Json{{"id", "pl-gone"}, {"deleted", true}}));
  b.backend_.putRow(QStringLiteral("treatment_plans"), ofLotus(Json{{"id", "pl-live"}}));
  // Lines stored before: one under the removed record, a problem last seen
  // there, a line of the live plan.
  b.backend_.putRow(QStringLiteral("clinical_entries"),
                    ofLotus(Json{{"id", "ce-old"}, {"record_id", "vr-gone"}, {"text", "Caries on 36."}}));
  b.backend_.putRow(QStringLiteral("clinical_problems"), ofLotus(Json{{"id", "pb-old"},
                                                                      {"title", "Caries on 36"},
                                                                      {"opened_record_id", "vr-gone"},
                                                                      {"last_record_id", "vr-gone"}}));
  b.backend_.putRow(QStringLiteral("treatment_plan_items"),
                    ofLotus(Json{{"id", "pi-old"}, {"plan_id", "pl-live"}, {"status", "Planned"}}));
  struct Case {
    const char* name;
    const char* table;
    Json row;
    int answer;
  };
  const Case cases[] = {
      {"a visit note under the removed record", "visit_notes",
       Json{{"id", "vn-new"}, {"record_id", "vr-gone"}, {"kind", "narrative"}, {"body", "Tramadol given."}}, 409},
      {"a clinical entry under the removed record", "clinical_entries",
       Json{{"id", "ce-new"}, {"record_id", "vr-gone"}, {"text", "Pulpotomy on 46."}}, 409},
      {"a problem opened at the removed record", "clinical_problems",
       Json{{"id", "pb-new"}, {"title", "Bruxism"}, {"opened_record_id", "vr-gone"}, {"last_record_id", "vr-gone"}},
       409},
      {"a stored problem last seen at the removed record again", "clinical_problems",
       Json{{"id", "pb-live"}, {"title", "Gingivitis"}, {"last_record_id", "vr-gone"}}, 409},
      {"a plan line of the removed plan", "treatment_plan_items",
       Json{{"id", "pi-new"}, {"plan_id", "pl-gone"}, {"status", "Planned"}}, 409},
      {"a plan line moved onto the removed plan", "treatment_plan_items",
       Json{{"id", "pi-old"}, {"plan_id", "pl-gone"}, {"status", "Planned"}}, 409},
      {"a visit note under the live record", "visit_notes",
       Json{{"id", "vn-live"}, {"record_id", "vr-live"}, {"kind", "narrative"}, {"body", "Tramadol given."}}, 201},
      {"a clinical entry under the live record", "clinical_entries",
       Json{{"id", "ce-live"}, {"record_id", "vr-live"}, {"text", "Pulpotomy on 46."}}, 201},
      {"a plan line of the live plan", "treatment_plan_items",
       Json{{"id", "pi-live"}, {"plan_id", "pl-live"}, {"status", "Planned"}}, 201},
      {"a line under the removed record taken off", "clinical_entries",
       Json{{"id", "ce-old"}, {"record_id", "vr-gone"}, {"text", "Caries on 36."}, {"deleted", true}}, 201},
      {"a problem last seen at the removed record renamed", "clinical_problems",
       Json{{"id", "pb-old"},
            {"title", "Caries on 36 and 37"},
            {"opened_record_id", "vr-gone"},
            {"last_record_id", "vr-gone"}},
       201},
  };
  b.backend_.putRow(
      QStringLiteral("clinical_problems"),
      ofLotus(Json{
          {"id", "pb-live"}, {"title", "Gingivitis"}, {"opened_record_id", "vr-live"}, {"last_record_id", "vr-live"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = QString::fromLatin1(c.table);
    const QString id = QString::fromStdString(c.row["id"].get<std::string>());
    const std::optional<Json> before = b.backend_.row(table, id);
    Json body = ofLotus(c.row);
    body["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    const RulesAnswer answer = b.call("POST", QStringLiteral("/rest/v1/") + table, b.tokens_['d'],
                                      QByteArray::fromStdString(body.dump()), kMerge);
    EXPECT_EQ(answer.status, c.answer) << answer.body.toStdString();
    const std::optional<Json> after = b.backend_.row(table, id);
    if (c.answer == 409) {
      EXPECT_EQ(answeredCode(answer), "PT409") << answer.body.toStdString();
      EXPECT_EQ(after, before) << "nothing lands under the removed record";
    } else {
      ASSERT_TRUE(after);
      EXPECT_NE(after, before);
    }
  }
}

// The clinic channel: every change of a table reaches those who read the
// table's rows, and no one else.
TEST(StandInRuleTableTest, RealtimeSendsAChangeToThoseWhoReadTheRow) {
  RuleTableBackend b;
  std::vector<std::pair<const Member*, std::unique_ptr<ClinicChannel>>> listeners;
  for (const Member& m : kMembers) {
    auto channel = std::make_unique<ClinicChannel>(b.backend_, b.owner_.clinicId, b.tokens_[m.letter]);
    EXPECT_EQ(channel->joined(), std::string_view(kClinic).find(m.letter) != std::string_view::npos)
        << m.name << " joined the clinic channel: " << channel->joinReply().dump();
    if (channel->joined()) listeners.emplace_back(&m, std::move(channel));
  }

  for (const TableRule& rule : kTableRules) {
    const QString table = QString::fromLatin1(rule.table);
    if (table == u"profiles" || table == u"client_config") continue;  // no clinic: on no clinic's channel
    for (auto& [member, channel] : listeners) channel->clear();
    const QString id = b.targetOf(rule, kMembers[0], Verb::get);
    b.backend_.putRow(table, *b.backend_.row(table, id));  // the clinic's own rows are changed too
    for (auto& [member, channel] : listeners) {
      bool heard = false;
      for (const QString& frame : channel->received()) {
        const Json json = tryParseJson(frame).value_or(Json());
        const Json inner = json.value("payload", Json()).value("payload", Json());
        if (jsonString(json, "event") == u"broadcast" && jsonString(inner, "table") == table &&
            jsonString(inner.value("record", Json()), "id") == id)
          heard = true;
      }
      EXPECT_EQ(heard, std::string_view(rule.read).find(member->letter) != std::string_view::npos)
          << member->name << " and a change of " << rule.table;
    }
  }
}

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
  // Both work with images here, so their films' columns are theirs to write.
  for (const QString& memberId : {b.receptionist_.memberId, b.owner_.memberId}) {
    Json member = *b.backend_.row(QStringLiteral("clinic_members"), memberId);
    member["capabilities"] = Json{{"imagingWrite", true}};
    b.backend_.putRow(QStringLiteral("clinic_members"), member);
  }
  const QString desk = b.tokenOf(RC::receptionist);
  const QString owner = b.tokenOf(RC::owner);
  const auto post = [&b](const QString& token, const char* table, const Json& row,
                         const char* at = "2025-02-01T08:00:00.000Z") {
    Json body = row;
    body["clinic_id"] = b.owner_.clinicId;
    body["updated_at"] = at;
    return b
        .call("POST", QStringLiteral("/rest/v1/%1").arg(QLatin1String(table)), token,
              namingItsColumns(body).dump().c_str(), kMerge)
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
  for (const AuthorCase& c : {AuthorCase{"treatment_plans", "created_by"}, AuthorCase{"ledger_entries", "created_by"},
                              AuthorCase{"payment_requests", "created_by"}, AuthorCase{"prescriptions", "created_by"},
                              AuthorCase{"lab_cases", "created_by"}, AuthorCase{"inventory_transactions", "by_user_id"},
                              AuthorCase{"radiographs", "created_by"}, AuthorCase{"intake_forms", "created_by"},
                              AuthorCase{"form_submissions", "created_by"}, AuthorCase{"follow_ups", "created_by"},
                              AuthorCase{"appointments", "created_by"}, AuthorCase{"communication_log", "created_by"},
                              AuthorCase{"clinical_notes", "created_by"}, AuthorCase{"clinical_records", "created_by"},
                              AuthorCase{"consents", "created_by"}, AuthorCase{"patient_documents", "created_by"},
                              AuthorCase{"patients", "created_by"}}) {
    // A forged author on the first insert, none on a later write, another member's write: the first writer stays.
    Json first{{"id", "r1"}, {c.column, b.owner_.userId}};
    // A draft script: a receptionist signs none.
    if (c.table == std::string_view("prescriptions")) first["status"] = "draft";
    EXPECT_EQ(post(desk, c.table, first), 201) << c.table;
    EXPECT_EQ(stored(c.table, "r1", c.column), deskUser) << c.table;
    EXPECT_EQ(post(owner, c.table, Json{{"id", "r1"}, {"note", "again"}}), 201) << c.table;
    EXPECT_EQ(post(owner, c.table, Json{{"id", "r1"}, {c.column, nullptr}}), 201) << c.table;
    EXPECT_EQ(stored(c.table, "r1", c.column), deskUser) << c.table;
    const QString patch = QStringLiteral("/rest/v1/%1?id=eq.r1").arg(QLatin1String(c.table));
    EXPECT_EQ(b.call("PATCH", patch, owner,
                     Json{{c.column, b.owner_.userId}, {"updated_at", "2025-02-01T08:00:00.000Z"}}.dump().c_str())
                  .status,
              204);
    EXPECT_EQ(stored(c.table, "r1", c.column), deskUser) << c.table;
  }

  // Who wrote a film's note, and when: the member whose write changed it.
  struct NoteStep {
    const QString* token;
    Json note;
    Json noteBy;
  };
  const NoteStep notes[] = {{&desk, "Caries 17", Json(deskUser)},
                            {&owner, "Caries 17", Json(deskUser)},
                            {&owner, "Caries 17 and 16", Json(b.owner_.userId.toStdString())},
                            {&desk, "  ", nullptr},
                            {&desk, nullptr, nullptr}};
  QStringList noteTimes;
  for (const NoteStep& step : notes) {
    EXPECT_EQ(post(*step.token, "radiographs",
                   Json{{"id", "film1"}, {"note", step.note}, {"note_by", b.other_.userId}, {"note_at", "forged"}}),
              201);
    EXPECT_EQ(stored("radiographs", "film1", "note_by"), step.noteBy) << step.note.dump();
    const Json at = stored("radiographs", "film1", "note_at");
    EXPECT_EQ(at.is_string(), !step.noteBy.is_null()) << step.note.dump();
    noteTimes << (at.is_string() ? QString::fromStdString(at.get<std::string>()) : QString());
  }
  EXPECT_NE(noteTimes[0], QStringLiteral("forged"));
  EXPECT_EQ(noteTimes[1], noteTimes[0]) << "the same note keeps its time";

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
  // Written again after the answer came (stamped later than it).
  const std::string later = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  EXPECT_EQ(post(desk, "claim_submissions",
                 Json{{"id", "fi1"}, {"response_status", "pending"}, {"submission_ref", "x"}}, later.c_str()),
            201);
  EXPECT_EQ(stored("claim_submissions", "fi1", "response_status"), "rejected");
  EXPECT_EQ(stored("claim_submissions", "fi1", "submission_ref"), "TM-9");
  EXPECT_EQ(stored("claim_submissions", "fi1", "response_message"), "Missing referral");
  EXPECT_TRUE(stored("claim_submissions", "fi1", "submitted_at").is_string());
}

// A completed intake never turns back into a draft, and a signed form changes
// only in its signature's link and its deleted flag, which a member without
// the clinic settings right does not move; whichever device wrote it.
TEST(StandInFormsTest, CompletedFormsStayAsTheyAre) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  const QString owner = b.tokenOf(RC::owner);
  int minute = 0;
  const auto post = [&](const QString& token, const char* table, Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    row["updated_at"] = QStringLiteral("2025-02-01T08:%1:00.000Z").arg(++minute, 2, 10, QChar(u'0')).toStdString();
    return b
        .call("POST", QStringLiteral("/rest/v1/%1").arg(QLatin1String(table)), token,
              namingItsColumns(row).dump().c_str(), kMerge)
        .status;
  };
  const auto stored = [&b](const char* table, const char* column) {
    return b.backend_.row(QString::fromLatin1(table), QStringLiteral("f1"))->value(column, Json());
  };
  for (const char* table : {"intake_forms", "form_submissions"}) {
    EXPECT_EQ(post(desk, table, Json{{"id", "f1"}, {"status", "draft"}, {"notes", "a"}}), 201) << table;
    // Completed over content that is not what is stored, and with no base for it: its signer never saw it.
    EXPECT_EQ(post(desk, table, Json{{"id", "f1"}, {"status", "completed"}, {"notes", "b"}}), 409) << table;
    EXPECT_EQ(stored(table, "status"), "draft") << table;
    EXPECT_EQ(post(desk, table, Json{{"id", "f1"}, {"status", "completed"}, {"notes", "a"}}), 201) << table;
    EXPECT_EQ(post(owner, table, Json{{"id", "f1"}, {"status", "draft"}, {"notes", "c"}}), 400) << table;
    EXPECT_EQ(stored(table, "status"), "completed") << table;
    const std::string picture = uploadedPicture(b, desk);
    EXPECT_EQ(post(desk, table, Json{{"id", "f1"}, {"signature_url", picture}}), 201) << table;
    EXPECT_EQ(stored(table, "signature_url"), picture) << table;
    EXPECT_NE(post(desk, table, Json{{"id", "f1"}, {"deleted", true}}), 201) << table;
    EXPECT_EQ(post(owner, table, Json{{"id", "f1"}, {"deleted", true}}), 201) << table;
    EXPECT_EQ(stored(table, "deleted"), true) << table;
  }
  // A completed intake or a signed form is never written over, even completed again.
  EXPECT_EQ(post(owner, "intake_forms", Json{{"id", "f1"}, {"status", "completed"}, {"notes", "d"}}), 400);
  EXPECT_EQ(post(desk, "intake_forms", Json{{"id", "f1"}, {"status", "completed"}, {"allergies", ""}}), 400);
  EXPECT_EQ(post(owner, "form_submissions", Json{{"id", "f1"}, {"status", "completed"}, {"notes", "d"}}), 400);
  EXPECT_EQ(stored("intake_forms", "notes"), "a");
  EXPECT_EQ(stored("form_submissions", "notes"), "a");
  // A form stays its patient's, a draft too.
  for (const char* table : {"intake_forms", "form_submissions"}) {
    EXPECT_EQ(post(desk, table, Json{{"id", "f2"}, {"status", "draft"}, {"patient_id", "pa1"}}), 201) << table;
    EXPECT_EQ(post(desk, table, Json{{"id", "f2"}, {"status", "draft"}, {"patient_id", "pa2"}}), 400) << table;
    EXPECT_EQ(b.backend_.row(QString::fromLatin1(table), QStringLiteral("f2"))->value("patient_id", Json()), "pa1");
  }
}

// Films and mounts: taken, edited and moved by whoever works with images,
// taken off only by whoever may delete them; a film's bytes are replaced
// only by the member who took it or a dentist.
TEST(StandInImagingTest, FilmsAndMountsFollowTheImagingRights) {
  RuleTableBackend b;
  int minute = 0;
  const auto post = [&](char who, const char* table, Json row) {
    row["clinic_id"] = b.owner_.clinicId;
    row["updated_at"] = QStringLiteral("2025-03-01T08:%1:00.000Z").arg(++minute, 2, 10, QChar(u'0')).toStdString();
    const RulesAnswer answer = b.call("POST", QStringLiteral("/rest/v1/%1").arg(QLatin1String(table)), b.tokens_[who],
                                      namingItsColumns(row).dump().c_str(), kMerge);
    return answer.status;
  };
  const auto film = [&b](const char* id) {
    return *b.backend_.row(QStringLiteral("radiographs"), QString::fromLatin1(id));
  };
  for (const char* table : {"radiographs", "radiograph_mounts"}) {
    EXPECT_EQ(post('r', table, Json{{"id", "r1"}, {"patient_id", "pa1"}}), 403) << table << ": the desk takes none";
    EXPECT_EQ(post('a', table, Json{{"id", "a1"}, {"patient_id", "pa1"}, {"remote_url", "lotus/record/a1.png"}}), 201)
        << table;
    EXPECT_EQ(post('r', table, Json{{"id", "a1"}, {"patient_id", "pa2"}}), 403) << table << ": the desk moves none";
    EXPECT_EQ(post('a', table, Json{{"id", "a1"}, {"deleted", true}}), 403) << table << ": deleting takes its right";
    EXPECT_EQ(post('d', table, Json{{"id", "a1"}, {"deleted", true}}), 201) << table;
  }
  EXPECT_EQ(post('d', "radiographs", Json{{"id", "d1"}, {"patient_id", "pa1"}, {"remote_url", "lotus/record/d1.png"}}),
            201);
  EXPECT_EQ(post('a', "radiographs", Json{{"id", "d1"}, {"remote_url", "lotus/record/other.png"}}), 403)
      << "another member's film keeps its bytes";
  EXPECT_EQ(film("d1").value("remote_url", Json()), "lotus/record/d1.png");
  EXPECT_EQ(post('a', "radiographs", Json{{"id", "d1"}, {"note", "caries 16"}}), 201) << "an assistant edits it";
  EXPECT_EQ(post('a', "radiographs", Json{{"id", "a2"}, {"patient_id", "pa1"}, {"remote_url", "lotus/record/a2.png"}}),
            201);
  EXPECT_EQ(post('a', "radiographs", Json{{"id", "a2"}, {"remote_url", "lotus/record/a2-new.png"}}), 201)
      << "its uploader";
  EXPECT_EQ(post('d', "radiographs", Json{{"id", "a2"}, {"remote_url", "lotus/record/a2-d.png"}}), 201) << "a dentist";
  EXPECT_EQ(film("a2").value("remote_url", Json()), "lotus/record/a2-d.png");
}

// The app's tables that stay on the device: its outbox and pull marks, the
// dictated clips waiting for their words, the interviews' drafts.
const QSet<QString> kDeviceOnly = {
    QStringLiteral("outbox_entries"),      QStringLiteral("sync_checkpoints"), QStringLiteral("speech_clips"),
    QStringLiteral("interview_drafts"),    QStringLiteral("storage_removals"), QStringLiteral("signing_side_rows"),
    QStringLiteral("both_changed_values"), QStringLiteral("take_backs"),       QStringLiteral("status_asks")};
// What the server holds of the account beside the clinic's tables, which the
// app reads over REST but keeps no table of.
const QSet<QString> kAccountRows = {QStringLiteral("clinics"), QStringLiteral("profiles"),
                                    QStringLiteral("client_config")};

QSet<QString> toSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// The local backend serves exactly the tables the app syncs: every table of
// the app's schema that leaves the device, every table its sync engine pulls
// once a member works, and every table the app asked for over REST on the
// way. A new table of
// the app that the server does not know (or the other way round) fails here
// before a clinic meets a refused sync.
TEST(StandInTablesTest, TheServerServesEveryTableTheAppSyncsAndNoOther) {
  const QSet<QString> served = toSet(BackendStandIn::syncedTables());
  QSet<QString> schema;
  for (const TableInfo* table : AppDatabase::appSchema().tables) schema.insert(table->sqlName());
  for (const QString& table : kDeviceOnly) EXPECT_TRUE(schema.contains(table)) << table.toStdString();
  EXPECT_EQ(served, (schema - kDeviceOnly) | kAccountRows) << "the app's schema and the server's tables differ";

  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitIdle());
  const QSet<QString> pulled = toSet(app.registry().get<SyncEngine>().registeredTables());
  EXPECT_FALSE(pulled.isEmpty());
  for (const QString& table : pulled) {
    EXPECT_TRUE(served.contains(table)) << table.toStdString() << " is synced by the app but not served";
    EXPECT_FALSE(kDeviceOnly.contains(table)) << table.toStdString();
  }
  // The reads of the sign-in and the first sync, by table name.
  int restReads = 0;
  for (const QString& line : app.backend().requestLog()) {
    const QString path = QUrl(line.section(QLatin1Char(' '), 1)).path();
    if (!path.startsWith(QLatin1String("/rest/v1/")) || path.startsWith(QLatin1String("/rest/v1/rpc/"))) continue;
    const QString table = path.mid(9);
    if (table.isEmpty()) continue;  // the service's root: a reachability probe
    ++restReads;
    EXPECT_TRUE(served.contains(table)) << line.toStdString();
  }
  EXPECT_GT(restReads, 0);
}

// A table the service has not (one the app keeps on each device alone, a
// name of no table, a name that differs in case or carries a stray byte) is
// missing on every verb, as PostgREST answers it ("PGRST205", which the
// app's client reads as a missing table), and nothing is written; a pull
// names it missing and serves the others.
TEST(StandInTablesTest, ATableTheServiceHasNotIsMissingOnEveryVerb) {
  RulesBackend b;
  const QString owner = b.tokenOf(RC::owner);
  struct Case {
    const char* method;
    const char* table;
  };
  const Case cases[] = {{"GET", "speech_clips"},      {"POST", "speech_clips"},      {"GET", "interview_drafts"},
                        {"POST", "interview_drafts"}, {"GET", "outbox_entries"},     {"GET", "sync_checkpoints"},
                        {"GET", "no_such_table"},     {"HEAD", "no_such_table"},     {"POST", "no_such_table"},
                        {"PATCH", "no_such_table"},   {"DELETE", "no_such_table"},   {"POST", "Patients"},
                        {"GET", "patients%20"},       {"GET", "patients%00"},        {"GET", "public.patients"},
                        {"GET", "patients/x"},        {"POST", "pg_catalog.pg_user"}};
  const Json row{{"id", "x"}, {"clinic_id", b.owner_.clinicId}, {"updated_at", "2025-02-01T08:00:00.000Z"}};
  for (const Case& c : cases) {
    const std::string where = std::string(c.method) + " " + c.table;
    const QByteArray method(c.method);
    const bool writes = method == "POST" || method == "PATCH";
    const QString path =
        QStringLiteral("/rest/v1/%1%2")
            .arg(QLatin1String(c.table), writes && method == "POST" ? QString() : QStringLiteral("?id=eq.x"));
    const auto answer = b.call(method, path, owner, writes ? QByteArray::fromStdString(row.dump()) : QByteArray());
    EXPECT_EQ(answer.status, 404) << where << ": " << answer.body.toStdString();
    if (method != "HEAD") EXPECT_EQ(answer.json().value("code", std::string()), "PGRST205") << where;
    EXPECT_TRUE(b.backend_.rows(QUrl::fromPercentEncoding(c.table)).isEmpty()) << where;
  }
  const auto pull = b.call("POST", QStringLiteral("/rest/v1/rpc/sync_pull"), owner,
                           R"({"p_cursors":{"patients":{"since":"0"},"no_such_table":{"since":"0"},)"
                           R"("speech_clips":{"since":"0"}},"p_limit":10})");
  ASSERT_EQ(pull.status, 200) << pull.body.toStdString();
  EXPECT_EQ(pull.json().value("missing", Json()), (Json{"no_such_table", "speech_clips"}));
  EXPECT_EQ(pull.json()["tables"].size(), 1u) << pull.body.toStdString();
  EXPECT_EQ(pull.json()["tables"]["patients"]["rows"].size(), 2u);

  // A test's own table is served when the test names it.
  b.backend_.acceptTestTable(QStringLiteral("no_such_table"));
  EXPECT_EQ(b.call("POST", QStringLiteral("/rest/v1/no_such_table"), owner, row.dump().c_str()).status, 201);
}

// ---- the clinic's settings row

// A settings write merges into the stored row as every device merges it, and
// the server stamps the row past the stored stamp, whatever stamp the write carries.
TEST(StandInSettingsTest, AWriteMergesIntoTheRowAndIsStampedByTheServerPastTheStoredStamp) {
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
  const auto micros = [](const Json& stamp) { return SyncDate::parse(stamp)->microsecondsSinceEpoch(); };
  EXPECT_GT(micros(stored["updated_at"]), micros("2030-01-01T08:00:00.000Z"));
  EXPECT_LT(micros(stored["updated_at"]), micros("2031-01-01T08:00:00.000Z")) << "the write's stamp orders nothing";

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

// Only an active member of a role the backend knows holds the clinic.
TEST(StandInMembershipTest, AnUnknownRoleOrStatusHoldsNothingOfTheClinic) {
  RulesBackend b;
  const QString path = QStringLiteral("/rest/v1/patients?select=id");
  ASSERT_EQ(b.call("GET", path, b.tokenOf(RC::receptionist)).json().size(), 2u);
  for (const auto& [column, value] :
       {std::pair{"role", "superuser"}, std::pair{"status", "pending"}, std::pair{"status", "invited"}}) {
    Json membership = *b.backend_.row(QStringLiteral("clinic_members"), b.receptionist_.memberId);
    const Json kept = membership;
    membership[column] = value;
    b.backend_.putRow(QStringLiteral("clinic_members"), membership);
    EXPECT_EQ(b.call("GET", path, b.tokenOf(RC::receptionist)).json(), Json::array()) << column << " " << value;
    b.backend_.putRow(QStringLiteral("clinic_members"), kept);
  }
}

// The server keeps what each request reads of its caller (its token, its
// membership, the clinic's roles) between requests: every change of a
// member's rights, role or membership holds from the member's very next
// request on, through the same token; a member turned off is signed out.
TEST(StandInMembershipTest, ARightsChangeHoldsFromTheVeryNextRequest) {
  RulesBackend b;
  QString desk = b.tokenOf(RC::receptionist);
  const QString owner = b.tokenOf(RC::owner);
  int minute = 0;
  const auto write = [&](const char* table) {
    Json row{{"id", QStringLiteral("r%1").arg(++minute).toStdString()},
             {"clinic_id", b.owner_.clinicId},
             {"patient_id", "pa1"},
             {"status", "draft"},
             {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
    return b.call("POST", QStringLiteral("/rest/v1/%1").arg(QLatin1String(table)), desk, row.dump().c_str(), kMerge)
        .status;
  };
  const auto manage = [&](Json body) {
    body["member_id"] = b.receptionist_.memberId;
    const RulesAnswer answer =
        b.call("POST", QStringLiteral("/functions/v1/manage-member"), owner, body.dump().c_str());
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  };
  const auto patientsSeen = [&] {
    return b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), desk).json().size();
  };
  ASSERT_EQ(write("form_submissions"), 201);
  ASSERT_EQ(write("radiographs"), 403);
  ASSERT_EQ(patientsSeen(), 2u);

  // A personal exception, given and taken back.
  manage({{"action", "set_capability"}, {"capability", "patientRecordsWrite"}, {"value", false}});
  EXPECT_EQ(write("form_submissions"), 403) << "a right taken away";
  manage({{"action", "set_capability"}, {"capability", "patientRecordsWrite"}, {"value", nullptr}});
  EXPECT_EQ(write("form_submissions"), 201) << "the exception dropped";
  // The role's rights in the clinic.
  const auto rolePermission = [&](const Json& value) {
    const RulesAnswer answer = b.call("POST", QStringLiteral("/functions/v1/manage-member"), owner,
                                      Json{{"action", "set_role_permission"},
                                           {"role", "receptionist"},
                                           {"permission", "patientRecordsWrite"},
                                           {"value", value}}
                                          .dump()
                                          .c_str());
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  };
  rolePermission(false);
  EXPECT_EQ(write("form_submissions"), 403) << "the role's right taken away";
  rolePermission(nullptr);
  EXPECT_EQ(write("form_submissions"), 201) << "the role's right back";
  // Another role.
  manage({{"action", "set_role"}, {"role", "assistant"}});
  EXPECT_EQ(write("radiographs"), 201) << "an assistant takes films";
  manage({{"action", "set_role"}, {"role", "receptionist"}});
  EXPECT_EQ(write("radiographs"), 403) << "a receptionist again";
  // Turned off: nothing of the clinic, at once, and her session is over;
  // back on, she signs in again and holds what she held.
  manage({{"action", "disable"}});
  EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), desk).status, 401);
  EXPECT_EQ(write("form_submissions"), 401);
  desk = b.tokenOf(RC::receptionist);
  EXPECT_EQ(patientsSeen(), 0u);
  EXPECT_EQ(write("form_submissions"), 403);
  manage({{"action", "activate"}});
  EXPECT_EQ(patientsSeen(), 2u);
  // The membership gone from the server's rows.
  b.backend_.deleteRow(QStringLiteral("clinic_members"), b.receptionist_.memberId);
  EXPECT_EQ(patientsSeen(), 0u);
  EXPECT_EQ(write("form_submissions"), 403);
}

// ---- pages read by stamps

// A page of a clinic's table in (updated_at, id) order, as a pull reads it:
// whole rows asked for by their stamps come as the store keeps them, and
// still answer just what the filters say, as the same read without the
// index (an exact count) does; a stamp the store cannot read is matched as
// text; the lab seat's rows lose their personal columns.
TEST(StandInPagesTest, APageReadByStampsAnswersWhatItsFiltersSay) {
  RulesBackend b;
  const auto stamped = [&](const char* id, Json at) {
    Json row = RulesBackend::patient(id, b.owner_.clinicId);
    row["updated_at"] = std::move(at);
    b.backend_.putRow(QStringLiteral("patients"), row);
  };
  stamped("p3", "2025-01-02T08:00:00.000Z");
  stamped("p4", "2025-01-02T08:00:00.000Z");
  stamped("p5", "2025-01-03T09:30:00.250Z");
  stamped("p6", "not a time");
  stamped("p7", nullptr);
  const QString owner = b.tokenOf(RC::owner);
  const auto ids = [](const Json& rows) {
    QStringList out;
    for (const Json& row : rows) out.append(jsonString(row, "id"));
    return out.join(u' ');
  };
  const auto page = [&](const QString& token, const QString& query, bool exact) {
    QNetworkRequest request(QUrl(b.backend_.baseUrl().toString() +
                                 QStringLiteral("/rest/v1/patients?order=updated_at.asc,id.asc&") + query));
    request.setRawHeader("apikey", b.backend_.anonKey().toLatin1());
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    if (exact) request.setRawHeader("Prefer", "count=exact");
    QNetworkReply* reply = b.network_.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    const QByteArray body = reply->readAll();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << body.toStdString();
    reply->deleteLater();
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  };
  struct Case {
    const char* query;
    const char* ids;
  };
  for (const Case& c : {
           Case{"updated_at=gte.2025-01-02T08:00:00%2B00:00", "p3 p4 p5 p6"},
           Case{"updated_at=gt.2025-01-02T08:00:00%2B00:00", "p5 p6"},
           Case{"updated_at=eq.2025-01-02T08:00:00.000000%2B00:00", "p3 p4"},
           Case{"updated_at=gte.2025-01-01T00:00:00Z&updated_at=lt.2025-01-03T00:00:00Z", "pa1 pa2 p3 p4"},
           Case{"updated_at=gte.2025-01-01T00:00:00Z&limit=2&offset=1", "pa2 p3"},
           Case{"updated_at=gte.2025-01-03T09:30:00.25%2B00:00", "p5 p6"},
           Case{"updated_at=gte.2025-01-02T08:00:00%2B00:00&first_name=eq.Sara", "p3 p4 p5 p6"},
           Case{"updated_at=gte.2025-01-02T08:00:00%2B00:00&select=id", "p3 p4 p5 p6"},
           Case{"updated_at=gte.later", "p6"},
           Case{"limit=3", "pa1 pa2 p3"},
       }) {
    const Json read = page(owner, QString::fromLatin1(c.query), false);
    EXPECT_EQ(ids(read), QString::fromLatin1(c.ids)) << c.query;
    EXPECT_EQ(read, page(owner, QString::fromLatin1(c.query), true)) << c.query;
  }
  // Whole rows, as stored.
  const Json whole = page(owner, QStringLiteral("updated_at=gte.2025-01-03T00:00:00Z&limit=1"), false);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole.at(0), *b.backend_.row(QStringLiteral("patients"), QStringLiteral("p5")));
  // The lab seat reads its case's patient without the personal columns.
  const Json lab = page(b.tokenOf(RC::lab), QStringLiteral("updated_at=gte.2025-01-01T00:00:00Z"), false);
  EXPECT_EQ(ids(lab), QStringLiteral("pa1"));
  EXPECT_FALSE(lab.at(0).contains("national_id")) << lab.dump();
}

// ---- devices and sessions

// The secret an install of these tests keeps beside its id.
std::string installSecret(const std::string& install) { return install + "-secret-0123456789abcdef0123456789"; }

// A held-back install reaches nothing but its own registration; a session
// stays with the install it registered.
TEST(StandInDevicesTest, AHeldBackSessionReachesNothingAndBindsToItsOwnInstallOnly) {
  RulesBackend b;
  const QString owner = b.tokenOf(RC::owner);
  const auto registerAs = [&b](const QString& token, const char* install) {
    return b.call("POST", QStringLiteral("/rest/v1/rpc/register_clinic_device"), token,
                  Json{{"p_device_id", install},
                       {"p_device_secret", installSecret(install)},
                       {"p_platform", "windows"},
                       {"p_app_version", "1.0.0"}}
                      .dump()
                      .c_str());
  };
  ASSERT_EQ(registerAs(owner, "owner-pc").status, 200);
  Json settings = *b.backend_.row(QStringLiteral("clinic_settings"), b.owner_.clinicId);
  settings["require_device_approval"] = true;
  b.backend_.putRow(QStringLiteral("clinic_settings"), settings);

  // The receptionist's first install is approved; a second one is held back.
  const QString first = b.tokenOf(RC::receptionist);
  settings["require_device_approval"] = false;
  b.backend_.putRow(QStringLiteral("clinic_settings"), settings);
  ASSERT_EQ(registerAs(first, "desk-pc").json().value("blocked", true), false);
  settings["require_device_approval"] = true;
  b.backend_.putRow(QStringLiteral("clinic_settings"), settings);
  const QString held = b.tokenOf(RC::receptionist);
  ASSERT_EQ(registerAs(held, "desk-laptop").json().value("blocked", false), true);

  EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), held).status, 403);
  // What it reads is its own device row, to learn it was approved or removed.
  const Json devices = b.call("GET", QStringLiteral("/rest/v1/devices?select=device_id"), held).json();
  EXPECT_EQ(devices, Json::parse(R"([{"device_id":"desk-laptop"}])"));
  const RulesAnswer feed = b.call("POST", QStringLiteral("/rest/v1/rpc/sync_pull"), held,
                                  R"({"p_cursors":{"patients":{"since":"0"},"devices":{"since":"0"}},"p_limit":500})");
  ASSERT_EQ(feed.status, 200);
  const Json tables = feed.json().value("tables", Json::object());
  EXPECT_EQ(tables["patients"]["rows"], Json::array());
  EXPECT_EQ(tables["patients"]["cursor"], (Json{{"since", "0"}})) << "nothing passed over, for after its approval";
  ASSERT_EQ(tables["devices"]["rows"].size(), 1u);
  EXPECT_EQ(tables["devices"]["rows"][0]["device_id"], "desk-laptop");
  EXPECT_EQ(
      b.call("PATCH", QStringLiteral("/rest/v1/devices?device_id=eq.desk-laptop"), held, R"({"blocked":false})").status,
      403);
  EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/client_config?select=id"), held).status, 200)
      << "the client settings are read with the key alone";
  EXPECT_EQ(b.call("POST", QStringLiteral("/functions/v1/generate-r2-upload-url"), held,
                   R"({"filename":"x.png","contentType":"image/png","purpose":"record"})")
                .status,
            401)
      << "no storage address either";
  // Naming the approved install's id never moves the session onto its row.
  EXPECT_EQ(registerAs(held, "desk-pc").status, 403);
  EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), held).status, 403);
  EXPECT_EQ(registerAs(held, "desk-laptop").status, 200) << "its own install registers again";
  EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), first).json().size(), 2u);
}

// An install id is read by every member in the registry; only the install
// that registered it, by its secret, registers it again. Another install
// naming it, with the member's own password, is told the id is taken, and an
// install registered before installs had secrets keeps its row with the
// session it registered it with.
TEST(StandInDevicesTest, AFreshSignInNamingAnotherInstallsIdIsToldItIsTaken) {
  RulesBackend b;
  const auto registerAs = [&b](const QString& token, const std::string& install, const std::string& secret) {
    return b.call(
        "POST", QStringLiteral("/rest/v1/rpc/register_clinic_device"), token,
        Json{{"p_device_id", install}, {"p_device_secret", secret}, {"p_platform", "windows"}}.dump().c_str());
  };
  Json settings = *b.backend_.row(QStringLiteral("clinic_settings"), b.owner_.clinicId);
  settings["require_device_approval"] = true;
  b.backend_.putRow(QStringLiteral("clinic_settings"), settings);
  const QString desk = b.tokenOf(RC::receptionist);
  const RulesAnswer first = registerAs(desk, "desk-pc", installSecret("desk-pc"));
  ASSERT_EQ(first.status, 200);
  const std::string deskRow = first.json().value("id", std::string());
  ASSERT_EQ(b.call("POST", QStringLiteral("/rest/v1/rpc/approve_clinic_device"), b.tokenOf(RC::owner),
                   Json{{"p_device_row", deskRow}}.dump().c_str())
                .status,
            200);

  struct Case {
    const char* name;
    std::string secret;
    int status;
  };
  const std::vector<Case> cases = {
      {"another install's secret", installSecret("desk-laptop"), 409},
      {"no secret", "", 400},
      {"a short secret", "short", 400},
      {"the install's own secret", installSecret("desk-pc"), 200},
  };
  for (const Case& c : cases) {
    const QString fresh = b.tokenOf(RC::receptionist);
    const RulesAnswer answer = registerAs(fresh, "desk-pc", c.secret);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body.toStdString();
    if (answer.status == 409) EXPECT_TRUE(answer.body.contains("device_taken")) << c.name;
    if (answer.status != 200) {
      // Refused, the session holds no approved install: it registers one of its own and waits.
      const RulesAnswer own = registerAs(fresh, std::string("new-") + c.name, installSecret("new"));
      EXPECT_EQ(own.json().value("blocked", false), true) << c.name;
      EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), fresh).status, 403) << c.name;
    } else {
      EXPECT_EQ(answer.json().value("id", std::string()), deskRow);
      EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), fresh).json().size(), 2u) << c.name;
    }
  }

  // An install of before secrets: its rows name its id and no secret is kept.
  const RulesAnswer legacy = registerAs(desk, "desk-pc", installSecret("desk-pc"));
  ASSERT_EQ(legacy.status, 200);
  {
    local_backend::StandInStore store;
    ASSERT_TRUE(store.open(b.dir_.path() + QStringLiteral("/standin/standin.db")));
    store.removeValue(QStringLiteral("device_secret/desk-pc"));
  }
  const QString stranger = b.tokenOf(RC::receptionist);
  EXPECT_EQ(registerAs(stranger, "desk-pc", installSecret("stranger")).status, 409)
      << "a fresh sign-in is not believed";
  EXPECT_EQ(registerAs(desk, "desk-pc", installSecret("desk-pc")).status, 200)
      << "the session it registered with goes on, and its secret is kept from now on";
  EXPECT_EQ(registerAs(stranger, "desk-pc", installSecret("desk-pc")).status, 200);
  EXPECT_EQ(registerAs(b.tokenOf(RC::receptionist), "desk-pc", installSecret("stranger")).status, 409);
}

TEST(StandInDevicesTest, APasswordResetRetiresTheMembersSessionsOnEveryRoute) {
  RulesBackend b;
  const QString old = b.tokenOf(RC::receptionist);
  ASSERT_EQ(b.call("GET", QStringLiteral("/auth/v1/user"), old).status, 200);
  const RulesAnswer reset = b.call("POST", QStringLiteral("/functions/v1/admin-reset-member-password"),
                                   b.tokenOf(RC::owner), Json{{"member_id", b.receptionist_.memberId}}.dump().c_str());
  ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
  EXPECT_EQ(b.call("GET", QStringLiteral("/auth/v1/user"), old).status, 401);
  EXPECT_EQ(b.call("PUT", QStringLiteral("/auth/v1/user"), old, R"({"password":"stolen-pass-1"})").status, 401);
  EXPECT_EQ(b.call("GET", QStringLiteral("/rest/v1/patients?select=id"), old).status, 401);

  // The temporary password serves; choosing a new one clears the flag the reset set.
  const QString temporary = QString::fromStdString(reset.json().value("temp_password", std::string()));
  const RulesAnswer signedIn = b.call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                                      Json{{"email", b.receptionist_.email}, {"password", temporary}}.dump().c_str());
  ASSERT_EQ(signedIn.status, 200);
  const QString fresh = QString::fromStdString(signedIn.json().value("access_token", std::string()));
  const auto flag = [&b] {
    return b.backend_.row(QStringLiteral("profiles"), b.receptionist_.userId)->value("must_change_password", Json());
  };
  EXPECT_EQ(flag(), true);
  EXPECT_EQ(b.call("PATCH", QStringLiteral("/rest/v1/profiles?id=eq.") + b.receptionist_.userId, fresh,
                   R"({"must_change_password":false})")
                .status,
            204);
  EXPECT_EQ(flag(), true) << "a member never clears it by a write of its own";
  EXPECT_EQ(b.call("PUT", QStringLiteral("/auth/v1/user"), fresh, R"({"password":"chosen-pass-1"})").status, 200);
  EXPECT_EQ(flag(), false);
}

// ---- what a lab seat hears

TEST(StandInLabReadsTest, ALabSeatHearsTheServedRowsOfItsPatientsOnly) {
  RulesBackend b;
  ClinicChannel channel(b.backend_, b.owner_.clinicId, b.tokenOf(RC::lab), Json::array({"patients"}));
  ASSERT_TRUE(channel.joined()) << channel.joinReply().dump();

  const QString desk = b.tokenOf(RC::receptionist);
  ASSERT_EQ(b.call("PATCH", QStringLiteral("/rest/v1/patients?id=eq.pa1"), desk,
                   R"({"first_name":"Sima","medical_history_notes":"penicillin","updated_at":"2025-02-01T08:00:00Z"})")
                .status,
            204);
  ASSERT_EQ(b.call("PATCH", QStringLiteral("/rest/v1/patients?id=eq.pa2"), desk,
                   R"({"first_name":"Other","updated_at":"2025-02-01T08:00:00Z"})")
                .status,
            204);
  b.backend_.deleteRow(QStringLiteral("patients"), QStringLiteral("pa2"));
  b.backend_.deleteRow(QStringLiteral("patients"), QStringLiteral("pa1"));
  int events = 0;
  for (const QString& frame : channel.received()) {
    ++events;
    EXPECT_FALSE(frame.contains(QLatin1String("pa2"))) << "a patient the seat may not read: " << frame.toStdString();
    for (const char* personal : {"phone_number", "medical_history_notes", "national_id", "penicillin", "0912"})
      EXPECT_FALSE(frame.contains(QLatin1String(personal))) << personal << " in " << frame.toStdString();
  }
  EXPECT_EQ(events, 4) << "the change and the deletion of its case's patient, on the channel and the stream";
}

// An assistant linked to a dentist charts and takes films of the dentist's
// patients only (those with an appointment of the dentist's provider, a
// removed one too), as the app holds them; one without links is not narrowed.
TEST(StandInDoctorScopeTest, AnAssistantLinkedToADentistWritesTheDentistsPatientsOnly) {
  RulesBackend b;
  BackendStandIn& backend = b.backend_;
  const QString clinic = b.owner_.clinicId;
  const auto dentist = backend.addMember(clinic, QStringLiteral("dentist@lotus.test"), QStringLiteral("dentist-pass-1"),
                                         QStringLiteral("dentist"));
  const auto linked = backend.addMember(clinic, QStringLiteral("linked@lotus.test"), QStringLiteral("linked-pass-1"),
                                        QStringLiteral("assistant"));
  const auto free = backend.addMember(clinic, QStringLiteral("free@lotus.test"), QStringLiteral("free-pass-1"),
                                      QStringLiteral("assistant"));
  Json dentistRow = *backend.row(QStringLiteral("clinic_members"), dentist.memberId);
  dentistRow["provider_id"] = "prov-d";
  backend.putRow(QStringLiteral("clinic_members"), dentistRow);
  backend.putRow(QStringLiteral("member_doctor_links"), Json{{"id", "link1"},
                                                             {"clinic_id", clinic},
                                                             {"member_id", linked.memberId},
                                                             {"doctor_member_id", dentist.memberId},
                                                             {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                             {"deleted", false}});
  backend.putRow(QStringLiteral("appointments"), Json{{"id", "ap-d"},
                                                      {"clinic_id", clinic},
                                                      {"patient_id", "pa1"},
                                                      {"provider_id", "prov-d"},
                                                      {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                      {"deleted", true}});
  backend.putRow(QStringLiteral("appointments"), Json{{"id", "ap-o"},
                                                      {"clinic_id", clinic},
                                                      {"patient_id", "pa2"},
                                                      {"provider_id", "prov-other"},
                                                      {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                      {"deleted", false}});
  backend.putRow(QStringLiteral("perio_exams"), Json{{"id", "ex2"},
                                                     {"clinic_id", clinic},
                                                     {"patient_id", "pa2"},
                                                     {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                     {"deleted", false}});
  const auto tokenOf = [&](const BackendStandIn::Account& a) {
    const RulesAnswer in = b.call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                                  Json{{"email", a.email}, {"password", a.password}}.dump().c_str());
    EXPECT_EQ(in.status, 200);
    return QString::fromStdString(in.json().value("access_token", std::string()));
  };
  const QString linkedToken = tokenOf(linked);
  const QString freeToken = tokenOf(free);
  int made = 0;
  const auto write = [&](const QString& token, const char* table, Json row) {
    row["id"] = "w" + std::to_string(++made);
    row["clinic_id"] = clinic;
    row["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    return b.call("POST", QStringLiteral("/rest/v1/") + QLatin1String(table), token, row.dump().c_str()).status;
  };
  struct Case {
    const char* what;
    const char* table;
    Json row;
    int linkedStatus;
  };
  const Case cases[] = {
      {"a visit record of the dentist's patient", "visit_records", Json{{"patient_id", "pa1"}}, 201},
      {"a visit record of another's patient", "visit_records", Json{{"patient_id", "pa2"}}, 403},
      {"a problem of another's patient", "clinical_problems", Json{{"patient_id", "pa2"}}, 403},
      {"a film of the dentist's patient", "radiographs", Json{{"patient_id", "pa1"}}, 201},
      {"a film of another's patient", "radiographs", Json{{"patient_id", "pa2"}}, 403},
      {"a tooth of another's patient's exam", "perio_measurements", Json{{"exam_id", "ex2"}}, 403},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(linkedToken, c.table, c.row), c.linkedStatus) << "linked: " << c.what;
    EXPECT_EQ(write(freeToken, c.table, c.row), 201) << "without links: " << c.what;
  }
  // Nor is the dentist's patient's film moved to another's.
  ASSERT_EQ(write(freeToken, "radiographs", Json{{"patient_id", "pa1"}}), 201);
  const std::string film = "w" + std::to_string(made);
  EXPECT_EQ(b.call("PATCH", QStringLiteral("/rest/v1/radiographs?id=eq.") + QString::fromStdString(film), linkedToken,
                   Json{{"patient_id", "pa2"},
                        {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}}
                       .dump()
                       .c_str())
                .status,
            403);

  // Nor are the wrap-up's stages run for another's patient (a draft not
  // uploaded yet names its patient in the packet): refused before any call
  // is made or kept. The dentist's patient's stage goes on to the model
  // service, which this backend has not.
  const auto stage = [&](const QString& token, const char* patient) {
    const Json body{
        {"action", "prepare"},
        {"record_id", std::string("vr-") + patient},
        {"client_run_id", "run-1"},
        {"packet", Json{{"v", "wrapup.packet/2"}, {"stage", "prepare"}, {"record", {{"patient_id", patient}}}}}};
    return b.call("POST", QStringLiteral("/functions/v1/visit-wrapup"), token, body.dump().c_str());
  };
  const qsizetype callsBefore = backend.wrapupStageCalls().size();
  const RulesAnswer outside = stage(linkedToken, "pa2");
  EXPECT_EQ(outside.status, 403) << outside.body.toStdString();
  EXPECT_EQ(outside.json().value("error", std::string()), "not_allowed");
  EXPECT_EQ(backend.wrapupStageCalls().size(), callsBefore);
  EXPECT_EQ(stage(linkedToken, "pa1").status, 503);
  EXPECT_EQ(stage(freeToken, "pa2").status, 503) << "an assistant without links";
}

// ---- codes, passwords and signed addresses

// A visit record's signature, and an amendment of what a signed one says, are
// the visit-sign right's: the assistant, who charts the draft, is refused
// both; the dentist signs in their own name and amends.
TEST(StandInVisitSigning, OnlyAMemberWithTheVisitSignRightSignsOrAmendsARecord) {
  RulesBackend b;
  const auto tokenFor = [&b](const BackendStandIn::Account& a) {
    const RulesAnswer answer = b.call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
                                      Json{{"email", a.email}, {"password", a.password}}.dump().c_str());
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return QString::fromStdString(answer.json().value("access_token", std::string()));
  };
  const BackendStandIn::Account assistant =
      b.backend_.addMember(b.owner_.clinicId, QStringLiteral("chair@lotus.test"), QStringLiteral("chair-pass-1"),
                           QStringLiteral("assistant"));
  const BackendStandIn::Account dentist = b.backend_.addMember(b.owner_.clinicId, QStringLiteral("doc@lotus.test"),
                                                               QStringLiteral("doc-pass-1"), QStringLiteral("dentist"));
  b.backend_.putRow(QStringLiteral("visit_records"), Json{{"id", "vr1"},
                                                          {"clinic_id", b.owner_.clinicId},
                                                          {"patient_id", "pa1"},
                                                          {"status", "draft"},
                                                          {"summary", ""},
                                                          {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                          {"deleted", false}});
  const QString path = QStringLiteral("/rest/v1/visit_records?id=eq.vr1");
  const auto stored = [&b](const char* column) {
    return b.backend_.row(QStringLiteral("visit_records"), QStringLiteral("vr1")).value().value(column, Json());
  };
  const QString chair = tokenFor(assistant);
  const QString doc = tokenFor(dentist);

  // The assistant may still write the draft, but not sign it.
  EXPECT_EQ(b.call("PATCH", path, chair, R"({"summary":"cleaned","updated_at":"2025-01-01T09:00:00.000Z"})").status,
            204);
  EXPECT_EQ(b.call("PATCH", path, chair, R"({"status":"signed"})").status, 403);
  EXPECT_EQ(stored("status"), Json("draft"));
  EXPECT_EQ(stored("signed_by"), Json());

  // Signed over the content it names.
  EXPECT_EQ(
      b.call("PATCH", path, doc,
             R"({"status":"signed","patient_id":"pa1","summary":"cleaned","updated_at":"2025-01-01T10:00:00.000Z"})")
          .status,
      204);
  EXPECT_EQ(stored("status"), Json("signed"));
  EXPECT_EQ(stored("signed_by"), Json(dentist.userId.toStdString()));

  // An amendment of the signed record: the dentist's, never the assistant's.
  EXPECT_EQ(b.call("PATCH", path, chair, R"({"summary":"changed","updated_at":"2025-01-01T11:00:00.000Z"})").status,
            403);
  EXPECT_EQ(stored("summary"), Json("cleaned"));
  EXPECT_EQ(b.call("PATCH", path, chair, R"({"entry_count":3,"updated_at":"2025-01-01T11:00:00.000Z"})").status, 204)
      << "a device's recount of the signed rows";
  EXPECT_EQ(b.call("PATCH", path, doc, R"({"summary":"amended","updated_at":"2025-01-01T12:00:00.000Z"})").status, 204);
  EXPECT_EQ(stored("summary"), Json("amended"));
}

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

TEST_F(StandInSecretsTest, ANewCodeBuysNoMoreTries) {
  const QString email = QStringLiteral("new@lotus.test");
  ASSERT_EQ(post(QStringLiteral("/auth/v1/signup"), Json{{"email", email}, {"password", "new-pass-12"}}).status, 200);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(post(QStringLiteral("/auth/v1/resend"), Json{{"type", "signup"}, {"email", email}}).status, 200);
    const QString code = b_.backend_.lastEmailCode(email);
    EXPECT_EQ(verify(email, code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000")).status, 403);
  }
  ASSERT_EQ(post(QStringLiteral("/auth/v1/resend"), Json{{"type", "signup"}, {"email", email}}).status, 200);
  EXPECT_EQ(verify(email, b_.backend_.lastEmailCode(email)).status, 429) << "five wrong tries over any codes";
}

// The code of the last sign-up of an unconfirmed address confirms it with that sign-up's password.
TEST_F(StandInSecretsTest, ASecondSignUpOfAnUnconfirmedAddressSetsItsOwnPassword) {
  const QString email = QStringLiteral("twice@lotus.test");
  ASSERT_EQ(post(QStringLiteral("/auth/v1/signup"), Json{{"email", email}, {"password", "first-pass-1"}}).status, 200);
  ASSERT_EQ(post(QStringLiteral("/auth/v1/signup"), Json{{"email", email}, {"password", "second-pass-1"}}).status, 200);
  ASSERT_EQ(verify(email, b_.backend_.lastEmailCode(email)).status, 200);
  const QString signIn = QStringLiteral("/auth/v1/token?grant_type=password");
  EXPECT_EQ(post(signIn, Json{{"email", email}, {"password", "first-pass-1"}}).status, 400);
  EXPECT_EQ(post(signIn, Json{{"email", email}, {"password", "second-pass-1"}}).status, 200);
}

// A sign-up of an address nobody confirmed never sets or replaces the
// password another sign-up gave it: the address's owner confirms the code
// of their own sign-up, and that sign-up's password is the account's.
TEST_F(StandInSecretsTest, ALaterSignUpOfAnUnconfirmedAddressTakesNoPasswordUntilItsCodeIsConfirmed) {
  const QString email = QStringLiteral("owner-of-it@lotus.test");
  ASSERT_EQ(post(QStringLiteral("/auth/v1/signup"), Json{{"email", email}, {"password", "owners-pass-1"}}).status, 200);
  const QString ownersCode = b_.backend_.lastEmailCode(email);
  // Someone else signs the same address up before it is confirmed.
  ASSERT_EQ(post(QStringLiteral("/auth/v1/signup"), Json{{"email", email}, {"password", "intruder-pass"}}).status, 200);
  ASSERT_NE(b_.backend_.lastEmailCode(email), ownersCode);
  ASSERT_EQ(verify(email, ownersCode).status, 200);
  const QString signIn = QStringLiteral("/auth/v1/token?grant_type=password");
  EXPECT_EQ(post(signIn, Json{{"email", email}, {"password", "intruder-pass"}}).status, 400);
  EXPECT_EQ(post(signIn, Json{{"email", email}, {"password", "owners-pass-1"}}).status, 200);
}

TEST_F(StandInSecretsTest, StoredFilesAreServedAsDownloadsOfTheSignedTypeToTheirClinicOnly) {
  const QString token = b_.tokenOf(RC::owner);
  const RulesAnswer signedUpload = b_.call("POST", QStringLiteral("/functions/v1/generate-r2-upload-url"), token,
                                           R"({"filename":"x-ray.png","contentType":"image/png","purpose":"record"})");
  ASSERT_EQ(signedUpload.status, 200);
  const QUrl upload(QString::fromStdString(signedUpload.json().value("uploadUrl", std::string())));
  // The upload claims to be a page.
  QNetworkRequest put(upload);
  put.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/html"));
  QNetworkReply* reply = b_.network_.put(put, QByteArray("<script>alert(1)</script>"));
  ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
  ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  reply->deleteLater();
  // A type other than the one signed is a forgery.
  QUrlQuery forged(upload);
  forged.removeQueryItem(QStringLiteral("type"));
  forged.addQueryItem(QStringLiteral("type"), QStringLiteral("text/html"));
  EXPECT_EQ(b_.call("PUT", upload.path() + u'?' + forged.toString(QUrl::FullyEncoded), {}, "x").status, 403);

  const QString publicUrl = QString::fromStdString(signedUpload.json().value("publicUrl", std::string()));
  const RulesAnswer signedDownload = b_.call("POST", QStringLiteral("/functions/v1/generate-r2-download-url"), token,
                                             Json{{"url", publicUrl}}.dump().c_str());
  ASSERT_EQ(signedDownload.status, 200);
  QNetworkReply* get =
      b_.network_.get(QNetworkRequest(QUrl(QString::fromStdString(signedDownload.json().value("url", std::string())))));
  ASSERT_TRUE(waitUntil([get] { return get->isFinished(); }));
  EXPECT_EQ(get->header(QNetworkRequest::ContentTypeHeader).toString(), u"image/png");
  EXPECT_EQ(get->rawHeader("Content-Disposition"), QByteArray("attachment"));
  EXPECT_EQ(get->rawHeader("X-Content-Type-Options"), QByteArray("nosniff"));
  get->deleteLater();

  // Another clinic's file answers as one that is not there.
  const QString cedar = b_.tokenOf(RC::otherOwner);
  const auto askFor = [&](const QString& url) {
    return b_.call("POST", QStringLiteral("/functions/v1/generate-r2-download-url"), cedar,
                   Json{{"url", url}}.dump().c_str());
  };
  const RulesAnswer held = askFor(publicUrl);
  const RulesAnswer missing = askFor(QString(publicUrl).replace(QStringLiteral("x-ray"), QStringLiteral("none")));
  EXPECT_EQ(held.status, 404);
  EXPECT_EQ(held.status, missing.status);
  EXPECT_EQ(held.body, missing.body);
}

// What a storage address may be signed for: a type of the allow-list (never
// one that could break the answer's head, a page or a program), a purpose
// of the app's, a plain file name, a size within the object bound; never for
// a lab seat.
TEST_F(StandInSecretsTest, StorageAddressesAreSignedOnlyForWhatTheClinicStores) {
  const QString owner = b_.tokenOf(RC::owner);
  const QString cedar = b_.tokenOf(RC::otherOwner);
  b_.backend_.setMaxObjectBytes(4096);
  const auto sign = [&](const Json& body, const QString& token) {
    return b_.call("POST", QStringLiteral("/functions/v1/generate-r2-upload-url"), token, body.dump().c_str());
  };
  const auto named = [](const char* filename, const char* type, const char* purpose = "record") {
    return Json{{"filename", filename}, {"contentType", type}, {"purpose", purpose}};
  };
  struct Refused {
    const char* what;
    Json body;
    int status;
  };
  const Refused refused[] = {
      {"a type that splits the head", named("a.png", "image/png\r\nSet-Cookie: s=1"), 415},
      {"a type that carries a field's end", named("a.png", "image/png|9999999999|x"), 415},
      {"a page", named("a.html", "text/html"), 415},
      {"a program", named("a.exe", "application/x-msdownload"), 415},
      {"a picture that runs scripts", named("a.svg", "image/svg+xml"), 415},
      {"a purpose the app has none of", named("a.png", "image/png", "avatars"), 400},
      {"a purpose that climbs out", named("a.png", "image/png", "../x"), 400},
      {"a name with a folder", named("../a.png", "image/png"), 400},
      {"a name that names another clinic", named("a.png|2286", "image/png"), 400},
      {"an object past the bound", Json{{"filename", "big.dcm"}, {"contentType", "application/dicom"}, {"size", 4097}},
       413},
  };
  for (const Refused& r : refused) {
    const RulesAnswer answer = sign(r.body, owner);
    EXPECT_EQ(answer.status, r.status) << r.what << ": " << answer.body.toStdString();
    EXPECT_FALSE(answer.body.contains("uploadUrl")) << r.what;
  }
  EXPECT_EQ(sign(named("case.png", "image/png"), b_.tokenOf(RC::lab)).status, 403) << "a lab seat";

  // What is signed carries its bound: a body past it is refused before it is read.
  const RulesAnswer signedUpload = sign(named("film-1.png", "image/png"), owner);
  ASSERT_EQ(signedUpload.status, 200) << signedUpload.body.toStdString();
  const QUrl upload(QString::fromStdString(signedUpload.json().value("uploadUrl", std::string())));
  const QString address = upload.path() + u'?' + upload.query(QUrl::FullyEncoded);
  EXPECT_EQ(b_.call("PUT", address, {}, QByteArray(4097, 'x')).status, 413);
  EXPECT_EQ(b_.call("PUT", address, {}, QByteArray(3000, 'a')).status, 200);
  // A replay of the address never replaces what it stored, nor does a new address of the name.
  EXPECT_EQ(b_.call("PUT", address, {}, QByteArray(100, 'b')).status, 409);
  EXPECT_EQ(sign(named("film-1.png", "image/png"), owner).status, 409);
  const QString publicUrl = QString::fromStdString(signedUpload.json().value("publicUrl", std::string()));
  EXPECT_EQ(b_.backend_.storedObject(publicUrl), QByteArray(3000, 'a'));
  // A lab seat gets no download address of the clinic's files.
  EXPECT_EQ(b_.call("POST", QStringLiteral("/functions/v1/generate-r2-download-url"), b_.tokenOf(RC::lab),
                    Json{{"url", publicUrl}}.dump().c_str())
                .status,
            404);

  // Each clinic's quota is its own, refused as storage full.
  b_.backend_.setStorageQuota(4000);
  const auto put = [&](const QString& token, const char* name, qsizetype bytes) {
    const RulesAnswer signedPut = sign(named(name, "application/pdf"), token);
    if (signedPut.status != 200) return signedPut.status;
    const QUrl url(QString::fromStdString(signedPut.json().value("uploadUrl", std::string())));
    return b_.call("PUT", url.path() + u'?' + url.query(QUrl::FullyEncoded), {}, QByteArray(bytes, 'p')).status;
  };
  EXPECT_EQ(put(cedar, "cedar-1.pdf", 3500), 200) << "another clinic's share";
  EXPECT_EQ(put(owner, "lotus-2.pdf", 1500), 507) << "past the clinic's share";
  EXPECT_EQ(put(owner, "lotus-3.pdf", 1000), 200) << "within it";
}

// A stored object's bytes go only with the right to take off the records
// that name it (a film's: the imaging rights, as the film's own row), and a
// removed name is never signed or filled again.
TEST_F(StandInSecretsTest, ObjectsAreRemovedByWhoMayTakeTheirRecordsOffAndTheirNamesStayTaken) {
  const QString owner = b_.tokenOf(RC::owner);
  const QString desk = b_.tokenOf(RC::receptionist);
  const auto dentistAccount = b_.backend_.addMember(b_.owner_.clinicId, QStringLiteral("dentist@lotus.test"),
                                                    QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  const RulesAnswer dentistIn =
      b_.call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), {},
              Json{{"email", dentistAccount.email}, {"password", dentistAccount.password}}.dump().c_str());
  ASSERT_EQ(dentistIn.status, 200);
  const QString dentist = QString::fromStdString(dentistIn.json().value("access_token", std::string()));
  const auto function = [&](const char* name, const QString& token, const Json& body) {
    return b_.call("POST", QStringLiteral("/functions/v1/") + QLatin1String(name), token, body.dump().c_str());
  };
  // An object stored under a name, as the app uploads it: its public address and its upload address.
  const auto store = [&](const char* filename) -> std::pair<QString, QString> {
    const RulesAnswer signedPut =
        function("generate-r2-upload-url", owner, Json{{"filename", filename}, {"contentType", "image/png"}});
    EXPECT_EQ(signedPut.status, 200) << signedPut.body.toStdString();
    const QUrl url(QString::fromStdString(signedPut.json().value("uploadUrl", std::string())));
    const QString address = url.path() + u'?' + url.query(QUrl::FullyEncoded);
    EXPECT_EQ(b_.call("PUT", address, {}, QByteArray("film bytes")).status, 200);
    return {QString::fromStdString(signedPut.json().value("publicUrl", std::string())), address};
  };
  const auto [film, filmUpload] = store("film-7.png");
  b_.backend_.putRow(QStringLiteral("radiographs"), Json{{"id", "rg1"},
                                                         {"clinic_id", b_.owner_.clinicId},
                                                         {"patient_id", "pa1"},
                                                         {"remote_url", film},
                                                         {"created_by", dentistAccount.userId},
                                                         {"updated_at", "2025-01-01T08:00:00.000Z"},
                                                         {"deleted", false}});
  EXPECT_EQ(function("delete-r2-object", desk, Json{{"url", film}}).status, 403) << "the desk holds no imaging rights";
  EXPECT_EQ(b_.backend_.storedObject(film), QByteArray("film bytes"));
  EXPECT_EQ(function("generate-r2-download-url", dentist, Json{{"url", film}}).status, 200);

  EXPECT_EQ(function("delete-r2-object", dentist, Json{{"url", film}}).status, 200);
  EXPECT_EQ(function("generate-r2-download-url", dentist, Json{{"url", film}}).status, 404);
  EXPECT_EQ(
      function("generate-r2-upload-url", desk, Json{{"filename", "film-7.png"}, {"contentType", "image/png"}}).status,
      409)
      << "a removed name is signed again";
  EXPECT_EQ(b_.call("PUT", filmUpload, {}, QByteArray("other bytes")).status, 409)
      << "an address signed before the removal fills the name again";
  EXPECT_EQ(function("delete-r2-object", dentist, Json{{"url", film}}).status, 404);

  // A deleted consult case's picture goes with whoever may take the case off, as the app removes them.
  const auto [picture, pictureUpload] = store("case-3.png");
  b_.backend_.putRow(QStringLiteral("pathology_cases"),
                     Json{{"id", "pc1"},
                          {"clinic_id", b_.owner_.clinicId},
                          {"patient_id", "pa1"},
                          {"images_json", Json::array({Json{{"url", picture}}}).dump()},
                          {"updated_at", "2025-01-01T08:00:00.000Z"},
                          {"deleted", true}});
  EXPECT_EQ(function("delete-r2-object", b_.tokenOf(RC::lab), Json{{"url", picture}}).status, 403);
  EXPECT_EQ(function("delete-r2-object", desk, Json{{"url", picture}}).status, 200);
}

// An object goes only with whoever may take off every record that names it
// (a signed script's picture with none, a consent's signature with whoever
// keeps consents, the clinic's logo with whoever keeps its settings), and
// one no record names yet, whose row may still be on its way, only with the
// member who was handed its upload address.
TEST_F(StandInSecretsTest, AnObjectGoesOnlyWithWhoMayTakeOffEveryRecordNamingIt) {
  const QString owner = b_.tokenOf(RC::owner);
  const QString desk = b_.tokenOf(RC::receptionist);
  const QString clinic = b_.owner_.clinicId;
  const auto function = [&](const char* name, const QString& token, const Json& body) {
    return b_.call("POST", QStringLiteral("/functions/v1/") + QLatin1String(name), token, body.dump().c_str());
  };
  struct Case {
    const char* what;
    const QString* uploader;
    // The row that names the object (its url in place of "{url}"), none for "";
    const char* table;
    const char* row;
    const QString* remover;
    int status;
  };
  const Case cases[] = {
      {"no record names it, its uploader", &desk, "", "", &desk, 200},
      {"no record names it, another member", &owner, "", "", &desk, 403},
      {"a signed script's picture, its uploader", &desk, "prescriptions",
       R"({"id":"rx9","patient_id":"pa1","status":"signed","images_json":"[{\"url\":\"{url}\"}]"})", &desk, 403},
      {"a consent's signature, a member who keeps consents", &owner, "consents",
       R"({"id":"co9","patient_id":"pa1","signature_url":"{url}"})", &desk, 200},
      {"the clinic's logo, its uploader at the desk", &desk, "clinic_settings", R"({"logo_url":"{url}"})", &desk, 403},
      {"the clinic's logo, the owner", &desk, "clinic_settings", R"({"logo_url":"{url}"})", &owner, 200},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string filename = "object-" + std::to_string(++n) + ".png";
    const RulesAnswer signedPut =
        function("generate-r2-upload-url", *c.uploader, Json{{"filename", filename}, {"contentType", "image/png"}});
    ASSERT_EQ(signedPut.status, 200) << signedPut.body.toStdString();
    const QUrl upload(QString::fromStdString(signedPut.json().value("uploadUrl", std::string())));
    ASSERT_EQ(b_.call("PUT", upload.path() + u'?' + upload.query(QUrl::FullyEncoded), {}, QByteArray("bytes")).status,
              200);
    const QString url = QString::fromStdString(signedPut.json().value("publicUrl", std::string()));
    if (*c.table) {
      const QString table = QString::fromLatin1(c.table);
      Json row = Json::parse(QString::fromLatin1(c.row).replace(QStringLiteral("{url}"), url).toStdString());
      if (table == u"clinic_settings") {
        row.update(*b_.backend_.row(table, clinic), true);
        row["logo_url"] = url.toStdString();
      }
      row["clinic_id"] = clinic;
      row["updated_at"] = "2025-01-01T08:00:00.000Z";
      row["deleted"] = false;
      b_.backend_.putRow(table, row);
    }
    const RulesAnswer removal = function("delete-r2-object", *c.remover, Json{{"url", url}});
    EXPECT_EQ(removal.status, c.status) << removal.body.toStdString();
    EXPECT_EQ(b_.backend_.storedObject(url), c.status == 200 ? QByteArray() : QByteArray("bytes"));
  }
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
  ASSERT_EQ(post("insurance_claims", Json{{"id", "cl5"},
                                          {"patient_id", "pa1"},
                                          {"claim_date", "2025-02-01T08:00:00.000Z"},
                                          {"status", "submitted"},
                                          {"procedures_list", "[]"}}),
            201);
  ASSERT_EQ(post("claim_submissions", Json{{"id", "fi1"}, {"claim_id", "cl5"}, {"response_status", "pending"}}), 201);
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
  for (const Refusal& r : {Refusal{"signed out", &anon, "fi1", "cl5", 401, "unauthorized"},
                           Refusal{"another clinic", &cedar, "fi1", "cl5", 404, "claim_not_found"},
                           Refusal{"a filing not held", &desk, "fi9", "cl5", 404, "submission_not_found"},
                           Refusal{"a filing of another claim", &desk, "fi1", "cl2", 404, "claim_not_found"}}) {
    const RulesAnswer answer = file(*r.token, r.submission, r.claim);
    EXPECT_EQ(answer.status, r.status) << r.name;
    EXPECT_EQ(answer.json().value("error", std::string()), r.error) << r.name;
  }
  // Not configured by default; nothing is marked sent.
  RulesAnswer answer = file(desk, "fi1", "cl5");
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.json().value("error", std::string()), "tamin_not_configured");
  EXPECT_TRUE(b.backend_.row(QStringLiteral("claim_submissions"), QStringLiteral("fi1"))
                  ->value("submitted_at", Json())
                  .is_null());
  b.backend_.setTaminAnswer(500, Json("gateway down"));
  answer = file(desk, "fi1", "cl5");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, QByteArray("gateway down"));
  b.backend_.setTaminAnswer(200, Json{{"queued", true}});
  EXPECT_EQ(file(desk, "fi1", "cl5").status, 200);
  EXPECT_TRUE(b.backend_.row(QStringLiteral("claim_submissions"), QStringLiteral("fi1"))
                  ->value("submitted_at", Json())
                  .is_string());

  // A claim written again without its status keeps the stored one, and
  // what was filed stays as filed.
  ASSERT_EQ(post("insurance_claims", Json{{"id", "cl5"}, {"patient_id", "pa1"}}), 201);
  EXPECT_EQ(b.backend_.row(QStringLiteral("insurance_claims"), QStringLiteral("cl5"))->value("status", Json()),
            "submitted");
  EXPECT_EQ(post("insurance_claims", Json{{"id", "cl5"}, {"patient_id", "pa1"}, {"total_amount", 5.0}}), 400);
  EXPECT_NE(b.backend_.row(QStringLiteral("insurance_claims"), QStringLiteral("cl5"))->value("total_amount", Json()),
            Json(5.0));
}

// A filing that names the content its desk showed is made only over that
// content held here: over a claim another device changed since in any column
// a filing files, nothing goes to the insurer and the filing is taken off the
// log, the claim kept as it stands. A value spelled another way, a column a
// filing does not file, and a desk of an older release that names no content
// file as before.
TEST(StandInFilingTest, AFilingThatNamesItsContentIsRefusedOverAnotherClaimHeldHere) {
  RulesBackend b;
  const QString desk = b.tokenOf(RC::receptionist);
  b.backend_.setTaminAnswer(200, Json{{"queued", true}});
  const Json shown{{"id", "cl7"},
                   {"patient_id", "pa1"},
                   {"claim_date", "2025-02-01T00:00:00.000Z"},
                   {"status", "Draft"},
                   {"total_amount", 1800000.0},
                   {"procedures_list", R"([{"code":"D2740","description":"Crown","fee":1800000.0,"tooth":16}])"},
                   {"payer_name", "Tamin"},
                   {"member_id", "M-1"},
                   {"date_of_service", nullptr},
                   {"payer_id", "tamin"},
                   {"insurer_share", 1260000.0},
                   {"patient_share", 540000.0},
                   {"referral_number", "R-9"},
                   {"referral_ceiling", nullptr},
                   {"clinic_id", b.owner_.clinicId},
                   {"updated_at", "2025-02-01T08:00:00.000Z"},
                   {"deleted", false}};
  const Json digest = filedContentDigest(InsuranceClaim::fromJson(shown));
  const auto set = [](const char* column, Json value) { return [column, value](Json& row) { row[column] = value; }; };
  struct Case {
    const char* name;
    std::function<void(Json&)> since;  // what another device changed of the claim since
    std::optional<Json> named;         // the body's filedDigest
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"the claim as shown", [](Json&) {}, digest, 200, ""},
      {"its lines and total spelled another way",
       [](Json& row) {
         row["procedures_list"] = R"([ {"tooth": 16, "fee": 1800000, "description": "Crown", "code": "D2740"} ])";
         row["total_amount"] = 1800000;
       },
       digest, 200, ""},
      {"its status and stamp moved", set("status", "submitted"), digest, 200, ""},
      {"the member number", set("member_id", "M-1234"), digest, 409, "claim_changed"},
      {"a line's fee", set("procedures_list", R"([{"code":"D2740","description":"Crown","fee":1700000.0,"tooth":16}])"),
       digest, 409, "claim_changed"},
      {"a line's tooth",
       set("procedures_list", R"([{"code":"D2740","description":"Crown","fee":1800000.0,"tooth":26}])"), digest, 409,
       "claim_changed"},
      {"the payer", set("payer_id", "dana"), digest, 409, "claim_changed"},
      {"the insurer's share", set("insurer_share", 1300000.0), digest, 409, "claim_changed"},
      {"the referral number taken off", set("referral_number", nullptr), digest, 409, "claim_changed"},
      {"the claim date", set("claim_date", "2025-02-02T00:00:00.000Z"), digest, 409, "claim_changed"},
      {"the patient", set("patient_id", "pa2"), digest, 409, "claim_changed"},
      {"an older release over the member number", set("member_id", "M-1234"), std::nullopt, 200, ""},
      {"a digest that is no text", [](Json&) {}, Json(5), 400, "invalid_input"},
      {"an empty digest", [](Json&) {}, Json(""), 400, "invalid_input"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json claim = shown;
    c.since(claim);
    if (claim != shown) claim["updated_at"] = "2025-02-01T09:00:00.000Z";
    b.backend_.putRow(QStringLiteral("insurance_claims"), claim);
    const QString filingId = QStringLiteral("fi-%1").arg(++n);
    b.backend_.putRow(QStringLiteral("claim_submissions"), Json{{"id", filingId},
                                                                {"claim_id", "cl7"},
                                                                {"payer", "tamin"},
                                                                {"response_status", "pending"},
                                                                {"clinic_id", b.owner_.clinicId},
                                                                {"updated_at", "2025-02-01T08:00:00.000Z"},
                                                                {"deleted", false}});
    Json body{{"submissionId", filingId}, {"claimId", "cl7"}};
    if (c.named) body["filedDigest"] = *c.named;
    const RulesAnswer answer =
        b.call("POST", QStringLiteral("/functions/v1/tamin-submit-claim"), desk, body.dump().c_str());
    EXPECT_EQ(answer.status, c.status);
    if (c.status != 200) EXPECT_EQ(answer.json().value("error", std::string()), c.error);
    const std::optional<Json> filing = b.backend_.row(QStringLiteral("claim_submissions"), filingId);
    ASSERT_TRUE(filing);
    EXPECT_EQ(filing->value("submitted_at", Json()).is_string(), c.status == 200)
        << "what went to the insurer: " << filing->dump();
    EXPECT_EQ(filing->value("deleted", false), c.status == 409) << filing->dump();
    EXPECT_EQ(filing->value("response_status", Json()), Json("pending"));
    std::optional<Json> held = b.backend_.row(QStringLiteral("insurance_claims"), QStringLiteral("cl7"));
    ASSERT_TRUE(held);
    for (Json* row : {&*held, &claim}) row->erase("updated_at");
    EXPECT_EQ(*held, claim) << "the claim stands as held";
  }
}

}  // namespace
}  // namespace qiv::test
