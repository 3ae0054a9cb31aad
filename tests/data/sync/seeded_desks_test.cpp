// Two or three desks of a clinic over the local backend, each the real store,
// sync engine and repositories, driven by a seeded draw of steps: which desk
// acts (each desk keeps its own clock, -4 to +10 minutes from the server's,
// for the whole seed, through its pulls and the final sync, but for a jump
// now and then), whether it syncs after its step, only sends (held, not
// pulling) or stays offline for a few steps, whether it pulls while its page
// shows the row it read, and what its member does, through the calls the
// screens make. Each drawn desk signs in as its own member (the owner, a
// dentist, an assistant or a receptionist) and takes only the roads her
// rights allow as her desk holds them; once in a seed the owner takes a right
// from one of them, which her desk learns when it next pulls. A desk still on
// the release before saves rows whole, stamped by its own clock, now and
// then; one desk's network fails now and then (an answer lost after the
// server wrote, a 500 or 503, a dropped connection, a page pulled while its
// change waits), and the change feed answers a few rows a page. The checks
// look for the class of fault, not one case: after a final sync nothing a
// desk said was saved is gone untold, nor told taken back where it landed
// (an answer lost, the change sent again), the desks agree
// with the server, a signed prescription holds what its signer signed and a
// signed consent the text its patient was shown, and a plan's estimate is the
// sum of its lines. After every step, a claim's total and shares are the sums
// of its lines' fees and parts and an item's stock is what its moves leave,
// on the server and on every desk.
//
// QIV_RUNNER_SEEDS=from:to and QIV_RUNNER_STEPS=n choose other seeds and
// lengths (scripts/seeded_desks.sh runs them for an hour); QIV_RUNNER_VERBOSE
// prints every seed's steps, QIV_RUNNER_LIVE each step as it runs (instants
// as the clinic's wall clock reads them); QIV_RUNNER_TRACE=table/row prints
// that row on the server and on each desk after every step, with what the
// acting desk queued.

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/reminders_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/stock/offline_inventory_transaction_repository.h"
#include "data/sync/both_changed.h"
#include "data/sync/sync_clock.h"
#include "data/sync/take_backs.h"
#include "data/team/offline_clinic_member_repository.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/access/permission_catalog.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/prescription.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/plans/plan_rules.h"
#include "domain/stock/inventory_edit_save.h"
#include "domain/stock/inventory_stock.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

#include <QRegularExpression>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace qiv::test::seeded_desks {
namespace {

class RunnerDesk : public PatientDevice {
 public:
  RunnerDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role,
             int clientRelease = BackendConfig{}.clientRelease)
      : PatientDevice(storePath, standIn, member, role, clientRelease) {
    // The owner treats patients (BackendStandIn::treatPatients); another
    // member holds what her role and the owner give her, her own row
    // brought to the session by the roster as sync pulls it.
    if (role == UserRole::owner) {
      session.isProvider = true;
      for (const char* right : {"clinicalChartWrite", "rxSign", "visitSign"})
        session.capabilities.insert(QString::fromLatin1(right), true);
    } else {
      session.isProvider = role == UserRole::dentist;
    }
    session.bumpRevision();
    members = std::make_unique<OfflineClinicMemberRepository>(*db, session, *engine, client.get());
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
    reminders = std::make_unique<OfflineReminderRepository>(*db, *engine, session, *permissions, nullptr);
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
    visitNotes = std::make_unique<OfflineVisitNoteRepository>(*db, *engine, session, *permissions);
    items = std::make_unique<OfflineInventoryRepository>(*db, *engine, session);
    stockMoves = std::make_unique<OfflineInventoryTransactionRepository>(*db, *engine, session);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, nullptr);
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
  }
  ~RunnerDesk() override {
    stop();
    members.reset();
    intakes.reset();
    claims.reset();
    stockMoves.reset();
    items.reset();
    visitNotes.reset();
    wrapups.reset();
    forms.reset();
    consents.reset();
    plans.reset();
    prescriptions.reset();
    reminders.reset();
    appointments.reset();
  }

  // A live visit, or a removed one too (`removedToo`).
  std::optional<Appointment> visit(const QString& id, bool removedToo = false) {
    const auto row =
        run([id](Connection& c) { return c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {id}); });
    if (!row || (row->deleted && !removedToo)) return std::nullopt;
    return appointmentFromRow(*row);
  }
  // A live claim as stored.
  std::optional<InsuranceClaim> claim(const QString& id) {
    const auto row =
        run([id](Connection& c) { return c.selectOne<InsuranceClaimsTable>(QStringLiteral("WHERE id = ?"), {id}); });
    if (!row || row->deleted) return std::nullopt;
    return OfflineClaimRepository::toEntity(*row);
  }
  // What the release before queued for a save: the row as this desk holds
  // it, changed, whole, with its own stamp (or none) and no bases. False
  // when it holds no such row.
  template <typename Table>
  bool queueWhole(const QString& id, const std::function<void(typename Table::Row&)>& change, bool stamped) {
    auto row = run([id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); });
    if (!row) return false;
    change(*row);
    row->updatedAt = SyncClock::now();
    Json payload = row->toWire();
    if (!stamped) payload.erase("updated_at");
    runTask(engine->enqueueUpsert(QString::fromLatin1(Table::sqlName), id, payload,
                                  [kept = *row](Connection& c) { c.insertOrUpdate(kept); }));
    return true;
  }

  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
  std::unique_ptr<OfflineReminderRepository> reminders;
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
  std::unique_ptr<OfflineVisitNoteRepository> visitNotes;
  std::unique_ptr<OfflineInventoryRepository> items;
  std::unique_ptr<OfflineInventoryTransactionRepository> stockMoves;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflineClinicMemberRepository> members;
};

// The repository calls the runner draws its actions from, in the order of their names.
enum class RunnerRoad : int {
  patientPhone,
  patientHistory,
  visitNotes,
  visitTimes,
  visitStatus,
  visitConfirmation,
  reminderAdded,
  reminderTitle,
  reminderStatus,
  rxAdded,
  rxEdited,
  rxSigned,
  visitRemoved,
  reminderRemoved,
  reminderRestored,
  planFee,
  consentAdded,
  consentReworded,
  consentSigned,
  consentRemoved,
  consentRestored,
  formAnswered,
  formCompleted,
  formRemoved,
  formRestored,
  visitNoteAdded,
  visitNoteCorrected,
  visitRecordSigned,
  planLineCompleted,
  stockCounted,
  claimLines,
  intakeAnswered,
  intakeCompleted,
  // The desk of the release before: its own steps, drawn apart.
  olderWholeRow,
  olderRecordSigned,
  // The network of one desk failing, drawn apart per sync of that desk.
  faultAnswerLost,
  faultServerError,
  faultDropped,
  pullWhileQueued,
  // The owner takes a right from another desk's member.
  rightWithdrawn,
};
// The roads the desks of this release draw from.
constexpr int kDrawnRoads = int(RunnerRoad::intakeCompleted) + 1;
// The tables the desk of the release before saves whole.
const std::set<QString> kOlderTables = {QStringLiteral("patients"), QStringLiteral("appointments"),
                                        QStringLiteral("reminders"), QStringLiteral("visit_records")};
bool olderRoad(RunnerRoad road) { return int(road) >= kDrawnRoads && int(road) <= int(RunnerRoad::olderRecordSigned); }
bool faultRoad(RunnerRoad road) { return int(road) > int(RunnerRoad::olderRecordSigned); }
// The roads drawn as the first seeds drew them; the later ones take a step
// now and then, drawn apart, so that a seed's steps before that are as they were.
constexpr int kFirstRoads = int(RunnerRoad::planLineCompleted) + 1;
const std::vector<const char*>& runnerRoads() {
  static const std::vector<const char*> all = {
      "patients.savePatientEdit (phone_number)",
      "patients.savePatientEdit (medical_history_notes)",
      "appointments.saveAppointmentEdit (notes)",
      "appointments.saveAppointmentEdit (start_time, end_time)",
      "appointments.setVisitStatusFrom (arrived, confirmed, cancelled)",
      "appointments.setConfirmationStatusFrom (left_message, confirmed, declined)",
      "reminders.saveReminder (added)",
      "reminders.saveReminder (title edited)",
      "reminders.updateStatusFrom (done, undone)",
      "prescriptions.savePrescription (draft added)",
      "prescriptions.savePrescriptionEdit (medications_json, notes)",
      "prescriptions.savePrescriptionEdit (signed)",
      "appointments.deleteAppointment (removed)",
      "reminders.deleteReminder (removed)",
      "reminders.restoreReminder (its removal undone)",
      "plans.updateItemFee",
      "consents.saveConsent (draft added)",
      "consents.saveConsent (draft reworded, over the consent shown)",
      "consents.saveConsent (signed, over the consent shown)",
      "consents.deleteConsent (removed)",
      "consents.restoreConsent (its removal undone)",
      "forms.saveSubmission (a draft's answer, over the form shown)",
      "forms.saveSubmission (completed, over the form shown)",
      "forms.deleteSubmission (removed)",
      "forms.restoreSubmission (its removal undone)",
      "visitNotes.saveNote (a line added to a visit record)",
      "visitNotes.saveNote (a line corrected)",
      "wrapups.signAsShown (a visit record signed over the record and lines its page showed)",
      "plans.completeItem (over the line its sheet showed)",
      "items.count (the item dialog's Save over the stock and count it opened on, a figure or the stock as shown)",
      "claims.saveClaimEdit (a draft claim's line taken off or added, split again, over the claim shown)",
      "intakes.saveIntakeEdit (an intake's answer, over the intake its editor showed)",
      "intakes.saveIntakeEdit (completed and signed with the patient, over the intake its editor showed)",
      "the release before: a whole row, its own stamp or none, no bases (a patient's phone or history, a visit's "
      "notes, a reminder's title)",
      "the release before: a visit record signed as a whole row, naming none of its lines",
      "the network: the answer to a queued change lost after the server wrote it, the change sent again",
      "the network: a queued change answered 500 or 503 before the server wrote it",
      "the network: the connection of a queued change dropped before the server wrote it",
      "the network: a pulled page of a row while the desk's change of it waits to go up",
      "the owner: a right of another desk's member turned off, or her role set down (crossed: that desk then sent "
      "a write the server refused her)",
  };
  return all;
}

// The right a road's screen asks of its member (none: any member's).
std::optional<Capability> roadRight(RunnerRoad road) {
  switch (road) {
    case RunnerRoad::visitNotes:
    case RunnerRoad::visitTimes:
    case RunnerRoad::visitStatus:
    case RunnerRoad::visitConfirmation:
    case RunnerRoad::visitRemoved:
    case RunnerRoad::reminderAdded:
    case RunnerRoad::reminderTitle:
    case RunnerRoad::reminderStatus:
    case RunnerRoad::reminderRemoved:
    case RunnerRoad::reminderRestored: return Capability::schedulingWrite;
    case RunnerRoad::rxSigned: return Capability::rxSign;
    case RunnerRoad::rxAdded:
    case RunnerRoad::rxEdited:
    case RunnerRoad::planFee:
    case RunnerRoad::planLineCompleted:
    case RunnerRoad::visitNoteAdded:
    case RunnerRoad::visitNoteCorrected: return Capability::clinicalChartWrite;
    case RunnerRoad::visitRecordSigned: return Capability::visitSign;
    case RunnerRoad::stockCounted: return std::nullopt;
    default: return Capability::patientRecordsWrite;
  }
}

// The table whose rows a road acts on (none for a road that adds a row).
const char* roadTable(RunnerRoad road) {
  switch (road) {
    case RunnerRoad::patientPhone:
    case RunnerRoad::patientHistory: return "patients";
    case RunnerRoad::visitNotes:
    case RunnerRoad::visitTimes:
    case RunnerRoad::visitStatus:
    case RunnerRoad::visitConfirmation:
    case RunnerRoad::visitRemoved: return "appointments";
    case RunnerRoad::reminderTitle:
    case RunnerRoad::reminderStatus:
    case RunnerRoad::reminderRemoved:
    case RunnerRoad::reminderRestored: return "reminders";
    case RunnerRoad::rxEdited:
    case RunnerRoad::rxSigned: return "prescriptions";
    case RunnerRoad::planFee:
    case RunnerRoad::planLineCompleted: return "treatment_plan_items";
    case RunnerRoad::consentReworded:
    case RunnerRoad::consentSigned:
    case RunnerRoad::consentRemoved:
    case RunnerRoad::consentRestored: return "consents";
    case RunnerRoad::formAnswered:
    case RunnerRoad::formCompleted:
    case RunnerRoad::formRemoved:
    case RunnerRoad::formRestored: return "form_submissions";
    case RunnerRoad::visitNoteAdded:
    case RunnerRoad::visitNoteCorrected:
    case RunnerRoad::visitRecordSigned: return "visit_records";
    case RunnerRoad::intakeAnswered:
    case RunnerRoad::intakeCompleted: return "intake_forms";
    default: return nullptr;
  }
}

// The lines a draft claim holds in the runner, each known as the claim's list
// knows it (its code and tooth), and named as the runner's cell of whether
// the claim holds it.
struct RunnerClaimLine {
  const char* cell;
  const char* code;
  std::optional<int> tooth;
  int fee;
};
const std::vector<RunnerClaimLine>& claimLinePool() {
  static const std::vector<RunnerClaimLine> all = {
      {"line D2391+16", "D2391", 16, 400000},        {"line D2391+26", "D2391", 26, 400000},
      {"line D1110", "D1110", std::nullopt, 700000}, {"line D2740+36", "D2740", 36, 900000},
      {"line D2330+11", "D2330", 11, 600000},
  };
  return all;
}
// The claim's lines to start from.
constexpr int kOpeningClaimLines = 3;

// The columns the runner writes and compares, per table; instants compare to
// the second. A derived column (a sum of a list) is compared, never said saved:
// a merge of the list sets it, and its check is that it is the sum.
struct TrackedColumn {
  const char* name;
  bool instant = false;
  bool amount = false;
  bool derived = false;
};
const std::map<QString, std::vector<TrackedColumn>>& trackedColumns() {
  static const std::vector<TrackedColumn> claimCells = [] {
    std::vector<TrackedColumn> out;
    for (const RunnerClaimLine& l : claimLinePool()) out.push_back({l.cell});
    for (const char* sum : {"total_amount", "insurer_share", "patient_share"}) out.push_back({sum, false, true, true});
    return out;
  }();
  static const std::map<QString, std::vector<TrackedColumn>> all = {
      {QStringLiteral("patients"), {{"phone_number"}, {"medical_history_notes"}}},
      {QStringLiteral("appointments"),
       {{"notes"}, {"start_time", true}, {"end_time", true}, {"visit_status"}, {"confirmation_status"}, {"deleted"}}},
      {QStringLiteral("reminders"), {{"title"}, {"status"}, {"deleted"}}},
      {QStringLiteral("prescriptions"), {{"medications_json"}, {"notes"}, {"status"}, {"doctor_name"}}},
      {QStringLiteral("treatment_plan_items"), {{"fee", false, true}, {"status"}}},
      {QStringLiteral("consents"), {{"body"}, {"status"}, {"signer_name"}, {"signed_at", true}, {"deleted"}}},
      {QStringLiteral("form_submissions"), {{"answers_json"}, {"status"}, {"deleted"}}},
      {QStringLiteral("visit_records"), {{"status"}, {"summary"}}},
      {QStringLiteral("visit_notes"), {{"body"}, {"deleted"}}},
      {QStringLiteral("inventory_transactions"), {{"reason"}, {"resulting_qty"}, {"deleted"}}},
      {QStringLiteral("insurance_claims"), claimCells},
      {QStringLiteral("intake_forms"), {{"allergies"}, {"medications"}, {"status"}, {"deleted"}}},
  };
  return all;
}

const QString kNoValue = QStringLiteral("(none)");
// An instant to the second, as the clinic's wall clock reads it (what a person reading a fault compares).
QString secondsOf(const DateTime& at) {
  const auto [date, time] = ClinicClock::dateAndTimeOf(at.truncatedToSeconds());
  return date.toString(Qt::ISODate) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}
QString secondsOf(const std::optional<DateTime>& at) { return at ? secondsOf(*at) : kNoValue; }
QString textOrNone(const std::optional<QString>& value) { return value.value_or(kNoValue); }

