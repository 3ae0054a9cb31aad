#pragma once

#include "data/local/table.h"
#include "domain/entities/clinic_member_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    AuditLogsTable, "audit_log", AuditLogRow, AuditLogsCompanion,
    QIV_AUDIT_LOG_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static AuditLogsCompanion insert(QString id, QString entityTable, QString rowId, QString operation, DateTime at,
                                     QString clinicId, DateTime updatedAt);)

}  // namespace qiv
