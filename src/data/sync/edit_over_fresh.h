#pragma once

// Every save derived from a stored row (an editor held open, a change made
// over what the row holds) reads the row as it is stored now, derives its
// write from that, and commits only while the row still stands so: a row that
// moved between the read and the commit is read again and the write derived
// anew. One helper carries that loop for every table, over its declaration.

#include "core/utils/date_time.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/table.h"
#include "data/sync/changed_columns.h"
#include "data/sync/state_bases.h"

#include <optional>
#include <utility>

namespace qiv {

// The row a write is derived from, as one attempt read it.
template <typename Table>
struct FreshRow {
  using Row = typename Table::Row;
  QString id;
  std::optional<Row> row;

  static std::optional<Row> read(Connection& c, const QString& id) {
    return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id});
  }
  bool live() const { return row && !row->deleted; }
  // In the write's unit: the row still stands as read, else the attempt is
  // derived again (StoredRowChanged).
  void requireUnmoved(Connection& c) const { requireUnmoved(read(c, id)); }
  void requireUnmoved(const std::optional<Row>& now) const {
    if (now != row) throw StoredRowChanged();
  }
  // The member's change (`edited` against `opened`, wire forms) laid over
  // `fresh`, this row's wire form, with the list columns of the table's
  // declaration merged item by item; a value both sides changed refuses the
  // save (ChangedElsewhereRefused). Stamped as `edited` is.
  static Json edit(const Json& edited, const Json& opened, const Json& fresh) {
    Json merged = editedOver(edited, opened, fresh, &Table::info());
    if (const auto stamp = edited.find("updated_at"); stamp != edited.end()) merged["updated_at"] = *stamp;
    return merged;
  }
  // This row with the columns `wire` (a wire form, such as edit's answer)
  // carries; the row must be read.
  Row over(const Json& wire) const {
    Json fields = row->toJson(JsonForm::wire);
    for (const ColumnInfo& c : Table::info().columns())
      if (c.onWire())
        if (const auto it = wire.find(c.wireKey()); it != wire.end()) fields[c.jsonKey()] = *it;
    return Row::fromJson(fields, JsonForm::wire);
  }

  // What a save of `edited` writes over this row: with `opened` (the row as
  // the editor opened it) only what the member changed, over this row when it
  // stands; else `edited` itself. `upload` names the columns it changes.
  struct Written {
    Row row;
    Json upload;
  };
  // An editor opened on the live row whose row another device removed since
  // is refused (editedOver): its save would bring the row back unseen.
  Written written(const Row& edited, const std::optional<Row>& opened) const {
    const std::optional<Json> was = row ? std::optional(row->toWire()) : std::nullopt;
    if (opened && row && row->deleted && !opened->deleted) edit(edited.toWire(), opened->toWire(), *was);
    if (!opened || !live()) return {edited, withChangedColumns(edited.toWire(), was)};
    const Json merged = edit(edited.toWire(), opened->toWire(), *was);
    return {over(merged), withChangedColumns(merged, was)};
  }

  // The undo of a removal, stamped `at`: this row as it stands with `deleted`
  // taken back, uploading that column alone, so what another device changed
  // of the row meanwhile stays; none when the row is not removed now (brought
  // back already, or gone), and nothing is to be written.
  std::optional<Written> restored(const DateTime& at) const {
    if (!row || !row->deleted) return std::nullopt;
    Row back = *row;
    back.deleted = false;
    back.updatedAt = at;
    // Made over the row as removed, with the status it was removed in.
    Json upload = withStateBases(withChangedColumns(back.toWire(), row->toWire()), row->toWire());
    return Written{std::move(back), std::move(upload)};
  }
};

// Runs `write(fresh)` over the row `id` as stored now; when the write's unit
// finds the row moved meanwhile (`fresh.requireUnmoved`), reads it again and
// runs `write` over it anew, at most kStoredRowAttempts times.
template <typename Table, typename Write>
auto overFreshRow(Database& db, QString id, Write write) -> decltype(write(std::declval<const FreshRow<Table>&>())) {
  using Done = decltype(write(std::declval<const FreshRow<Table>&>()));
  Database* store = &db;
  return whileStoredRowHolds([store, id = std::move(id), write = std::move(write)]() -> Done {
    const FreshRow<Table> fresh{id, co_await store->run([id](Connection& c) { return FreshRow<Table>::read(c, id); })};
    co_return co_await write(fresh);
  });
}

}  // namespace qiv