// A value as the runner compares it (an instant is compared as its seconds by its column).
QString cellText(const Json& v) {
  if (v.is_null()) return kNoValue;
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

const TrackedColumn* trackedColumn(const QString& table, const QString& column) {
  for (const TrackedColumn& c : trackedColumns().at(table))
    if (column == QLatin1String(c.name)) return &c;
  return nullptr;
}
bool isInstant(const QString& table, const QString& column) {
  const TrackedColumn* c = trackedColumn(table, column);
  return c && c->instant;
}
// An amount as a whole number of rials, however it is spelled.
QString amountText(double value) { return QString::number(value, 'f', 0); }
// A wire value of `column`, as the runner compares it.
QString cellOf(const QString& table, const QString& column, const Json& v) {
  if (column == u"deleted")
    return v == Json(true) || v == Json(1) || v == Json("1") ? QStringLiteral("1") : QStringLiteral("0");
  if (const TrackedColumn* c = trackedColumn(table, column); c && c->amount && !v.is_null())
    return amountText(v.is_number() ? v.get<double>() : cellText(v).toDouble());
  return isInstant(table, column) && !v.is_null() ? secondsOf(SyncDate::parse(v)) : cellText(v);
}

// A claim's cells: whether it holds each line of the runner's, and its sums.
std::map<QString, QString> claimCells(const QString& lines, const Json& total, const Json& insurer,
                                      const Json& patient) {
  std::map<QString, QString> out;
  const Json list = tryParseJson(lines).value_or(Json::array());
  for (const RunnerClaimLine& l : claimLinePool()) {
    const bool held =
        list.is_array() && std::any_of(list.begin(), list.end(), [&l](const Json& item) {
          const Json tooth = item.value("tooth", Json());
          return item.value("code", std::string()) == l.code && (l.tooth ? tooth == Json(*l.tooth) : tooth.is_null());
        });
    out[QString::fromLatin1(l.cell)] = held ? QStringLiteral("1") : QStringLiteral("0");
  }
  const auto amount = [](const Json& v) {
    return v.is_number() ? amountText(v.get<double>()) : v.is_null() ? kNoValue : cellText(v);
  };
  out[QStringLiteral("total_amount")] = amount(total);
  out[QStringLiteral("insurer_share")] = amount(insurer);
  out[QStringLiteral("patient_share")] = amount(patient);
  return out;
}
Json amountJson(const std::optional<double>& v) { return v ? Json(*v) : Json(); }
// A list column as its text, however the wire spells it.
QString listText(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : toJsonText(v); }

// What is wrong with a claim's sums, if anything: its total is its lines'
// fees, and each share the sum of its lines' parts, unknown (none) where a
// line carries no part or there are no lines.
std::optional<std::string> claimSumsFault(const QString& lines, const Json& total, const Json& insurer,
                                          const Json& patient) {
  const Json list = tryParseJson(lines).value_or(Json());
  if (!list.is_array()) return "its lines are unreadable: " + lines.toStdString();
  double fees = 0, insurers = 0, patients = 0;
  bool parts = !list.empty();
  for (const Json& item : list) {
    fees += item.value("fee", 0.0);
    const Json i = item.value("insurer_share", Json()), p = item.value("patient_share", Json());
    if (!i.is_number() || !p.is_number()) parts = false;
    else {
      insurers += i.get<double>();
      patients += p.get<double>();
    }
  }
  const auto text = [](const Json& v) { return v.is_number() ? amountText(v.get<double>()) : kNoValue; };
  const QString wantInsurer = parts ? amountText(insurers) : kNoValue;
  const QString wantPatient = parts ? amountText(patients) : kNoValue;
  if (text(total) == amountText(fees) && text(insurer) == wantInsurer && text(patient) == wantPatient)
    return std::nullopt;
  return "declares " + text(total).toStdString() + " split " + text(insurer).toStdString() + " + " +
         text(patient).toStdString() + " over " + std::to_string(list.size()) + " lines of " +
         amountText(fees).toStdString() + " split " + wantInsurer.toStdString() + " + " + wantPatient.toStdString();
}

// A row's tracked columns as the server holds them; none when it holds no live row.
std::optional<std::map<QString, QString>> serverCells(BackendStandIn& server, const QString& table, const QString& id) {
  const std::optional<Json> row = server.row(table, id);
  if (!row) return std::nullopt;
  if (table == u"insurance_claims")
    return claimCells(listText(row->value("procedures_list", Json::array())), row->value("total_amount", Json()),
                      row->value("insurer_share", Json()), row->value("patient_share", Json()));
  std::map<QString, QString> out;
  for (const TrackedColumn& column : trackedColumns().at(table)) {
    const Json v = row->value(column.name, Json());
    out[QString::fromLatin1(column.name)] = cellOf(table, QString::fromLatin1(column.name), v);
  }
  return out;
}

// The same, as a desk's store holds them.
std::optional<std::map<QString, QString>> deskCells(RunnerDesk& desk, const QString& table, const QString& id) {
  if (table == u"appointments") {
    const std::optional<Appointment> a = desk.visit(id, true);
    if (!a) return std::nullopt;
    return std::map<QString, QString>{
        {QStringLiteral("notes"), textOrNone(a->notes)},
        {QStringLiteral("start_time"), secondsOf(a->startTime)},
        {QStringLiteral("end_time"), secondsOf(a->endTime)},
        {QStringLiteral("visit_status"), a->visitStatus},
        {QStringLiteral("confirmation_status"), a->confirmationStatus},
        {QStringLiteral("deleted"), desk.visit(id) ? QStringLiteral("0") : QStringLiteral("1")}};
  }
  if (table == u"insurance_claims") {
    const std::optional<InsuranceClaim> claim = desk.claim(id);
    if (!claim) return std::nullopt;
    return claimCells(claim->proceduresList, Json(claim->totalAmount), amountJson(claim->insurerShare),
                      amountJson(claim->patientShare));
  }
  QStringList names;
  for (const TrackedColumn& column : trackedColumns().at(table)) names.append(QString::fromLatin1(column.name));
  return desk.run([table, id, names](Connection& c) {
    std::optional<std::map<QString, QString>> out;
    c.query(QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") + table +
                QStringLiteral(" WHERE id = ?"),
            {id}, [&out, &names, &table](const ResultRow& r) {
              std::map<QString, QString> cells;
              for (int i = 0; i < names.size(); ++i) {
                QString& cell = cells[names[i]];
                if (r.isNull(i)) cell = kNoValue;
                else if (names[i] == u"deleted")
                  cell = r.value(i).toInteger() != 0 ? QStringLiteral("1") : QStringLiteral("0");
                else if (trackedColumn(table, names[i])->amount) cell = amountText(r.value(i).toText().toDouble());
                // The store keeps an instant as its whole seconds.
                else if (trackedColumn(table, names[i])->instant)
                  cell = secondsOf(DateTime::fromMicrosecondsSinceEpoch(r.value(i).toInteger() * 1000000, true));
                else cell = r.value(i).toText();
              }
              out = std::move(cells);
            });
    return out;
  });
}

// One value a desk's repository said it saved.
struct SavedValue {
  int step = 0;
  int desk = 0;
  QString table;
  QString row;
  QString column;
  QString value;
  // What the desk held in the column when it wrote: the value its write was made over.
  QString base;
  // The desk's push that carried it, and its turn among every push to the server.
  int push = -1;
  // The desk's first push that carried it: a change the engine queues again
  // in its place (what a refused completion kept of her answers) settles later.
  int firstPush = -1;
  long arrival = -1;
  // The server held it once that push was through.
  bool landed = false;
  // Landed, or its desk queues nothing more of its row.
  bool settled = false;
};

// A signing a desk's repository said it saved: what its signer signed.
struct SignedRx {
  int step = 0;
  int desk = 0;
  QString row;
  QString doctor;
  QString medications;
  QString notes;
};

// A consent a desk's repository said its patient signed: the text she was
// shown, and who signed it when (none where a record names no signer).
struct SignedConsent {
  int step = 0;
  int desk = 0;
  QString row;
  QString body;
  QString signer = {};
  QString at = {};
};

struct TakenBackSeen {
  QString table;
  QString row;
  int push = 0;  // the desk's push after which it was first read
};

enum class AfterStep { sync, held, none, offline };

std::vector<unsigned> runnerSeeds() {
  if (const char* range = std::getenv("QIV_RUNNER_SEEDS")) {
    const QStringList parts = QString::fromLatin1(range).split(u':');
    const unsigned from = parts.value(0).toUInt();
    const unsigned to = parts.size() > 1 ? parts.value(1).toUInt() : from;
    std::vector<unsigned> out;
    for (unsigned s = from; s <= to; ++s) out.push_back(s);
    return out;
  }
  // Chosen so that together they cross every road on which two desks can
  // meet, each in three seeds at least (11, 26 and 59 added for the roads of
  // the release before, the failing network and a withdrawn right; 12, 21,
  // 22, 56, 78, 120, 192 and 196 for the roads fewer desks meet on now that
  // each member keeps to her rights: signings, a record's lines, a count, a
  // claim, an intake), not kept because they once failed: the long run
  // (scripts/seeded_desks.sh) looks further.
  return {6,   11,  12,  16,  21,  22,  23,  26,  29,  51,  56,  59,  78,  97, 119,
          120, 148, 149, 151, 152, 154, 163, 175, 192, 196, 198, 206, 219, 264};
}

int stepsPerSeed() {
  if (const char* steps = std::getenv("QIV_RUNNER_STEPS")) return std::max(1, std::atoi(steps));
  return 24;
}

std::string quotedText(const QString& s) { return "'" + s.toStdString() + "'"; }

class SeededDesksTest : public SyncedDeviceFixture<RunnerDesk>, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Each road with its steps and crossings in this run: a long run names the roads no desks met on.
  static void TearDownTestSuite() {
    std::cout << "The roads' steps and crossings (steps on a row another desk changed, not yet pulled):\n";
    for (size_t r = 0; r < runnerRoads().size(); ++r) {
      const auto [steps, crossings] = roadCounts()[int(r)];
      const RunnerRoad road = RunnerRoad(r);
      // A road that only adds rows meets no other desk's change of them.
      if (!roadTable(road) && road != RunnerRoad::stockCounted && road != RunnerRoad::claimLines && !olderRoad(road) &&
          !faultRoad(road))
        std::cout << "  adds rows, " << steps << " steps: " << runnerRoads()[r] << "\n";
      else std::cout << "  crossings " << crossings << " of " << steps << " steps: " << runnerRoads()[r] << "\n";
    }
    std::cout << "Pulls of the change feed: " << pullCounts().second << " of " << pullCounts().first
              << " answered with more to come (a page cap of a few rows)\n";
    std::cout << "The release before's whole rows, as the server answered them:";
    for (const auto& [answer, count] : olderCounts()) std::cout << " " << answer << " " << count << ";";
    std::cout << "\n";
  }

  static void SetUpTestSuite() {
    std::cout << "The seeded desks draw their steps from these repository calls:\n";
    for (const char* road : runnerRoads()) std::cout << "  " << road << "\n";
  }

  void TearDown() override {
    // The other desks go before the server they talk to.
    others_.clear();
    SyncedDeviceFixture<RunnerDesk>::TearDown();
  }

  RunnerDesk& desk(int i) { return i == 0 ? *device_ : *others_.at(size_t(i - 1)); }
  int deskCount() const { return int(others_.size()) + 1; }

  // What the acting desk's repository said it saved, checked against its store once the call returned.
  void note(int desk, const QString& table, const QString& row, const QString& column, const QString& value) {
    claimed_.push_back(SavedValue{step_, desk, table, row, column, value, QString()});
  }

  using Cells = std::map<std::pair<QString, QString>, std::optional<std::map<QString, QString>>>;
  // Every row the runner may act on, as desk `d` holds it.
  Cells deskSnapshot(int d) {
    Cells out;
    const std::vector<std::pair<QString, const std::vector<QString>*>> pools = {
        {QStringLiteral("patients"), &patients_},
        {QStringLiteral("appointments"), &visits_},
        {QStringLiteral("reminders"), &reminders_},
        {QStringLiteral("prescriptions"), &prescriptions_},
        {QStringLiteral("treatment_plan_items"), &planLines_},
        {QStringLiteral("consents"), &consents_},
        {QStringLiteral("form_submissions"), &forms_},
        {QStringLiteral("visit_records"), &records_},
        {QStringLiteral("visit_notes"), &visitNotes_},
        {QStringLiteral("inventory_transactions"), &stockCounts_},
        {QStringLiteral("insurance_claims"), &claims_},
        {QStringLiteral("intake_forms"), &intakes_}};
    for (const auto& [table, ids] : pools)
      for (const QString& id : *ids) out[{table, id}] = deskCells(desk(d), table, id);
    return out;
  }

  // A call returned without throwing: every column it changed on the desk is
  // a value said saved (a move also takes back a visit's confirmation, say),
  // and what the call said it saved is what the desk now holds.
  void saved(int d, const Cells& before, const Cells& shown = {}, bool signs = false) {
    const Cells after = deskSnapshot(d);
    for (const auto& [key, cells] : after) {
      if (!cells) continue;
      const auto was = before.find(key);
      for (const auto& [column, value] : *cells) {
        if (was != before.end() && was->second && was->second->at(column) == value) continue;
        if (trackedColumn(key.first, column)->derived) continue;
        // A signing's or completion's own change was made over the row as
        // its page showed it, before any pull while the page stood open;
        // every other change over the row as its desk had pulled it, and
        // what a call changed by its own rules (a move takes back a
        // confirmation) always so.
        const bool hers = signs && std::any_of(claimed_.begin(), claimed_.end(), [&](const SavedValue& c) {
                            return c.table == key.first && c.row == key.second && c.column == column;
                          });
        const auto page = hers ? shown.find(key) : shown.end();
        const auto& over = page != shown.end() ? page->second : was != before.end() ? was->second : std::nullopt;
        const QString base = over ? over->at(column) : QStringLiteral("(no row)");
        saved_.push_back(SavedValue{step_, d, key.first, key.second, column, value, base});
        touched_.insert(key);
      }
    }
    for (const SavedValue& c : claimed_) {
      const auto it = after.find({c.table, c.row});
      const QString holds = it == after.end() || !it->second ? QStringLiteral("(no row)") : it->second->at(c.column);
      if (holds != c.value)
        faults_.push_back("step " + std::to_string(c.step) + ": desk " + std::to_string(d + 1) + " was told " +
                          (c.table + u' ' + c.row + u' ' + c.column).toStdString() + " = " + quotedText(c.value) +
                          " was saved, and holds " + quotedText(holds));
    }
    claimed_.clear();
  }

  // The desk's queued changes have reached the server (its push ran), in the
  // order it made them; what it took back since is read.
  // A change that waits behind another (a signing behind its lines) lands at
  // a later push: until the desk queues nothing more of its row, each push
  // looks again, and its arrival is the push that landed it.
  void pushed(int d) {
    std::map<std::pair<QString, QString>, std::optional<std::map<QString, QString>>> there;
    std::map<QString, std::set<QString>> queued;
    const auto stillQueued = [&](const QString& table, const QString& row) {
      if (!queued.count(table))
        for (const OutboxEntry& e : desk(d).queuedEntries(table)) queued[table].insert(e.rowId);
      return queued[table].count(row) > 0;
    };
    for (SavedValue& s : saved_)
      if (s.desk == d && !s.settled) {
        if (s.arrival < 0) s.arrival = ++arrivals_;
        s.push = pushes_[size_t(d)];
        if (s.firstPush < 0) s.firstPush = s.push;
        const auto key = std::pair(s.table, s.row);
        if (!there.count(key)) there[key] = serverCells(*standIn_, s.table, s.row);
        if (there[key] && there[key]->at(s.column) == s.value && !s.landed) {
          s.landed = true;
          s.arrival = ++arrivals_;
        }
        s.settled = s.landed || !stillQueued(s.table, s.row);
      }
    for (const take_backs::TakenBack& t : runTask(desk(d).engine->takenBackChanges()))
      // A take-back the member is never shown (written read) tells nothing.
      if (!t.seen && takenBackIds_[size_t(d)].insert(t.id).second)
        takenBack_[size_t(d)].push_back({t.table, t.rowId, pushes_[size_t(d)]});
    ++pushes_[size_t(d)];
  }

  // A change of the row desk `d` holds as refused for a right its member
  // lacks (42501): kept queued and shown among the held changes with their
  // cause, to go up once the right is back or be let go for the server's row.
  bool heldForRight(int d, const QString& table, const QString& row) {
    if (desk(d).engine->snapshot().held == 0) return false;
    const std::vector<OutboxEntry> queued = desk(d).queuedEntries(table);
    if (std::any_of(queued.begin(), queued.end(), [&row](const OutboxEntry& e) {
          return e.rowId == row && e.lastError && e.lastError->contains(QStringLiteral("42501"));
        }))
      return true;
    // A change still queued behind her changes held for the withdrawn right
    // (a signature behind its lines) waits with them, shown as waiting.
    const bool anyHeldForRight =
        desk(d).count(QStringLiteral("SELECT count(*) FROM outbox_entries WHERE last_error LIKE '%42501%'")) > 0;
    return anyHeldForRight &&
           std::any_of(queued.begin(), queued.end(), [&row](const OutboxEntry& e) { return e.rowId == row; });
  }

  // The server's writes logged since the last call were this desk's, or,
  // where the desk that signed in with its sign-in is known, that desk's: an
  // engine whose push failed may try again on its own.
  void attributeWrites(int d) {
    while (writer_.size() < standIn_->writeLog().size()) {
      const StandInWriteRecord& w = standIn_->writeLog()[writer_.size()];
      const auto known = deskOfSignIn_.try_emplace(w.sessionId, d).first;
      writer_.push_back(w.sessionId.isEmpty() ? d : known->second);
      if (w.table == u"rpc/sync_pull") {
        ++pullCounts().first;
        if (w.answer.dump().find("\"more\":true") != std::string::npos) ++pullCounts().second;
      }
    }
  }
  std::map<QString, int> deskOfSignIn_;
  bool faultArmed_ = false;
  // The change feed's answers over the run: all, and those with more to come.
  static std::pair<long, long>& pullCounts() {
    static std::pair<long, long> counts;
    return counts;
  }

  // Each desk's member and role (the desk of the release before signs in as the owner).
  std::vector<BackendStandIn::Account> members_;
  std::vector<UserRole> roles_;
  std::mt19937 roleRng_;
  int pickRole(int n) { return std::uniform_int_distribution<int>(0, n - 1)(roleRng_); }
  // The step at which the owner takes a right from another desk's member,
  // that desk, and the server's log of writes as it stood then.
  int withdrawAt_ = -1;
  int withdrawnFrom_ = -1;
  size_t withdrawnMark_ = 0;
  // A right the withdrawal took (a role set down takes the chart's).
  std::optional<Capability> withdrawnRight_;
  // The owner's desk takes a right from desk `withdrawnFrom_`'s member
  // through the team screen's calls: a right turned off, or her role set
  // down. Her desk learns it when it next pulls her own row.
  std::string withdrawRight() {
    const int d = withdrawnFrom_;
    const BackendStandIn::Account& member = members_.at(size_t(d));
    const UserRole role = roles_.at(size_t(d));
    std::ostringstream out;
    out << "seed " << GetParam() << " step " << step_ << ": the owner at desk 1 ";
    if (role != UserRole::receptionist && pickRole(2) == 0) {
      runTask(desk(0).members->setRole(member.memberId, UserRole::receptionist));
      roles_[size_t(d)] = UserRole::receptionist;
      withdrawnRight_ = Capability::clinicalChartWrite;
      out << "sets desk " << d + 1 << "'s member's role down from " << code(role).toStdString() << " to receptionist";
    } else {
      const Capability right = role == UserRole::receptionist
                                   ? (pickRole(2) ? Capability::schedulingWrite : Capability::patientRecordsWrite)
                                   : (pickRole(2) ? Capability::clinicalChartWrite : Capability::schedulingWrite);
      runTask(desk(0).members->setCapability(member.memberId, capabilityName(right), false));
      withdrawnRight_ = right;
      out << "turns " << capabilityName(right).toStdString() << " off for desk " << d + 1 << "'s member ("
          << code(role).toStdString() << ")";
    }
    withdrawnMark_ = standIn_->writeLog().size();
    return out.str();
  }

  // The desk whose network fails now and then, and the draws of its faults.
  int faultDesk_ = -1;
  std::mt19937 faultRng_;
  int pickFault(int n) { return std::uniform_int_distribution<int>(0, n - 1)(faultRng_); }

  // The sync after a step of desk `d`; over the failing network of its
  // desk, a fault drawn for it: answers what it met, as a readable line's end.
  std::string syncAfterStep(int d, bool pull) {
    if (d != faultDesk_) {
      syncDesk(d, pull);
      return {};
    }
    const int draw = pickFault(8);
    // Its queued changes of the runner's rows, oldest first.
    std::vector<OutboxEntry> queued;
    for (const OutboxEntry& e :
         desk(d).run([](Connection& c) { return c.selectRows<OutboxEntriesTable>(QStringLiteral("ORDER BY id")); }))
      if (trackedColumns().count(e.remoteTable)) queued.push_back(e);
    if (draw >= 4 || queued.empty()) {
      syncDesk(d, pull);
      return {};
    }
    bool crossed = false;
    std::ostringstream out;
    if (draw == 3) {
      // A page the pull brings of a row whose change waits here: aimed at one
      // another desk changed since this desk last pulled, where there is one.
      std::vector<OutboxEntry> crossing;
      for (const OutboxEntry& e : queued)
        if (crossesAnother(e.remoteTable, e.rowId, d)) crossing.push_back(e);
      const auto& from = crossing.empty() ? queued : crossing;
      const OutboxEntry& e = from.at(size_t(pickFault(int(from.size()))));
      crossed = crossesAnother(e.remoteTable, e.rowId, d);
      const Counted counted{RunnerRoad::pullWhileQueued, crossed, seedCrossed_};
      out << "; a pulled page brings " << (e.remoteTable + u' ' + e.rowId).toStdString() << " while its change waits";
      if (const std::optional<Json> row = standIn_->row(e.remoteTable, e.rowId)) {
        runTask(desk(d).engine->applyPulledPage(e.remoteTable, {*row}));
      } else {
        out << " (the server holds none)";
      }
      syncDesk(d, pull);
      return out.str();
    }
    const OutboxEntry& e = queued.front();
    crossed = crossesAnother(e.remoteTable, e.rowId, d);
    StandInFault fault{.path = QStringLiteral("/rest/v1/") + e.remoteTable, .rowId = e.rowId};
    RunnerRoad road = RunnerRoad::faultAnswerLost;
    if (draw == 0) {
      fault.action = StandInFault::Action::applyThenDrop;
      answerLost_.push_back({d, e.remoteTable, e.rowId, standIn_->writeLog().size()});
      out << "; the answer to its change of " << (e.remoteTable + u' ' + e.rowId).toStdString()
          << " is lost after the server wrote it";
    } else if (draw == 1) {
      road = RunnerRoad::faultServerError;
      fault.status = pickFault(2) ? 500 : 503;
      out << "; its change of " << (e.remoteTable + u' ' + e.rowId).toStdString() << " is answered " << fault.status;
    } else {
      road = RunnerRoad::faultDropped;
      fault.action = StandInFault::Action::drop;
      out << "; the connection of its change of " << (e.remoteTable + u' ' + e.rowId).toStdString() << " drops";
    }
    const Counted counted{road, crossed, seedCrossed_};
    standIn_->addFault(fault);
    faultArmed_ = true;
    syncDesk(d, pull);
    faultArmed_ = false;
    standIn_->clearFaults();
    return out.str();
  }

  void syncDesk(int d, bool pull) {
    // A desk's sync runs on its own clock, whoever's step it is in.
    const std::optional<Micros> clockBefore = SyncClock::offset();
    SyncClock::setOffset(-std::chrono::seconds(clockOf_.at(size_t(d))));
    struct ClockAgain {
      std::optional<Micros> offset;
      ~ClockAgain() { SyncClock::setOffset(offset); }
    } clockAgain{clockBefore};
    if (pull) {
      desk(d).sync();
      pulledAt_.at(size_t(d)) = arrivals_;
      // As the app does after every completed sync (settleAfterEachSync): a
      // plan whose lines another desk changed is settled from the lines held now.
      runTask(desk(d).plans->settlePulledPlans());
    } else if (faultArmed_) {
      // A push of its own, as a screen's save starts it, meets the fault
      // and fails; what it queued waits for the next.
      try {
        runTask(desk(d).engine->pushNow());
      } catch (const std::exception&) {
      }
    } else {
      runTask(desk(d).engine->pushNow());
    }
    const size_t logged = writer_.size();
    pushed(d);
    attributeWrites(d);
    if (d == older_)
      for (size_t i = logged; i < standIn_->writeLog().size(); ++i)
        if (const int status = standIn_->writeLog()[i].status; status >= 200 && status < 300) olderLanded_.push_back(i);
  }

  // What the server's log of writes says against the rules of every record:
  // no write lands on a row removed before it unless it brings the row back,
  // no named column lands over a base its writer did not read, and every
  // refusal of one row is told on the desk that sent it (an unread take-back
  // or a value waiting for a choice), or sent again and landed.
  void checkWriteLog(std::vector<std::string>& faults,
                     const std::vector<std::vector<both_changed::WaitingValue>>& waiting) {
    const std::vector<StandInWriteRecord>& log = standIn_->writeLog();
    const auto same = [](const QString& table, const std::string& column, const Json& a, const Json& b) {
      const QString name = QString::fromStdString(column);
      return cellOf(table, name, a) == cellOf(table, name, b);
    };
    const auto who = [this](size_t i) {
      return "desk " + std::to_string(i < writer_.size() ? writer_[i] + 1 : 0) + "'s write " + std::to_string(i + 1);
    };
    // Per desk and row, its refused writes: those that found the server's
    // row holding what they sent, and the others; and where its writes landed.
    std::map<std::tuple<int, QString, QString>, std::pair<int, int>> refusals;
    std::map<std::tuple<int, QString, QString>, std::vector<size_t>> landedAt;
    for (size_t i = 0; i < log.size(); ++i) {
      const StandInWriteRecord& w = log[i];
      const bool landed = w.status >= 200 && w.status < 300;
      for (size_t r = 0; r < w.sent.size(); ++r) {
        const Json& sent = w.sent[r];
        const std::optional<Json>& before = w.before.at(r);
        const std::optional<Json>& after = w.stored.at(r);
        const QString id = QString::fromStdString(sent.value("id", std::string()));
        const std::string name = w.table.toStdString() + " " + id.toStdString();
        if (landed && before && after && before->value("deleted", false) == Json(true) &&
            sent.value("deleted", Json()) != Json(false))
          for (auto it = after->begin(); it != after->end(); ++it)
            if (it.key() != "updated_at" && !same(w.table, it.key(), before->value(it.key(), Json()), it.value()))
              faults.push_back(who(i) + " landed on " + name + ", removed before it: " + it.key() + " " +
                               quotedText(cellText(before->value(it.key(), Json()))) + " to " +
                               quotedText(cellText(it.value())));
        const Json bases = sent.value("changed_from", Json());
        if (landed && before && after && bases.is_object() && trackedColumns().count(w.table) &&
            w.table != u"insurance_claims")
          for (auto it = bases.begin(); it != bases.end(); ++it) {
            const TrackedColumn* column = trackedColumn(w.table, QString::fromStdString(it.key()));
            if (!column || column->derived || !sent.contains(it.key())) continue;
            const Json held = before->value(it.key(), Json());
            if (same(w.table, it.key(), it.value(), held) || same(w.table, it.key(), sent.at(it.key()), held) ||
                !same(w.table, it.key(), after->value(it.key(), Json()), sent.at(it.key())))
              continue;
            faults.push_back(who(i) + " of " + name + " " + it.key() + " = " + quotedText(cellText(sent.at(it.key()))) +
                             " landed over " + quotedText(cellText(held)) + ", though it was made over " +
                             quotedText(cellText(it.value())));
          }
        // Its engine's own writes (a plan settled after a pull) name their columns as this release's do.
        if (i < writer_.size() && writer_[i] == older_ && w.method == "POST" && !sent.contains("changed_columns") &&
            kOlderTables.count(w.table))
          checkOlderWrite(w, r, who(i), faults);
        if (landed && i < writer_.size()) landedAt[{writer_[i], w.table, id}].push_back(i);
        if ((w.status == 400 || w.status == 403 || w.status == 409) && i < writer_.size()) {
          const bool alike = after && trackedColumns().count(w.table) && w.table != u"insurance_claims" && [&] {
            for (const TrackedColumn& c : trackedColumns().at(w.table))
              if (sent.contains(c.name) && !same(w.table, c.name, sent.at(c.name), after->value(c.name, Json())))
                return false;
            return true;
          }();
          auto& [heldAlike, other] = refusals[{writer_[i], w.table, id}];
          ++(alike ? heldAlike : other);
        }
        // A refused row of a one-row write is told on its desk, or sent again and landed.
        if ((w.status != 400 && w.status != 403 && w.status != 409) || w.sent.size() != 1 || i >= writer_.size())
          continue;
        const int d = writer_[i];
        const bool toldHere =
            std::any_of(takenBack_[size_t(d)].begin(), takenBack_[size_t(d)].end(),
                        [&](const TakenBackSeen& t) { return t.table == w.table && t.row == id; }) ||
            std::any_of(waiting[size_t(d)].begin(), waiting[size_t(d)].end(),
                        [&](const both_changed::WaitingValue& v) { return v.table == w.table && v.rowId == id; }) ||
            heldForRight(d, w.table, id);
        const bool sentAgain = std::any_of(log.begin() + std::ptrdiff_t(i) + 1, log.end(), [&](const auto& later) {
          const size_t k = size_t(&later - log.data());
          return k < writer_.size() && writer_[k] == d && later.table == w.table && later.status >= 200 &&
                 later.status < 300 && std::any_of(later.sent.begin(), later.sent.end(), [&](const Json& row) {
                   return row.value("id", std::string()) == id.toStdString();
                 });
        });
        // Nothing lost where the server holds what it sent (its own earlier
        // write, whose answer was lost, sent again).
        const bool heldAlike = after && trackedColumns().count(w.table) && w.table != u"insurance_claims" && [&] {
          for (const TrackedColumn& c : trackedColumns().at(w.table))
            if (sent.contains(c.name) && !same(w.table, c.name, sent.at(c.name), after->value(c.name, Json())))
              return false;
          return true;
        }();
        if (!toldHere && !sentAgain && !heldAlike)
          faults.push_back(
              who(i) + " of " + name + " was refused (" + std::to_string(w.status) + " " +
              jsonText(w.answer.value("code", Json())).toStdString() + " " +
              jsonText(w.answer.value("message", Json())).toStdString() +
              "), and nothing on its desk tells of it (no unread take-back, no value waiting for a choice)");
      }
    }
    // A take-back tells of a change lost: not of one that landed and had its
    // answer lost, every refusal of which, sent again, found the server
    // holding what it sent.
    const auto landedAnswerLost = [&](int d, const QString& table, const QString& row) {
      const auto at = landedAt.find({d, table, row});
      return at != landedAt.end() && std::any_of(answerLost_.begin(), answerLost_.end(), [&](const auto& lost) {
               const auto& [desk, lostTable, lostRow, from] = lost;
               return desk == d && lostTable == table && lostRow == row &&
                      std::any_of(at->second.begin(), at->second.end(), [from](size_t i) { return i >= from; });
             });
    };
    for (int d = 0; d < int(takenBack_.size()); ++d)
      for (const TakenBackSeen& t : takenBack_[size_t(d)]) {
        const auto found = refusals.find({d, t.table, t.row});
        if (landedAnswerLost(d, t.table, t.row) && found != refusals.end() && found->second.first > 0 &&
            found->second.second == 0)
          faults.push_back("desk " + std::to_string(d + 1) + " tells its change of " +
                           (t.table + u' ' + t.row).toStdString() +
                           " taken back, though every refusal of it found the server holding what it sent");
      }
  }

  // A whole row of the desk of the release before, judged by its stamp: one
  // that landed was made over the row as the server stored it at its stamp
  // (no change stored after its stamp was overwritten), stamped no further
  // past the server's clock than its margin, brought back no removed row and
  // signed no record unseen; one refused left the server's row as it was.
  void checkOlderWrite(const StandInWriteRecord& w, size_t r, const std::string& who,
                       std::vector<std::string>& faults) const {
    const Json& sent = w.sent[r];
    const std::optional<Json>& before = w.before.at(r);
    const std::optional<Json>& after = w.stored.at(r);
    const std::string name = w.table.toStdString() + " " + sent.value("id", std::string());
    ++olderCounts()[w.table.toStdString() + " " +
                    (w.status >= 200 && w.status < 300
                         ? std::string("landed")
                         : std::to_string(w.status) + " " + jsonText(w.answer.value("code", Json())).toStdString())];
    if (w.status < 200 || w.status >= 300) {
      if (before != after)
        faults.push_back(who + " of " + name + " was refused (" + std::to_string(w.status) +
                         "), and the server's row changed all the same");
      return;
    }
    if (!before || !after) return;
    const bool removed = before->value("deleted", false) == Json(true);
    if (removed && after->value("deleted", false) != Json(true))
      faults.push_back(who + " of " + name + ", a whole row of the release before, brought the removed row back");
    if (w.table == u"visit_records" && after->value("status", Json()) == Json("signed") &&
        before->value("status", Json()) != Json("signed"))
      faults.push_back(who + " signed " + name + " as a whole row naming none of its lines");
    if (before == after) return;
    const std::optional<DateTime> stamp = SyncDate::parse(sent.value("updated_at", Json()));
    const std::optional<DateTime> held = SyncDate::parse(before->value("updated_at", Json()));
    const std::optional<DateTime> served = SyncDate::parse(after->value("updated_at", Json()));
    if (!stamp) faults.push_back(who + " of " + name + " landed over the stored row with no readable stamp");
    else if (held && *stamp < *held)
      faults.push_back(who + " of " + name + " stamped " + secondsOf(*stamp).toStdString() +
                       " landed over the row as stored at " + secondsOf(*held).toStdString() + ", after its stamp");
    else if (served && *stamp > served->add(std::chrono::minutes(5)))
      faults.push_back(who + " of " + name + " stamped " + secondsOf(*stamp).toStdString() +
                       " landed, past the server's clock " + secondsOf(*served).toStdString() + " and its margin");
  }
  // How the server answered the release before's writes, over the run.
  static std::map<std::string, long>& olderCounts() {
    static std::map<std::string, long> counts;
    return counts;
  }

  std::string line(int d, int offsetSeconds, AfterStep after) const {
    std::ostringstream out;
    out << "seed " << GetParam() << " step " << step_ << ": desk " << d + 1 << " (clock ";
    out << (offsetSeconds >= 0 ? "+" : "-") << std::abs(offsetSeconds) / 60 << " min";
    if (std::abs(offsetSeconds) % 60) out << " " << std::abs(offsetSeconds) % 60 << " s";
    switch (after) {
      case AfterStep::sync: out << ", syncs"; break;
      case AfterStep::held: out << ", held"; break;
      case AfterStep::none: out << ", does not sync"; break;
      case AfterStep::offline: out << ", offline"; break;
    }
    out << ") ";
    return out.str();
  }

  std::mt19937 rng_;
  std::mt19937 pullRng_;
  // Each desk's clock, seconds ahead of the server's, kept for the whole seed
  // but for a jump now and then (someone sets the computer's clock), drawn
  // apart so that the seed's other draws stay as they were.
  std::mt19937 clockRng_;
  std::vector<int> clockOf_;
  AfterStep after_ = AfterStep::sync;
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <typename T>
  const T& pickOf(const std::vector<T>& all) {
    return all.at(size_t(pick(int(all.size()))));
  }

  // One action of desk `d`; answers what it did, as a readable line's end.
  std::string act(int d);

  // Whether another desk's value of the row stands on the server, landed
  // since desk `d` last pulled: a step of `d` on it crosses that desk.
  bool crossesAnother(const QString& table, const QString& id, int d) const {
    return std::any_of(saved_.begin(), saved_.end(), [&](const SavedValue& s) {
      return s.table == table && s.row == id && s.desk != d && s.landed && s.arrival > pulledAt_.at(size_t(d));
    });
  }
  // A row of `pool` for desk `d` to act on: as drawn, or, on about half the
  // steps (a draw of its own), one that crosses another desk's change where
  // there is one, so that two desks meet on a row far more often than chance
  // has them.
  QString aimed(const std::vector<QString>& pool, const QString& table, int d) {
    const QString drawn = pickOf(pool);
    QString chosen = drawn;
    if (aimAt_ && aimAt_->first == table && std::find(pool.begin(), pool.end(), aimAt_->second) != pool.end()) {
      chosen = aimAt_->second;
    } else if (std::uniform_int_distribution<int>(0, 1)(aimRng_) == 0) {
      std::vector<QString> crossing;
      for (const QString& id : pool)
        if (crossesAnother(table, id, d)) crossing.push_back(id);
      if (!crossing.empty())
        chosen = crossing.at(size_t(std::uniform_int_distribution<int>(0, int(crossing.size()) - 1)(aimRng_)));
    }
    crossed_ = crossed_ || crossesAnother(table, chosen, d);
    return chosen;
  }
  std::mt19937 aimRng_;
  // A step of `road` and its crossing, counted once the step is through.
  struct Counted {
    RunnerRoad road;
    const bool& crossed;
    std::set<int>& seedCrossed;
    ~Counted() {
      auto& [steps, crossings] = roadCounts()[int(road)];
      ++steps;
      if (crossed) {
        ++crossings;
        seedCrossed.insert(int(road));
      }
    }
  };
  // The desk of the release before (its index), and its own draws: whether
  // it takes a step after a step of the others, and all it picks.
  int older_ = -1;
  std::mt19937 olderRng_;
  int pickOlder(int n) { return std::uniform_int_distribution<int>(0, n - 1)(olderRng_); }
  // One step of the desk of the release before; answers what it did.
  std::string actOlder(int d);
  // The writes of the server's log that desk sent and the server took.
  std::vector<size_t> olderLanded_;
  // The roads this seed crossed on.
  std::set<int> seedCrossed_;
  // The row a step aimed at, road and all: another desk's change this desk has not pulled.
  std::optional<std::pair<QString, QString>> aimAt_;
  // Whether this step's row crosses another desk's change.
  bool crossed_ = false;
  // The arrivals counted when each desk last pulled.
  std::vector<long> pulledAt_;
  // Of every road, over the whole run: its steps and its crossings.
  static std::map<int, std::pair<long, long>>& roadCounts() {
    static std::map<int, std::pair<long, long>> counts;
    return counts;
  }

  std::vector<std::unique_ptr<RunnerDesk>> others_;
  std::vector<SavedValue> saved_;
  std::vector<SavedValue> claimed_;
  std::vector<std::string> faults_;
  std::vector<SignedRx> signings_;
  std::vector<SignedConsent> consentSignings_;
  // What each completion of a clinic form was shown: its answers as the store writes them.
  std::vector<SignedConsent> formCompletions_;
  // What each intake's completion with the patient was shown: its allergies and medicines.
  std::vector<SignedConsent> intakeCompletions_;
  // What each visit record's signing page showed of its lines: each note's id and text.
  struct SignedRecord {
    int step = 0;
    int desk = 0;
    QString row;
    std::map<QString, QString> notes;
  };
  std::vector<SignedRecord> recordSignings_;
  // What each completion of a plan line was shown: the line's fee.
  std::vector<SignedConsent> lineCompletions_;
  std::set<std::pair<QString, QString>> touched_;
  std::vector<int> pushes_;
  // Which desk sent each write of the server's log.
  std::vector<int> writer_;
  std::vector<std::set<QString>> takenBackIds_;
  std::vector<std::vector<TakenBackSeen>> takenBack_;
  // The rows of each desk whose change's answer was lost after the server
  // wrote it, with the server's log of writes as long as it was then.
  std::vector<std::tuple<int, QString, QString, size_t>> answerLost_;
  long arrivals_ = 0;
  // The last line logged before this seed's first step.
  std::optional<QString> logFrom_;
  int step_ = 0;
  std::vector<QString> patients_, visits_, reminders_, prescriptions_, planLines_, consents_, forms_, records_,
      visitNotes_, stockItems_, stockCounts_, claims_, intakes_;

  // The later roads' own draws (whether a step takes one, and all it picks).
  std::mt19937 laterRng_;
  int pickLater(int n) { return std::uniform_int_distribution<int>(0, n - 1)(laterRng_); }
  std::set<std::string> sumsFaulted_;
  // What is wrong with any claim's sums or any item's stock on the server or a desk, named by `when`.
  void checkSums(const std::string& when);
};

