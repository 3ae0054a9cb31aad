/*
 * Keeps local changes queued in outbox_entries and carries them through a push. beginPush fixes
 * the highest id to send, pushPage reads up to it lane by lane through one cursor, and afterwards
 * acknowledge deletes what was sent unchanged while recordAttempt, recordRefusal, hold and
 * noteError mark what was not. The attempts column is the shared state: rows at or below the
 * negative kParkedAt are skipped by push pages until unpark sets them back to 0. Other methods
 * rewrite or take back queued payloads, possibly while a push is under way, and the rewrite
 * counter lets acknowledge notice that.
 */
#include "data/sync/outbox_store.h"

#include "data/local/connection.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_batching.h"

#include <QAnyStringView>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <iterator>

namespace qiv {
namespace {

// Rewrites of queued payloads, counted on every database of the process: a
// confirmation compares its rows' payloads only when one may have changed.
std::atomic<quint64> rewrites{0};

// Changes of bookkeeping tables are not a person's.
const QString kPersons = QString::fromLatin1(kOutboxPersonsRows);

// Three values give "?,?,?", to be put between the parentheses of an IN list.
QString placeholders(size_t n) {
  QStringList marks;
  for (size_t i = 0; i < n; ++i) marks.append(QStringLiteral("?"));
  return marks.join(u',');
}

// Only the JSON value true marks a removal; a missing member reads as null and does not.
bool isRemoval(const Json& payload) { return payload.value("deleted", Json()) == Json(true); }

// A removal sent whole, as a change of its removal columns alone.
Json namedRemoval(Json payload) {
  Json columns = Json::array({"deleted"});
  // Lists just the columns the payload has: one with "deleted", "deleted_at" and "name" gets
  // ["deleted","deleted_at"]. "name" stays in the text but is not named as changed.
  for (const char* own : {"deleted_at", "deleted_by", "removed_at", "removed_by"})
    if (payload.contains(own)) columns.push_back(own);
  payload["changed_columns"] = std::move(columns);
  return payload;
}

}  // namespace

void OutboxStore::append(const QString& remoteTable, const QString& rowId, const QString& operation,
                         const QString& payload, const DateTime& createdAt) {
  c_.insert(OutboxEntriesCompanion::insert(remoteTable, rowId, operation, createdAt, payload));
}

void OutboxStore::appendUpserts(const std::vector<Upsert>& rows, const DateTime& createdAt) {
  // Four bound values a row, below the library's limit of 999 a statement;
  // full slices reuse one prepared statement.
  constexpr size_t kSlice = 200;
  // These rows go in as plain SQL, so the time is converted here by the column's own rule, once
  // for all rows.
  const SqlValue stamp = ColumnTraits<DateTime>::toSql(createdAt);
  SqlParams params;
  for (size_t from = 0; from < rows.size(); from += kSlice) {
    // 450 rows go out as slices of 200, 200 and 50; a full slice binds 800 values. No rows means
    // no statement.
    const size_t n = std::min(kSlice, rows.size() - from);
    params.clear();
    params.reserve(n * 4);
    for (size_t k = from; k < from + n; ++k) {
      params.push_back(rows[k].remoteTable);
      params.push_back(rows[k].rowId);
      params.push_back(rows[k].payload);
      params.push_back(stamp);
    }
    QString sql =
        QStringLiteral("INSERT INTO outbox_entries (remote_table, row_id, operation, payload, created_at) VALUES ");
    // A row's piece of text takes at most 24 characters, so this spares the loop below a
    // reallocation.
    sql.reserve(sql.size() + qsizetype(n) * 26);
    for (size_t k = 0; k < n; ++k)
      sql += k ? QStringLiteral(", (?, ?, 'upsert', ?, ?)") : QStringLiteral("(?, ?, 'upsert', ?, ?)");
    c_.execute(sql, params);
  }
}

// Parked rows do not count as pending; hasQueued counts them too.
bool OutboxStore::hasPending(const QString& remoteTable, const QString& rowId) {
  return !c_.scalar(QStringLiteral("SELECT 1 FROM outbox_entries WHERE remote_table = ? AND row_id = ? "
                                   "AND attempts > ? LIMIT 1"),
                    {remoteTable, rowId, kParkedAt})
              .isNull();
}

// Gives those of the ids that have a change not parked. 1200 ids take three statements of 500, 500
// and 200, whose results meet in one set, so an id given twice does no harm.
QSet<QString> OutboxStore::pendingAmong(const QString& remoteTable, const QStringList& rowIds) {
  // In slices, below the library's limit of bound values per statement.
  constexpr qsizetype kSlice = 500;
  QSet<QString> pending;
  for (qsizetype from = 0; from < rowIds.size(); from += kSlice) {
    const QStringList slice = rowIds.mid(from, kSlice);
    SqlParams params{remoteTable, kParkedAt};
    for (const QString& id : slice) params.push_back(id);
    c_.query(QStringLiteral("SELECT DISTINCT row_id FROM outbox_entries WHERE remote_table = ? AND attempts > ? "
                            "AND row_id IN (") +
                 placeholders(size_t(slice.size())) + u')',
             params, [&pending](const ResultRow& r) { pending.insert(r.text(0)); });
  }
  return pending;
}

bool OutboxStore::hasQueued(const QString& remoteTable, const QString& rowId) {
  return !c_.scalar(QStringLiteral("SELECT 1 FROM outbox_entries WHERE remote_table = ? AND row_id = ? LIMIT 1"),
                    {remoteTable, rowId})
              .isNull();
}

std::optional<OutboxEntry> OutboxStore::find(qint64 id) {
  return c_.selectOne<OutboxEntriesTable>(QStringLiteral("WHERE id = ?"), {id});
}

// Leaves parked rows out, while upsertsOf below returns them as well.
std::vector<OutboxEntry> OutboxStore::pendingOf(const QString& remoteTable, const QString& rowId,
                                                const QString& operation) {
  return c_.selectRows<OutboxEntriesTable>(
      QStringLiteral("WHERE remote_table = ? AND row_id = ? AND operation = ? AND attempts > ? ORDER BY id"),
      {remoteTable, rowId, operation, kParkedAt});
}

std::vector<OutboxEntry> OutboxStore::upsertsOf(const QString& remoteTable, const QString& rowId) {
  return c_.selectRows<OutboxEntriesTable>(
      QStringLiteral("WHERE remote_table = ? AND row_id = ? AND operation = 'upsert' ORDER BY id"),
      {remoteTable, rowId});
}

// Visits parked rows too and tells them apart by `pending`. Rows come in id order within a slice
// of 500 ids, not across slices, and an id given twice is visited twice when its copies fall into
// different slices.
void OutboxStore::queuedOf(const QString& remoteTable, const QStringList& rowIds,
                           const std::function<void(const QueuedRow&)>& visit) {
  // In slices, below the library's limit of bound values per statement.
  constexpr qsizetype kSlice = 500;
  for (qsizetype from = 0; from < rowIds.size(); from += kSlice) {
    const QStringList slice = rowIds.mid(from, kSlice);
    // The parked mark is bound first because its comparison stands in the column list, ahead of
    // the table's condition.
    SqlParams params{kParkedAt, remoteTable};
    for (const QString& id : slice) params.push_back(id);
    c_.query(QStringLiteral("SELECT row_id, operation, attempts > ?, payload FROM outbox_entries "
                            "WHERE remote_table = ? AND row_id IN (") +
                 placeholders(size_t(slice.size())) + QStringLiteral(") ORDER BY id"),
             params, [&visit](const ResultRow& r) {
               visit({.rowId = r.text(0),
                      .operation = r.utf8(1),
                      .pending = r.integer(2) != 0,
                      .payload = r.isNull(3) ? std::nullopt : std::optional(r.utf8(3))});
             });
  }
}

QSet<QString> OutboxStore::queuedRowIds(const QString& remoteTable) {
  QSet<QString> ids;
  c_.query(QStringLiteral("SELECT DISTINCT row_id FROM outbox_entries WHERE remote_table = ?"), {remoteTable},
           [&ids](const ResultRow& r) { ids.insert(r.text(0)); });
  return ids;
}

// Counts persons' rows in two groups that do not overlap: above kParkedAt is pending, at or below
// it is parked.
OutboxStore::Counts OutboxStore::counts() {
  Counts out;
  c_.query(QStringLiteral("SELECT count(*), min(created_at) FROM outbox_entries WHERE attempts > ? AND ") + kPersons,
           {kParkedAt}, [&out](const ResultRow& r) {
             out.pending = int(r.integer(0));
             // The minimum over no rows is null, and then oldestPending is left as it was. The
             // column holds whole seconds: 1700 becomes 1700000000 microseconds.
             if (!r.isNull(1)) out.oldestPending = DateTime::fromMicrosecondsSinceEpoch(r.integer(1) * 1000000, false);
           });
  out.parked = int(
      c_.scalar(QStringLiteral("SELECT count(*) FROM outbox_entries WHERE attempts <= ? AND ") + kPersons, {kParkedAt})
          .toInteger());
  return out;
}

// The error is tested beside the count because a row put on hold can stand at 0 attempts with only
// its error to show for it. Newest first.
std::vector<OutboxEntry> OutboxStore::problemRows() {
  return c_.selectRows<OutboxEntriesTable>(
      QStringLiteral("WHERE ") + kPersons +
      QStringLiteral(" AND (attempts <> 0 OR last_error IS NOT NULL) ORDER BY id DESC"));
}

// Reads the whole queue, parked rows included, and deletes nothing.
std::vector<OutboxEntry> OutboxStore::take() {
  return c_.selectRows<OutboxEntriesTable>(QStringLiteral("ORDER BY id"));
}

namespace {

// The lanes of pushLaneOf as conditions. The first lane's few rows and the
// visit rows are found in the index of persons' rows (their tables are
// persons'), not by reading the whole outbox; the other two lanes are read in
// id order, page by page. A `+` before `id` keeps the planner from reading
// the table in id order instead of the index.
QString inPersonsIndex(const QString& condition) {
  // The placeholders of `condition` come before the two id bounds, so whoever binds values must
  // give the condition's first. In lane one that makes the order parked mark, lower id, upper id,
  // the same as in the other lanes, and pushPage can bind one list for all three.
  return QStringLiteral("WHERE id IN (SELECT id FROM outbox_entries WHERE ") + kPersons + QStringLiteral(" AND ") +
         condition + QStringLiteral(") AND +id > ? AND +id <= ? ORDER BY id");
}
QString firstLaneTables() {
  QStringList quoted;
  for (const std::string_view table : kFirstPushLaneTables)
    quoted << u'\'' + QString::fromLatin1(table.data(), qsizetype(table.size())) + u'\'';
  return quoted.join(QStringLiteral(", "));
}
// Must stay above the lane texts: these constants are initialised in the order they are written,
// and the texts below are built from this one.
const QString kFirstLaneTables = firstLaneTables();
const QString kLaneOne = inPersonsIndex(QStringLiteral("attempts > ? AND remote_table IN (") + kFirstLaneTables + u')');
// Defined by exclusion, so a table named in neither of the other lanes goes out here and no row is
// read in two lanes.
const QString kLaneTwo = QStringLiteral("WHERE remote_table NOT IN (") + kFirstLaneTables +
                         QStringLiteral(", 'audit_log') AND attempts > ? AND id > ? AND id <= ? ORDER BY id");
const QString kLaneThree =
    QStringLiteral("WHERE remote_table = 'audit_log' AND attempts > ? AND id > ? AND id <= ? ORDER BY id");
// Has no condition on attempts, so parked visit rows are found as well.
const QString kVisitRows =
    inPersonsIndex(QStringLiteral("remote_table IN ('visit_records', 'clinical_entries', 'visit_notes')"));

}  // namespace

// Rows queued after this moment get no part in the push, which keeps it from chasing new changes.
// On an empty table the horizon is 0, and "id > 0 AND id <= 0" matches nothing.
OutboxStore::PushCursor OutboxStore::beginPush() {
  PushCursor cursor;
  cursor.horizon = c_.scalar(QStringLiteral("SELECT coalesce(max(id), 0) FROM outbox_entries")).toInteger();
  return cursor;
}

// Fills one page across lane borders. With a limit of 100 and 3 rows in lane one, it takes those
// 3, moves to lane two and asks for 97 more. A result shorter than the limit means the cursor is
// done; a full one may still be followed by an empty page. The caller must pass the same cursor
// again to go on.
std::vector<OutboxEntry> OutboxStore::pushPage(PushCursor& cursor, int limit) {
  std::vector<OutboxEntry> rows;
  while (!cursor.done() && int(rows.size()) < limit) {
    const QString& lane = cursor.lane == 1 ? kLaneOne : cursor.lane == 2 ? kLaneTwo : kLaneThree;
    const int wanted = limit - int(rows.size());
    std::vector<OutboxEntry> page = c_.selectRows<OutboxEntriesTable>(
        lane + QStringLiteral(" LIMIT ?"), {kParkedAt, cursor.after, cursor.horizon, qint64(wanted)});
    // Fewer rows than asked for means the lane is used up, and the next one starts again from id
    // 0, since its ids may be lower than those already read. A lane that ends exactly on a full
    // page is left by the next read, which finds nothing.
    if (int(page.size()) < wanted) {
      ++cursor.lane;
      cursor.after = 0;
    } else {
      cursor.after = page.back().id;
    }
    if (rows.empty()) rows = std::move(page);
    else std::move(page.begin(), page.end(), std::back_inserter(rows));
  }
  return rows;
}

std::vector<OutboxEntry> OutboxStore::visitRows(qint64 horizon) {
  return c_.selectRows<OutboxEntriesTable>(kVisitRows, {qint64(0), horizon});
}

// Covers persons' rows up to the horizon that are not parked. A table without such rows has no
// entry in the result.
QHash<QString, int> OutboxStore::pendingByTable(qint64 horizon) {
  QHash<QString, int> counts;
  c_.query(QStringLiteral("SELECT remote_table, count(*) FROM outbox_entries WHERE ") + kPersons +
               QStringLiteral(" AND attempts > ? AND +id <= ? GROUP BY remote_table"),
           {kParkedAt, horizon}, [&counts](const ResultRow& r) { counts.insert(r.text(0), int(r.integer(1))); });
  return counts;
}

// Take this number before reading the rows to send and hand it to acknowledge as `readAt`. Taken
// after the read, it would already include a rewrite made in between, and the newer payload would
// be deleted unsent.
quint64 OutboxStore::payloadRewrites() { return rewrites.load(); }

int OutboxStore::acknowledge(const std::vector<OutboxEntry>& sent, std::optional<quint64> readAt) {
  // The payload is the row's version: one rewritten while it was in flight
  // no longer matches and stays for the next push. Two statements for a
  // batch: the stored payloads, then the deletion of the rows that match;
  // the deletion alone when no payload can have changed since the rows were read.
  constexpr size_t kSlice = 500;
  int deleted = 0;
  // An equal counter lets the rows go by id alone. The counter is shared by all databases of the
  // process, so a rewrite in another one merely costs the comparison below. Without `readAt` the
  // payloads are compared.
  if (readAt && *readAt == rewrites.load()) {
    SqlParams params;
    for (size_t from = 0; from < sent.size(); from += kSlice) {
      const size_t n = std::min(kSlice, sent.size() - from);
      params.clear();
      params.reserve(n);
      for (size_t k = from; k < from + n; ++k) params.push_back(sent[k].id);
      deleted +=
          c_.execute(QStringLiteral("DELETE FROM outbox_entries WHERE id IN (") + placeholders(n) + u')', params);
    }
    return deleted;
  }
  // Holds pointers into `sent`, which outlives the map; an id sent twice is looked up once.
  QHash<qint64, const OutboxEntry*> byId;
  for (const auto& row : sent) byId.insert(row.id, &row);
  std::vector<qint64> ids(byId.keyBegin(), byId.keyEnd());
  for (size_t from = 0; from < ids.size(); from += kSlice) {
    const size_t n = std::min(kSlice, ids.size() - from);
    SqlParams params;
    for (size_t k = from; k < from + n; ++k) params.push_back(ids[k]);
    SqlParams unchanged;
    c_.query(QStringLiteral("SELECT id, payload FROM outbox_entries WHERE id IN (") + placeholders(n) + u')', params,
             [&](const ResultRow& r) {
               const OutboxEntry* row = byId.value(r.integer(0));
               // Null matches only null: a row sent without a payload that has a text by now is
               // kept, and so is the reverse.
               if (!row || r.isNull(1) != !row->payload) return;
               // Compared as stored, without a copy of each payload.
               const QByteArrayView stored = r.utf8(1);
               if (row->payload && !QAnyStringView::equal(*row->payload, QUtf8StringView(stored.data(), stored.size())))
                 return;
               unchanged.push_back(r.integer(0));
             });
    // Skips this slice's deletion only; later slices may still hold matching rows.
    if (unchanged.empty()) continue;
    deleted += c_.execute(
        QStringLiteral("DELETE FROM outbox_entries WHERE id IN (") + placeholders(unchanged.size()) + u')', unchanged);
  }
  return deleted;
}

// Returns the count as it stood before parking, or nothing when the row is gone, for instance
// taken back during the push.
std::optional<qint64> OutboxStore::recordAttempt(qint64 id, const QString& error) {
  // The count moves away from zero on its own side: 3 becomes 4, -2 becomes -3. A held row thus
  // stays negative and reaches kParkedAt by itself.
  c_.execute(QStringLiteral("UPDATE outbox_entries SET attempts = CASE WHEN attempts < 0 THEN attempts - 1 "
                            "ELSE attempts + 1 END, last_error = ? WHERE id = ?"),
             {error, id});
  const SqlValue value = c_.scalar(QStringLiteral("SELECT attempts FROM outbox_entries WHERE id = ?"), {id});
  if (value.isNull()) return std::nullopt;
  const qint64 n = value.toInteger();
  // A positive count as large as the parked mark is turned to the negative side in one step.
  // Passing no error keeps the text written just above.
  if (n >= -kParkedAt) recordRefusal(id, kParkedAt, std::nullopt);
  return n;
}

// Sets the count outright instead of adding to it; without an error the stored text stays.
void OutboxStore::recordRefusal(qint64 id, qint64 attempts, const std::optional<QString>& error) {
  if (error)
    c_.execute(QStringLiteral("UPDATE outbox_entries SET attempts = ?, last_error = ? WHERE id = ?"),
               {attempts, *error, id});
  else c_.execute(QStringLiteral("UPDATE outbox_entries SET attempts = ? WHERE id = ?"), {attempts, id});
}

// Ids in `keepCount` keep their attempts, the others start again from 0. Zero lies above the
// parked mark, so those are read again by the next push.
void OutboxStore::hold(const std::vector<qint64>& ids, const QSet<qint64>& keepCount, const QString& error) {
  for (qint64 id : ids) {
    if (keepCount.contains(id))
      c_.execute(QStringLiteral("UPDATE outbox_entries SET last_error = ? WHERE id = ?"), {error, id});
    else c_.execute(QStringLiteral("UPDATE outbox_entries SET attempts = 0, last_error = ? WHERE id = ?"), {error, id});
  }
}

// Leaves the counts alone. All ids go into one statement with the error as its first value, so the
// list must stay below the limit of bound values.
void OutboxStore::noteError(const std::vector<qint64>& ids, const QString& error) {
  if (ids.empty()) return;
  SqlParams params{error};
  for (qint64 id : ids) params.push_back(id);
  c_.execute(QStringLiteral("UPDATE outbox_entries SET last_error = ? WHERE id IN (") + placeholders(ids.size()) + u')',
             params);
}

// Parked bookkeeping rows are left parked. The last error is not cleared, so an unparked row that
// has one is still listed by problemRows.
int OutboxStore::unpark() {
  return c_.execute(QStringLiteral("UPDATE outbox_entries SET attempts = 0 WHERE attempts <= ? AND ") + kPersons,
                    {kParkedAt});
}

// Reads the record's rows from `fromId` on, then deletes by the same condition. Every operation is
// taken, parked or not, and the returned rows are then the only copy.
std::vector<OutboxEntry> OutboxStore::takeRecord(const QString& remoteTable, const QString& rowId, qint64 fromId) {
  auto rows = c_.selectRows<OutboxEntriesTable>(
      QStringLiteral("WHERE remote_table = ? AND row_id = ? AND id >= ? ORDER BY id"), {remoteTable, rowId, fromId});
  c_.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = ? AND row_id = ? AND id >= ?"),
             {remoteTable, rowId, fromId});
  return rows;
}

