#pragma once

// Values changed on two devices while one of them could not send its change.
// A queued change of named columns carries what the device's row held in them
// before ("changed_from", data/sync/changed_columns.h); the server refuses it
// ("QV409") where another device changed such a column since, to another
// value, naming each one. The device then takes the server's row, keeps the
// member's value beside the server's in the local-only `both_changed_values`,
// and tells the member, who keeps one of the two: "keep mine" queues the
// member's value over the server's value as it was shown, "keep theirs"
// forgets it. Nothing of either value is written over unseen.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/tables/both_changed_values_table.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <vector>

namespace qiv {

class Connection;

namespace both_changed {

// The columns a "QV409" refusal names; none when `error` is another failure.
std::optional<QStringList> refusedColumns(const std::exception& error);
// The columns a refused change (`payload`, as queued) takes out with those the
// refusal names: every other column it names goes with them, as the server
// refused the change whole. A cancellation's note and cleared arrival never
// land without the status they came with.
QStringList withSiblings(const QStringList& refused, const Json& payload);

// In the unit that takes the server's row for the record: takes `columns` (the
// `refused` ones and those that came with them, withSiblings) out of the
// record's queued upserts from `fromId` on (values, names and bases; a change
// left naming nothing leaves the outbox), and keeps for each the last value
// the member queued (mine) beside `serverRow`'s (theirs). A column the server
// now holds as the member wrote it needs no choice; a refused list of items
// the two changed apart is merged and queued instead, each of the member's
// changes in turn over its own base, so that two that undo each other (an
// item taken off and put back) still say what she did. `changedAt`: when the
// member made the change. Answers how many values wait for a choice now.
int keep(Connection& c, const QString& table, const QString& rowId, qint64 fromId, const Json& serverRow,
         const QStringList& refused, const QStringList& columns, const DateTime& changedAt);
// Once the server's row is the local one: its stamp, as stored, on the values
// of the record that wait (see keepMineLocally).
void noteLocalStamp(Connection& c, const QString& table, const QString& rowId);

// One value waiting for a choice, as the member reads it.
struct WaitingValue {
  QString id;
  QString table;
  QString rowId;
  QString column;
  Json mine;
  Json theirs;
  DateTime notedAt;
  // The patient the row is of, by name, where this device holds the patient.
  QString patient;
  // When the server stored the other device's value (its row's stamp as the
  // refusal found it); none when the row carried no readable one.
  std::optional<DateTime> theirsAt;
  // Which of the patient's records it is, where it is a plan's line: its
  // procedure (code and description) and tooth, as the server holds the line.
  QString procedureCode;
  QString procedureDescription;
  std::optional<qint64> tooth;
  friend bool operator==(const WaitingValue&, const WaitingValue&) = default;
};
// Every value waiting, the oldest first.
std::vector<WaitingValue> waiting(Connection& c);
int count(Connection& c);
std::optional<BothChangedValueRow> find(Connection& c, const QString& id);
// The values that wait with `value`: those of the same refused change (its
// record, noted at its moment), `value` first. One choice keeps or forgets
// them together.
std::vector<BothChangedValueRow> together(Connection& c, const BothChangedValueRow& value);
void forget(Connection& c, const QString& id);

// The change that keeps the member's values (`values`, of one record, as
// `together` answers them): the server's row as the refusal found it
// (whatever else it carries lands not), naming their columns alone, with the
// server's values as they were shown as their bases: a value changed on the
// server again since is refused anew, and told anew.
Json keepMinePayload(const std::vector<BothChangedValueRow>& values, const DateTime& now);
// The local row as the value's "keep mine" makes it, when the local row
// still stands as the server's row was taken (a pull since or a change here
// moved it: then none, and the row comes with the next pull once the change
// has landed), with the member's other changes of it still queued.
std::optional<Json> keepMineLocally(Connection& c, const BothChangedValueRow& value, const Json& payload);

}  // namespace both_changed
}  // namespace qiv
