#include "data/sync/signing_side_rows.h"

#include "core/utils/app_logger.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/tables/signing_side_rows_table.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pull_paging.h"

#include <QHash>
#include <QStringList>
#include <atomic>
#include <set>
#include <string>

namespace qiv::signing_side_rows {
namespace {

const QString kTag = QStringLiteral("Signing");
std::atomic<int> takeBackCount{0};

// The earliest queued signature of each record (of one record, when named): its outbox id.
QHash<QString, qint64> signatures(Connection& c, const std::optional<QString>& recordId = std::nullopt) {
  QHash<QString, qint64> out;
  QString sql = QStringLiteral(
      "SELECT id, row_id, payload FROM outbox_entries WHERE remote_table = 'visit_records' AND operation = 'upsert'");
  SqlParams params;
  if (recordId) {
    sql += QStringLiteral(" AND row_id = ?");
    params.push_back(*recordId);
  }
  c.query(sql + QStringLiteral(" ORDER BY id"), params, [&out](const ResultRow& r) {
    const QString record = r.text(1);
    if (out.contains(record)) return;
    const std::optional<Json> payload = tryParseJson(r.text(2));
    if (!payload || !payload->is_object()) return;
    const auto status = payload->find("status");
    if (status != payload->end() && status->is_string() && status->get<std::string>() == "signed")
      out.insert(record, r.integer(0));
  });
  // A completing unit's signature is its record's own row, noted under it
  // with that change as its last one (`queueCompletion`), while it waits.
  QString own = QStringLiteral(
      "SELECT s.record_id, s.last_outbox_id FROM signing_side_rows s JOIN outbox_entries o ON o.id = "
      "s.last_outbox_id WHERE s.row_id = s.record_id AND s.remote_table <> 'visit_records'");
  if (recordId) own += QStringLiteral(" AND s.record_id = ?");
  c.query(own, params, [&out](const ResultRow& r) {
    if (!out.contains(r.text(0))) out.insert(r.text(0), r.integer(1));
  });
  return out;
}

std::optional<qint64> instantSeconds(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto parsed = DateTime::tryParse(QString::fromStdString(value.get<std::string>()));
  return parsed ? std::optional(parsed->secondsSinceEpoch()) : std::nullopt;
}

// Whether the server's row holds what the signature set: every column it
// names has the signature's value there (an instant to the second, as both keep it).
bool holdsSignature(const Json& signature, const Json& serverRow) {
  const Json named = signature.value("changed_columns", Json());
  if (!named.is_array() || !serverRow.is_object()) return false;
  for (const Json& column : named) {
    if (!column.is_string() || column == Json("updated_at")) continue;
    const std::string key = column.get<std::string>();
    const Json mine = signature.value(key, Json());
    const Json theirs = serverRow.value(key, Json());
    if (mine == theirs) continue;
    const auto a = instantSeconds(mine);
    if (!a || a != instantSeconds(theirs)) return false;
  }
  return true;
}

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

Json toJson(const SqlValue& v) {
  if (v.isNull()) return nullptr;
  if (v.isText()) return v.toText().toStdString();
  if (const auto* i = std::get_if<qint64>(&v.variant())) return *i;
  if (const auto* d = std::get_if<double>(&v.variant())) return *d;
  return Json{{"$bytes", QString::fromLatin1(std::get<QByteArray>(v.variant()).toBase64()).toStdString()}};
}

SqlValue fromJson(const Json& j) {
  if (j.is_null()) return {};
  if (j.is_string()) return QString::fromStdString(j.get<std::string>());
  if (j.is_number_integer()) return qint64(j.get<qint64>());
  if (j.is_number()) return j.get<double>();
  if (j.is_object() && j.contains("$bytes"))
    return QByteArray::fromBase64(QByteArray::fromStdString(j["$bytes"].get<std::string>()));
  return QString::fromStdString(j.dump());
}

// The local row as a column-to-value object; none when it is not stored.
std::optional<Json> rowAsJson(Connection& c, const QString& table, const QString& rowId) {
  std::optional<Json> out;
  c.query(QStringLiteral("SELECT * FROM ") + quoted(table) + QStringLiteral(" WHERE id = ?"), {rowId},
          [&out](const ResultRow& r) {
            Json row = Json::object();
            for (int i = 0; i < r.columnCount(); ++i) row[r.columnNames().at(i).toStdString()] = toJson(r.value(i));
            out = std::move(row);
          });
  return out;
}

// The row before the signing, but for the columns in `kept`, which later
// changes of other features set: those keep what the row holds now.
void restore(Connection& c, const QString& table, const QString& rowId, const std::optional<QString>& before,
             const QSet<QString>& kept) {
  std::optional<Json> row = before ? tryParseJson(*before) : std::nullopt;
  if (!row || !row->is_object()) {
    c.execute(QStringLiteral("DELETE FROM ") + quoted(table) + QStringLiteral(" WHERE id = ?"), {rowId});
    return;
  }
  if (!kept.isEmpty())
    if (const std::optional<Json> now = rowAsJson(c, table, rowId))
      for (auto it = row->begin(); it != row->end(); ++it)
        if (kept.contains(QString::fromStdString(it.key())) && now->contains(it.key())) it.value() = now->at(it.key());
  QStringList columns, marks;
  SqlParams values;
  for (auto it = row->begin(); it != row->end(); ++it) {
    columns.append(quoted(QString::fromStdString(it.key())));
    marks.append(QStringLiteral("?"));
    values.push_back(fromJson(it.value()));
  }
  c.execute(QStringLiteral("INSERT OR REPLACE INTO ") + quoted(table) + u'(' + columns.join(u',') +
                QStringLiteral(") VALUES (") + marks.join(u',') + u')',
            values);
}

// The removal of a row the signing made, as a change of its "deleted" mark
// alone; a table without one keeps the server's row, which is logged.
void queueRemoval(Connection& c, const QString& table, const Json& row) {
  if (!row.contains("deleted")) {
    AppLogger::warning(kTag,
                       QStringLiteral("a %1 row a refused signing made had left: it stays on the server").arg(table));
    return;
  }
  Json removal = Json::object();
  for (const char* key : {"id", "clinic_id", "patient_id"})
    if (row.contains(key)) removal[key] = row.at(key);
  // The push stamps it as it goes.
  removal["updated_at"] = SyncDate::toIso(DateTime::now());
  removal["deleted"] = true;
  removal["changed_columns"] = Json::array({"deleted"});
  OutboxStore(c).append(table, QString::fromStdString(row.value("id", std::string())), QStringLiteral("upsert"),
                        toJsonText(removal), DateTime::now().truncatedToSeconds());
}

// Whether an outbox entry of a noted row is the signing's own: queued after
// its signature and, where the note knows it, no later than its last one.
bool ofTheSigning(qint64 entry, qint64 signature, const std::optional<qint64>& last) {
  return entry > signature && (!last || entry <= *last);
}

// The columns that the row's changes queued after the signing's own name in
// their "changed_columns"; nothing when there are none. A later change that
// names none (the whole row) keeps every column.
struct LaterChanges {
  bool any = false;
  bool whole = false;
  QSet<QString> columns;
};

LaterChanges laterChanges(Connection& c, const SigningSideRowRow& row) {
  LaterChanges out;
  if (!row.lastOutboxId) return out;
  c.query(QStringLiteral("SELECT operation, payload FROM outbox_entries WHERE remote_table = ? AND row_id = ? "
                         "AND id > ? ORDER BY id"),
          {row.remoteTable, row.rowId, *row.lastOutboxId}, [&out](const ResultRow& r) {
            out.any = true;
            const std::optional<Json> payload = r.text(0) == u"upsert" ? tryParseJson(r.text(1)) : std::nullopt;
            const Json named = payload && payload->is_object() ? payload->value("changed_columns", Json()) : Json();
            if (!named.is_array()) {
              out.whole = true;
              return;
            }
            for (const Json& column : named)
              if (column.is_string()) out.columns.insert(QString::fromStdString(column.get<std::string>()));
          });
  return out;
}

}  // namespace

bool anyNoted(Connection& c) {
  return c.holdsTable(QStringLiteral("signing_side_rows")) &&
         !c.scalar(QStringLiteral("SELECT 1 FROM signing_side_rows LIMIT 1")).isNull();
}

void laterChange(Connection& c, const QString& remoteTable, const QString& rowId, const Json& payload,
                 const QStringList& signingRecords) {
  if (!payload.is_object() || !anyNoted(c)) return;
  const std::vector<SigningSideRowRow> notes = c.selectRows<SigningSideRowsTable>(
      QStringLiteral(
          "WHERE remote_table = ? AND row_id = ? AND before_json IS NOT NULL AND last_outbox_id IS NOT NULL"),
      {remoteTable, rowId});
  if (notes.empty()) return;
  // The columns this change sets: those it names, or every one it carries.
  std::set<std::string> columns;
  if (const Json named = payload.value("changed_columns", Json()); named.is_array()) {
    for (const Json& column : named)
      if (column.is_string()) columns.insert(column.get<std::string>());
  } else {
    for (auto it = payload.begin(); it != payload.end(); ++it) columns.insert(it.key());
  }
  for (const char* key : {"id", "updated_at", "changed_columns", kChangedFrom}) columns.erase(key);
  if (columns.empty()) return;
  // What the server holds of a column the signing's waiting change no longer
  // names is what that change found: the later change lands over it.
  Json bases = Json::object();
  for (const SigningSideRowRow& note : notes) {
    if (signingRecords.contains(note.recordId)) continue;
    const QHash<QString, qint64> queued = signatures(c, note.recordId);
    const auto signature = queued.constFind(note.recordId);
    if (signature == queued.constEnd()) continue;
    OutboxStore(c).rewriteUpserts(
        remoteTable, rowId,
        [&](const Json& held) -> std::optional<Json> {
          Json next = held;
          for (const std::string& column : columns)
            if (const auto value = payload.find(column); value != payload.end()) next[column] = *value;
          if (const auto named = next.find("changed_columns"); named != next.end() && named->is_array()) {
            Json kept = Json::array();
            for (const Json& column : *named)
              if (!column.is_string() || !columns.count(column.get<std::string>())) kept.push_back(column);
            *named = std::move(kept);
          }
          if (const auto from = next.find(kChangedFrom); from != next.end() && from->is_object()) {
            for (const std::string& column : columns)
              if (const auto base = from->find(column); base != from->end()) {
                if (!bases.contains(column)) bases[column] = *base;
                from->erase(base);
              }
            if (from->empty()) next.erase(kChangedFrom);
          }
          if (next == held) return std::nullopt;
          return next;
        },
        *signature, *note.lastOutboxId);
  }
  if (bases.empty()) return;
  const SqlValue last =
      c.scalar(QStringLiteral(
                   "SELECT max(id) FROM outbox_entries WHERE remote_table = ? AND row_id = ? AND operation = 'upsert'"),
               {remoteTable, rowId});
  if (last.isNull()) return;
  const qint64 later = last.toInteger();
  OutboxStore(c).rewriteUpserts(
      remoteTable, rowId,
      [&bases](const Json& change) -> std::optional<Json> {
        const auto from = change.find(kChangedFrom);
        if (from == change.end() || !from->is_object()) return std::nullopt;
        Json next = change;
        for (auto it = bases.begin(); it != bases.end(); ++it)
          if (next[kChangedFrom].contains(it.key())) next[kChangedFrom][it.key()] = it.value();
        if (next == change) return std::nullopt;
        return next;
      },
      later - 1, later);
}

bool isSideTable(const QString& remoteTable) {
  static const QSet<QString> visitOwn = {QStringLiteral("visit_records"),     QStringLiteral("clinical_entries"),
                                         QStringLiteral("clinical_problems"), QStringLiteral("visit_notes"),
                                         QStringLiteral("visit_wrapup_runs"), QStringLiteral("audit_log")};
  return !visitOwn.contains(remoteTable);
}

void note(Connection& c, const QString& recordId, const QString& remoteTable, const QString& rowId) {
  const QString id = recordId + u'\n' + remoteTable + u'\n' + rowId;
  if (!c.scalar(QStringLiteral("SELECT 1 FROM signing_side_rows WHERE id = ?"), {id}).isNull()) return;
  std::optional<QString> before;
  if (c.holdsTable(remoteTable))
    if (const auto row = rowAsJson(c, remoteTable, rowId)) before = toJsonText(*row);
  c.insert(SigningSideRowRow{
      .id = id, .recordId = recordId, .remoteTable = remoteTable, .rowId = rowId, .beforeJson = before});
}

void noteQueued(Connection& c, const QString& recordId, const QString& remoteTable, const QString& rowId) {
  c.execute(QStringLiteral("UPDATE signing_side_rows SET last_outbox_id = (SELECT max(id) FROM outbox_entries "
                           "WHERE remote_table = ? AND row_id = ?) WHERE id = ?"),
            {remoteTable, rowId, recordId + u'\n' + remoteTable + u'\n' + rowId});
}

QSet<qint64> held(Connection& c) {
  QSet<qint64> out;
  // A store without the table (one made for a single feature) has no signings.
  if (!c.holdsTable(QStringLiteral("signing_side_rows")) ||
      c.scalar(QStringLiteral("SELECT 1 FROM signing_side_rows LIMIT 1")).isNull())
    return out;
  const QHash<QString, qint64> queued = signatures(c);
  QStringList gone;
  c.query(QStringLiteral("SELECT DISTINCT record_id FROM signing_side_rows"), {}, [&](const ResultRow& r) {
    if (!queued.contains(r.text(0))) gone.append(r.text(0));
  });
  for (const QString& record : gone)
    c.execute(QStringLiteral("DELETE FROM signing_side_rows WHERE record_id = ?"), {record});
  c.query(QStringLiteral("SELECT o.id, s.record_id, s.last_outbox_id, s.before_json IS NULL FROM outbox_entries o "
                         "JOIN signing_side_rows s ON s.remote_table = o.remote_table AND s.row_id = o.row_id"),
          {}, [&](const ResultRow& r) {
            const auto signature = queued.constFind(r.text(1));
            // A row the signing made waits whole: no change of it may make it
            // on the server before the signature stands.
            const bool made = r.integer(3) != 0;
            const std::optional<qint64> last = made || r.isNull(2) ? std::nullopt : std::optional(r.integer(2));
            if (signature != queued.constEnd() && ofTheSigning(r.integer(0), *signature, last))
              out.insert(r.integer(0));
          });
  return out;
}

int takeBack(Connection& c, const QString& recordId) {
  if (!c.holdsTable(QStringLiteral("signing_side_rows"))) return 0;
  const std::vector<SigningSideRowRow> rows =
      c.selectRows<SigningSideRowsTable>(QStringLiteral("WHERE record_id = ?"), {recordId});
  const QHash<QString, qint64> queued = signatures(c, recordId);
  QHash<QString, QSet<QString>> refetch;
  int taken = 0;
  if (const auto found = queued.constFind(recordId); found != queued.constEnd()) {
    const qint64 signature = *found;
    for (const SigningSideRowRow& row : rows) {
      // A row the signing made whose changes are no longer queued left all
      // the same: the server holds it, and is told it goes.
      const bool madeAndLeft =
          !row.beforeJson && row.lastOutboxId && c.holdsTable(row.remoteTable) &&
          c.scalar(QStringLiteral("SELECT 1 FROM outbox_entries WHERE remote_table = ? AND row_id = ? AND id > ? AND "
                                  "id <= ? LIMIT 1"),
                   {row.remoteTable, row.rowId, signature, *row.lastOutboxId})
              .isNull();
      const std::optional<Json> made = madeAndLeft ? rowAsJson(c, row.remoteTable, row.rowId) : std::nullopt;
      // Changes other features made of a row after the signing are theirs,
      // and go; a row the signing made goes whole, with any change of it.
      const LaterChanges later = row.beforeJson ? laterChanges(c, row) : LaterChanges{};
      if (later.any)
        c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = ? AND row_id = ? AND id > ? AND "
                                 "id <= ?"),
                  {row.remoteTable, row.rowId, signature, *row.lastOutboxId});
      else
        c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = ? AND row_id = ? AND id > ?"),
                  {row.remoteTable, row.rowId, signature});
      if (c.holdsTable(row.remoteTable) && !later.whole)
        restore(c, row.remoteTable, row.rowId, row.beforeJson, later.columns);
      if (made) queueRemoval(c, row.remoteTable, *made);
      refetch[row.remoteTable].insert(row.rowId);
      ++taken;
    }
    for (auto it = refetch.cbegin(); it != refetch.cend(); ++it)
      addUnapplied(c, pullCheckpointKey(it.key(), false), it.value());
    ++takeBackCount;
  } else if (!rows.empty()) {
    // Without its signature queued the rows may have left already: the
    // server's copies stand, and are what the next pull brings.
    AppLogger::warning(kTag, QStringLiteral("a refused signing's writes were not queued behind it: left as they are"));
  }
  c.execute(QStringLiteral("DELETE FROM signing_side_rows WHERE record_id = ?"), {recordId});
  return taken;
}

