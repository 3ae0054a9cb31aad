#pragma once

// The steps a table handler takes before it reads a pulled row's own fields,
// the same for every table whose rows carry an `updated_at`:
//
//   const auto pulled = startPulledRow<NotesTable>(c, row, {kTag, QStringLiteral("note")});
//   if (!pulled) return;  // skipped, or a deletion that is done
//   NotesCompanion change = NotesCompanion::insert(pulled->id, ..., pulled->updatedAt);
//   ... pulled->stored (the local row it replaces, when there is one) fills what the row lacks
//   pulled->write(c, change);

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

// How a handler names its rows in the log, and which times besides
// `updated_at` a row of its table cannot do without.
struct PulledRowRules {
  QString tag;   // the repository's log tag
  QString noun;  // "pulled <noun> <id> without a readable updated_at skipped"
  // Checked after `updated_at`, in this order; the first unreadable one is
  // logged. A soft deletion ("deleted": true) may lack them: it is applied
  // only over a row this device holds, whose times stay.
  std::vector<const char*> requiredTimes{};
};

// The id, the deletion mark and the stamp of a pulled row. None when the row
// is skipped: it has no text id, or (unless it is a deletion notice or a
// soft deletion) one of the required times is unreadable; either is logged.
// A missing time is never filled in with this device's: the row would
// outrank later edits, or be dated when it arrived.
struct PulledRowHead {
  QString id;
  bool deletion = false;  // {"id": ..., "__deleted": true}
  DateTime updatedAt;     // of a row that is no deletion notice
  // A soft deletion without some required time: it may only mark a stored row.
  std::optional<QString> missingTime;
};
std::optional<PulledRowHead> readPulledRowHead(const Json& row, const PulledRowRules& rules);
// Logs that a pulled row without a readable `time` was skipped.
void logPulledRowWithoutTime(const PulledRowRules& rules, const QString& id, const QString& time);

// An integer field of a pulled row: the fallback when the key is absent or
// null; none, logged, when the value is no number or lies outside the
// integers (the handler skips the row: a default in its place would
// overwrite the clinic's value).
std::optional<qint64> pulledInt(const Json& row, const char* key, qint64 fallback, const PulledRowRules& rules,
                                const QString& id);

// A money field of a pulled row, read before anything of the row is written:
// a number that money holds. When the key is absent, `whenAbsent` (the stored
// row's value, so a row that leaves the field out keeps it); none, logged,
// when that is none too, or when the value is null, no number or beyond
// money: the handler skips the row, since a 0 in its place would change the
// clinic's amount on every device.
std::optional<double> pulledAmount(const Json& row, const char* key, std::optional<double> whenAbsent,
                                   const PulledRowRules& rules, const QString& id);
// The same for an amount that may be cleared: null clears it (the inner none).
// The outer none, logged, skips the row.
std::optional<std::optional<double>> pulledOptionalAmount(const Json& row, const char* key,
                                                          const std::optional<double>& whenAbsent,
                                                          const PulledRowRules& rules, const QString& id);

// Which copy of a row is the newer is the server's to say: it stamps every
// write as it stores it. A local row's own stamp may be this device's clock
// (its own edit, stamped here), so it orders nothing. What a pull may still
// bring late is a copy fetched before a change that arrives after the
// change's own notice: the exact server stamps of the copies this store
// took in the last minutes keep such a copy out. Database thread only.
namespace pulled_stamps {
// Whether `pulled` is older than the copy of the row last taken from the server.
bool olderThanTaken(Connection& c, const QString& table, const QString& id, const DateTime& pulled);
void noteTaken(Connection& c, const QString& table, const QString& id, const DateTime& pulled);
}  // namespace pulled_stamps

// A pulled row that is to be written over the local one.
template <typename Row>
struct PulledUpsert {
  QString id;
  DateTime updatedAt;
  std::optional<Row> stored;  // the local row it replaces

  // Writes the row's change as insertOrUpdate does (absent values keep what
  // is stored), in one statement: startPulledRow has just read whether the
  // row is stored, in the same transaction.
  template <typename Change>
  void write(Connection& c, const Change& change) const {
    c.insertOrUpdate(change, stored.has_value());
    pulled_stamps::noteTaken(c, Change::Table::info().sqlName(), id, updatedAt);
  }
};

// While one lives (on the database thread), the pulled row of `id` is taken
// even over a later copy this store took: the server refused this device's
// writes of the row, so its row as read now is the one to keep.
class PulledRowOverride {
 public:
  explicit PulledRowOverride(QString id);
  ~PulledRowOverride();
  PulledRowOverride(const PulledRowOverride&) = delete;
  PulledRowOverride& operator=(const PulledRowOverride&) = delete;
  static bool covers(const QString& id);

 private:
  QString id_;
  const PulledRowOverride* outer_;
};

// Runs the steps in order: a row without an id or without a readable stamp is
// logged and skipped, and so is one without a required time (a soft
// deletion of a row stored here passes: the handler keeps the stored row's
// times); a deletion notice removes the local row (`afterDelete`, when
// given, then receives the row as it was, to clear what lives beside it); a
// copy older than one this store already took from the server is kept out. Answers the row to write, or
// none when there is nothing more to do. Runs on the database thread inside
// the pull's transaction.
template <typename Table>
std::optional<PulledUpsert<typename Table::Row>> startPulledRow(
    Connection& c, const Json& row, const PulledRowRules& rules,
    const std::function<void(const QString& id, const std::optional<typename Table::Row>& removed)>& afterDelete = {}) {
  using Row = typename Table::Row;
  auto head = readPulledRowHead(row, rules);
  if (!head) return std::nullopt;
  if (head->deletion) {
    std::optional<Row> removed;
    if (afterDelete) removed = c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {head->id});
    c.deleteWhere<Table>(QStringLiteral("id = ?"), {head->id});
    if (afterDelete) afterDelete(head->id, removed);
    return std::nullopt;
  }
  auto stored = c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {head->id});
  if (head->missingTime && !stored) {
    logPulledRowWithoutTime(rules, head->id, *head->missingTime);
    return std::nullopt;
  }
  if (stored && pulled_stamps::olderThanTaken(c, Table::info().sqlName(), head->id, head->updatedAt) &&
      !PulledRowOverride::covers(head->id))
    return std::nullopt;
  return PulledUpsert<Row>{std::move(head->id), head->updatedAt, std::move(stored)};
}

// A required time of a row that startPulledRow let through: its own, else
// (a soft deletion without it, over a stored row) the stored row's.
template <typename Row>
DateTime pulledTime(const Json& row, const char* key, const std::optional<Row>& stored, DateTime Row::*field) {
  if (auto own = SyncDate::parse(row.contains(key) ? row[key] : Json())) return *own;
  return (*stored).*field;
}

// The same for a required calendar day: the day the row names, in any zone.
template <typename Row>
DateTime pulledDay(const Json& row, const char* key, const std::optional<Row>& stored, DateTime Row::*field) {
  if (auto own = SyncDate::parseDay(row.contains(key) ? row[key] : Json())) return *own;
  return (*stored).*field;
}

}  // namespace qiv
