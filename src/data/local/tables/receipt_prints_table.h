#pragma once

#include "data/local/table.h"
#include "domain/entities/ledger_entry_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

QIV_DECLARE_TABLE(
    ReceiptPrintsTable, "receipt_prints", ReceiptPrintRow, ReceiptPrintsCompanion,
    QIV_RECEIPT_PRINTS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ReceiptPrintsCompanion insert(QString id, QString ledgerEntryId, DateTime printedAt, QString clinicId,
                                         DateTime updatedAt);)

}  // namespace qiv
