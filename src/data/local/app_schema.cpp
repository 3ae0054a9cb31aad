#include "data/local/app_database.h"
#include "data/local/birthday_key.h"
#include "data/local/tables/account_deletion_requests_table.h"
#include "data/local/tables/alert_receipts_table.h"
#include "data/local/tables/alerts_table.h"
#include "data/local/tables/appointment_requests_table.h"
#include "data/local/tables/appointment_series_table.h"
#include "data/local/tables/appointment_types_table.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/both_changed_values_table.h"
#include "data/local/tables/claim_submissions_table.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/clinic_roles_table.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_problems_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/communication_log_table.h"
#include "data/local/tables/consents_table.h"
#include "data/local/tables/devices_table.h"
#include "data/local/tables/dot_phrase_macros_table.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/local/tables/families_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/form_submissions_table.h"
#include "data/local/tables/form_templates_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/interview_drafts_table.h"
#include "data/local/tables/interview_items_table.h"
#include "data/local/tables/interview_turns_table.h"
#include "data/local/tables/interviews_table.h"
#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/inventory_transactions_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/member_doctor_links_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/patient_contact_prefs_table.h"
#include "data/local/tables/patient_coverages_table.h"
#include "data/local/tables/patient_documents_table.h"
#include "data/local/tables/patient_tags_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/payer_contracts_table.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/local/tables/pending_intakes_table.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/providers_table.h"
#include "data/local/tables/radiograph_mounts_table.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/tables/receipt_prints_table.h"
#include "data/local/tables/reminders_table.h"
#include "data/local/tables/rx_templates_table.h"
#include "data/local/tables/signing_side_rows_table.h"
#include "data/local/tables/speech_clips_table.h"
#include "data/local/tables/status_asks_table.h"
#include "data/local/tables/storage_removals_table.h"
#include "data/local/tables/support_messages_table.h"
#include "data/local/tables/support_tickets_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/local/tables/take_backs_table.h"
#include "data/local/tables/treatment_materials_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/local/tables/visit_notes_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/local/tables/visit_wrapup_runs_table.h"

