/*
 * Defines the audit_log table and the factory for one entry, which names the table, row and
 * operation concerned.
 */
#include "data/local/tables/audit_log_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AuditLogsTable, QIV_AUDIT_LOG_COLUMNS)

AuditLogsCompanion AuditLogsCompanion::insert(QString id, QString entityTable, QString rowId, QString operation,
                                              DateTime at, QString clinicId, DateTime updatedAt) {
  AuditLogsCompanion c;
  c.id = std::move(id);
  // entityTable, rowId and operation are plain strings, stored here without validation.
  c.entityTable = std::move(entityTable);
  c.rowId = std::move(rowId);
  c.operation = std::move(operation);
  c.at = std::move(at);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
