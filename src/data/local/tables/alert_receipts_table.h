#pragma once

#include "data/local/table.h"
#include "domain/entities/reminder_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    AlertReceiptsTable, "alert_receipts", AlertReceiptRow, AlertReceiptsCompanion,
    QIV_ALERT_RECEIPTS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static AlertReceiptsCompanion insert(QString id, QString alertId, QString userId, QString clinicId,
                                         DateTime updatedAt);)

}  // namespace qiv
