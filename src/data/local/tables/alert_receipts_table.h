#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// Each member's read and dismiss marks on the clinic's alerts (id: alert id, ":", user id).
#define QIV_ALERT_RECEIPTS_COLUMNS(C)                          \
  C(QString, id, "id", col.key())                              \
  C(QString, alertId, "alert_id", col)                         \
  C(QString, userId, "user_id", col)                           \
  C(std::optional<DateTime>, readAt, "read_at", col)           \
  C(std::optional<DateTime>, dismissedAt, "dismissed_at", col) \
  C(QString, clinicId, "clinic_id", col)                       \
  C(DateTime, updatedAt, "updated_at", col)                    \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    AlertReceiptsTable, "alert_receipts", AlertReceiptRow, AlertReceiptsCompanion,
    QIV_ALERT_RECEIPTS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static AlertReceiptsCompanion insert(QString id, QString alertId, QString userId, QString clinicId,
                                         DateTime updatedAt);)

}  // namespace qiv
