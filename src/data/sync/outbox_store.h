#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/tables/outbox_entries_table.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qiv {

class Connection;

// The outbox's SQL, in one place: every read and write of `outbox_entries`
// the sync engine makes is a named operation here. It works on the
// connection it is given, so a caller composes operations into one
// transaction on the database thread.
//
// A row's `attempts` says where it stands: 0 never failed (or held for the
// clinic's sake), 1..24 plain failures, -1..-24 refusals of its own, and
// `kParkedAt` or less parked: kept, no longer sent, not pending.
class OutboxStore {
 public:
  static constexpr qint64 kParkedAt = -25;

  explicit OutboxStore(Connection& c) : c_(c) {}

  // ---- queuing
  void append(const QString& remoteTable, const QString& rowId, const QString& operation, const QString& payload,
              const DateTime& createdAt);
  // One upsert of `appendUpserts`: its table, its record and its payload's text.
  struct Upsert {
    QString remoteTable;
    QString rowId;
    QString payload;
  };
  // Queues the upserts in this order, each stamped `createdAt`: the rows
  // `append` would write, a few hundred to a statement.
  void appendUpserts(const std::vector<Upsert>& rows, const DateTime& createdAt);

  // ---- questions
  // A row of the record that is still sent (parked rows do not count).
  bool hasPending(const QString& remoteTable, const QString& rowId);
  // Which of these records of the table have a row that is still sent: one
  // question for a whole page of pulled rows.
  QSet<QString> pendingAmong(const QString& remoteTable, const QStringList& rowIds);
  // Any row of the record, parked ones included.
  bool hasQueued(const QString& remoteTable, const QString& rowId);
  std::optional<OutboxEntry> find(qint64 id);
  // The pending rows of the record with this operation, in queue order.
  std::vector<OutboxEntry> pendingOf(const QString& remoteTable, const QString& rowId, const QString& operation);
  // Every upsert row of the record, refused and parked ones included, in queue order.
  std::vector<OutboxEntry> upsertsOf(const QString& remoteTable, const QString& rowId);
  // A row of `queuedOf`: its record, its operation, whether it is still sent
  // and its payload's UTF-8 (none when it has none), valid during the call.
  struct QueuedRow {
    QString rowId;
    QByteArrayView operation;
    bool pending = false;
    std::optional<QByteArrayView> payload;
  };
  // Every row of these records of the table, refused and parked ones
  // included, in queue order: one question for a whole page of pulled rows,
  // read without a copy of each row.
  void queuedOf(const QString& remoteTable, const QStringList& rowIds,
                const std::function<void(const QueuedRow&)>& visit);
  QSet<QString> queuedRowIds(const QString& remoteTable);
  struct Counts {
    int pending = 0;  // persons' rows still sent
    int parked = 0;   // persons' rows parked
    std::optional<DateTime> oldestPending;
  };
  // Bookkeeping tables (audit entries, alerts) are not counted.
  Counts counts();
  // Persons' rows that failed or were refused at least once, newest first.
  std::vector<OutboxEntry> problemRows();

