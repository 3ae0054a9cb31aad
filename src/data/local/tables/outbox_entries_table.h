#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The queue of local changes still to reach the backend; kept on this device only.
// Ids only grow (AUTOINCREMENT): ascending ids are the order changes were queued.
#define QIV_OUTBOX_ENTRIES_COLUMNS(C)                \
  C(qint64, id, "id", col.autoIncrementKey())        \
  C(QString, remoteTable, "remote_table", col)       \
  C(QString, rowId, "row_id", col)                   \
  C(QString, operation, "operation", col)            \
  C(std::optional<QString>, payload, "payload", col) \
  C(DateTime, createdAt, "created_at", col)          \
  C(qint64, attempts, "attempts", col.def(0))        \
  C(std::optional<QString>, lastError, "last_error", col)
QIV_DECLARE_TABLE(
    OutboxEntriesTable, "outbox_entries", OutboxEntry, OutboxEntriesCompanion,
    QIV_OUTBOX_ENTRIES_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static OutboxEntriesCompanion insert(
        QString remoteTable, QString rowId, QString operation, DateTime createdAt,
        ::qiv::Value<QString> payload =
            {}); /* attempts and last_error computed in the statement (e.g. "attempts + 1"), values bound. */
    static OutboxEntriesCompanion custom(::qiv::SqlExpression attempts, ::qiv::SqlExpression lastError);)

// The condition of the rows of persons' changes: changes of bookkeeping tables
// (audit entries, alerts) are never counted as pending or parked. The index of
// those rows holds the same condition, word for word, so that the questions
// that hold it read the index alone.
inline constexpr char kOutboxPersonsRows[] = "remote_table NOT IN ('audit_log', 'alerts', 'alert_receipts')";

}  // namespace qiv
