// The tables the stand-in serves and what each of them is: written by the
// server alone, removable outright, stamped by the server, and what a lab
// seat reads of them.

#include "local_backend/standin_impl.h"
#include "local_backend/standin_row_terms.h"

#include "local_backend/standin_client_json.h"

namespace qiv::local_backend {

// Written by the backend's own functions only: sign-up, clinic creation,
// joining a clinic and the member administration; the app reads them.
const QSet<QString> kServerWritten = {QStringLiteral("clinics"), QStringLiteral("clinic_members"),
                                      QStringLiteral("member_doctor_links"), QStringLiteral("clinic_roles"),
                                      QStringLiteral("client_config"), QStringLiteral("devices"),
                                      // The runs of the wrap-up's AI stages, made by its server function.
                                      QStringLiteral("visit_wrapup_runs")};

// What a client may remove outright, one row at a time by its id: a
// member's own marks and the clinic's templates. Every record of care,
// money, imaging or the schedule is taken off by its `deleted` flag, which
// every device keeps, so no removal of them is ever lost to a device that
// was offline; the settings row is every device's.
const QSet<QString> kHardRemovable = {QStringLiteral("alert_receipts"), QStringLiteral("dot_phrase_macros"),
                                      QStringLiteral("rx_templates"), QStringLiteral("form_templates")};

// The tables the app syncs with its clinic (the hosted service's schema): the
// app's own tables but those it keeps on each device alone, and the
// account's rows it reads (clinics, profiles, client_config). No other table
// is served. A test checks the list against the app's schema and the tables
// its sync engine registers.
const QSet<QString> kSyncedTables = {QStringLiteral("account_deletion_requests"),
                                     QStringLiteral("alert_receipts"),
                                     QStringLiteral("alerts"),
                                     QStringLiteral("appointment_requests"),
                                     QStringLiteral("appointment_series"),
                                     QStringLiteral("appointment_types"),
                                     QStringLiteral("appointments"),
                                     QStringLiteral("audit_log"),
                                     QStringLiteral("claim_submissions"),
                                     QStringLiteral("client_config"),
                                     QStringLiteral("clinic_members"),
                                     QStringLiteral("clinic_roles"),
                                     QStringLiteral("clinic_settings"),
                                     QStringLiteral("clinical_entries"),
                                     QStringLiteral("clinical_notes"),
                                     QStringLiteral("clinical_problems"),
                                     QStringLiteral("clinical_records"),
                                     QStringLiteral("clinics"),
                                     QStringLiteral("communication_log"),
                                     QStringLiteral("consents"),
                                     QStringLiteral("devices"),
                                     QStringLiteral("dot_phrase_macros"),
                                     QStringLiteral("etiology_cases"),
                                     QStringLiteral("families"),
                                     QStringLiteral("follow_ups"),
                                     QStringLiteral("form_submissions"),
                                     QStringLiteral("form_templates"),
                                     QStringLiteral("insurance_claims"),
                                     QStringLiteral("intake_forms"),
                                     QStringLiteral("inventory_items"),
                                     QStringLiteral("inventory_transactions"),
                                     QStringLiteral("interview_items"),
                                     QStringLiteral("interview_turns"),
                                     QStringLiteral("interviews"),
                                     QStringLiteral("lab_cases"),
                                     QStringLiteral("ledger_entries"),
                                     QStringLiteral("member_doctor_links"),
                                     QStringLiteral("patient_alerts"),
                                     QStringLiteral("patient_contact_prefs"),
                                     QStringLiteral("patient_coverages"),
                                     QStringLiteral("patient_documents"),
                                     QStringLiteral("patient_tags"),
                                     QStringLiteral("patients"),
                                     QStringLiteral("pathology_cases"),
                                     QStringLiteral("payer_contracts"),
                                     QStringLiteral("payment_requests"),
                                     QStringLiteral("pending_intakes"),
                                     QStringLiteral("perio_exams"),
                                     QStringLiteral("perio_measurements"),
                                     QStringLiteral("prescriptions"),
                                     QStringLiteral("profiles"),
                                     QStringLiteral("providers"),
                                     QStringLiteral("radiograph_mounts"),
                                     QStringLiteral("radiographs"),
                                     QStringLiteral("receipt_prints"),
                                     QStringLiteral("reminders"),
                                     QStringLiteral("rx_templates"),
                                     QStringLiteral("support_messages"),
                                     QStringLiteral("support_tickets"),
                                     QStringLiteral("treatment_materials"),
                                     QStringLiteral("treatment_plan_items"),
                                     QStringLiteral("treatment_plans"),
                                     QStringLiteral("visit_notes"),
                                     QStringLiteral("visit_records"),
                                     QStringLiteral("visit_wrapup_runs")};

// Synced tables whose writes carry no device stamp: the settings row is
// merged and stamped by the server, a profile is the account's own row, and
// the support desk's threads are stamped as they are opened and answered.
const QSet<QString> kUnstamped = {QStringLiteral("clinic_settings"), QStringLiteral("profiles"),
                                  QStringLiteral("client_config"), QStringLiteral("support_tickets"),
                                  QStringLiteral("support_messages")};

namespace {

// The personal columns of a patient that a lab seat never holds: the app cuts
// the same ones from its own store on a lab seat.
const char* const kLabCutColumns[] = {"date_of_birth",
                                      "sex",
                                      "phone_number",
                                      "email",
                                      "telegram_handle",
                                      "family_id",
                                      "medical_history_notes",
                                      "photo_key",
                                      "photo_url",
                                      "national_id",
                                      "preferred_name",
                                      "referral_source",
                                      "emergency_contact_name",
                                      "emergency_contact_relation",
                                      "emergency_contact_phone",
                                      "file_number"};

}  // namespace

bool BackendStandIn::Impl::serverStamps(const QString& table, const Json& write) {
  if (kUnstamped.contains(table) || kServerWritten.contains(table)) return false;
  // A test's own table is stamped once its rows carry a stamp.
  return kSyncedTables.contains(table) || write.contains("updated_at");
}

bool BackendStandIn::Impl::knownTable(const QString& table) { return kSyncedTables.contains(table); }

bool BackendStandIn::Impl::mayWriteSomeRowOf(const StandInCaller& caller, const QString& table) {
  // A held device's own settings row is answered by its own road.
  if (table == u"client_config") return true;
  if (kServerWritten.contains(table)) return false;
  return !caller.lab || table == u"lab_cases" || table == u"audit_log" || table == u"profiles";
}

QStringList BackendStandIn::Impl::syncedTableNames() {
  QStringList names(kSyncedTables.begin(), kSyncedTables.end());
  names.sort();
  return names;
}

StandInRefusal heldDeviceRefusal() {
  return StandInRefusal{403, restError(QStringLiteral("42501"),
                                       QStringLiteral("device_held: this session's device is held back or removed"))};
}

bool BackendStandIn::Impl::cutsColumns(const StandInCaller& caller, const QString& table) {
  return caller.lab && (table == u"patients" || table == u"clinic_settings");
}

Json BackendStandIn::Impl::servedRow(const StandInCaller& caller, const QString& table, Json row) {
  if (!cutsColumns(caller, table) || !row.is_object()) return row;
  if (table == u"clinic_settings") {
    // A lab seat never takes a device into patient mode: the exit code's
    // hash, six digits an offline search finds, is not its to hold.
    const auto interview = row.find("interview_json");
    if (interview == row.end() || !interview->is_string()) return row;
    Json settings = readClientJson(QByteArray::fromStdString(interview->get<std::string>())).value_or(Json());
    if (settings.is_object() && settings.erase("exitCodeHash") > 0) *interview = settings.dump();
    return row;
  }
  for (const char* column : kLabCutColumns) row.erase(column);
  return row;
}

}  // namespace qiv::local_backend
