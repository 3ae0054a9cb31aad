#pragma once

// The write of the forms' stores that changes a few columns of a stored row
// (a soft delete, its undo, an uploaded signature's reference): the row is
// read, changed and stamped, and written, naming the columns it changes, with its outbox and audit entries in
// one unit that first checks the row is still as it was read and then asks
// the member's rights. The device's own signature path is never taken from
// the earlier read.

#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/sync/changed_columns.h"
#include "data/sync/state_bases.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <stdexcept>

namespace qiv {

// The stored row changed between reading it and writing it.
struct FormRowChangedMeanwhile : std::runtime_error {
  FormRowChangedMeanwhile() : std::runtime_error("the form changed meanwhile; try again") {}
};

template <typename Table>
struct FormRowRewrite {
  using Row = typename Table::Row;
  QString table;
  QString id;
  std::function<bool(const Row&)> applies;
  std::function<void(Row&)> change;
  // Inside the unit, over the row as stored: throws to refuse.
  std::function<void(Connection&, const Row&)> check;
  std::function<Json(const Row&)> payload;
  // An uploaded signature's reference is the upload's bookkeeping, not a
  // member's change: the signing itself is the one audit entry.
  bool audited = true;
};

// True when the row was written.
template <typename Table>
QCoro::Task<bool> rewriteFormRow(Database& db, SyncContract& sync, FormRowRewrite<Table> w) {
  using Row = typename Table::Row;
  sync.assertCanWrite(w.table);
  const QString id = w.id;
  const auto stored =
      co_await db.run([id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); });
  if (!stored || !w.applies(*stored)) co_return false;
  Row row = *stored;
  w.change(row);
  row.updatedAt = SyncClock::now().truncatedToSeconds();
  auto write = [check = w.check, row, was = *stored](Connection& c) {
    const auto now = c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {row.id});
    // Every column as read, not only the stamp: rows are stamped to the
    // second, and a row another write replaced within that second (a
    // signature the server refused, taken back) would pass for unchanged.
    if (!now || *now != was) throw FormRowChangedMeanwhile();
    if (check) check(c, *now);
    Row written = row;
    written.signaturePath = now->signaturePath;
    c.insertOrUpdate(written);
  };
  // Only the columns it changes go up, each over what this desk held: a
  // removal made over a copy older than the server's leaves the answers
  // another desk wrote meanwhile as they are.
  // It names the form's status and removal as this desk held them: a
  // removal over a form completed elsewhere since is refused, and the form
  // taken back.
  co_await sync.enqueueUpserts(
      w.table, {{withStateBases(withChangedColumns(w.payload(row), w.payload(*stored)), w.payload(*stored)), id}},
      std::move(write), w.audited);
  co_return true;
}

}  // namespace qiv