  // ---- the push
  // Every row, in queue order.
  std::vector<OutboxEntry> take();
  // A push reads the outbox a page at a time, lane after lane (see
  // pushLaneOf), each lane in queue order, as far as the last row queued
  // when it began: rows queued later wait for the next push.
  static constexpr int kPushPage = 500;
  struct PushCursor {
    qint64 horizon = 0;  // the last row of this push
    int lane = 1;
    qint64 after = 0;  // the last row of the lane read
    bool done() const { return lane > 3; }
  };
  // The cursor of a push beginning now.
  PushCursor beginPush();
  // The next rows of the push that are still sent (parked rows are not), at
  // most `limit`; the cursor moves past them, to the next lane when one ends.
  std::vector<OutboxEntry> pushPage(PushCursor& cursor, int limit = kPushPage);
  // The push's rows of visit records and their entries and notes, parked
  // ones included, in queue order: what the sign barrier reads.
  std::vector<OutboxEntry> visitRows(qint64 horizon);
  // The push's persons' rows still sent, by table.
  QHash<QString, int> pendingByTable(qint64 horizon);
  // The server took these rows as they were sent: each is deleted unless its
  // payload was rewritten meanwhile (then the new payload waits for the next
  // push). Rows read when `payloadRewrites` answered `readAt`, with no
  // payload rewritten since, are deleted without reading their payloads
  // back. Answers the rows deleted.
  int acknowledge(const std::vector<OutboxEntry>& sent, std::optional<quint64> readAt = std::nullopt);
  // How many times a queued payload was rewritten in place in this process
  // (see rewriteUpserts, the only write that changes a queued payload).
  static quint64 payloadRewrites();
  // A plain failure: the count moves one further from 0 in its own
  // direction, and the 25th failure parks the row. Answers the count reached
  // (25 when this failure parked it); none when the row is gone.
  std::optional<qint64> recordAttempt(qint64 id, const QString& error);
  // A refusal: the row gets the count its refusal gives (parked at
  // `kParkedAt` or below); `error` none keeps the stored one.
  void recordRefusal(qint64 id, qint64 attempts, const std::optional<QString>& error);
  // Held for the clinic's sake: the count goes back to 0, except for rows in
  // `keepCount`, which keep their count down; every row keeps `error`.
  void hold(const std::vector<qint64>& ids, const QSet<qint64>& keepCount, const QString& error);
  // A passing fault: only the error is noted.
  void noteError(const std::vector<qint64>& ids, const QString& error);

  // ---- people's decisions
  // Parked persons' rows are sent again; answers how many.
  int unpark();
  // Deletes and answers the record's rows from `fromId` on, in queue order.
  std::vector<OutboxEntry> takeRecord(const QString& remoteTable, const QString& rowId, qint64 fromId);
  // The server refused the record's row `refusedId` as older than its own
  // row: deletes it and the record's later whole rows that carry it along
  // (they name no columns of their own), and answers the later upserts that
  // stay queued, in queue order: each names its "changed_columns", the only
  // ones the server lands of it. A later removal stays, rewritten to name
  // what it removes ("deleted" and its own removal columns): the member
  // removed the record after the refused change, and that still holds.
  std::vector<OutboxEntry> takeStale(const QString& remoteTable, const QString& rowId, qint64 refusedId);
  // Takes `columns` out of the record's upserts from `fromId` on that name
  // them (refused and parked ones included): each one's value, name and base
  // ("changed_from"); a change left naming nothing leaves the outbox. A whole
  // row carries them no more, and a removal sent whole is named (as
  // takeStale does). Answers the last value queued of each column, as an
  // object, and each column's changes one by one: the net of changes that
  // undo each other is none, where each of them still says what the member
  // did (an item taken off and put back, changed and changed back).
  struct TakenColumns {
    // One change of a column, in queue order: the value it queued and the
    // base it names (none for a whole row, or a column named without one).
    struct Change {
      Json value;
      std::optional<Json> base;
    };
    Json last = Json::object();
    std::map<std::string, std::vector<Change>> changes;
  };
  TakenColumns takeColumnsOut(const QString& remoteTable, const QString& rowId, qint64 fromId,
                              const QStringList& columns);
  // Deletes the record's upserts (refused and parked ones included) whose
  // payload object `drop` picks; payloads that do not decode stay. Answers how many.
  int dropUpserts(const QString& remoteTable, const QString& rowId, const std::function<bool(const Json&)>& drop);
  // Rewrites the upsert payloads of the record (parked ones included) for
  // which `rewrite` answers a new payload, of the rows after `afterId` up to
  // `upToId`; answers how many.
  int rewriteUpserts(const QString& remoteTable, const QString& rowId,
                     const std::function<std::optional<Json>(const Json&)>& rewrite, qint64 afterId = 0,
                     qint64 upToId = std::numeric_limits<qint64>::max());

 private:
  Connection& c_;
};

}  // namespace qiv