namespace qiv {
namespace {

// Every table, in the order of creation (also the order of the local wipe and
// of the export). A table joins with one line at its place.
std::vector<const TableInfo*> registryTables() {
  return {
      &PatientsTable::info(),                  // patients
      &ClinicalRecordsTable::info(),           // clinical_records
      &PerioExamsTable::info(),                // perio_exams
      &PerioMeasurementsTable::info(),         // perio_measurements
      &PatientCoveragesTable::info(),          // patient_coverages
      &ClinicalNotesTable::info(),             // clinical_notes
      &ConsentsTable::info(),                  // consents
      &FamiliesTable::info(),                  // families
      &ClinicSettingsTableTable::info(),       // clinic_settings
      &AuditLogsTable::info(),                 // audit_log
      &PatientAlertsTable::info(),             // patient_alerts
      &PatientTagsTable::info(),               // patient_tags
      &DotPhraseMacrosTable::info(),           // dot_phrase_macros
      &RxTemplatesTable::info(),               // rx_templates
      &PatientDocumentsTable::info(),          // patient_documents
      &ProvidersTable::info(),                 // providers
      &ClinicMembersTable::info(),             // clinic_members
      &MemberDoctorLinksTable::info(),         // member_doctor_links
      &DevicesTable::info(),                   // devices
      &OutboxEntriesTable::info(),             // outbox_entries
      &SyncCheckpointsTable::info(),           // sync_checkpoints
      &StorageRemovalsTable::info(),           // storage_removals
      &SigningSideRowsTable::info(),           // signing_side_rows
      &BothChangedValuesTable::info(),         // both_changed_values
      &TakeBacksTable::info(),                 // take_backs
      &StatusAsksTable::info(),                // status_asks
      &AccountDeletionRequestsTable::info(),   // account_deletion_requests
      &ClinicRolesTable::info(),               // clinic_roles
      &AlertRowsTable::info(),                 // alerts
      &AlertReceiptsTable::info(),             // alert_receipts
      &ReceiptPrintsTable::info(),             // receipt_prints
      &PatientContactPrefsTableTable::info(),  // patient_contact_prefs
      &VisitRecordsTable::info(),              // visit_records
      &ClinicalEntriesTable::info(),           // clinical_entries
      &ClinicalProblemsTable::info(),          // clinical_problems
      &SupportTicketsTable::info(),            // support_tickets
      &SupportMessagesTable::info(),           // support_messages
      &VisitNotesTable::info(),                // visit_notes
      &AppointmentsTable::info(),              // appointments
      &AppointmentSeriesTable::info(),         // appointment_series
      &AppointmentRequestsTable::info(),       // appointment_requests
      &AppointmentTypesTable::info(),          // appointment_types
      &RemindersTable::info(),                 // reminders
      &CommunicationLogTable::info(),          // communication_log
      &FollowUpsTable::info(),                 // follow_ups
      &FormTemplatesTable::info(),             // form_templates
      &FormSubmissionsTable::info(),           // form_submissions
      &IntakeFormsTable::info(),               // intake_forms
      &PendingIntakesTable::info(),            // pending_intakes
      &TreatmentPlansTable::info(),            // treatment_plans
      &TreatmentPlanItemsTable::info(),        // treatment_plan_items
      &TreatmentMaterialsTable::info(),        // treatment_materials
      &InsuranceClaimsTable::info(),           // insurance_claims
      &ClaimSubmissionsTable::info(),          // claim_submissions
      &PayerContractsTable::info(),            // payer_contracts
      &LedgerEntriesTable::info(),             // ledger_entries
      &PaymentRequestsTable::info(),           // payment_requests
      &PrescriptionsTable::info(),             // prescriptions
      &LabCasesTable::info(),                  // lab_cases
      &InventoryItemsTable::info(),            // inventory_items
      &InventoryTransactionsTable::info(),     // inventory_transactions
      &RadiographsTable::info(),               // radiographs
      &RadiographMountsTable::info(),          // radiograph_mounts
      &PathologyCasesTable::info(),            // pathology_cases
      &EtiologyCasesTable::info(),             // etiology_cases
      &SpeechClipsTable::info(),               // speech_clips
      &VisitWrapupRunsTable::info(),           // visit_wrapup_runs
      &InterviewsTable::info(),                // interviews
      &InterviewItemsTable::info(),            // interview_items
      &InterviewTurnsTable::info(),            // interview_turns
      &InterviewDraftsTable::info(),           // interview_drafts
  };
}

// A patient's chart, visits, notes, films and prescriptions are read in the
// order of their day: each index holds that day after the patient, so that a
// read walks it in order instead of sorting every whole row it read.
const IndexInfo chartByPatient{"clinical_records_patient_id", "clinical_records", "patient_id, date_recorded"};
const IndexInfo visitsByPatient{"appointments_patient_id", "appointments", "patient_id, start_time"};
const IndexInfo notesByPatient{"clinical_notes_patient_id", "clinical_notes", "patient_id, date"};
const IndexInfo filmsByPatient{"radiographs_patient_id", "radiographs", "patient_id, capture_date"};
const IndexInfo prescriptionsByPatient{"prescriptions_patient_id", "prescriptions", "patient_id, date"};
// A plan's lines in their order.
const IndexInfo linesByPlan{"treatment_plan_items_plan_id", "treatment_plan_items", "plan_id, sequence_order, id"};
const IndexInfo wrapupRunsByRecord{"visit_wrapup_runs_record_id", "visit_wrapup_runs", "record_id"};
const IndexInfo stockMovesByItem{"inventory_transactions_item_id", "inventory_transactions", "item_id"};
// An item's live counts by time: a pulled move asks whether a count of its
// second or later stands before it adds to the cached figure, and a replay
// asks it of every move; only counts are held, so the index stays small.
const IndexInfo stockCountsByItem{"inventory_transactions_counts", "inventory_transactions", "item_id, at",
                                  "reason = 'count' AND deleted = 0"};
// A patient's ledger, holding all that the aging report reads of an entry:
// the report reads each patient's entries side by side from this narrow
// index alone instead of the whole table in the order it was written. Not
// partial: an index of the live rows alone would lead every other read of
// the live ledger through it, a table page fetched at random for each row.
const IndexInfo ledgerByPatient{"ledger_entries_by_patient", "ledger_entries",
                                "patient_id, deleted, type, amount, date"};
// The live charges by day, holding all that the production reports read of
// a charge: a year's production reads the year's stretch of this index
// instead of every page of the ledger. Only a read that asks for live charges
// can be led through it. SQLite reads an index alone only when it holds every
// column the read names, those of its own condition too.
const IndexInfo ledgerCharges{"ledger_entries_charges", "ledger_entries",
                              "date, type, deleted, patient_id, id, provider_id, amount, description",
                              "type = 'Charge' AND deleted = 0"};
// The live reversals, which every figure leaves out with the entries they
// take back: read from this small index alone, not each from its row, which
// lies anywhere in the table.
const IndexInfo ledgerReversals{"ledger_entries_reversals", "ledger_entries", "id, deleted",
                                "id >= 'rev-' AND id < 'rev.' AND deleted = 0"};
const IndexInfo formsByPatient[] = {{"intake_forms_patient_id", "intake_forms", "patient_id"},
                                    {"form_submissions_patient_id", "form_submissions", "patient_id"},
                                    {"pending_intakes_patient_id", "pending_intakes", "patient_id"}};

// The patients by their birthday's place in the year, holding all that the
// birthdays ahead read of a patient (deleted too, which SQLite needs to read
// the index alone), so that the home's count reads the few weeks ahead and
// not the whole roster.
const IndexInfo& patientsByBirthday() {
  static const QByteArray columns = QByteArray(kBirthdayKeySql) + ", status, date_of_birth, id, deleted";
  static const IndexInfo index{"patients_birthday", "patients", columns.constData(),
                               "deleted = 0 AND date_of_birth IS NOT NULL"};
  return index;
}

// Every patient's status, liveness, clinic, id and creation time: what the
// whole-roster passes read of each patient (who is in the working set, the
// list's derived states, the follow-up pass, the clinic's count) without the
// rest of the row, so each pass reads and decrypts this narrow index instead
// of every page of the patients table. The status leads because no read asks
// for patients of one status: no read of whole rows is led through this index
// to the table a row at a time.
const IndexInfo patientStates{"patients_states", "patients", "status, deleted, clinic_id, id, created_at"};

// The secondary indexes, in creation order, after the tables. Each list that a
// patient's file, chart or wrap-up reads whenever a patient is opened (by
// patient, household, exam or record) has its index, so opening a patient does
// not read whole tables however large the clinic grows.
std::vector<IndexInfo> registryIndexes() {
  return {
      chartByPatient,
      {"visit_records_patient_id", "visit_records", "patient_id"},
      {"clinical_entries_record_id", "clinical_entries", "record_id"},
      {"clinical_entries_patient_id", "clinical_entries", "patient_id"},
      {"clinical_problems_patient_id", "clinical_problems", "patient_id"},
      {"visit_notes_record_id", "visit_notes", "record_id"},
      // Sync asks, for every pulled or pushed row, whether it has unsent changes;
      // without this index each question reads the whole outbox.
      {"outbox_entries_row_id", "outbox_entries", "row_id"},
      // The pending and parked counts, asked after every queued write, read
      // this small index of persons' rows alone, never the outbox's payloads.
      {"outbox_entries_persons", "outbox_entries", "attempts, remote_table, created_at", kOutboxPersonsRows},
      notesByPatient,
      {"patients_family_id", "patients", "family_id"},
      {"patient_tags_patient_id", "patient_tags", "patient_id"},
      {"patient_alerts_patient_id", "patient_alerts", "patient_id"},
      {"patient_coverages_patient_id", "patient_coverages", "patient_id"},
      {"patient_documents_patient_id", "patient_documents", "patient_id"},
      {"consents_patient_id", "consents", "patient_id"},
      {"perio_exams_patient_id", "perio_exams", "patient_id"},
      {"perio_measurements_exam_id", "perio_measurements", "exam_id"},
      // What an interview's start reads of the patient besides: the films,
      // prescriptions and lab work of its context, the earlier interviews,
      // their items and the turns that answered them.
      filmsByPatient,
      prescriptionsByPatient,
      {"lab_cases_patient_id", "lab_cases", "patient_id"},
      {"interviews_patient_id", "interviews", "patient_id"},
      {"interview_items_interview_id", "interview_items", "interview_id"},
      {"interview_items_patient_id", "interview_items", "patient_id"},
      {"interview_turns_patient_id", "interview_turns", "patient_id"},
      // Day, week and range views read visits by start, a patient's page by patient.
      {"appointments_start_time", "appointments", "start_time"},
      visitsByPatient,
      {"follow_ups_patient_id", "follow_ups", "patient_id"},
      // A patient's plans, a plan's lines, a patient's ledger; the aging and day totals read the ledger by date,
      // the production reports its charges by date; every figure leaves the reversals out.
      {"treatment_plans_patient_id", "treatment_plans", "patient_id"},
      linesByPlan,
      ledgerByPatient,
      {"ledger_entries_date", "ledger_entries", "date"},
      ledgerCharges,
      ledgerReversals,
      // The communication log pages newest first by (sent time, id); a patient's log by patient.
      {"communication_log_sent_at", "communication_log", "sent_at, id"},
      {"communication_log_patient_id", "communication_log", "patient_id"},
      // A visit record's wrap-up runs.
      wrapupRunsByRecord,
      // A patient's intake forms (read by every safety check), filled forms and pending intakes.
      formsByPatient[0],
      formsByPatient[1],
      formsByPatient[2],
      // An item's stock moves: every move written sums the item's ledger, and
      // the item's history lists it; the ledger only grows.
      stockMovesByItem,
      stockCountsByItem,
      patientsByBirthday(),
      patientStates,
  };
}

const TableInfo& settings() { return ClinicSettingsTableTable::info(); }
// Part of version 1: no step creates it, every store the ladder climbs has it.
const TableInfo& patients() { return PatientsTable::info(); }

void create(Migrator& m, std::initializer_list<const TableInfo*> tables) {
  for (const auto* t : tables) m.createTable(*t);
}

void add(Migrator& m, const TableInfo& table, std::initializer_list<const char*> columns) {
  for (const char* c : columns) m.addColumnIfMissing(table, c);
}

// The tables of the schedule, of patient messaging and of forms reached this
// app's stores only with version 101, while a store of an earlier release of
// the clinic's app has each from the version that brought it. A step that grows
// one of them therefore creates it when it is missing (whole, so the columns the
// step adds are then already there), and both kinds of store climb one ladder.
void grow(Migrator& m, const TableInfo& table, std::initializer_list<const char*> columns) {
  m.createTable(table);
  add(m, table, columns);
}

// The table made again by its current declaration, every stored row kept as
// it is (for a column whose nullability or default changed, which SQLite
// cannot alter): the columns both tables have are copied over, and the
// table's indexes are made again after the steps, as on every open.
void rebuild(Migrator& m, const TableInfo& table) {
  Connection& c = m.connection();
  const QString old = table.sqlName() + QStringLiteral("_before_rebuild");
  QStringList stored;
  c.query(QStringLiteral("PRAGMA table_info(%1)").arg(table.quotedName()), {},
          [&](const ResultRow& r) { stored << r.value(u"name").toText(); });
  if (stored.isEmpty()) {
    m.createTable(table);
    return;
  }
  QStringList kept;
  for (const ColumnInfo& column : table.columns())
    if (stored.contains(column.name())) kept << quoteIdentifier(column.name());
  const QString list = kept.join(QStringLiteral(", "));
  c.transaction([&](Connection& t) {
    t.executeScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2;").arg(table.quotedName(), quoteIdentifier(old)));
    t.executeScript(table.createStatement());
    t.executeScript(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3; DROP TABLE %3;")
                        .arg(table.quotedName(), list, quoteIdentifier(old)));
  });
}

const TableInfo& appointments() { return AppointmentsTable::info(); }
const TableInfo& plans() { return TreatmentPlansTable::info(); }
const TableInfo& planItems() { return TreatmentPlanItemsTable::info(); }
const TableInfo& claims() { return InsuranceClaimsTable::info(); }
const TableInfo& prescriptions() { return PrescriptionsTable::info(); }
const TableInfo& ledger() { return LedgerEntriesTable::info(); }

const TableInfo& radiographs() { return RadiographsTable::info(); }

const TableInfo& requests() { return AppointmentRequestsTable::info(); }
const TableInfo& communicationLog() { return CommunicationLogTable::info(); }
const TableInfo& formSubmissions() { return FormSubmissionsTable::info(); }

// The code of each older display word of a visit's state; the match is exact, and
// any other word is a scheduled visit.
const char* const visitStatusBackfill =
    "UPDATE appointments SET visit_status = CASE status WHEN 'Completed' THEN 'completed' WHEN 'Cancelled' THEN "
    "'cancelled' WHEN 'No-Show' THEN 'no_show' WHEN 'No Show' THEN 'no_show' WHEN 'Arrived' THEN 'arrived' WHEN "
    "'Seated' THEN 'in_chair' WHEN 'Confirmed' THEN 'confirmed' WHEN 'Checked Out' THEN 'checked_out' WHEN "
    "'Checked-Out' THEN 'checked_out' ELSE 'scheduled' END";

// The upgrade ladder: step N runs on a store whose version is below N, in
// ascending N. A table created by a step already has every column that later
// steps add, so those additions find the column and do nothing.
std::vector<MigrationStep> upgradeSteps() {
  return {
      {2,
       [](Migrator& m) {
         create(m, {&ClinicalRecordsTable::info(), &PerioExamsTable::info(), &PerioMeasurementsTable::info()});
       }},
      {3, [](Migrator& m) { add(m, PerioMeasurementsTable::info(), {"recession_sites_json"}); }},
      {4,
       [](Migrator& m) {
         create(m, {&plans(), &planItems()});
       }},
      {5,
       [](Migrator& m) {
         create(m, {&ledger(), &claims(), &prescriptions(), &LabCasesTable::info()});
       }},
      {6, [](Migrator& m) { create(m, {&radiographs()}); }},
      {7, [](Migrator& m) { create(m, {&RemindersTable::info()}); }},
      {8, [](Migrator& m) { create(m, {&ClinicalNotesTable::info()}); }},
      {9, [](Migrator& m) { create(m, {&ConsentsTable::info()}); }},
      {10, [](Migrator& m) { create(m, {&FamiliesTable::info()}); }},
      {11, [](Migrator& m) { create(m, {&InventoryItemsTable::info()}); }},
      {12, [](Migrator& m) { create(m, {&ClinicSettingsTableTable::info()}); }},
      {13, [](Migrator& m) { create(m, {&AuditLogsTable::info()}); }},
      {14, [](Migrator& m) { create(m, {&IntakeFormsTable::info()}); }},
      {15, [](Migrator& m) { create(m, {&AppointmentRequestsTable::info()}); }},
      {16, [](Migrator& m) { create(m, {&PatientAlertsTable::info()}); }},
      {17, [](Migrator& m) { create(m, {&CommunicationLogTable::info()}); }},
      {18, [](Migrator& m) { create(m, {&RxTemplatesTable::info()}); }},
      {19, [](Migrator& m) { create(m, {&PatientDocumentsTable::info()}); }},
      {20, [](Migrator& m) { add(m, settings(), {"recall_interval_months"}); }},
      {21, [](Migrator& m) { add(m, settings(), {"reminder_lead_days"}); }},
      {22, [](Migrator& m) { add(m, settings(), {"currency_symbol"}); }},
      {23,
       [](Migrator& m) {
         add(m, settings(), {"day_start_hour", "day_end_hour"});
       }},
      {24,
       [](Migrator& m) {
         create(m, {&ProvidersTable::info()});
         grow(m, appointments(), {"provider_id"});
       }},
      {25, [](Migrator& m) { create(m, {&InventoryTransactionsTable::info()}); }},
      {26,
       [](Migrator& m) {
         grow(m, claims(), {"payer_name", "member_id", "date_of_service"});
       }},
      {27,
       [](Migrator& m) {
         create(m, {&ClinicMembersTable::info(), &MemberDoctorLinksTable::info()});
       }},
      {29,
       [](Migrator& m) {
         create(m, {&DevicesTable::info()});
         add(m, ClinicalRecordsTable::info(), {"created_by"});
         add(m, PerioExamsTable::info(), {"created_by"});
         add(m, ClinicalNotesTable::info(), {"created_by"});
         grow(m, plans(), {"created_by"});
         grow(m, prescriptions(), {"created_by"});
       }},
      {30,
       [](Migrator& m) {
         add(m, ClinicMembersTable::info(), {"display_name", "contact_phone"});
       }},
      {31,
       [](Migrator& m) {
         add(m, patients(), {"telegram_handle"});
         create(m, {&ClaimSubmissionsTable::info()});
       }},
      {32,
       [](Migrator& m) {
         add(m, settings(), {"public_booking_enabled", "public_booking_slug"});
         grow(m, requests(), {"source", "contact_name", "contact_info"});
       }},
      {34,
       [](Migrator& m) {
         add(m, patients(), {"status", "photo_key", "photo_url", "national_id", "preferred_name", "referral_source"});
         add(m, settings(), {"inactive_after_months"});
       }},
      {35,
       [](Migrator& m) {
         grow(m, appointments(), {"visit_status", "confirmation_status", "arrived_at"});
         m.execute(QString::fromLatin1(visitStatusBackfill));
       }},
      {36,
       [](Migrator& m) {
         add(m, settings(), {"tooth_status_colors_json", "visit_status_colors_json"});
       }},
      {37, [](Migrator& m) { grow(m, planItems(), {"acceptance"}); }},
      {38, [](Migrator& m) { add(m, settings(), {"confirmation_status_colors_json"}); }},
      {39, [](Migrator& m) { grow(m, planItems(), {"visit_number"}); }},
      {40,
       [](Migrator& m) {
         grow(m, appointments(), {"plan_id", "visit_number"});
       }},
      {41, [](Migrator& m) { create(m, {&PatientTagsTable::info()}); }},
      {42,
       [](Migrator& m) {
         grow(m, appointments(), {"series_id"});
         create(m, {&AppointmentSeriesTable::info()});
       }},
      {43, [](Migrator& m) { grow(m, radiographs(), {"ai_findings"}); }},
      {44, [](Migrator& m) { create(m, {&PaymentRequestsTable::info()}); }},
      {45, [](Migrator& m) { create(m, {&PendingIntakesTable::info()}); }},
      {46, [](Migrator& m) { create(m, {&DotPhraseMacrosTable::info()}); }},
      {47,
       [](Migrator& m) {
         create(m, {&PathologyCasesTable::info(), &EtiologyCasesTable::info()});
       }},
      {49, [](Migrator& m) { add(m, settings(), {"procedure_catalog_json"}); }},
      {52,
       [](Migrator& m) {
         add(m, DevicesTable::info(), {"blocked", "blocked_reason"});
       }},
      {53, [](Migrator& m) { create(m, {&TreatmentMaterialsTable::info()}); }},
      {54,
       [](Migrator& m) {
         add(m, settings(), {"brand_color", "logo_url", "document_logo_url", "default_locale", "default_timezone"});
       }},
      {55, [](Migrator& m) { create(m, {&AccountDeletionRequestsTable::info()}); }},
      {56, [](Migrator& m) { grow(m, prescriptions(), {"images_json"}); }},
      {57,
       [](Migrator& m) {
         create(m, {&FormTemplatesTable::info(), &FormSubmissionsTable::info()});
       }},
      {58,
       [](Migrator& m) {
         create(m, {&PatientCoveragesTable::info(), &PayerContractsTable::info()});
       }},
      {59,
       [](Migrator& m) {
         grow(m, claims(), {"payer_id", "insurer_share", "patient_share"});
       }},
      {60,
       [](Migrator& m) {
         grow(m, claims(), {"referral_number", "referral_ceiling"});
       }},
      {61, [](Migrator& m) { add(m, PatientCoveragesTable::info(), {"covers_family"}); }},
      {62,
       [](Migrator& m) {
         grow(m, prescriptions(), {"status", "signed_at"});
       }},
      {63,
       [](Migrator& m) {
         grow(m, radiographs(), {"image_edits", "annotations", "pixel_spacing_mm", "calibration_source"});
         create(m, {&RadiographMountsTable::info()});
       }},
      {64,
       [](Migrator& m) {
         add(m, settings(), {"working_days_csv", "tooth_numbering", "onboarding_json"});
       }},
      {65, [](Migrator& m) { create(m, {&ClinicRolesTable::info()}); }},
      {66,
       [](Migrator& m) {
         add(m, patients(), {"emergency_contact_name", "emergency_contact_relation", "emergency_contact_phone"});
       }},
      {67,
       [](Migrator& m) {
         add(m, settings(), {"break_start_hour", "break_end_hour"});
       }},
      {68,
       [](Migrator& m) {
         create(m, {&AlertRowsTable::info(), &AlertReceiptsTable::info()});
       }},
      {69, [](Migrator& m) { add(m, settings(), {"muted_alert_kinds_csv"}); }},
      {70, [](Migrator& m) { add(m, settings(), {"daily_production_goal"}); }},
      {71, [](Migrator& m) { add(m, settings(), {"reminder_email_json"}); }},
      {72, [](Migrator& m) { add(m, settings(), {"overdue_balance_days"}); }},
      {73,
       [](Migrator& m) {
         add(m, ClinicalRecordsTable::info(), {"removed_at", "established_at"});
         // Completed work charted before established_at existed counts from its
         // last change, the best instant an older store holds for it.
         m.execute(QStringLiteral(
             "UPDATE clinical_records SET established_at = updated_at WHERE established_at IS NULL AND updated_at > "
             "date_recorded AND upper(replace(replace(trim(status), '-', '_'), ' ', '_')) IN ('COMPLETED', 'COMPLETE', "
             "'DONE')"));
       }},
      {74, [](Migrator& m) { grow(m, radiographs(), {"patient_moved_at"}); }},
      {75,
       [](Migrator& m) {
         grow(m, RemindersTable::info(), {"email_sent_at"});
         m.resetPull({"reminders"});
       }},
      {76,
       [](Migrator& m) {
         m.createTable(ledger());
         m.createIndex({"ledger_entries_patient_id", "ledger_entries", "patient_id"});
         m.createIndex({"ledger_entries_date", "ledger_entries", "date"});
       }},
      {77, [](Migrator& m) { grow(m, formSubmissions(), {"signed_locale"}); }},
      {78,
       [](Migrator& m) {
         add(m, DevicesTable::info(), {"display_name", "approved_at"});
         m.resetPull({"devices"});
       }},
      {79,
       [](Migrator& m) {
         add(m, patients(), {"file_number"});
         m.resetPull({"patients"});
       }},
      {80,
       [](Migrator& m) {
         add(m, AuditLogsTable::info(), {"amount", "summary"});
         create(m, {&ReceiptPrintsTable::info()});
         grow(m, planItems(), {"completed_at", "undone_at"});
         m.resetPull({"treatment_plan_items"});
       }},
      {81,
       [](Migrator& m) {
         grow(m, appointments(), {"type_code"});
         create(m, {&AppointmentTypesTable::info()});
         m.resetPull({"appointments"});
       }},
      {82,
       [](Migrator& m) {
         create(m, {&InterviewsTable::info(), &InterviewItemsTable::info(), &InterviewTurnsTable::info()});
         add(m, settings(), {"interview_json"});
       }},
      {83,
       [](Migrator& m) {
         create(m, {&plans(), &planItems()});
         m.createIndex({"treatment_plans_patient_id", "treatment_plans", "patient_id"});
         m.createIndex({"treatment_plan_items_plan_id", "treatment_plan_items", "plan_id"});
       }},
      {84,
       [](Migrator& m) {
         grow(m, InventoryTransactionsTable::info(), {"by_user_id"});
         m.resetPull({"inventory_transactions"});
       }},
      {85,
       [](Migrator& m) {
         add(m, patients(), {"created_by"});
         grow(m, appointments(), {"created_by", "status_by"});
         grow(m, communicationLog(), {"created_by"});
         grow(m, formSubmissions(), {"created_by"});
         grow(m, IntakeFormsTable::info(), {"created_by"});
         add(m, ConsentsTable::info(), {"created_by"});
         add(m, PatientDocumentsTable::info(), {"created_by"});
         grow(m, planItems(), {"completed_by"});
         grow(m, ledger(), {"created_by"});
         grow(m, PaymentRequestsTable::info(), {"created_by"});
         grow(m, LabCasesTable::info(), {"created_by"});
         grow(m, radiographs(), {"created_by"});
         m.resetPull({"patients", "appointments", "lab_cases", "ledger_entries", "consents", "radiographs",
                      "patient_documents", "communication_log", "payment_requests", "intake_forms", "form_submissions",
                      "treatment_plan_items"});
       }},
      {86,
       [](Migrator& m) {
         create(m, {&FollowUpsTable::info()});
         grow(m, communicationLog(), {"follow_up_id", "epoch", "step", "direction", "outcome"});
         grow(m, planItems(), {"accepted_at"});
       }},
      {87,
       [](Migrator& m) {
         add(m, patients(), {"no_ai_assistant"});
         m.resetPull({"patients"});
       }},
      {88, [](Migrator& m) { create(m, {&InterviewDraftsTable::info()}); }},
      {89,
       [](Migrator& m) {
         add(m, settings(), {"follow_up_json", "follow_up_paused_until"});
         create(m, {&PatientContactPrefsTableTable::info()});
       }},
      {90,
       [](Migrator& m) {
         create(m, {&VisitRecordsTable::info(), &ClinicalEntriesTable::info(), &ClinicalProblemsTable::info(),
                    &VisitWrapupRunsTable::info()});
         m.createIndex(wrapupRunsByRecord);
       }},
      {92,
       [](Migrator& m) {
         create(m, {&SupportTicketsTable::info(), &SupportMessagesTable::info()});
       }},
      {93, [](Migrator& m) { add(m, SupportMessagesTable::info(), {"attachments"}); }},
      {94,
       [](Migrator& m) {
         create(m, {&VisitNotesTable::info()});
         add(m, VisitRecordsTable::info(), {"digest", "digest_source"});
       }},
      {95,
       [](Migrator& m) {
         add(m, SupportTicketsTable::info(), {"solved_feedback", "solved_feedback_at"});
         m.resetPull({"support_tickets"});
       }},
      {96,
       [](Migrator& m) {
         add(m, settings(), {"clinic_country", "clinic_city", "clinic_mobile"});
         m.resetPull({"clinic_settings"});
       }},
      {97,
       [](Migrator& m) {
         grow(m, radiographs(), {"note_by", "note_at"});
         m.resetPull({"radiographs"});
       }},
      {98,
       [](Migrator& m) {
         grow(m, requests(), {"appointment_id"});
         m.resetPull({"appointment_requests"});
       }},
      {99, [](Migrator& m) { add(m, SyncCheckpointsTable::info(), {"feed_cursor"}); }},
      {100, [](Migrator& m) { create(m, {&SpeechClipsTable::info()}); }},
      {101,
       [](Migrator& m) {
         create(m, {&AppointmentsTable::info(), &AppointmentSeriesTable::info(), &AppointmentRequestsTable::info(),
                    &AppointmentTypesTable::info(), &RemindersTable::info(), &CommunicationLogTable::info(),
                    &FollowUpsTable::info(), &FormTemplatesTable::info(), &FormSubmissionsTable::info(),
                    &IntakeFormsTable::info(), &PendingIntakesTable::info()});
       }},
      // The tables of money, treatment and stock reached this app's stores only
      // now, while a store of the clinic's earlier app has each from the version
      // that brought it; the steps above grow them whichever kind of store climbs.
      {102,
       [](Migrator& m) {
         create(m, {&plans(), &planItems(), &TreatmentMaterialsTable::info(), &claims(), &ClaimSubmissionsTable::info(),
                    &PayerContractsTable::info(), &ledger(), &PaymentRequestsTable::info(), &prescriptions(),
                    &LabCasesTable::info(), &InventoryItemsTable::info(), &InventoryTransactionsTable::info()});
       }},
      {103,
       [](Migrator& m) {
         add(m, DevicesTable::info(), {"last_ip_hash", "last_asn", "refresh_token_families"});
         m.resetPull({"devices"});
       }},
      // The imaging and AI tables reached this app's stores only now; a store of
      // the clinic's earlier app has each from the version that brought it.
      {104,
       [](Migrator& m) {
         create(m, {&radiographs(), &RadiographMountsTable::info(), &PathologyCasesTable::info(),
                    &EtiologyCasesTable::info(), &SpeechClipsTable::info(), &VisitWrapupRunsTable::info(),
                    &InterviewsTable::info(), &InterviewItemsTable::info(), &InterviewTurnsTable::info(),
                    &InterviewDraftsTable::info()});
         m.createIndex(wrapupRunsByRecord);
       }},
      {105,
       [](Migrator& m) {
         for (const IndexInfo& index : formsByPatient) m.createIndex(index);
       }},
      {106, [](Migrator& m) { m.createIndex(stockMovesByItem); }},
      {107, [](Migrator& m) { m.createIndex(patientsByBirthday()); }},
      {108,
       [](Migrator& m) {
         m.createIndex(ledgerByPatient);
         m.execute(QStringLiteral("DROP INDEX IF EXISTS ledger_entries_patient_id"));
       }},
      {109, [](Migrator& m) { m.createIndex(patientStates); }},
      {110, [](Migrator& m) { create(m, {&StorageRemovalsTable::info()}); }},
      // The patient's indexes of her chart, visits, notes, films and
      // prescriptions and a plan's of its lines gain the day (the order) they
      // are read in; each is made again under its name after the steps.
      {111,
       [](Migrator& m) {
         for (const IndexInfo* index : {&chartByPatient, &visitsByPatient, &notesByPatient, &filmsByPatient,
                                        &prescriptionsByPatient, &linesByPlan})
           m.execute(QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(index->name));
       }},
      {112, [](Migrator& m) { create(m, {&SigningSideRowsTable::info()}); }},
      {113,
       [](Migrator& m) {
         m.createIndex(ledgerCharges);
         m.createIndex(ledgerReversals);
       }},
      {114, [](Migrator& m) { add(m, SigningSideRowsTable::info(), {"last_outbox_id"}); }},
      {115, [](Migrator& m) { grow(m, radiographs(), {"named_in_file"}); }},
      // What the store holds of a claim that went past its draft before the
      // mark was kept: its status, or a payment of the claim (voided too).
      {116,
       [](Migrator& m) {
         add(m, claims(), {"left_draft"});
         m.execute(QStringLiteral(
             "UPDATE insurance_claims SET left_draft = 1 WHERE lower(trim(status)) IN ('sent', 'submitted', 'paid', "
             "'denied') OR EXISTS (SELECT 1 FROM ledger_entries e WHERE e.id = 'claim-' || insurance_claims.id) OR "
             "EXISTS (SELECT 1 FROM ledger_entries e WHERE e.id > 'claim-' || insurance_claims.id || '~' AND e.id < "
             "'claim-' || insurance_claims.id || '~~')"));
       }},
      // A ledger line keeps the catalog procedure it charges for.
      {117,
       [](Migrator& m) {
         add(m, ledger(), {"procedure_code"});
         m.resetPull({"ledger_entries"});
       }},
      {118, [](Migrator& m) { create(m, {&BothChangedValuesTable::info()}); }},
      // Whether a patient is pregnant is unknown until asked: a form that
      // never asked holds none, where it read "No" before; the answers stored
      // (yes and no) stay.
      {119,
       [](Migrator& m) {
         rebuild(m, IntakeFormsTable::info());
         rebuild(m, PendingIntakesTable::info());
       }},
      // A visit keeps the clashes of its chair it was booked over on purpose.
      {120, [](Migrator& m) { grow(m, appointments(), {"clashes_accepted"}); }},
      // Whether a patient smokes is unknown until asked, as a pregnancy is:
      // the questionnaire link never asks it; the answers stored stay.
      {121,
       [](Migrator& m) {
         rebuild(m, IntakeFormsTable::info());
         rebuild(m, PendingIntakesTable::info());
       }},
      // A filed intake version keeps the chart it was made over.
      {122, [](Migrator& m) { add(m, IntakeFormsTable::info(), {"made_over"}); }},
      // What the clinic's record did not keep of this device's changes is kept
      // until the member has read it.
      {123, [](Migrator& m) { create(m, {&TakeBacksTable::info()}); }},
      // A pulled stock move finds the counts of its item without reading its ledger.
      {124, [](Migrator& m) { m.createIndex(stockCountsByItem); }},
      // A patient archived here over its question of the visits to cancel: a
      // visit of the patient that comes later was never shown, and is told.
      {125, [](Migrator& m) { create(m, {&StatusAsksTable::info()}); }},
      // A change not kept keeps what its member typed: a refused completion's
      // answers stay as a draft, a refused note's words are told and set aside
      // on its record to be filed again.
      {126,
       [](Migrator& m) {
         add(m, TakeBacksTable::info(), {"kept", "words"});
         add(m, VisitNotesTable::info(), {"set_aside"});
       }},
      // A signed prescription names its signer, who may not be the draft's
      // author; the scripts signed before are pulled again to learn theirs.
      {127,
       [](Migrator& m) {
         add(m, prescriptions(), {"signed_by"});
         m.resetPull({"prescriptions"});
       }},
  };
}

}  // namespace

const Schema& AppDatabase::appSchema() {
  static const Schema schema{
      .version = schemaVersion,
      .tables = registryTables(),
      .indexes = registryIndexes(),
      .steps = upgradeSteps(),
  };
  return schema;
}

}  // namespace qiv
