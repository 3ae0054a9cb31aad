#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// One row per printing of a payment receipt; the earliest tells a first print from a copy.
#define QIV_RECEIPT_PRINTS_COLUMNS(C)                                 \
  C(QString, id, "id", col.key())                                     \
  C(QString, ledgerEntryId, "ledger_entry_id", col)                   \
  C(DateTime, printedAt, "printed_at", col)                           \
  C(std::optional<QString>, printedBy, "printed_by", col.localOnly()) \
  C(QString, clinicId, "clinic_id", col)                              \
  C(DateTime, updatedAt, "updated_at", col)                           \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(
    ReceiptPrintsTable, "receipt_prints", ReceiptPrintRow, ReceiptPrintsCompanion,
    QIV_RECEIPT_PRINTS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static ReceiptPrintsCompanion insert(QString id, QString ledgerEntryId, DateTime printedAt, QString clinicId,
                                         DateTime updatedAt);)

}  // namespace qiv