// Clears out what was queued for a record from a refused change on, and returns the rows that stay
// queued. If 5 is refused, 6 is a whole edit, 7 names its changed columns and 8 is a whole
// removal, then 5 and 6 are deleted, 7 stays as it is and 8 stays as a named removal.
std::vector<OutboxEntry> OutboxStore::takeStale(const QString& remoteTable, const QString& rowId, qint64 refusedId) {
  std::vector<OutboxEntry> kept;
  for (OutboxEntry& row : c_.selectRows<OutboxEntriesTable>(
           QStringLiteral("WHERE remote_table = ? AND row_id = ? AND id >= ? ORDER BY id"),
           {remoteTable, rowId, refusedId})) {
    // The refused row, other operations and unreadable payloads all give nothing here, and so fall
    // through to the deletion at the end of the loop.
    const std::optional<Json> payload =
        row.id != refusedId && row.operation == u"upsert" ? decodePayloadObject(row.payload) : std::nullopt;
    if (payload && payload->value("changed_columns", Json()).is_array()) {
      kept.push_back(std::move(row));
      continue;
    }
    if (payload && isRemoval(*payload)) {
      // Sent whole, the removal would carry the refused copy's columns with
      // it and be refused in turn; named, only the removal lands.
      const QString text = toJsonText(namedRemoval(*payload));
      c_.execute(QStringLiteral("UPDATE outbox_entries SET payload = ? WHERE id = ?"), {text, row.id});
      // The returned row must carry the text now stored, not the one that was read.
      row.payload = text;
      kept.push_back(std::move(row));
      continue;
    }
    c_.execute(QStringLiteral("DELETE FROM outbox_entries WHERE id = ?"), {row.id});
  }
  return kept;
}