// A claim with these lines, split as the claim builder saves them under a
// contract whose patient pays 30 %: each line with its part of the split.
InsuranceClaim claimSplitOver(InsuranceClaim claim, const QString& lines) {
  const QList<ClaimLine> decoded = ClaimBuilder::decodeLines(lines);
  QList<EstimateLine> fees;
  for (const ClaimLine& l : decoded) fees.append({l.procedure.code, l.procedure.fee});
  const std::optional<InsuranceEstimate> split = estimateClaim(fees, ContractTerms{30, {}});
  if (!split) throw std::runtime_error("no split of the claim's lines");
  claim.proceduresList = ClaimBuilder::encodeLines(decoded, split->lines);
  claim.totalAmount = 0;
  for (const ClaimLine& l : decoded) claim.totalAmount += l.procedure.fee;
  claim.insurerShare = split->insurerTotal.toReal();
  claim.patientShare = split->patientTotal.toReal();
  return claim;
}

const std::vector<QString> kRunnerPhrases = {QStringLiteral("call first"), QStringLiteral("bring the x-rays"),
                                             QStringLiteral("late by 10 min"), QStringLiteral("needs a ride"),
                                             QStringLiteral("prefers mornings")};

std::string SeededDesksTest::act(int d) {
  RunnerDesk& here = desk(d);
  const QString tag = QStringLiteral(" #%1").arg(step_);
  const QString phrase = pickOf(kRunnerPhrases) + tag;
  RunnerRoad road = RunnerRoad(pick(kFirstRoads));
  if (const int later = pickLater(kDrawnRoads); later >= kFirstRoads) road = RunnerRoad(later);
  // On about a third of the steps (a draw of their own), a desk that has
  // not pulled another desk's change acts on that row, by a road of its table.
  aimAt_.reset();
  if (std::uniform_int_distribution<int>(0, 2)(aimRng_) == 0) {
    std::vector<std::pair<QString, QString>> crossings;
    for (const SavedValue& s : saved_)
      if (s.desk != d && s.landed && s.arrival > pulledAt_.at(size_t(d)) &&
          std::find(crossings.begin(), crossings.end(), std::pair(s.table, s.row)) == crossings.end())
        crossings.emplace_back(s.table, s.row);
    std::vector<RunnerRoad> roads;
    if (!crossings.empty()) {
      aimAt_ = crossings.at(size_t(std::uniform_int_distribution<int>(0, int(crossings.size()) - 1)(aimRng_)));
      for (int r = 0; r < kDrawnRoads; ++r)
        if (const char* t = roadTable(RunnerRoad(r)); t && aimAt_->first == QLatin1String(t))
          roads.push_back(RunnerRoad(r));
    }
    if (!roads.empty()) road = roads.at(size_t(std::uniform_int_distribution<int>(0, int(roads.size()) - 1)(aimRng_)));
    else aimAt_.reset();
  }
  // Until her desk learns of a right the owner took from her member, half
  // her steps (a draw of their own) take a road that needs it.
  if (d == withdrawnFrom_ && withdrawnRight_ && here.permissions->can(*withdrawnRight_) && pickRole(2) == 0) {
    std::vector<RunnerRoad> needing;
    for (int r = 0; r < kDrawnRoads; ++r)
      if (roadRight(RunnerRoad(r)) == withdrawnRight_) needing.push_back(RunnerRoad(r));
    road = needing.at(size_t(pickRole(int(needing.size()))));
    aimAt_.reset();
  }
  // The screens offer a member only what her rights allow, as her desk holds them.
  if (const std::optional<Capability> right = roadRight(road); right && !here.permissions->can(*right)) {
    std::vector<RunnerRoad> hers;
    for (int r = 0; r < kDrawnRoads; ++r)
      if (const auto needs = roadRight(RunnerRoad(r)); !needs || here.permissions->can(*needs))
        hers.push_back(RunnerRoad(r));
    road = hers.at(size_t(pickRole(int(hers.size()))));
    aimAt_.reset();
  }
  const bool laterRoad = int(road) >= kFirstRoads;
  crossed_ = false;
  const Counted counted{road, crossed_, seedCrossed_};
  std::ostringstream out;
  claimed_.clear();
  try {
    Cells before = deskSnapshot(d);
    const Cells shown = before;
    // Now and then an online desk pulls while its page stands open on the row
    // it read, before the member saves: the write is made over what the page
    // showed, and what the pull brought is not the member's (so the values
    // said saved are read after it). Its own draw keeps the seeds' other
    // draws as they were.
    const auto pullWhileShown = [&] {
      // A step on a row another desk changed pulls that change while its
      // page stands open half the time: the crossing a signing over an
      // unseen change needs.
      if (after_ != AfterStep::sync ||
          std::uniform_int_distribution<int>(0, crossed_ ? 1 : 3)(laterRoad ? laterRng_ : pullRng_) != 0)
        return;
      syncDesk(d, true);
      before = deskSnapshot(d);
      out << "pulls while its page shows the row, then ";
    };
    switch (road) {
      case RunnerRoad::patientPhone:
      case RunnerRoad::patientHistory: {
        const QString id = aimed(patients_, QStringLiteral("patients"), d);
        const std::optional<Patient> opened = runTask(here.patients->getPatientById(id));
        if (!opened) return "finds no patient " + id.toStdString() + " here";
        pullWhileShown();
        Patient edited = *opened;
        const bool phone = road == RunnerRoad::patientPhone;
        if (phone) edited.phoneNumber = QStringLiteral("0912%1").arg(1000000 + step_ * 37 + d, 7, 10, QChar(u'0'));
        else edited.medicalHistoryNotes = phrase;
        out << "saves patient " << id.toStdString() << (phone ? " phone " : " history notes ")
            << quotedText(phone ? *edited.phoneNumber : phrase);
        const Patient kept = runTask(here.patients->savePatientEdit(edited, *opened));
        if (phone)
          note(d, QStringLiteral("patients"), id, QStringLiteral("phone_number"), textOrNone(kept.phoneNumber));
        else
          note(d, QStringLiteral("patients"), id, QStringLiteral("medical_history_notes"),
               textOrNone(kept.medicalHistoryNotes));
        break;
      }
      case RunnerRoad::visitNotes:
      case RunnerRoad::visitTimes: {
        const QString id = aimed(visits_, QStringLiteral("appointments"), d);
        const std::optional<Appointment> opened = here.visit(id);
        if (!opened) return "finds no visit " + id.toStdString() + " here";
        pullWhileShown();
        Appointment edited = *opened;
        if (road == RunnerRoad::visitNotes) {
          edited.notes = phrase;
          out << "saves visit " << id.toStdString() << " notes " << quotedText(phrase);
          runTask(here.appointments->saveAppointmentEdit(edited, *opened));
          note(d, QStringLiteral("appointments"), id, QStringLiteral("notes"), phrase);
        } else {
          const int minutes = (1 + pick(4)) * 15 * (pick(2) ? 1 : -1);
          edited = opened->moved(opened->startTime.add(std::chrono::minutes(minutes)),
                                 opened->endTime.add(std::chrono::minutes(minutes)));
          out << "moves visit " << id.toStdString() << " by " << minutes << " min";
          runTask(here.appointments->saveAppointmentEdit(edited, *opened));
          note(d, QStringLiteral("appointments"), id, QStringLiteral("start_time"), secondsOf(edited.startTime));
          note(d, QStringLiteral("appointments"), id, QStringLiteral("end_time"), secondsOf(edited.endTime));
        }
        break;
      }
      case RunnerRoad::visitStatus: {
        const QString id = aimed(visits_, QStringLiteral("appointments"), d);
        const std::optional<Appointment> shown = here.visit(id);
        if (!shown) return "finds no visit " + id.toStdString() + " here";
        pullWhileShown();
        static const std::vector<QString> marks = {QStringLiteral("arrived"), QStringLiteral("confirmed"),
                                                   QStringLiteral("cancelled")};
        // The menu offers the marks the visit does not hold.
        std::vector<QString> offered;
        for (const QString& m : marks)
          if (m != shown->visitStatus) offered.push_back(m);
        const QString mark = pickOf(offered);
        out << "marks visit " << id.toStdString() << " " << mark.toStdString() << " (shown "
            << shown->visitStatus.toStdString() << ")";
        const VisitStatusWritten w =
            runTask(here.appointments->setVisitStatusFrom({id, shown->visitStatus, mark, std::nullopt}));
        if (w.outcome != GuardedWrite::written || !w.after) {
          out << " -> not written here (" << (w.outcome == GuardedWrite::gone ? "gone" : "changed") << ")";
          return out.str();
        }
        note(d, QStringLiteral("appointments"), id, QStringLiteral("visit_status"), w.after->visitStatus);
        break;
      }
      case RunnerRoad::visitConfirmation: {
        const QString id = aimed(visits_, QStringLiteral("appointments"), d);
        const std::optional<Appointment> shown = here.visit(id);
        if (!shown) return "finds no visit " + id.toStdString() + " here";
        pullWhileShown();
        static const std::vector<QString> answers = {QStringLiteral("left_message"), QStringLiteral("confirmed"),
                                                     QStringLiteral("declined")};
        std::vector<QString> offered;
        for (const QString& a : answers)
          if (a != shown->confirmationStatus) offered.push_back(a);
        const QString answer = pickOf(offered);
        out << "records visit " << id.toStdString() << " confirmation " << answer.toStdString() << " (shown "
            << shown->confirmationStatus.toStdString() << ")";
        const GuardedWrite w =
            runTask(here.appointments->setConfirmationStatusFrom(id, shown->confirmationStatus, answer));
        if (w != GuardedWrite::written) {
          out << " -> not written here";
          return out.str();
        }
        note(d, QStringLiteral("appointments"), id, QStringLiteral("confirmation_status"), answer);
        break;
      }
      case RunnerRoad::reminderAdded: {
        Reminder r;
        r.id = QStringLiteral("r-%1").arg(step_);
        r.patientId = pickOf(patients_);
        r.type = ReminderType::custom;
        r.title = phrase;
        r.dueDate = DateTime::utc(2030, 5, 1 + step_ % 27, 9, 0);
        out << "adds reminder " << r.id.toStdString() << " " << quotedText(phrase);
        runTask(here.reminders->saveReminder(r));
        reminders_.push_back(r.id);
        note(d, QStringLiteral("reminders"), r.id, QStringLiteral("title"), r.title);
        note(d, QStringLiteral("reminders"), r.id, QStringLiteral("status"), r.status);
        break;
      }
      case RunnerRoad::reminderTitle:
      case RunnerRoad::reminderStatus: {
        const QString id = aimed(reminders_, QStringLiteral("reminders"), d);
        std::optional<Reminder> shown;
        for (const QString& p : patients_)
          for (const Reminder& r : runTask(here.reminders->getRemindersForPatient(p)))
            if (r.id == id) shown = r;
        if (!shown) return "finds no reminder " + id.toStdString() + " here";
        pullWhileShown();
        if (road == RunnerRoad::reminderTitle) {
          Reminder edited = *shown;
          edited.title = phrase;
          out << "renames reminder " << id.toStdString() << " " << quotedText(phrase);
          runTask(here.reminders->saveReminder(edited));
          // The app's own re-saves (the follow-up automation's) leave a
          // reminder removed meanwhile as it is, and say nothing.
          if (deskCells(here, QStringLiteral("reminders"), id)->at(QStringLiteral("deleted")) == u"1") {
            out << " -> not written here (removed)";
            return out.str();
          }
          note(d, QStringLiteral("reminders"), id, QStringLiteral("title"), phrase);
        } else {
          const QString to = shown->status == u"pending" ? QStringLiteral("done") : QStringLiteral("pending");
          out << "marks reminder " << id.toStdString() << " " << to.toStdString() << " (shown "
              << shown->status.toStdString() << ")";
          runTask(here.reminders->updateStatusFrom(id, shown->status, to));
          note(d, QStringLiteral("reminders"), id, QStringLiteral("status"), to);
        }
        break;
      }
      case RunnerRoad::rxAdded: {
        Prescription p;
        p.id = QStringLiteral("rx-%1").arg(step_);
        p.patientId = pickOf(patients_);
        p.date = DateTime::utc(2030, 3, 4, 9, 0);
        Medication m;
        m.name = QStringLiteral("Amoxicillin 500 mg");
        m.dose = QStringLiteral("%1 capsules").arg(1 + pick(3));
        p.medicationsJson = encodeMedications({m});
        p.doctorName = QStringLiteral("Dr Owner");
        p.status = QStringLiteral("draft");
        out << "adds prescription draft " << p.id.toStdString() << " " << quotedText(m.dose);
        runTask(here.prescriptions->savePrescription(p));
        prescriptions_.push_back(p.id);
        note(d, QStringLiteral("prescriptions"), p.id, QStringLiteral("medications_json"), p.medicationsJson);
        note(d, QStringLiteral("prescriptions"), p.id, QStringLiteral("status"), p.status);
        break;
      }
      case RunnerRoad::rxEdited:
      case RunnerRoad::rxSigned: {
        const QString id = aimed(prescriptions_, QStringLiteral("prescriptions"), d);
        const std::optional<Prescription> opened = runTask(here.prescriptions->getPrescriptionById(id));
        if (!opened) return "finds no prescription " + id.toStdString() + " here";
        pullWhileShown();
        Prescription edited = *opened;
        if (road == RunnerRoad::rxEdited) {
          if (pick(2)) {
            Medication m;
            m.name = QStringLiteral("Ibuprofen 400 mg");
            m.dose = QStringLiteral("%1 tablets").arg(1 + step_);
            edited.medicationsJson = encodeMedications({m});
            out << "edits prescription " << id.toStdString() << " to " << quotedText(m.name + u' ' + m.dose);
            runTask(here.prescriptions->savePrescriptionEdit(edited, *opened));
            note(d, QStringLiteral("prescriptions"), id, QStringLiteral("medications_json"), edited.medicationsJson);
          } else {
            edited.notes = phrase;
            out << "edits prescription " << id.toStdString() << " notes " << quotedText(phrase);
            runTask(here.prescriptions->savePrescriptionEdit(edited, *opened));
            note(d, QStringLiteral("prescriptions"), id, QStringLiteral("notes"), phrase);
          }
        } else {
          edited.status = QStringLiteral("signed");
          edited.signedAt = SyncClock::now();
          edited.doctorName = QStringLiteral("Dr Desk %1").arg(d + 1);
          out << "signs prescription " << id.toStdString() << " (shown " << opened->status.toStdString() << ")";
          runTask(here.prescriptions->savePrescriptionEdit(edited, *opened));
          note(d, QStringLiteral("prescriptions"), id, QStringLiteral("status"), edited.status);
          note(d, QStringLiteral("prescriptions"), id, QStringLiteral("doctor_name"), edited.doctorName);
          signings_.push_back({step_, d, id, edited.doctorName, edited.medicationsJson, textOrNone(edited.notes)});
        }
        break;
      }
      case RunnerRoad::visitRemoved: {
        const QString id = aimed(visits_, QStringLiteral("appointments"), d);
        if (!here.visit(id)) return "finds no visit " + id.toStdString() + " here";
        out << "removes visit " << id.toStdString();
        runTask(here.appointments->deleteAppointment(id));
        note(d, QStringLiteral("appointments"), id, QStringLiteral("deleted"), QStringLiteral("1"));
        break;
      }
      case RunnerRoad::reminderRemoved:
      case RunnerRoad::reminderRestored: {
        const QString id = aimed(reminders_, QStringLiteral("reminders"), d);
        const auto cells = deskCells(here, QStringLiteral("reminders"), id);
        if (!cells) return "finds no reminder " + id.toStdString() + " here";
        const bool removed = cells->at(QStringLiteral("deleted")) == u"1";
        if (road == RunnerRoad::reminderRemoved) {
          if (removed) return "finds reminder " + id.toStdString() + " removed here";
          out << "removes reminder " << id.toStdString();
          runTask(here.reminders->deleteReminder(id));
          note(d, QStringLiteral("reminders"), id, QStringLiteral("deleted"), QStringLiteral("1"));
        } else {
          if (!removed) return "finds reminder " + id.toStdString() + " not removed here";
          out << "undoes the removal of reminder " << id.toStdString();
          runTask(here.reminders->restoreReminder(id));
          note(d, QStringLiteral("reminders"), id, QStringLiteral("deleted"), QStringLiteral("0"));
        }
        break;
      }
      case RunnerRoad::planFee: {
        const QString id = aimed(planLines_, QStringLiteral("treatment_plan_items"), d);
        // The fee dialog offers the fee as the page holds it, and the new fee is set over it.
        std::optional<TreatmentPlanItem> shown;
        for (const TreatmentPlanItem& line : runTask(here.plans->getItemsForPlan(QStringLiteral("plan-1"))))
          if (line.id == id) shown = line;
        if (!shown) return "finds no plan line " + id.toStdString() + " here";
        const double fee = double(5 + pick(20)) * 100000;
        pullWhileShown();
        out << "changes plan line " << id.toStdString() << " fee from " << amountText(shown->fee.toReal()).toStdString()
            << " to " << amountText(fee).toStdString();
        runTask(here.plans->updateItemFee(id, Money::fromReal(fee), shown->fee));
        note(d, QStringLiteral("treatment_plan_items"), id, QStringLiteral("fee"), amountText(fee));
        break;
      }
      case RunnerRoad::consentAdded: {
        Consent c{.id = QStringLiteral("c-%1").arg(step_ + 10),
                  .patientId = pickOf(patients_),
                  .type = ConsentType::treatment,
                  .title = QStringLiteral("Extraction consent"),
                  .body = QStringLiteral("Removal of tooth %1.").arg(30 + pick(19)),
                  .status = QStringLiteral("draft"),
                  .createdAt = DateTime::utc(2030, 3, 4, 9, 0)};
        out << "adds consent draft " << c.id.toStdString() << " " << quotedText(c.body);
        runTask(here.consents->saveConsent(c, std::nullopt));
        consents_.push_back(c.id);
        note(d, QStringLiteral("consents"), c.id, QStringLiteral("body"), c.body);
        note(d, QStringLiteral("consents"), c.id, QStringLiteral("status"), c.status);
        break;
      }
      case RunnerRoad::formAnswered:
      case RunnerRoad::formCompleted:
      case RunnerRoad::formRemoved: {
        const QString id = aimed(forms_, QStringLiteral("form_submissions"), d);
        std::optional<FormSubmission> shown;
        for (const QString& p : patients_)
          for (const FormSubmission& f : runTask(here.forms->getSubmissionsForPatient(p)))
            if (f.id == id) shown = f;
        if (!shown) return "finds no form " + id.toStdString() + " here";
        if (road == RunnerRoad::formRemoved) {
          out << "removes form " << id.toStdString() << " (shown " << shown->status.toStdString() << ")";
          runTask(here.forms->deleteSubmission(id));
          note(d, QStringLiteral("form_submissions"), id, QStringLiteral("deleted"), QStringLiteral("1"));
          break;
        }
        if (shown->status == u"completed") return "finds form " + id.toStdString() + " completed here";
        pullWhileShown();
        FormSubmission written = *shown;
        if (road == RunnerRoad::formAnswered) {
          written.answers["fasting"] = phrase.toStdString();
          out << "answers form " << id.toStdString() << " fasting " << quotedText(phrase);
        } else {
          written.status = QStringLiteral("completed");
          written.signedAt = SyncClock::now().truncatedToSeconds();
          written.signerName = QStringLiteral("Patient at desk %1").arg(d + 1);
          out << "completes form " << id.toStdString() << " over " << quotedText(toJsonText(shown->answers));
        }
        runTask(here.forms->saveSubmission(written, shown));
        // What the store wrote, as the runner compares it.
        const QString answers =
            deskCells(here, QStringLiteral("form_submissions"), id)->at(QStringLiteral("answers_json"));
        note(d, QStringLiteral("form_submissions"), id, QStringLiteral("status"), written.status);
        if (road == RunnerRoad::formCompleted) formCompletions_.push_back({step_, d, id, answers});
        break;
      }
      case RunnerRoad::intakeAnswered:
      case RunnerRoad::intakeCompleted: {
        const QString id = aimed(intakes_, QStringLiteral("intake_forms"), d);
        const std::optional<IntakeForm> shown = runTask(here.intakes->getFormById(id));
        if (!shown) return "finds no intake " + id.toStdString() + " here";
        if (shown->status == u"completed") return "finds intake " + id.toStdString() + " completed here";
        pullWhileShown();
        IntakeForm written = *shown;
        if (road == RunnerRoad::intakeAnswered) {
          const bool allergy = pick(2) == 0;
          (allergy ? written.allergies : written.medications) = phrase;
          out << "answers intake " << id.toStdString() << (allergy ? " allergies " : " medications ")
              << quotedText(phrase);
          runTask(here.intakes->saveIntakeEdit(written, *shown));
          note(d, QStringLiteral("intake_forms"), id,
               allergy ? QStringLiteral("allergies") : QStringLiteral("medications"), phrase);
        } else {
          written.status = QStringLiteral("completed");
          written.signerName = QStringLiteral("Patient at desk %1").arg(d + 1);
          written.signedAt = SyncClock::now().truncatedToSeconds();
          out << "has intake " << id.toStdString() << " completed over allergies " << quotedText(shown->allergies)
              << ", medications " << quotedText(shown->medications);
          runTask(here.intakes->saveIntakeEdit(written, *shown));
          note(d, QStringLiteral("intake_forms"), id, QStringLiteral("status"), written.status);
          intakeCompletions_.push_back({step_, d, id, shown->allergies + u'|' + shown->medications});
        }
        break;
      }
      case RunnerRoad::formRestored: {
        const QString id = aimed(forms_, QStringLiteral("form_submissions"), d);
        const auto cells = deskCells(here, QStringLiteral("form_submissions"), id);
        if (!cells || cells->at(QStringLiteral("deleted")) != u"1")
          return "finds form " + id.toStdString() + " not removed here";
        out << "undoes the removal of form " << id.toStdString();
        runTask(here.forms->restoreSubmission(id));
        note(d, QStringLiteral("form_submissions"), id, QStringLiteral("deleted"), QStringLiteral("0"));
        break;
      }
      case RunnerRoad::visitNoteAdded:
      case RunnerRoad::visitNoteCorrected:
      case RunnerRoad::visitRecordSigned: {
        const QString recordId = aimed(records_, QStringLiteral("visit_records"), d);
        const std::optional<VisitRecord> record = runTask(here.wrapups->getRecord(recordId));
        if (!record) return "finds no visit record " + recordId.toStdString() + " here";
        if (record->status == u"signed") return "finds visit record " + recordId.toStdString() + " signed here";
        const QList<VisitNote> notes = runTask(here.visitNotes->notesFor(recordId));
        if (road == RunnerRoad::visitRecordSigned) {
          const QList<ClinicalEntry> rows = runTask(here.wrapups->entriesFor(recordId));
          pullWhileShown();
          VisitRecord signedRecord = *record;
          signedRecord.summary = QStringLiteral("Seen at desk %1, step %2.").arg(d + 1).arg(step_);
          signedRecord.outcome = VisitOutcome::done;
          out << "signs visit record " << recordId.toStdString() << " over " << notes.size() << " notes";
          runTask(
              here.wrapups->signAsShown(signedRecord, RecordAsShown{.record = *record, .notes = notes, .rows = rows}));
          note(d, QStringLiteral("visit_records"), recordId, QStringLiteral("status"), QStringLiteral("signed"));
          std::map<QString, QString> shown;
          for (const VisitNote& n : notes)
            if (!n.deleted) shown[n.id] = n.body;
          recordSignings_.push_back({step_, d, recordId, std::move(shown)});
          break;
        }
        VisitNote line;
        if (road == RunnerRoad::visitNoteAdded || notes.isEmpty()) {
          line.id = QStringLiteral("n-%1").arg(step_);
          line.patientId = record->patientId;
          line.recordId = recordId;
          line.kind = VisitNoteKind::narrative;
          line.writtenAt = line.createdAt = DateTime::utc(2030, 3, 4, 9, 30);
          visitNotes_.push_back(line.id);
          out << "adds to visit record " << recordId.toStdString() << " the line " << line.id.toStdString();
        } else {
          line = notes.at(qsizetype(pick(int(notes.size()))));
          pullWhileShown();
          out << "corrects line " << line.id.toStdString() << " of visit record " << recordId.toStdString();
        }
        line.body = QStringLiteral("Ibuprofen 400 mg given, %1.").arg(phrase);
        out << " to " << quotedText(line.body);
        runTask(here.visitNotes->saveNote(line));
        note(d, QStringLiteral("visit_notes"), line.id, QStringLiteral("body"), line.body);
        break;
      }
      case RunnerRoad::planLineCompleted: {
        const QString id = aimed(planLines_, QStringLiteral("treatment_plan_items"), d);
        std::optional<TreatmentPlanItem> shown;
        for (const TreatmentPlanItem& line : runTask(here.plans->getItemsForPlan(QStringLiteral("plan-1"))))
          if (line.id == id) shown = line;
        if (!shown) return "finds no plan line " + id.toStdString() + " here";
        if (shown->status == PlanCodes::completed) return "finds plan line " + id.toStdString() + " completed here";
        pullWhileShown();
        PlanLineCompletion completion;
        completion.lineId = id;
        completion.shownFee = shown->fee;
        completion.shown = *shown;
        completion.charge = [](const TreatmentPlanItem&, const QString&, const DateTime&) {
          return std::optional<LedgerEntry>();
        };
        out << "completes plan line " << id.toStdString() << " at " << amountText(shown->fee.toReal()).toStdString();
        runTask(here.plans->completeItem(completion));
        note(d, QStringLiteral("treatment_plan_items"), id, QStringLiteral("status"), PlanCodes::completed);
        lineCompletions_.push_back({step_, d, id, amountText(shown->fee.toReal())});
        break;
      }
      case RunnerRoad::consentRestored: {
        const QString id = aimed(consents_, QStringLiteral("consents"), d);
        const auto cells = deskCells(here, QStringLiteral("consents"), id);
        if (!cells || cells->at(QStringLiteral("deleted")) != u"1")
          return "finds consent " + id.toStdString() + " not removed here";
        out << "undoes the removal of consent " << id.toStdString();
        runTask(here.consents->restoreConsent(id));
        note(d, QStringLiteral("consents"), id, QStringLiteral("deleted"), QStringLiteral("0"));
        break;
      }
      case RunnerRoad::consentReworded:
      case RunnerRoad::consentSigned:
      case RunnerRoad::consentRemoved: {
        const QString id = aimed(consents_, QStringLiteral("consents"), d);
        std::optional<Consent> shown;
        for (const QString& p : patients_)
          for (const Consent& c : runTask(here.consents->getConsentsForPatient(p)))
            if (c.id == id) shown = c;
        if (!shown) return "finds no consent " + id.toStdString() + " here";
        if (road == RunnerRoad::consentRemoved) {
          out << "removes consent " << id.toStdString() << " (shown " << shown->status.toStdString() << ")";
          runTask(here.consents->deleteConsent(id));
          note(d, QStringLiteral("consents"), id, QStringLiteral("deleted"), QStringLiteral("1"));
          break;
        }
        if (shown->status == u"signed") return "finds consent " + id.toStdString() + " signed here";
        pullWhileShown();
        Consent written = *shown;
        if (road == RunnerRoad::consentReworded) {
          written.body = QStringLiteral("Removal of tooth %1, %2.").arg(30 + pick(19)).arg(phrase);
          out << "rewords consent " << id.toStdString() << " " << quotedText(written.body);
        } else {
          written.status = QStringLiteral("signed");
          written.signedAt = SyncClock::now().truncatedToSeconds();
          written.signerName = QStringLiteral("Patient at desk %1").arg(d + 1);
          out << "has consent " << id.toStdString() << " signed over " << quotedText(shown->body);
        }
        runTask(here.consents->saveConsent(written, shown));
        note(d, QStringLiteral("consents"), id, QStringLiteral("body"), written.body);
        note(d, QStringLiteral("consents"), id, QStringLiteral("status"), written.status);
        if (road == RunnerRoad::consentSigned)
          consentSignings_.push_back(
              {step_, d, id, written.body, textOrNone(written.signerName), secondsOf(written.signedAt)});
        break;
      }
      case RunnerRoad::stockCounted: {
        const QString id = stockItems_.at(size_t(pickLater(int(stockItems_.size()))));
        // Another desk's count of the item this desk has not pulled.
        crossed_ = std::any_of(saved_.begin(), saved_.end(), [&](const SavedValue& s) {
          return s.table == u"inventory_transactions" && s.desk != d && s.landed && s.arrival > pulledAt_.at(size_t(d));
        });
        // As the item dialog opens: the item as the stock page lists it, and
        // the count it opens over.
        std::optional<InventoryItem> shown;
        for (const InventoryItem& item : runTask(here.items->getAllItems()))
          if (item.id == id) shown = item;
        if (!shown) return "finds no item " + id.toStdString() + " here";
        const std::optional<QString> follows = runTask(here.items->latestCountId(id));
        pullWhileShown();
        // The member counts the shelf and saves the dialog with that figure in "On hand".
        const qint64 counted = pickLater(2) ? shown->quantity : qint64(5 + pickLater(200));
        out << "counts item " << id.toStdString() << ": " << counted << " (shown " << shown->quantity << ")";
        const std::vector<OutboxEntry> queuedBefore = here.queuedEntries(QStringLiteral("inventory_transactions"));
        const qint64 lastBefore = queuedBefore.empty() ? 0 : queuedBefore.back().id;
        const InventoryItemForm form{shown->name, counted, shown->reorderLevel, shown->unit, shown->note};
        runTask(saveInventoryEdit(*here.items, InventoryEdit{*shown, form}, follows));
        std::optional<QString> move;
        for (const OutboxEntry& e : here.queuedEntries(QStringLiteral("inventory_transactions")))
          if (e.id > lastBefore) move = e.rowId;
        if (!move) {
          faults_.push_back("step " + std::to_string(step_) + ": desk " + std::to_string(d + 1) + " counted " +
                            std::to_string(counted) + " of item " + id.toStdString() +
                            ", said saved, and queued no count");
          break;
        }
        out << " as " << move->toStdString();
        if (std::find(stockCounts_.begin(), stockCounts_.end(), *move) == stockCounts_.end())
          stockCounts_.push_back(*move);
        const QString table = QStringLiteral("inventory_transactions");
        const QString holds = [&] {
          const auto cells = deskCells(here, table, *move);
          return cells ? cells->at(QStringLiteral("resulting_qty")) : QStringLiteral("(no row)");
        }();
        if (holds == QString::number(counted)) {
          note(d, table, *move, QStringLiteral("reason"), QStringLiteral("count"));
          note(d, table, *move, QStringLiteral("resulting_qty"), QString::number(counted));
        } else {
          // Made over another desk's count of the same stock, pulled since the
          // dialog opened: the desk holds that count until the server weighs
          // the two, and what this one counted is said saved all the same.
          out << " over the count " << quotedText(holds) << " pulled meanwhile";
          saved_.push_back(
              SavedValue{step_, d, table, *move, QStringLiteral("resulting_qty"), QString::number(counted), holds});
          touched_.insert({table, *move});
        }
        break;
      }
      case RunnerRoad::claimLines: {
        const QString id = claims_.at(size_t(pickLater(int(claims_.size()))));
        crossed_ = crossesAnother(QStringLiteral("insurance_claims"), id, d);
        std::optional<InsuranceClaim> shown;
        for (const QString& p : patients_)
          for (const InsuranceClaim& c : runTask(here.claims->getClaimsForPatient(p)))
            if (c.id == id) shown = c;
        if (!shown) return "finds no claim " + id.toStdString() + " here";
        if (!ClaimStatus::isEditable(shown->status)) return "finds claim " + id.toStdString() + " filed here";
        pullWhileShown();
        Json lines = tryParseJson(shown->proceduresList).value_or(Json::array());
        const auto cells = claimCells(shown->proceduresList, Json(), Json(), Json());
        std::vector<const RunnerClaimLine*> absent;
        for (const RunnerClaimLine& l : claimLinePool())
          if (cells.at(QString::fromLatin1(l.cell)) == u"0") absent.push_back(&l);
        // The builder keeps one line at the least; it adds a line the claim does not hold.
        const bool adds = !absent.empty() && (lines.size() <= 1 || pickLater(2));
        QString cell;
        if (adds) {
          const RunnerClaimLine& l = *absent.at(size_t(pickLater(int(absent.size()))));
          Json item{{"code", l.code}, {"description", l.code}, {"fee", l.fee}};
          if (l.tooth) item["tooth"] = *l.tooth;
          lines.push_back(std::move(item));
          cell = QString::fromLatin1(l.cell);
          out << "adds to claim " << id.toStdString() << " the " << l.cell;
        } else {
          const size_t off = size_t(pickLater(int(lines.size())));
          const QString offText = toJsonText(Json::array({lines.at(off)}));
          for (const auto& [name, held] : claimCells(offText, Json(), Json(), Json()))
            if (held == u"1" && name.startsWith(u"line ")) cell = name;
          lines.erase(lines.begin() + std::ptrdiff_t(off));
          out << "takes off claim " << id.toStdString() << " the " << cell.toStdString();
        }
        const InsuranceClaim edited = claimSplitOver(*shown, toJsonText(lines));
        out << " (" << amountText(edited.totalAmount).toStdString() << " split "
            << amountText(*edited.insurerShare).toStdString() << " + " << amountText(*edited.patientShare).toStdString()
            << ")";
        runTask(here.claims->saveClaimEdit(edited, *shown));
        note(d, QStringLiteral("insurance_claims"), id, cell, adds ? QStringLiteral("1") : QStringLiteral("0"));
        break;
      }
      // Drawn apart, never here: actOlder, syncAfterStep and withdrawRight take them.
      case RunnerRoad::olderWholeRow:
      case RunnerRoad::olderRecordSigned:
      case RunnerRoad::faultAnswerLost:
      case RunnerRoad::faultServerError:
      case RunnerRoad::faultDropped:
      case RunnerRoad::pullWhileQueued:
      case RunnerRoad::rightWithdrawn: return "takes no road of the drawn desks";
    }
    saved(d, before, shown,
          road == RunnerRoad::rxSigned || road == RunnerRoad::consentSigned || road == RunnerRoad::formCompleted ||
              road == RunnerRoad::visitRecordSigned || road == RunnerRoad::planLineCompleted ||
              road == RunnerRoad::intakeCompleted);
  } catch (const std::exception& e) {
    out << " -> refused here: " << e.what();
    return out.str();
  }
  out << " -> saved";
  return out.str();
}

