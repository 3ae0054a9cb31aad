/*
 * Turns the local database into one JSON document. buildBundleIn walks the schema's tables, keeps
 * those on a fixed list, converts each row by its column kinds and drops rows that are deleted,
 * belong to another clinic, are demo data or may not be read by the member. The result describes
 * itself as records only until withFiles adds the summary of the packed files. Encoding is a
 * separate step on a worker, and syncStateOf gathers the facts on how far this device and the
 * server agree.
 */
#include "data/export/clinic_data_export_service.h"

#include "core/utils/sync_date.h"
#include "core/utils/worker_run.h"
#include "data/local/calendar_day.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/schema.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_records.h"

namespace qiv {
namespace {

// Goes with the contents value "records_only"; withFiles replaces both together.
const char* const kRecordsOnlyNote =
    "Records only: images, scans, signatures and document files are not in this file. Their rows name where each "
    "file is kept (a path on the device that captured it, or its cloud link).";
const char* const kRecordsAndFilesNote =
    "Records and files: this file sits in a zip with the clinic's x-rays, photos, signatures and documents, under "
    "files/. files.json lists each one with the row that names it, and every file the export could not include, "
    "with why.";

// A missing time is written as an explicit null, so the key is there in every export.
Json syncIsoOrNull(const std::optional<DateTime>& at) {
  const auto text = SyncDate::toIso(at);
  return text ? Json(*text) : Json(nullptr);
}

// A row as its generated class writes it with the standard serializer: the
// field names, in column order, instants as milliseconds since the epoch.
// A credential the settings hold (the staff exit code's hash: six digits are
// found from it offline in minutes) never leaves the device with the records.
void dropCredentials(Json& settingsRow) {
  // The column holds JSON as text inside the row, so it has to be parsed, stripped and written
  // back as text.
  const auto interview = settingsRow.find("interviewJson");
  if (interview == settingsRow.end() || !interview->is_string()) return;
  std::optional<Json> parsed = tryParseJson(QString::fromStdString(interview->get<std::string>()));
  // Without the key the text stays exactly as stored instead of being written anew.
  if (!parsed || !parsed->is_object() || !parsed->contains("exitCodeHash")) return;
  parsed->erase("exitCodeHash");
  *interview = parsed->dump();
}

// Values are read by position, so the schema must list its columns in the order in which SELECT *
// returns them.
Json rowJson(const TableInfo& table, const ResultRow& r) {
  Json row = Json::object();
  const auto& columns = table.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnInfo& c = columns[i];
    const int at = int(i);
    const char* key = c.jsonKey();
    // Comes before the switch, so null stays null and does not turn into an empty text, 0 or
    // false.
    if (r.isNull(at)) {
      row[key] = nullptr;
      continue;
    }
    switch (c.kind) {
      case ColumnKind::text: row[key] = r.text(at); break;
      case ColumnKind::integer: row[key] = r.integer(at); break;
      case ColumnKind::real: row[key] = r.real(at); break;
      // Stored as an integer but written as a real JSON boolean; the test for deleted rows in
      // buildBundleIn compares with true and would not match the number 1.
      case ColumnKind::boolean: row[key] = r.integer(at) != 0; break;
      case ColumnKind::dateTime: {
        // The column holds seconds, the DateTime takes microseconds and the export gets
        // milliseconds: a stored 90 becomes 90000000 and is written as 90000.
        DateTime value = DateTime::fromMicrosecondsSinceEpoch(r.integer(at) * 1000000, false);
        // A calendar-day column goes through its converter first, so the exported instant is the
        // one the app itself uses for that day.
        if (c.options.calendarDayConverter) value = CalendarDayConverter::fromSql(value);
        row[key] = value.millisecondsSinceEpoch();
        break;
      }
      case ColumnKind::bytes: {
        Json bytes = Json::array();
        // The cast keeps bytes in 0 to 255: where char is signed, the byte 0xFF would otherwise
        // come out as -1.
        for (const char b : r.bytes(at)) bytes.push_back(int(quint8(b)));
        row[key] = std::move(bytes);
        break;
      }
    }
  }
  return row;
}

// A missing key, a null or a value that is not text does not count as demo data.
bool isDemoValue(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() && isDemoId(QString::fromStdString(it->get<std::string>()));
}

}  // namespace

