/*
 * Detects rows of another clinic in the local database, lists the queued changes a wipe would
 * lose, and clears tables, clinic preferences and a share folder. Rows are attributed by their
 * clinic column, outbox entries by the clinic_id in their JSON payload. clearAllTables deletes the
 * entries that changesToDrop reports, so the report has to be read first. A new clinic id that is
 * not real means that nothing is kept.
 */
#include "data/lifecycle/local_data_wipe.h"

#include "core/settings/preferences.h"
#include "core/utils/json.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/local/connection.h"
#include "data/local/database.h"

#include <QDir>
#include <QFileInfo>

namespace qiv {

namespace {

const QString kOutbox = QStringLiteral("outbox_entries");
const QString kCheckpoints = QStringLiteral("sync_checkpoints");
const QString kSettings = QStringLiteral("clinic_settings");

// The column that names a table's clinic; empty when it names none.
QString ownerColumn(const TableInfo& table) {
  // A clinic_settings row is identified by the clinic's own id, hence the second case. For a table
  // with neither column the result is empty: foreignOwner passes over it and clearAllTables
  // empties it.
  if (table.columnIndex(u"clinic_id") >= 0) return QStringLiteral("clinic_id");
  if (table.sqlName() == kSettings && table.columnIndex(u"id") >= 0) return QStringLiteral("id");
  return {};
}

std::optional<QString> realOrNone(const QString& id) {
  return LocalDataOwner::isRealClinicId(id) ? std::optional<QString>(id) : std::nullopt;
}

}  // namespace

// Passes isRealClinicId, being neither empty nor prefixed with pending:, so LocalDataOwner::decide
// answers wipe when this is the owner.
const QString LocalDataWipe::kUnknownOwner = QStringLiteral("(unknown)");

QStringList LocalDataWipe::clinicPrefKeys() {
  return {QStringLiteral("default_provider_id"),         QStringLiteral("procedure_last_materials_v1"),
          QStringLiteral("setup_checklist_dismissed"),   QStringLiteral("clinic_default_locale"),
          QStringLiteral("alerts_notified_ids"),         QStringLiteral("radiograph_auto_analyze"),
          QStringLiteral("radiograph_watch_declined_v1")};
}

std::optional<QString> LocalDataWipe::payloadClinic(const std::optional<QString>& payload) {
  // A missing, unparsable or non-object payload and a placeholder clinic all give none. Callers
  // that keep one clinic's entries treat none as not belonging to it.
  if (!payload) return std::nullopt;
  const auto json = tryParseJson(*payload);
  if (!json || !json->is_object()) return std::nullopt;
  const auto clinic = jsonOptString(*json, "clinic_id");
  if (!clinic || !LocalDataOwner::isRealClinicId(*clinic)) return std::nullopt;
  return clinic;
}

std::vector<OutboxRecord> LocalDataWipe::readOutbox(Connection& c) {
  std::vector<OutboxRecord> rows;
  // The column order fixes the indexes used below. All rows are collected before returning, so
  // clearAllTables can delete entries while it loops over the result.
  c.query(QStringLiteral("SELECT id, remote_table, row_id, operation, payload, created_at, attempts, last_error "
                         "FROM outbox_entries ORDER BY id"),
          {}, [&rows](const ResultRow& r) {
            OutboxRecord o;
            o.id = r.integer(0);
            o.remoteTable = r.text(1);
            o.rowId = r.text(2);
            o.operation = r.text(3);
            if (!r.isNull(4)) o.payload = r.text(4);
            // created_at holds whole seconds and is scaled to microseconds: 2 becomes 2000000.
            o.createdAt = DateTime::fromMicrosecondsSinceEpoch(r.integer(5) * 1000000, false);
            o.attempts = r.integer(6);
            if (!r.isNull(7)) o.lastError = r.text(7);
            rows.push_back(std::move(o));
          });
  return rows;
}

// Another clinic's row or payload decides at once. Otherwise rows of clinicId mean no foreign
// owner, and only when there are none do leftover outbox entries or checkpoints give
// kUnknownOwner. An empty database has no owner.
QCoro::Task<std::optional<QString>> LocalDataWipe::foreignOwner(Database& database, QString clinicId) {
  const Schema& schema = database.schema();
  auto work = [&schema, clinicId](Connection& c) -> std::optional<QString> {
    bool ownRows = false;
    for (const TableInfo* table : schema.tables) {
      const QString column = ownerColumn(*table);
      if (column.isEmpty()) continue;
      const QString col = quoteIdentifier(column);
      // Null, empty and placeholder ids do not count as another clinic. The 8 is the length of
      // pending: and has to change with that prefix.
      const SqlValue other =
          c.scalar(QStringLiteral("SELECT %1 AS c FROM %2 WHERE %1 IS NOT NULL AND %1 <> ? AND %1 <> '' "
                                  "AND substr(%1, 1, 8) <> ? LIMIT 1")
                       .arg(col, table->quotedName()),
                   {clinicId, QStringLiteral("pending:")});
      if (!other.isNull()) return other.toText();
      if (!ownRows)
        ownRows =
            !c.scalar(QStringLiteral("SELECT 1 AS one FROM %2 WHERE %1 = ? LIMIT 1").arg(col, table->quotedName()),
                      {clinicId})
                 .isNull();
    }
    bool anyBookkeeping = false;
    if (schema.table(kOutbox)) {
      for (const OutboxRecord& row : readOutbox(c)) {
        anyBookkeeping = true;
        const auto clinic = payloadClinic(row.payload);
        // An entry without a usable clinic still counts as bookkeeping but says nothing about the
        // owner.
        if (!clinic) continue;
        if (*clinic != clinicId) return clinic;
        ownRows = true;
      }
    }
    // Rows of this clinic are enough to explain entries and checkpoints that name nobody.
    if (ownRows) return std::nullopt;
    if (!anyBookkeeping && schema.table(kCheckpoints))
      anyBookkeeping = !c.scalar(QStringLiteral("SELECT 1 FROM sync_checkpoints LIMIT 1")).isNull();
    return anyBookkeeping ? std::optional<QString>(kUnknownOwner) : std::nullopt;
  };
  co_return co_await database.run(std::move(work));
}

QCoro::Task<ClearedTables> LocalDataWipe::clearAllTables(Database& database, QString newClinicId) {
  const Schema& schema = database.schema();
  const std::optional<QString> keep = realOrNone(newClinicId);
  auto work = [&schema, keep](Connection& c) {
    ClearedTables result;
    // Every table of the schema is listed in the result, including those where no row was deleted.
    for (const TableInfo* table : schema.tables) {
      const QString name = table->sqlName();
      result.tables.append(name);
      // Checkpoints are emptied even when a clinic is kept; this test comes before the clinic
      // column is considered.
      if (!keep || name == kCheckpoints) {
        result.rows += c.execute(QStringLiteral("DELETE FROM %1").arg(table->quotedName()));
      } else if (name == kOutbox) {
        for (const OutboxRecord& row : readOutbox(c))
          if (payloadClinic(row.payload) != keep)
            result.rows += c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE id = ?"), {row.id});
      } else if (const QString column = ownerColumn(*table); !column.isEmpty()) {
        // IS NOT also matches NULL, where <> would leave such rows behind. Keeping c2 among rows
        // of c1, c2 and NULL deletes two.
        result.rows += c.execute(
            QStringLiteral("DELETE FROM %1 WHERE %2 IS NOT ?").arg(table->quotedName(), quoteIdentifier(column)),
            {*keep});
      } else {
        // Rows that name no clinic cannot be told apart, so the whole table is emptied.
        result.rows += c.execute(QStringLiteral("DELETE FROM %1").arg(table->quotedName()));
      }
    }
    return result;
  };
  co_return co_await database.transaction(std::move(work));
}

QCoro::Task<std::vector<OutboxRecord>> LocalDataWipe::changesToDrop(Database& database, QString newClinicId) {
  if (!database.schema().table(kOutbox)) co_return std::vector<OutboxRecord>{};
  const std::optional<QString> keep = realOrNone(newClinicId);
  auto work = [keep](Connection& c) {
    // Entries for these tables are left out of the report, though clearAllTables deletes them by
    // the same payload test as the others.
    static const QStringList never = {QStringLiteral("audit_log"), QStringLiteral("alerts"),
                                      QStringLiteral("alert_receipts")};
    std::vector<OutboxRecord> out;
    for (OutboxRecord& row : readOutbox(c)) {
      if (never.contains(row.remoteTable)) continue;
      // Mirrors the outbox test in clearAllTables; if the two drift apart, entries are deleted
      // without being reported or reported though they stay.
      if (keep && payloadClinic(row.payload) == keep) continue;
      out.push_back(std::move(row));
    }
    return out;
  };
  co_return co_await database.run(std::move(work));
}

QCoro::Task<> LocalDataWipe::clearClinicPrefs(Preferences& prefs) {
  // Stops at the first refusal, so the keys before it are already removed when the exception
  // reaches the awaiting caller.
  for (const QString& key : clinicPrefKeys())
    if (!prefs.remove(key)) throw PreferencesException("a clinic preference could not be removed");
  co_return;
}

QCoro::Task<bool> LocalDataWipe::removeShareFiles(QString folder) {
  try {
    QDir dir(folder);
    // The empty check matters because QDir treats an empty path as the current directory, which
    // would then be deleted. False covers a missing folder as well as an incomplete removal.
    if (folder.isEmpty() || !dir.exists()) co_return false;
    co_return dir.removeRecursively();
  } catch (...) {
    co_return false;
  }
}

}  // namespace qiv