std::string SeededDesksTest::actOlder(int d) {
  RunnerDesk& here = desk(d);
  const RunnerRoad road = pickOlder(6) == 0 ? RunnerRoad::olderRecordSigned : RunnerRoad::olderWholeRow;
  crossed_ = false;
  const Counted counted{road, crossed_, seedCrossed_};
  // Its rows: those its member's screens of that release saved whole.
  std::vector<std::pair<QString, QString>> pool;
  if (road == RunnerRoad::olderRecordSigned) {
    for (const QString& id : records_) pool.emplace_back(QStringLiteral("visit_records"), id);
  } else {
    for (const QString& id : patients_) pool.emplace_back(QStringLiteral("patients"), id);
    for (const QString& id : visits_) pool.emplace_back(QStringLiteral("appointments"), id);
    for (const QString& id : reminders_) pool.emplace_back(QStringLiteral("reminders"), id);
  }
  // Aimed at another desk's change it has not pulled, on three steps of four where there is one.
  std::vector<std::pair<QString, QString>> crossing;
  for (const auto& [table, id] : pool)
    if (crossesAnother(table, id, d)) crossing.emplace_back(table, id);
  const auto& from = !crossing.empty() && pickOlder(4) != 0 ? crossing : pool;
  const auto [table, id] = from.at(size_t(pickOlder(int(from.size()))));
  crossed_ = crossesAnother(table, id, d);
  const bool stamped = pickOlder(6) != 0;
  std::ostringstream out;
  out << (stamped ? "" : "stamping none, ");
  const auto cells = deskCells(here, table, id);
  if (!cells) return out.str() + "finds no " + (table + u' ' + id).toStdString() + " here";
  if (cells->count(QStringLiteral("deleted")) && cells->at(QStringLiteral("deleted")) == u"1")
    return out.str() + "finds " + (table + u' ' + id).toStdString() + " removed here";
  if (table == u"visit_records" && cells->at(QStringLiteral("status")) == u"signed")
    return out.str() + "finds visit record " + id.toStdString() + " signed here";
  claimed_.clear();
  const Cells before = deskSnapshot(d);
  const QString phrase = pickOf(kRunnerPhrases) + QStringLiteral(" #%1 (older)").arg(step_);
  if (table == u"patients") {
    const bool phone = pickOlder(2) == 0;
    const QString value = phone ? QStringLiteral("0935%1").arg(1000000 + step_ * 37, 7, 10, QChar(u'0')) : phrase;
    out << "saves patient " << id.toStdString() << (phone ? " phone " : " history notes ") << quotedText(value);
    here.queueWhole<PatientsTable>(
        id, [&](PatientRow& r) { (phone ? r.phoneNumber : r.medicalHistoryNotes) = value; }, stamped);
    note(d, table, id, phone ? QStringLiteral("phone_number") : QStringLiteral("medical_history_notes"), value);
  } else if (table == u"appointments") {
    out << "saves visit " << id.toStdString() << " notes " << quotedText(phrase);
    here.queueWhole<AppointmentsTable>(
        id, [&](AppointmentRow& r) { r.notes = phrase; }, stamped);
    note(d, table, id, QStringLiteral("notes"), phrase);
  } else if (table == u"reminders") {
    out << "renames reminder " << id.toStdString() << " " << quotedText(phrase);
    here.queueWhole<RemindersTable>(
        id, [&](ReminderRow& r) { r.title = phrase; }, stamped);
    note(d, table, id, QStringLiteral("title"), phrase);
  } else {
    out << "signs visit record " << id.toStdString() << " whole";
    here.queueWhole<VisitRecordsTable>(
        id,
        [&](VisitRecordRow& r) {
          r.status = QStringLiteral("signed");
          r.summary = QStringLiteral("Seen at the older desk, step %1.").arg(step_);
          r.signedAt = SyncClock::now().truncatedToSeconds();
        },
        stamped);
    note(d, table, id, QStringLiteral("status"), QStringLiteral("signed"));
  }
  saved(d, before);
  out << " -> saved";
  return out.str();
}