Json ExportSyncState::toJson() const {
  Json out = Json::object();
  out["last_synced_at"] = syncIsoOrNull(lastSyncedAt);
  out["server_changes_through"] = syncIsoOrNull(serverChangesThrough);
  out["unsynced_changes"] = unsyncedChanges;
  out["held_changes"] = heldChanges;
  out["parked_changes"] = parkedChanges;
  out["all_changes_synced"] = allChangesSynced();
  return out;
}

// A table not named here is left out without notice, so a new table has to be added before its
// rows are exported. The set is built once, on first use.
const QSet<QString>& ClinicDataExportService::exportedTables() {
  static const QSet<QString> tables = [] {
    QSet<QString> out;
    for (const char* name : {"patients",
                             "appointments",
                             "clinical_records",
                             "perio_exams",
                             "perio_measurements",
                             "treatment_plans",
                             "treatment_plan_items",
                             "treatment_materials",
                             "prescriptions",
                             "lab_cases",
                             "ledger_entries",
                             "insurance_claims",
                             "claim_submissions",
                             "payer_contracts",
                             "patient_coverages",
                             "radiographs",
                             "radiograph_mounts",
                             "reminders",
                             "clinical_notes",
                             "consents",
                             "families",
                             "inventory_items",
                             "clinic_settings",
                             "audit_log",
                             "intake_forms",
                             "appointment_requests",
                             "appointment_series",
                             "patient_alerts",
                             "patient_tags",
                             "payment_requests",
                             "pending_intakes",
                             "dot_phrase_macros",
                             "communication_log",
                             "rx_templates",
                             "patient_documents",
                             "providers",
                             "inventory_transactions",
                             "pathology_cases",
                             "etiology_cases",
                             "form_templates",
                             "form_submissions",
                             "clinic_roles",
                             "receipt_prints",
                             "appointment_types",
                             "interviews",
                             "interview_items",
                             "interview_turns",
                             "follow_ups",
                             "patient_contact_prefs",
                             "visit_records",
                             "clinical_entries",
                             "clinical_problems",
                             "visit_notes"})
      out.insert(QString::fromLatin1(name));
    return out;
  }();
  return tables;
}

// A demo family stays when a real patient still belongs to it; otherwise that patient's row would
// name a family the export does not hold.
bool ClinicDataExportService::isDemoExportRow(QStringView table, const Json& row, const QSet<QString>& liveFamilyIds) {
  if (table == u"families") {
    const auto id = jsonOptString(row, "id");
    return isDemoId(id) && !liveFamilyIds.contains(*id);
  }
  // Looks at the row's own id and at the parents it names, so a row with an ordinary id still goes
  // when its patient, plan or exam is demo data.
  for (const char* key : {"id", "patientId", "planId", "examId"})
    if (isDemoValue(row, key)) return true;
  return false;
}