// Takes the given columns out of the record's queued upserts from `fromId` on, parked ones
// included, and returns their values. Rows are read in id order: if one sets "name" to A and a
// later one to B, `last` holds B and `changes` holds A, then B.
OutboxStore::TakenColumns OutboxStore::takeColumnsOut(const QString& remoteTable, const QString& rowId, qint64 fromId,
                                                      const QStringList& columns) {
  TakenColumns taken;
  Json& last = taken.last;
  for (const OutboxEntry& row : c_.selectRows<OutboxEntriesTable>(
           QStringLiteral("WHERE remote_table = ? AND operation = 'upsert' AND row_id = ? AND id >= ? ORDER BY id"),
           {remoteTable, rowId, fromId})) {
    std::optional<Json> payload = decodePayloadObject(row.payload);
    if (!payload) continue;
    const auto named = payload->find("changed_columns");
    // A payload without a list of changed columns is a whole row, which gives no earlier value to
    // report.
    if (named == payload->end() || !named->is_array()) {
      // A whole row carries the columns no more, and a removal is named, so
      // that it lands over the server's row as it stands.
      Json next = isRemoval(*payload) ? namedRemoval(*payload) : *payload;
      for (const QString& column : columns)
        if (const auto value = next.find(column.toStdString()); value != next.end()) {
          last[column.toStdString()] = *value;
          taken.changes[column.toStdString()].push_back({*value, std::nullopt});
          next.erase(value);
        }
      // Nothing taken and no removal to name: the row is neither written nor counted as rewritten.
      // A whole removal always differs, by its new list.
      if (next == *payload) continue;
      // Counted so that acknowledge compares payloads instead of deleting this row by its id
      // alone.
      ++rewrites;
      c_.execute(QStringLiteral("UPDATE outbox_entries SET payload = ? WHERE id = ?"), {toJsonText(next), row.id});
      continue;
    }
    // A copy: taking a column out moves the payload's members.
    const Json names = *named;
    Json kept = Json::array();
    bool took = false;
    for (const Json& column : names) {
      // Names not asked for stay in the list, and so does an entry that is not a text.
      if (!column.is_string() || !columns.contains(column.get<QString>())) {
        kept.push_back(column);
        continue;
      }
      took = true;
      const std::string key = column.get<std::string>();
      std::optional<Json> base;
      // The earlier value, where one was recorded, goes out with the change and is erased here, so
      // the payload keeps no base for a column it no longer sends.
      if (const auto from = payload->find(kChangedFrom); from != payload->end() && from->is_object()) {
        if (const auto named = from->find(key); named != from->end()) base = *named;
        from->erase(key);
      }
      // A column that is named but has no value still leaves the list; it just adds nothing to the
      // result.
      if (const auto value = payload->find(key); value != payload->end()) {
        last[key] = *value;
        taken.changes[key].push_back({*value, std::move(base)});
      }
      payload->erase(key);
    }
    if (!took) continue;
    ++rewrites;
    // With no named column left the change has nothing to send, whatever other members the payload
    // still holds.
    if (kept.empty()) {
      c_.execute(QStringLiteral("DELETE FROM outbox_entries WHERE id = ?"), {row.id});
      continue;
    }
    (*payload)["changed_columns"] = std::move(kept);
    // Taking out the last recorded base leaves an empty object, which is dropped too.
    if (const auto from = payload->find(kChangedFrom); from != payload->end() && from->empty()) payload->erase(from);
    c_.execute(QStringLiteral("UPDATE outbox_entries SET payload = ? WHERE id = ?"), {toJsonText(*payload), row.id});
  }
  return taken;
}

