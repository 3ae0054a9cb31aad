#pragma once

#include "data/local/table.h"

#include <optional>

namespace qiv {

// Values a member changed on this device that another device changed too
// while this one could not send its change: the server refused to write
// over the other device's value, this device took the server's row, and the
// member's value waits here, on this device only, until the member keeps
// one of the two. `mine`, `theirs` and `server_row` are JSON texts (the
// values and the server's row as the refusal found them); `local_stamp` is
// the local row's `updated_at` as stored once the server's row was taken;
// `noted_at` when the member made the change.
// Id: table, row id and column, one per line.
#define QIV_BOTH_CHANGED_VALUES_COLUMNS(C)                  \
  C(QString, id, "id", col.key())                           \
  C(QString, remoteTable, "remote_table", col)              \
  C(QString, rowId, "row_id", col)                          \
  C(QString, columnName, "column_name", col)                \
  C(QString, mine, "mine", col)                             \
  C(QString, theirs, "theirs", col)                         \
  C(QString, serverRow, "server_row", col)                  \
  C(std::optional<QString>, localStamp, "local_stamp", col) \
  C(DateTime, notedAt, "noted_at", col)
QIV_DECLARE_TABLE(BothChangedValuesTable, "both_changed_values", BothChangedValueRow, BothChangedValuesCompanion,
                  QIV_BOTH_CHANGED_VALUES_COLUMNS)

}  // namespace qiv
