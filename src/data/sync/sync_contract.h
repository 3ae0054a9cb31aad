#pragma once

// What a repository needs of sync, and all it sees of it. The sync engine
// implements the contract; a repository is built over a `SyncContract&`:
//
//   sync.registerHandler(std::make_shared<FunctionSyncHandler>("notes", applyNoteRow));  // once
//   sync.assertCanWrite("notes", job);                                   // before preparing a write
//   co_await sync.enqueueUpsert("notes", id, wirePayload,                // the local write, its outbox
//                               [row](Connection& c) { c.insertOrUpdate(row); }, job);  // row and audit entry commit
//                               together
//   if (co_await sync.hasPending("notes", id)) ...                       // an unsent local change exists
//   co_await sync.enqueueUpserts("families", {{familyJson, familyId},    // one change over several tables
//                                 {patientJson, patientId, "patients"}}, localWrites);
//
// Pulled rows reach the repository a page at a time, on the database
// thread, inside the page's one transaction (see SyncTableHandler).

#include "core/utils/json.h"
#include "data/local/local_data_generation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

class Connection;

// Applies pulled rows of one remote table to its local table. The engine
// hands over a page of rows at a time, on the database thread, inside the
// page's one transaction. A handler that writes a page faster at once
// implements applyRows; otherwise each row goes through applyRow. Either way
// a row that throws is rolled back alone (the rows before it in the page may
// be applied once more; after a page form throws, the page goes row by row)
// and fetched again by the next pull. A single row (a realtime notice) always
// comes through applyRow. Rows of another clinic or of none, rows without a readable
// `updated_at` and rows that still have a pending local change never get
// here. The handler keeps out a copy older than one it took from the server
// (`pulled_stamps`); a local row's own stamp orders nothing. A row
// {"id": ..., "__deleted": true} asks for the local row to be removed.
class SyncTableHandler {
 public:
  virtual ~SyncTableHandler() = default;
  virtual QString remoteTable() const = 0;
  // `row` has the wire's snake_case keys. Runs on the database thread: it
  // may touch nothing but the connection and its own constant state.
  virtual void applyRow(Connection& c, const Json& row) = 0;
  // The page form: applies the rows in order and answers true. The default
  // answers false, and the rows go through applyRow one by one.
  virtual bool applyRows(Connection& c, const std::vector<const Json*>& rows) {
    (void)c;
    (void)rows;
    return false;
  }
  // A change of a row the server refused as changed on two devices ("QV409"),
  // where the server holds that row replaced by another (a finding moved to a
  // new status is a new row): the id of the row that replaced it, read from
  // the server's row; none where the row stands for itself.
  virtual std::optional<QString> successorOf(const Json& serverRow) const {
    (void)serverRow;
    return std::nullopt;
  }
  // In one unit: takes the server's `serverRow` and `successor` (the row that
  // replaced it, as the server holds it), and carries this device's queued
  // changes of `rowId` from the outbox row `fromId` on over to the successor,
  // queued as changes of it over the values they were made over. Answers
  // whether it did; else the refused values wait for the member's choice.
  virtual bool carryOver(Connection& c, const QString& rowId, qint64 fromId, const Json& serverRow,
                         const Json& successor) {
    (void)c;
    (void)rowId;
    (void)fromId;
    (void)serverRow;
    (void)successor;
    return false;
  }
  // In the unit that takes back a change of this device's the server did not
  // keep (`refused`, as queued): `serverRow` is the server's row, taken in its
  // place, none where the server never held the row (it then leaves this
  // device too). What the member typed with the change is kept where it can
  // stand, written here and queued where it goes up again; answers what was
  // kept, as the take-backs record names it ("draft", "set_aside"), none when
  // nothing was. The default keeps nothing.
  virtual std::optional<QString> keepTyped(Connection& c, const Json& refused, const std::optional<Json>& serverRow) {
    (void)c;
    (void)refused;
    (void)serverRow;
    return std::nullopt;
  }
};

