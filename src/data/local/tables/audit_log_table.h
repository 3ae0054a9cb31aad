#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// One entry per audited change of the clinic's synced records, and notes of exports.
#define QIV_AUDIT_LOG_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                    \
  C(QString, entityTable, "entity_table", col)       \
  C(QString, rowId, "row_id", col)                   \
  C(QString, operation, "operation", col)            \
  C(std::optional<QString>, userId, "user_id", col)  \
  C(DateTime, at, "at", col)                         \
  C(std::optional<double>, amount, "amount", col)    \
  C(std::optional<QString>, summary, "summary", col) \
  C(QString, clinicId, "clinic_id", col)             \
  C(DateTime, updatedAt, "updated_at", col)          \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    AuditLogsTable, "audit_log", AuditLogRow, AuditLogsCompanion,
    QIV_AUDIT_LOG_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static AuditLogsCompanion insert(QString id, QString entityTable, QString rowId, QString operation, DateTime at,
                                     QString clinicId, DateTime updatedAt);)

}  // namespace qiv
