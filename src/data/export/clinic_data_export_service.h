#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class Connection;
class Database;
class SyncEngine;
struct Schema;

// How complete this device's copy was when it exported.
struct ExportSyncState {
  std::optional<DateTime> lastSyncedAt;
  std::optional<DateTime> serverChangesThrough;
  int unsyncedChanges = 0;
  int heldChanges = 0;
  int parkedChanges = 0;

  // Held changes are part of the unsynced count.
  bool allChangesSynced() const { return lastSyncedAt && unsyncedChanges == 0 && parkedChanges == 0; }
  Json toJson() const;
  friend bool operator==(const ExportSyncState&, const ExportSyncState&) = default;
};

// What a bundle states besides the records.
struct ExportBundleFacts {
  QString appVersion;
  QString clinicId;
  DateTime exportedAt;
  ExportSyncState syncState;
  // Whether the member may read the whole audit log; else only their own rows.
  bool mayReadWholeAudit = false;
  std::optional<QString> userId;
};

// "clinic-data.json": every live record of the clinic, table by table, with
// the facts of the export. Deleted rows, other clinics' rows and demo data
// stay out, and so does what a household owes.
class ClinicDataExportService {
 public:
  static constexpr const char* kSchema = "qiv.clinic-export/v1";
  static constexpr int kDbSchemaVersion = 100;

  // The records-only form. Reads the store in one unit on its thread.
  static QCoro::Task<Json> buildBundle(Database& database, ExportBundleFacts facts);
  static Json buildBundleIn(Connection& connection, const Schema& schema, const ExportBundleFacts& facts);
  // The archive's form: "contents" and "contents_note" changed in place,
  // "files" appended.
  static Json withFiles(Json bundle, Json filesSummary);
  // `row` has camelCase keys.
  static bool isDemoExportRow(QStringView table, const Json& row, const QSet<QString>& liveFamilyIds);
  // Indented by two spaces, UTF-8 without a byte-order mark.
  static QByteArray encodeBundle(const Json& document);
  // The same on a background worker.
  static QCoro::Task<QByteArray> encodeOnWorker(Json document);
  // The tables that go out, by local name.
  static const QSet<QString>& exportedTables();

  static QCoro::Task<ExportSyncState> syncStateOf(SyncEngine& engine, Database& database);
};

}  // namespace qiv