// Deletes the upserts for which `drop` answers true, parked ones included, and returns how many. A
// payload that is no JSON object is not shown to `drop` and stays queued.
int OutboxStore::dropUpserts(const QString& remoteTable, const QString& rowId,
                             const std::function<bool(const Json&)>& drop) {
  int dropped = 0;
  for (const auto& row : upsertsOf(remoteTable, rowId)) {
    const auto payload = decodePayloadObject(row.payload);
    if (!payload || !drop(*payload)) continue;
    c_.execute(QStringLiteral("DELETE FROM outbox_entries WHERE id = ?"), {row.id});
    ++dropped;
  }
  return dropped;
}

// The lower bound is exclusive and the upper one inclusive: 10 and 20 touch ids 11 to 20.
// `rewrite` gets each readable payload in id order and returns nothing to leave a row as it is.
int OutboxStore::rewriteUpserts(const QString& remoteTable, const QString& rowId,
                                const std::function<std::optional<Json>(const Json&)>& rewrite, qint64 afterId,
                                qint64 upToId) {
  const auto rows = c_.selectRows<OutboxEntriesTable>(
      QStringLiteral("WHERE remote_table = ? AND operation = 'upsert' AND row_id = ? AND id > ? AND id <= ? "
                     "ORDER BY id"),
      {remoteTable, rowId, afterId, upToId});
  int rewritten = 0;
  for (const auto& row : rows) {
    const auto payload = decodePayloadObject(row.payload);
    if (!payload) continue;
    std::optional<Json> next = rewrite(*payload);
    if (!next) continue;
    // A whole row rewritten names what the rewrite changed, over the row it
    // was: sent already (in flight), it may stand on the server by now, and
    // then the rewrite lands over it; never sent, it still goes whole.
    if (next->is_object() && !payload->contains("changed_columns") && !next->contains("changed_columns"))
      next = withChangedColumns(std::move(*next), *payload);
    // Counted before the write: a confirmation that reads the counter after
    // this transaction began compares payloads.
    ++rewrites;
    // Writes the payload alone: attempts and last error stand, so a parked or held row remains so
    // after its rewrite.
    c_.execute(QStringLiteral("UPDATE outbox_entries SET payload = ? WHERE id = ?"), {toJsonText(*next), row.id});
    ++rewritten;
  }
  return rewritten;
}

}  // namespace qiv