Json ClinicDataExportService::buildBundleIn(Connection& c, const Schema& schema, const ExportBundleFacts& facts) {
  // Measurements are kept by their exam: this set lets the loop drop those whose exam is deleted
  // or no longer there.
  QSet<QString> liveExams;
  c.query(QStringLiteral("SELECT id FROM perio_exams WHERE deleted = 0"), {},
          [&](const ResultRow& r) { liveExams.insert(r.text(0)); });
  QSet<QString> liveFamilies;
  c.query(QStringLiteral("SELECT id, family_id FROM patients WHERE deleted = 0 AND family_id IS NOT NULL"), {},
          [&](const ResultRow& r) {
            // Demo patients do not count, so a family with only demo members is not kept on their
            // account.
            if (!isDemoId(r.text(0))) liveFamilies.insert(r.text(1));
          });

  const std::string clinic = facts.clinicId.toStdString();
  Json counts = Json::object();
  Json tables = Json::object();
  for (const TableInfo* table : schema.tables) {
    const QString name = table->sqlName();
    if (!exportedTables().contains(name)) continue;
    const bool perioMeasurements = name == u"perio_measurements";
    const bool audit = name == u"audit_log";
    const bool families = name == u"families";
    const bool settings = name == u"clinic_settings";
    Json rows = Json::array();
    c.query(QStringLiteral("SELECT * FROM ") + table->quotedName(), {}, [&](const ResultRow& r) {
      Json row = rowJson(*table, r);
      // Tables without this column have no such key in their rows and pass the test.
      if (const auto deleted = row.find("deleted"); deleted != row.end() && *deleted == true) return;
      // Only a row that names another clinic is dropped. One with a null clinic, or from a table
      // without the column, is kept.
      if (const auto clinicId = row.find("clinicId");
          clinicId != row.end() && !clinicId->is_null() && *clinicId != clinic)
        return;
      if (isDemoExportRow(name, row, liveFamilies)) return;
      if (perioMeasurements) {
        const auto exam = jsonOptString(row, "examId");
        if (!exam || !liveExams.contains(*exam)) return;
      }
      // Without the right to the whole audit log only the member's own entries remain, and none at
      // all when no user is known.
      if (audit && !facts.mayReadWholeAudit && (!facts.userId || jsonOptString(row, "userId") != facts.userId)) return;
      if (families) row.erase("accountBalance");
      if (settings) dropCredentials(row);
      rows.push_back(std::move(row));
    });
    const std::string key = name.toStdString();
    // Counted before the rows are moved away and after all filters, so the number matches the rows
    // in the document. A table with no rows left still appears, with 0 and an empty list.
    counts[key] = rows.size();
    tables[key] = std::move(rows);
  }

  Json out = Json::object();
  out["schema"] = kSchema;
  out["app_version"] = facts.appVersion;
  out["db_schema_version"] = kDbSchemaVersion;
  out["clinic_id"] = facts.clinicId;
  out["exported_at"] = SyncDate::toIso(facts.exportedAt);
  out["contents"] = "records_only";
  out["contents_note"] = kRecordsOnlyNote;
  out["sync_state"] = facts.syncState.toJson();
  out["counts"] = std::move(counts);
  out["tables"] = std::move(tables);
  return out;
}

// All tables are read within one database call. The schema is held by pointer, so the database
// object must outlive the call.
QCoro::Task<Json> ClinicDataExportService::buildBundle(Database& database, ExportBundleFacts facts) {
  const Schema* schema = &database.schema();
  co_return co_await database.run(
      [schema, facts = std::move(facts)](Connection& c) { return buildBundleIn(c, *schema, facts); });
}

// Replaces the two descriptions and adds the file summary; counts and tables stay as they were
// built.
Json ClinicDataExportService::withFiles(Json bundle, Json filesSummary) {
  bundle["contents"] = "records_and_files";
  bundle["contents_note"] = kRecordsAndFilesNote;
  bundle["files"] = std::move(filesSummary);
  return bundle;
}

QByteArray ClinicDataExportService::encodeBundle(const Json& document) {
  // Invalid UTF-8 in a stored text is replaced, never a reason to lose the export.
  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
  return QByteArray(text.data(), qsizetype(text.size()));
}

// The document is moved into the job, so the worker owns it and the large text is not built on the
// calling thread.
QCoro::Task<QByteArray> ClinicDataExportService::encodeOnWorker(Json document) {
  co_return co_await runOnWorker([document = std::move(document)] { return encodeBundle(document); });
}

QCoro::Task<ExportSyncState> ClinicDataExportService::syncStateOf(SyncEngine& engine, Database& database) {
  ExportSyncState state;
  const SyncSnapshot snapshot = engine.snapshot();
  // Falls back to the saved time when the snapshot has no current one.
  state.lastSyncedAt = snapshot.lastSyncedAt ? snapshot.lastSyncedAt : snapshot.lastSyncedSaved;
  state.heldChanges = snapshot.held;
  state.unsyncedChanges = co_await engine.unsyncedChangeCount();
  state.parkedChanges = co_await engine.parkedChangeCount();
  // The newest pull time among all checkpoints, in seconds. With no checkpoint MAX gives null; the
  // field then stays unset and is exported as null.
  const SqlValue newest = co_await database.run(
      [](Connection& c) { return c.scalar(QStringLiteral("SELECT MAX(last_pulled_at) FROM sync_checkpoints")); });
  if (!newest.isNull())
    state.serverChangesThrough = DateTime::fromMicrosecondsSinceEpoch(newest.toInteger() * 1000000, false);
  co_return state;
}

}  // namespace qiv