// A handler made of a table name and a function (and, where a page is
// written faster at once, a page function), the usual way to write one.
class FunctionSyncHandler : public SyncTableHandler {
 public:
  using Apply = std::function<void(Connection&, const Json&)>;
  using ApplyPage = std::function<void(Connection&, const std::vector<const Json*>&)>;
  FunctionSyncHandler(QString remoteTable, Apply apply) : table_(std::move(remoteTable)), apply_(std::move(apply)) {}
  FunctionSyncHandler(QString remoteTable, Apply apply, ApplyPage applyPage)
      : table_(std::move(remoteTable)), apply_(std::move(apply)), applyPage_(std::move(applyPage)) {}
  QString remoteTable() const override { return table_; }
  void applyRow(Connection& c, const Json& row) override { apply_(c, row); }
  bool applyRows(Connection& c, const std::vector<const Json*>& rows) override {
    if (!applyPage_) return false;
    applyPage_(c, rows);
    return true;
  }
  // What keepTyped does for the table's refused changes (none: nothing is kept).
  using Keep = std::function<std::optional<QString>(Connection&, const Json&, const std::optional<Json>&)>;
  void keepTypedBy(Keep keep) { keep_ = std::move(keep); }
  std::optional<QString> keepTyped(Connection& c, const Json& refused, const std::optional<Json>& serverRow) override {
    return keep_ ? keep_(c, refused, serverRow) : std::nullopt;
  }

 private:
  QString table_;
  Apply apply_;
  ApplyPage applyPage_;
  Keep keep_;
};

// The caller's own local write, run in the transaction of its outbox rows.
using LocalWrite = std::function<void(Connection&)>;

// One queued upsert of `enqueueUpserts`.
struct QueuedUpsert {
  Json json;
  QString rowId;
  // The row's table when it is not the call's: one change that spans tables
  // (a family and its members, a patient and their visits) commits whole.
  QString remoteTable{};
  // The payload already written as text (toJsonText's form), for a write of
  // many rows; `json` is then left empty. Such a row never marks its record
  // deleted, and it is no ledger entry (whose audit entry reads the payload).
  QString text{};
  // The unit's completing change (a line's completion, a claim's filing): the
  // unit's other rows wait behind it, and go back with it where the server
  // refuses it, its own row's local-only state included.
  bool completes = false;
};

// One row's part of a change that spans stores (a filing: its alerts, its
// form and the filed marks): the row's outbox entry, naming its table, and
// its local write. The caller gives the rows of all the stores to one
// `enqueueUpserts`, so that they commit together or not at all.
struct StagedUpsert {
  QueuedUpsert queued;
  LocalWrite write;
};

class SyncContract {
 public:
  // A later handler of the same table replaces the earlier one.
  virtual void registerHandler(std::shared_ptr<SyncTableHandler> handler) = 0;
  // Throws LocalDataChangedException when the job began before the local data
  // changed hands, or while it changes hands (a wipe runs).
  virtual void assertCanWrite(const QString& remoteTable, const GenerationStamp& job = {}) const = 0;
  // Queues an upsert of one row with its audit entry; `localWrite` commits in
  // the same transaction, so a local change never stays behind unqueued.
  virtual QCoro::Task<> enqueueUpsert(QString remoteTable, QString rowId, Json payload, LocalWrite localWrite = {},
                                      GenerationStamp job = {}) = 0;
  // Queues upserts of many rows in one transaction with the caller's local
  // writes: rows of `remoteTable`, and rows that name their own table. Every
  // table is checked for writing first; each row gets its audit entry.
  virtual QCoro::Task<> enqueueUpserts(QString remoteTable, std::vector<QueuedUpsert> rows, LocalWrite localWrite,
                                       bool audited = true, GenerationStamp job = {}) = 0;
  // The row has a queued change that is still sent (parked changes do not count).
  virtual QCoro::Task<bool> hasPending(QString remoteTable, QString rowId) = 0;
  // Pushes the outbox now; completes when the push ends, and may fail.
  virtual QCoro::Task<> pushNow() = 0;

 protected:
  ~SyncContract() = default;
};

}  // namespace qiv
