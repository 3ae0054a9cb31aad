/*
 * Defines the receipt prints table and assembles the change set a new print starts from.
 */
#include "data/local/tables/receipt_prints_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ReceiptPrintsTable, QIV_RECEIPT_PRINTS_COLUMNS)

ReceiptPrintsCompanion ReceiptPrintsCompanion::insert(QString id, QString ledgerEntryId, DateTime printedAt,
                                                      QString clinicId, DateTime updatedAt) {
  // printedAt and updatedAt are taken separately; neither is filled from the other or from the
  // clock.
  ReceiptPrintsCompanion c;
  c.id = std::move(id);
  c.ledgerEntryId = std::move(ledgerEntryId);
  c.printedAt = std::move(printedAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