void SeededDesksTest::checkSums(const std::string& when) {
  // Each fault once, where it was first found.
  const auto found = [this, &when](const std::string& where, const std::string& what) {
    if (sumsFaulted_.insert(where).second) faults_.push_back(when + ": " + where + " " + what);
  };
  for (const QString& id : claims_) {
    if (const std::optional<Json> row = standIn_->row(QStringLiteral("insurance_claims"), id))
      if (const auto fault =
              claimSumsFault(listText(row->value("procedures_list", Json::array())), row->value("total_amount", Json()),
                             row->value("insurer_share", Json()), row->value("patient_share", Json())))
        found("the server's claim " + id.toStdString(), *fault);
    for (int d = 0; d < deskCount(); ++d)
      if (const std::optional<InsuranceClaim> claim = desk(d).claim(id))
        if (const auto fault = claimSumsFault(claim->proceduresList, Json(claim->totalAmount),
                                              amountJson(claim->insurerShare), amountJson(claim->patientShare)))
          found("desk " + std::to_string(d + 1) + "'s claim " + id.toStdString(), *fault);
  }
  for (const QString& id : stockItems_)
    for (int d = 0; d < deskCount(); ++d)
      for (const InventoryItem& item : runTask(desk(d).items->getAllItems()))
        if (item.id == id) {
          const std::vector<InventoryTransaction> moves = runTask(desk(d).stockMoves->getForItem(id));
          if (const qint64 left = inventory_stock::onHand(moves); left != item.quantity)
            found("desk " + std::to_string(d + 1) + "'s item " + id.toStdString(),
                  "holds " + std::to_string(item.quantity) + ", its " + std::to_string(moves.size()) + " moves leave " +
                      std::to_string(left));
        }
}

