#pragma once

#include "data/local/table.h"

#include <optional>

namespace qiv {

// The rows a visit's signing wrote into other features (its charges, plan
// lines, findings, drafts, follow-ups), each with the row as it stood before
// the signing touched it (`before_json`, a column-to-value object; none when
// the signing made the row); kept on this device only, while the signature
// waits for the server. `last_outbox_id`: the row's last queued change that
// the signing made (its changes lie between the signature's and it; none on
// a row noted by a build that did not keep it). Id: record id, table and row
// id, one per line.
#define QIV_SIGNING_SIDE_ROWS_COLUMNS(C)                    \
  C(QString, id, "id", col.key())                           \
  C(QString, recordId, "record_id", col)                    \
  C(QString, remoteTable, "remote_table", col)              \
  C(QString, rowId, "row_id", col)                          \
  C(std::optional<QString>, beforeJson, "before_json", col) \
  C(std::optional<qint64>, lastOutboxId, "last_outbox_id", col)
QIV_DECLARE_TABLE(SigningSideRowsTable, "signing_side_rows", SigningSideRowRow, SigningSideRowsCompanion,
                  QIV_SIGNING_SIDE_ROWS_COLUMNS)

}  // namespace qiv
