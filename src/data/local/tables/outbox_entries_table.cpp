/*
 * Builds the two change sets the outbox needs: insert queues a change, custom updates the attempt
 * count and the error. The row id is no parameter of insert, as the key is an autoincrement one.
 */
#include "data/local/tables/outbox_entries_table.h"

namespace qiv {

QIV_DEFINE_TABLE(OutboxEntriesTable, QIV_OUTBOX_ENTRIES_COLUMNS)

OutboxEntriesCompanion OutboxEntriesCompanion::insert(QString remoteTable, QString rowId, QString operation,
                                                      DateTime createdAt, Value<QString> payload) {
  OutboxEntriesCompanion c;
  c.remoteTable = std::move(remoteTable);
  c.rowId = std::move(rowId);
  c.operation = std::move(operation);
  c.createdAt = std::move(createdAt);
  c.payload = std::move(payload);
  return c;
}

// Only these two columns are present, so the queued change itself is not touched.
OutboxEntriesCompanion OutboxEntriesCompanion::custom(SqlExpression attempts, SqlExpression lastError) {
  OutboxEntriesCompanion c;
  c.attempts = Value<qint64>::sql(std::move(attempts));
  c.lastError = Value<QString>::sql(std::move(lastError));
  return c;
}

}  // namespace qiv