TEST_P(SeededDesksTest, NothingSaidSavedIsLostUntoldAndTheDesksAgree) {
  rng_.seed(GetParam());
  pullRng_.seed(GetParam() ^ 0x5eedu);
  laterRng_.seed(GetParam() ^ 0x1a7e5u);
  clockRng_.seed(GetParam() ^ 0xc10cu);
  aimRng_.seed(GetParam() ^ 0xa1eu);
  roleRng_.seed(GetParam() ^ 0x401eu);
  olderRng_.seed(GetParam() ^ 0x01deu);
  faultRng_.seed(GetParam() ^ 0xfa17u);
  const bool live = std::getenv("QIV_RUNNER_LIVE") != nullptr;
  if (live) std::cout << "seed " << GetParam() << " starts" << std::endl;
  standIn_->keepWriteLog(true);
  if (const QStringList lines = AppLogger::recentLines(); !lines.isEmpty()) logFrom_ = lines.last();
  standIn_->treatPatients(owner_.memberId);
  const int drawnDesks = 2 + pick(2);
  // Each drawn desk its own member: the owner, a dentist, and an assistant or a receptionist.
  members_ = {owner_};
  roles_ = {UserRole::owner};
  for (int i = 1; i < drawnDesks; ++i) {
    const UserRole role = i == 1 ? UserRole::dentist : pickRole(2) ? UserRole::assistant : UserRole::receptionist;
    const QString name = code(role);
    members_.push_back(standIn_->addMember(owner_.clinicId, name + QStringLiteral("@clinic.test"),
                                           name + QStringLiteral("-pass-1"), name));
    roles_.push_back(role);
    others_.push_back(newDevice(QStringLiteral("desk-%1").arg(i + 1), members_.back(), role));
  }
  // Once in a seed, after a few steps, the owner takes a right from one of them.
  withdrawAt_ = 4 + pickRole(stepsPerSeed());
  withdrawnFrom_ = 1 + pickRole(drawnDesks - 1);
  // And a desk still on the release before, its writes naming no release.
  older_ = drawnDesks;
  others_.push_back(
      std::make_unique<RunnerDesk>(dir_.filePath(QStringLiteral("older.db")), *standIn_, owner_, UserRole::owner, 0));
  const int desks = drawnDesks + 1;
  // One desk of this release meets a failing network; the feed answers a
  // page of a few rows at a time in two seeds of three.
  faultDesk_ = pickFault(drawnDesks);
  if (pickFault(3) != 0) {
    StandInLimits limits = standIn_->httpLimits();
    limits.rowsPerPage = 1 + pickFault(2);
    standIn_->setHttpLimits(limits);
  }
  pushes_.assign(size_t(desks), 0);
  pulledAt_.assign(size_t(desks), 0);
  for (int i = 0; i < drawnDesks; ++i)
    clockOf_.push_back(std::uniform_int_distribution<int>(-4 * 60, 10 * 60)(clockRng_));
  clockOf_.push_back(std::uniform_int_distribution<int>(-4 * 60, 10 * 60)(olderRng_));
  takenBackIds_.assign(size_t(desks), {});
  takenBack_.assign(size_t(desks), {});
  struct ClockBack {
    ~ClockBack() { SyncClock::setOffset(std::nullopt); }
  } clockBack;

  // What every desk starts from: two patients, three visits, two reminders, two drafts.
  const DateTime tomorrow = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
  for (int i = 1; i <= 2; ++i) {
    Patient p;
    p.id = QStringLiteral("p-%1").arg(i);
    p.firstName = i == 1 ? QStringLiteral("Sara") : QStringLiteral("Reza");
    p.lastName = i == 1 ? QStringLiteral("Zand") : QStringLiteral("Navabi");
    p.phoneNumber = QStringLiteral("0912000000%1").arg(i);
    p.createdAt = DateTime::now().truncatedToSeconds();
    runTask(device_->patients->savePatient(p, false));
    patients_.push_back(p.id);
  }
  for (int i = 1; i <= 3; ++i) {
    Appointment a;
    a.id = QStringLiteral("v-%1").arg(i);
    a.patientId = patients_.at(size_t(i % 2));
    a.startTime = tomorrow.add(std::chrono::hours(i));
    a.endTime = a.startTime.add(std::chrono::minutes(30));
    a.operatoryId = QStringLiteral("Chair %1").arg(i);
    a.typeCode = QStringLiteral("checkup");
    a.notes = QStringLiteral("first visit");
    a.createdAt = DateTime::now().truncatedToSeconds();
    runTask(device_->appointments->saveAppointment(a));
    visits_.push_back(a.id);
  }
  for (int i = 1; i <= 2; ++i) {
    Reminder r;
    r.id = QStringLiteral("r-0%1").arg(i);
    r.patientId = patients_.at(size_t(i - 1));
    r.title = QStringLiteral("Recall in six months");
    r.dueDate = DateTime::utc(2030, 6, i, 9, 0);
    runTask(device_->reminders->saveReminder(r));
    reminders_.push_back(r.id);
    Prescription p;
    p.id = QStringLiteral("rx-0%1").arg(i);
    p.patientId = patients_.at(size_t(i - 1));
    p.date = DateTime::utc(2030, 3, 4, 9, 0);
    Medication m;
    m.name = QStringLiteral("Amoxicillin 500 mg");
    m.dose = QStringLiteral("1 capsule");
    p.medicationsJson = encodeMedications({m});
    p.doctorName = QStringLiteral("Dr Owner");
    p.status = QStringLiteral("draft");
    runTask(device_->prescriptions->savePrescription(p));
    prescriptions_.push_back(p.id);
  }
  {
    TreatmentPlan plan;
    plan.id = QStringLiteral("plan-1");
    plan.patientId = patients_.front();
    plan.planDate = plan.createdAt = DateTime::utc(2030, 3, 4, 9, 0);
    std::vector<TreatmentPlanItem> lines;
    for (const auto& [id, tooth, fee] : {std::tuple{"tp-1a", 16, 1200000.0}, std::tuple{"tp-1b", 26, 800000.0}}) {
      TreatmentPlanItem line;
      line.id = QString::fromLatin1(id);
      line.planId = plan.id;
      line.toothNumber = tooth;
      line.procedureCode = QStringLiteral("D2740");
      line.description = QStringLiteral("Full-ceramic / zirconia crown");
      line.fee = Money::fromReal(fee);
      line.status = PlanCodes::planned;
      lines.push_back(line);
      planLines_.push_back(line.id);
    }
    runTask(device_->plans->savePlanWithItems(plan, lines, {}));
  }
  for (int i = 1; i <= 2; ++i) {
    Consent c{.id = QStringLiteral("c-%1").arg(i),
              .patientId = patients_.at(size_t(i - 1)),
              .type = ConsentType::treatment,
              .title = QStringLiteral("Extraction consent"),
              .body = QStringLiteral("Removal of tooth 38."),
              .status = QStringLiteral("draft"),
              .createdAt = DateTime::utc(2030, 3, 4, 9, 0)};
    runTask(device_->consents->saveConsent(c, std::nullopt));
    consents_.push_back(c.id);
    FormSubmission f;
    f.id = QStringLiteral("f-%1").arg(i);
    f.patientId = patients_.at(size_t(i - 1));
    f.templateId = QStringLiteral("tpl-sedation");
    f.templateCode = QStringLiteral("sedation");
    f.titleEn = QStringLiteral("Sedation questions");
    f.answers = Json{{"fasting", "since 8 am"}, {"escort", "her husband"}};
    f.requiresSignature = false;
    f.createdAt = DateTime::utc(2030, 3, 4, 9, 0);
    runTask(device_->forms->saveSubmission(f, std::nullopt));
    forms_.push_back(f.id);
    IntakeForm intake;
    intake.id = QStringLiteral("in-%1").arg(i);
    intake.patientId = patients_.at(size_t(i - 1));
    intake.chiefComplaint = QStringLiteral("Loose filling");
    intake.allergies = QStringLiteral("Latex");
    intake.medications = QStringLiteral("none");
    intake.createdAt = DateTime::utc(2030, 3, 4, 9, 0);
    runTask(device_->intakes->saveForm(intake));
    intakes_.push_back(intake.id);
  }
  for (int i = 1; i <= 2; ++i) {
    VisitRecord draft;
    draft.id = QStringLiteral("vr-%1").arg(i);
    draft.patientId = patients_.at(size_t(i - 1));
    draft.appointmentId = QStringLiteral("appt-%1").arg(i);
    draft.occurredAt = DateTime::utc(2030, 3, 4, 9, 0);
    draft.visitKind = QStringLiteral("exam");
    runTask(device_->wrapups->createDraftIfAbsent(draft));
    records_.push_back(draft.id);
    // A draft goes up once something is written under it.
    VisitNote first;
    first.id = QStringLiteral("n-0%1").arg(i);
    first.patientId = draft.patientId;
    first.recordId = draft.id;
    first.kind = VisitNoteKind::narrative;
    first.body = QStringLiteral("Caries on 36.");
    first.writtenAt = first.createdAt = DateTime::utc(2030, 3, 4, 9, 10);
    runTask(device_->visitNotes->saveNote(first));
    ClinicalEntry finding;
    finding.id = QStringLiteral("e-0%1").arg(i);
    finding.patientId = draft.patientId;
    finding.recordId = draft.id;
    finding.source = EntrySource::doctorManual;
    finding.kind = QStringLiteral("finding");
    finding.text = QStringLiteral("Caries on 36.");
    finding.status = QStringLiteral("confirmed");
    runTask(device_->wrapups->saveEntries({finding}));
    visitNotes_.push_back(first.id);
  }
  {
    const InventoryItem gloves =
        runTask(device_->items->createItem(QStringLiteral("Gloves"), 17, QStringLiteral("box"), std::nullopt, 0));
    stockItems_.push_back(gloves.id);
    InsuranceClaim claim;
    claim.id = QStringLiteral("k-1");
    claim.patientId = patients_.front();
    claim.claimDate = DateTime::utc(2030, 3, 4, 9, 0);
    claim.status = QStringLiteral("draft");
    claim.payerName = QStringLiteral("Tamin");
    Json lines = Json::array();
    for (int i = 0; i < kOpeningClaimLines; ++i) {
      const RunnerClaimLine& l = claimLinePool().at(size_t(i));
      Json item{{"code", l.code}, {"description", l.code}, {"fee", l.fee}};
      if (l.tooth) item["tooth"] = *l.tooth;
      lines.push_back(std::move(item));
    }
    runTask(device_->claims->saveClaim(claimSplitOver(claim, toJsonText(lines))));
    claims_.push_back(claim.id);
  }
  step_ = 0;
  saved(0, {});
  syncDesk(0, true);
  for (int d = 1; d < desks; ++d) syncDesk(d, true);

  std::vector<std::string> log;
  std::vector<int> offlineFor(size_t(desks), 0);
  const int steps = stepsPerSeed();
  for (step_ = 1; step_ <= steps; ++step_) {
    if (step_ == withdrawAt_) {
      std::string withdrawn = withdrawRight();
      if (live) std::cout << withdrawn << std::endl;
      log.push_back(std::move(withdrawn));
    }
    const int d = pick(drawnDesks);
    // The step's draw of a clock is its desk's new clock only when someone moves it.
    const int drawnClock = std::uniform_int_distribution<int>(-4 * 60, 10 * 60)(rng_);
    if (std::uniform_int_distribution<int>(0, 19)(clockRng_) == 0) clockOf_[size_t(d)] = drawnClock;
    const int offsetSeconds = clockOf_[size_t(d)];
    const int draw = pick(20);
    AfterStep after = draw < 11   ? AfterStep::sync
                      : draw < 14 ? AfterStep::held
                      : draw < 18 ? AfterStep::none
                                  : AfterStep::offline;
    if (offlineFor[size_t(d)] > 0) after = AfterStep::offline;
    else if (after == AfterStep::offline) offlineFor[size_t(d)] = 2 + pick(3);
    SyncClock::setOffset(-std::chrono::seconds(offsetSeconds));
    after_ = after;
    std::string done = line(d, offsetSeconds, after) + act(d);
    attributeWrites(d);
    if (const char* trace = std::getenv("QIV_RUNNER_TRACE"))
      for (const OutboxEntry& e : desk(d).queuedEntries(QString::fromLatin1(trace).section(u'/', 0, 0)))
        if (e.rowId == QString::fromLatin1(trace).section(u'/', 1))
          done += "\n    queued: " + e.payload.value_or(QString()).toStdString();
    if (after == AfterStep::sync || after == AfterStep::held) done += syncAfterStep(d, after == AfterStep::sync);
    SyncClock::setOffset(std::nullopt);
    checkSums("after step " + std::to_string(step_));
    for (int& left : offlineFor)
      if (left > 0) --left;
    if (const char* trace = std::getenv("QIV_RUNNER_TRACE")) {
      // QIV_RUNNER_TRACE=table/row: that row on the server and on each desk after every step.
      const QStringList asked = QString::fromLatin1(trace).split(u'/');
      const QString table = asked.value(0), row = asked.value(1);
      if (trackedColumns().count(table)) {
        const auto show = [](const std::optional<std::map<QString, QString>>& cells) {
          if (!cells) return std::string("(no row)");
          std::string out;
          for (const auto& [column, value] : *cells) out += " " + column.toStdString() + "=" + quotedText(value);
          return out;
        };
        done += "\n    server:" + show(serverCells(*standIn_, table, row));
        for (int k = 0; k < desks; ++k)
          done += "\n    desk " + std::to_string(k + 1) + ":" + show(deskCells(desk(k), table, row)) + " (" +
                  std::to_string(desk(k).outboxCount()) + " queued)";
      }
    }
    if (live) std::cout << done << std::endl;
    log.push_back(std::move(done));
    // On about a step in four (its own draw), the desk of the release before
    // saves a row whole after the step, on its own clock.
    if (pickOlder(4) == 0) {
      const int o = older_;
      const int draw = pickOlder(4);
      const AfterStep olderAfter = draw < 2 ? AfterStep::sync : draw == 2 ? AfterStep::held : AfterStep::none;
      SyncClock::setOffset(-std::chrono::seconds(clockOf_[size_t(o)]));
      after_ = olderAfter;
      std::string older = line(o, clockOf_[size_t(o)], olderAfter) + "on the release before, " + actOlder(o);
      attributeWrites(o);
      if (olderAfter != AfterStep::none) syncDesk(o, olderAfter == AfterStep::sync);
      SyncClock::setOffset(std::nullopt);
      checkSums("after step " + std::to_string(step_) + " of the release before");
      if (live) std::cout << older << std::endl;
      log.push_back(std::move(older));
    }
  }
  // Every desk back online with its clock put back, twice round, so that each
  // pulls what the others sent last.
  for (int round = 0; round < 2; ++round)
    for (int d = 0; d < desks; ++d) syncDesk(d, true);
  // A plan settled again after the last pull sends its total.
  for (int round = 0; round < 3; ++round) {
    bool queued = false;
    for (int d = 0; d < desks; ++d) queued = queued || desk(d).outboxCount() > 0;
    if (!queued) break;
    for (int d = 0; d < desks; ++d) syncDesk(d, true);
  }

  checkSums("at the end");
  // The stock each desk holds of an item is what the server's moves of it leave.
  for (const QString& id : stockItems_) {
    std::vector<InventoryTransaction> moves;
    for (const Json& row : standIn_->rows(QStringLiteral("inventory_transactions")))
      if (row.value("item_id", Json()) == Json(id.toStdString()) && row.value("deleted", false) != Json(true))
        moves.push_back(InventoryTransaction::fromJson(row));
    const qint64 there = inventory_stock::onHand(moves);
    for (int d = 0; d < desks; ++d)
      for (const InventoryItem& item : runTask(desk(d).items->getAllItems()))
        if (item.id == id && item.quantity != there)
          faults_.push_back("desk " + std::to_string(d + 1) + " holds " + std::to_string(item.quantity) + " of item " +
                            id.toStdString() + ", the server's " + std::to_string(moves.size()) +
                            " moves of it leave " + std::to_string(there));
  }
  std::vector<std::string> faults = faults_;
  const auto cellName = [](const QString& table, const QString& row, const QString& column) {
    return (table + u' ' + row + u' ' + column).toStdString();
  };
  std::vector<std::vector<both_changed::WaitingValue>> waiting;
  for (int d = 0; d < desks; ++d) waiting.push_back(runTask(desk(d).engine->bothChangedValues()));
  const auto told = [&](const SavedValue& s) {
    // Held for a right, its held change names the column with her value.
    if (heldForRight(s.desk, s.table, s.row))
      for (const OutboxEntry& e : desk(s.desk).queuedEntries(s.table))
        if (const Json payload = tryParseJson(e.payload.value_or(QString())).value_or(Json());
            e.rowId == s.row && (s.table == u"insurance_claims" ||
                                 (payload.contains(s.column.toStdString()) &&
                                  cellOf(s.table, s.column, payload.at(s.column.toStdString())) == s.value)))
          return true;
    for (const TakenBackSeen& t : takenBack_[size_t(s.desk)])
      if (t.table == s.table && t.row == s.row && t.push >= s.firstPush && t.push <= s.push) return true;
    for (const both_changed::WaitingValue& v : waiting[size_t(s.desk)]) {
      if (v.table != s.table || v.rowId != s.row) continue;
      if (v.column == s.column && cellOf(s.table, s.column, v.mine) == s.value) return true;
      // A claim's line waits with the list this desk holds it in.
      if (s.table == u"insurance_claims" && v.column == u"procedures_list" &&
          claimCells(listText(v.mine), Json(), Json(), Json()).at(s.column) == s.value)
        return true;
    }
    return false;
  };

  checkWriteLog(faults, waiting);
  // The owner's withdrawal crosses that desk where it then sent a write the server refused her.
  if (withdrawAt_ <= steps) {
    bool refused = false;
    for (size_t i = withdrawnMark_; i < standIn_->writeLog().size() && i < writer_.size(); ++i)
      refused = refused || (writer_[i] == withdrawnFrom_ && standIn_->writeLog()[i].status == 403);
    const Counted counted{RunnerRoad::rightWithdrawn, refused, seedCrossed_};
  }

  std::map<std::pair<QString, QString>, std::optional<std::map<QString, QString>>> onServer;
  for (const auto& [table, row] : touched_) {
    const auto server = serverCells(*standIn_, table, row);
    onServer[{table, row}] = server;
    // The desks and the server agree on every row the runner wrote.
    for (int d = 0; d < desks; ++d) {
      // The desk of the release before keeps a signing the server asks it
      // to update for (409 "QV426") queued, told as a value waiting: what
      // that release's app then did is its own, not this one's.
      if (heldForRight(d, table, row)) continue;
      if (d == older_) {
        const std::vector<OutboxEntry> queued = desk(d).queuedEntries(table);
        if (std::any_of(queued.begin(), queued.end(), [&row](const OutboxEntry& e) { return e.rowId == row; }))
          continue;
      }
      const auto here = deskCells(desk(d), table, row);
      // A row the server never held stands nowhere: removed here is the same.
      const bool neverHeld =
          !server && here && here->count(QStringLiteral("deleted")) && here->at(QStringLiteral("deleted")) == u"1";
      if (here != server && !neverHeld) {
        std::ostringstream out;
        out << "desk " << d + 1 << " and the server disagree on " << table.toStdString() << " " << row.toStdString()
            << ":";
        for (const TrackedColumn& column : trackedColumns().at(table)) {
          const QString name = QString::fromLatin1(column.name);
          const QString h = here ? here->at(name) : QStringLiteral("(no row)");
          const QString s = server ? server->at(name) : QStringLiteral("(no row)");
          if (h != s) out << " " << column.name << " here " << quotedText(h) << ", server " << quotedText(s) << ";";
        }
        faults.push_back(out.str());
      }
    }
  }
  // Every value said saved stands, is told on its desk, or a later landed write replaced it.
  for (const SavedValue& s : saved_) {
    const auto& server = onServer[{s.table, s.row}];
    if (server && server->at(s.column) == s.value) continue;
    if (told(s)) continue;
    // Replaced by a write that landed after it and was made over it (over
    // it, or over a value that itself came after it): a write made over what
    // its desk never saw replaces nothing.
    const auto sameCell = [&s](const SavedValue& w) {
      return w.table == s.table && w.row == s.row && w.column == s.column;
    };
    const bool replaced = std::any_of(saved_.begin(), saved_.end(), [&](const SavedValue& w) {
      if (!sameCell(w) || w.arrival <= s.arrival || (w.desk != s.desk && !w.landed)) return false;
      if (w.desk == s.desk || w.base == s.value) return true;
      return std::any_of(saved_.begin(), saved_.end(), [&](const SavedValue& u) {
        return sameCell(u) && u.value == w.base && u.arrival > s.arrival && u.arrival < w.arrival;
      });
    });
    if (replaced) continue;
    // Overwritten by a whole row of the release before, judged by its stamp (checkOlderWrite).
    const bool overwritten =
        s.desk != older_ && std::any_of(olderLanded_.begin(), olderLanded_.end(), [&](size_t i) {
          const StandInWriteRecord& w = standIn_->writeLog()[i];
          if (w.table != s.table) return false;
          for (size_t r = 0; r < w.sent.size(); ++r)
            if (w.sent[r].value("id", std::string()) == s.row.toStdString() && w.before[r] && w.stored[r] &&
                cellOf(s.table, s.column, w.before[r]->value(s.column.toStdString(), Json())) == s.value &&
                cellOf(s.table, s.column, w.stored[r]->value(s.column.toStdString(), Json())) != s.value)
              return true;
          return false;
        });
    if (overwritten) continue;
    // A signing of the release before the server asks its desk to update
    // for waits in its queue: not lost, and that release's own to tell.
    if (s.desk == older_) {
      const std::vector<OutboxEntry> queued = desk(s.desk).queuedEntries(s.table);
      if (std::any_of(queued.begin(), queued.end(), [&s](const OutboxEntry& e) { return e.rowId == s.row; })) continue;
    }
    std::ostringstream out;
    out << "step " << s.step << ": desk " << s.desk + 1 << " said it saved " << cellName(s.table, s.row, s.column)
        << " = " << quotedText(s.value) << "; the server holds "
        << (server ? quotedText(server->at(s.column)) : std::string("no row"))
        << ", and nothing on the desk tells of it (no take-back, no value waiting for a choice)";
    faults.push_back(out.str());
  }
  // A signed prescription holds what its signer signed.
  for (const QString& id : prescriptions_) {
    const auto& server = onServer[{QStringLiteral("prescriptions"), id}];
    if (!server || server->at(QStringLiteral("status")) != u"signed") continue;
    const auto by = std::find_if(signings_.rbegin(), signings_.rend(), [&](const SignedRx& s) {
      return s.row == id && s.doctor == server->at(QStringLiteral("doctor_name"));
    });
    if (by == signings_.rend()) {
      faults.push_back("prescriptions " + id.toStdString() + " stands signed by " +
                       quotedText(server->at(QStringLiteral("doctor_name"))) + ", whom no step signed it as");
      continue;
    }
    if (server->at(QStringLiteral("medications_json")) != by->medications ||
        server->at(QStringLiteral("notes")) != by->notes)
      faults.push_back("prescriptions " + id.toStdString() + " signed at step " + std::to_string(by->step) + " holds " +
                       quotedText(server->at(QStringLiteral("medications_json"))) + " / " +
                       quotedText(server->at(QStringLiteral("notes"))) + ", its signer signed " +
                       quotedText(by->medications) + " / " + quotedText(by->notes));
  }

  // A signed consent holds the text its patient was shown at her signing.
  for (const QString& id : consents_) {
    const auto& server = onServer[{QStringLiteral("consents"), id}];
    if (!server || server->at(QStringLiteral("status")) != u"signed") continue;
    const QString body = server->at(QStringLiteral("body"));
    if (std::none_of(consentSignings_.begin(), consentSignings_.end(),
                     [&](const SignedConsent& s) { return s.row == id && s.body == body; }))
      faults.push_back("consents " + id.toStdString() + " stands signed over " + quotedText(body) +
                       ", a text no signing was shown");
    // Its signer and time are those of a signing that stands over that text.
    const QString signer = server->at(QStringLiteral("signer_name"));
    const QString at = server->at(QStringLiteral("signed_at"));
    if (std::none_of(consentSignings_.begin(), consentSignings_.end(), [&](const SignedConsent& s) {
          return s.row == id && s.body == body && s.signer == signer && s.at == at;
        }))
      faults.push_back("consents " + id.toStdString() + " stands signed by " + quotedText(signer) + " at " +
                       quotedText(at) + ", which no signing over its text was");
  }

  // A completed clinic form holds the answers its page showed at the completion.
  for (const QString& id : forms_) {
    const auto& server = onServer[{QStringLiteral("form_submissions"), id}];
    if (!server || server->at(QStringLiteral("status")) != u"completed") continue;
    const QString answers = server->at(QStringLiteral("answers_json"));
    if (std::none_of(formCompletions_.begin(), formCompletions_.end(),
                     [&](const SignedConsent& s) { return s.row == id && s.body == answers; }))
      faults.push_back("form_submissions " + id.toStdString() + " stands completed with " + quotedText(answers) +
                       ", answers no completion was shown");
  }

  // A completed intake holds the answers its editor showed at the completion.
  for (const QString& id : intakes_) {
    const auto& server = onServer[{QStringLiteral("intake_forms"), id}];
    if (!server || server->at(QStringLiteral("status")) != u"completed") continue;
    const QString answers = server->at(QStringLiteral("allergies")) + u'|' + server->at(QStringLiteral("medications"));
    if (std::none_of(intakeCompletions_.begin(), intakeCompletions_.end(),
                     [&](const SignedConsent& s) { return s.row == id && s.body == answers; }))
      faults.push_back("intake_forms " + id.toStdString() + " stands completed with " + quotedText(answers) +
                       ", answers no completion was shown");
  }

  // A signed visit record stands over the lines its signing page showed.
  for (const QString& id : records_) {
    const auto& server = onServer[{QStringLiteral("visit_records"), id}];
    if (!server || server->at(QStringLiteral("status")) != u"signed") continue;
    std::map<QString, QString> lines;
    for (const Json& n : standIn_->rows(QStringLiteral("visit_notes")))
      if (n.value("record_id", Json()) == Json(id.toStdString()) && n.value("deleted", false) != Json(true))
        lines[QString::fromStdString(n.value("id", std::string()))] =
            QString::fromStdString(n.value("body", std::string()));
    if (std::none_of(recordSignings_.begin(), recordSignings_.end(),
                     [&](const SignedRecord& s) { return s.row == id && s.notes == lines; })) {
      // Named against the record's last signing page: each line it did not show as it stands.
      std::string unshown;
      const auto last = std::find_if(recordSignings_.rbegin(), recordSignings_.rend(),
                                     [&id](const SignedRecord& s) { return s.row == id; });
      for (const auto& [line, body] : lines)
        if (last == recordSignings_.rend() || !last->notes.count(line) || last->notes.at(line) != body)
          unshown += " " + line.toStdString() + " " + quotedText(body) + ";";
      if (last != recordSignings_.rend())
        for (const auto& [line, body] : last->notes)
          if (!lines.count(line)) unshown += " " + line.toStdString() + " (shown, not held);";
      faults.push_back("visit_records " + id.toStdString() + " stands signed over " + std::to_string(lines.size()) +
                       " lines no signing page showed:" + unshown +
                       (last == recordSignings_.rend() ? std::string(" (no signing page)")
                                                       : " (against step " + std::to_string(last->step) + "'s page)"));
    }
  }

  // A completed plan line holds the fee its completion sheet showed.
  for (const QString& id : planLines_) {
    const auto& server = onServer[{QStringLiteral("treatment_plan_items"), id}];
    if (!server || server->at(QStringLiteral("status")) != PlanCodes::completed) continue;
    const QString fee = server->at(QStringLiteral("fee"));
    if (std::none_of(lineCompletions_.begin(), lineCompletions_.end(),
                     [&](const SignedConsent& s) { return s.row == id && s.body == fee; }))
      faults.push_back("treatment_plan_items " + id.toStdString() + " stands completed at " + quotedText(fee) +
                       ", a fee no completion was shown");
  }

  // Every declared sum equals its items: the plan's estimate is its lines' fees.
  const auto sumOfLines = [](const std::vector<std::pair<double, bool>>& lines) {
    double sum = 0;
    for (const auto& [fee, removed] : lines)
      if (!removed) sum += fee;
    return sum;
  };
  {
    std::vector<std::pair<double, bool>> lines;
    for (const Json& line : standIn_->rows(QStringLiteral("treatment_plan_items")))
      if (line.value("plan_id", Json()) == Json("plan-1"))
        lines.emplace_back(line.value("fee", 0.0), line.value("deleted", false));
    const std::optional<Json> plan = standIn_->row(QStringLiteral("treatment_plans"), QStringLiteral("plan-1"));
    const double declared = plan ? plan->value("total_estimate", 0.0) : -1;
    if (amountText(declared) != amountText(sumOfLines(lines)))
      faults.push_back("the server's plan-1 declares " + amountText(declared).toStdString() + ", its lines add up to " +
                       amountText(sumOfLines(lines)).toStdString());
    for (int d = 0; d < desks; ++d) {
      const auto [declaredHere, sumHere] = desk(d).run([](Connection& c) {
        const double declared =
            c.scalar(QStringLiteral("SELECT total_estimate FROM treatment_plans WHERE id = 'plan-1'"))
                .toText()
                .toDouble();
        const double sum = c.scalar(QStringLiteral("SELECT COALESCE(SUM(fee), 0) FROM treatment_plan_items WHERE "
                                                   "plan_id = 'plan-1' AND deleted = 0"))
                               .toText()
                               .toDouble();
        return std::pair(declared, sum);
      });
      if (amountText(declaredHere) != amountText(sumHere))
        faults.push_back("desk " + std::to_string(d + 1) + "'s plan-1 declares " +
                         amountText(declaredHere).toStdString() + ", its lines add up to " +
                         amountText(sumHere).toStdString());
    }
  }

  if (live) {
    std::cout << "seed " << GetParam() << " crosses on roads";
    for (int r : seedCrossed_) std::cout << " " << r;
    std::cout << std::endl;
  }
  std::ostringstream printed;
  for (const std::string& l : log) printed << l << "\n";
  if (std::getenv("QIV_RUNNER_VERBOSE")) std::cout << printed.str();
  if (!faults.empty()) {
    std::ostringstream out;
    out << "seed " << GetParam() << " (" << desks << " desks, " << steps << " steps):\n" << printed.str() << "found:\n";
    for (const std::string& f : faults) out << "  " << f << "\n";
    for (int d = 0; d < desks; ++d) {
      out << "desk " << d + 1 << " tells:";
      for (const TakenBackSeen& t : takenBack_[size_t(d)])
        out << " taken back " << t.table.toStdString() << " " << t.row.toStdString() << " (read after push " << t.push
            << ");";
      for (const both_changed::WaitingValue& v : waiting[size_t(d)])
        out << " waiting " << v.table.toStdString() << " " << v.rowId.toStdString() << " " << v.column.toStdString()
            << " mine " << quotedText(cellOf(v.table, v.column, v.mine)) << ";";
      out << " " << desk(d).engine->snapshot().pending << " waiting to upload, " << desk(d).engine->snapshot().held
          << " held, " << desk(d).engine->snapshot().parked << " parked\n";
    }
    // What the engines logged of the rows named, to read the cause by.
    out << "the sync log of those rows:\n";
    const QStringList lines = AppLogger::recentLines();
    const auto from = logFrom_ ? std::find(lines.crbegin(), lines.crend(), *logFrom_).base() : lines.cbegin();
    for (const QString& logged : QStringList(from, lines.cend())) {
      const bool named = std::any_of(faults.begin(), faults.end(), [&logged](const std::string& f) {
        const QString fault = QString::fromStdString(f);
        // The runner's ids ("rx-01", "tp-1a", "plan-1") and the ids a repository mints (UUIDs).
        static const QRegularExpression ids(QStringLiteral(
            "\\b([a-z]+-[0-9][0-9a-z]*|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\\b"));
        for (auto it = ids.globalMatch(fault); it.hasNext();)
          if (logged.contains(QStringLiteral("id=") + it.next().captured(0))) return true;
        return false;
      });
      if (named) out << "  " << logged.toStdString() << "\n";
    }
    ADD_FAILURE() << out.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededDesksTest, ::testing::ValuesIn(runnerSeeds()),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return "Seed" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace qiv::test::seeded_desks