int takeBackIfLeaving(Connection& c, const QString& remoteTable, const QString& rowId, qint64 fromId,
                      const std::optional<Json>& serverRow) {
  if (!c.holdsTable(QStringLiteral("signing_side_rows"))) return 0;
  if (remoteTable != u"visit_records") {
    // A completing unit whose own change leaves unsent.
    const SqlValue own = c.scalar(QStringLiteral("SELECT s.last_outbox_id FROM signing_side_rows s JOIN outbox_entries "
                                                 "o ON o.id = s.last_outbox_id WHERE s.id = ?"),
                                  {rowId + u'\n' + remoteTable + u'\n' + rowId});
    if (own.isNull() || own.toInteger() < fromId) return 0;
    const auto payload = tryParseJson(
        c.scalar(QStringLiteral("SELECT payload FROM outbox_entries WHERE id = ?"), {own.toInteger()}).toText());
    if (payload && serverRow && holdsSignature(*payload, *serverRow)) return 0;
    return takeBack(c, rowId);
  }
  const QHash<QString, qint64> queued = signatures(c, rowId);
  const auto signature = queued.constFind(rowId);
  if (signature == queued.constEnd() || *signature < fromId) return 0;
  if (serverRow && serverRow->is_object() && serverRow->value("status", Json()) == Json("signed")) {
    // The server holds this signature when it names the same signing moment.
    const auto payload = tryParseJson(
        c.scalar(QStringLiteral("SELECT payload FROM outbox_entries WHERE id = ?"), {*signature}).toText());
    const auto at = [](const std::optional<Json>& row) -> std::optional<qint64> {
      const Json value = row && row->is_object() ? row->value("signed_at", Json()) : Json();
      if (!value.is_string()) return std::nullopt;
      const auto parsed = DateTime::tryParse(QString::fromStdString(value.get<std::string>()));
      return parsed ? std::optional(parsed->secondsSinceEpoch()) : std::nullopt;
    };
    const std::optional<qint64> mine = at(payload);
    if (mine && mine == at(serverRow)) return 0;
  }
  return takeBack(c, rowId);
}

int takeBacks() { return takeBackCount.load(); }

}  // namespace qiv::signing_side_rows
