/*
 * Builds the change set of a new ledger_entries row; the author is no argument of insert and is
 * added by copyWith.
 */
#include "data/local/tables/ledger_entries_table.h"

namespace qiv {

QIV_DEFINE_TABLE(LedgerEntriesTable, QIV_LEDGER_ENTRIES_COLUMNS)

LedgerEntriesCompanion LedgerEntriesCompanion::insert(QString id, QString patientId, QString type, double amount,
                                                      DateTime date, QString description, QString clinicId,
                                                      DateTime updatedAt) {
  LedgerEntriesCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.type = std::move(type);
  // The amount is kept with the sign and precision it came with; no rounding or check against the
  // type happens here.
  c.amount = std::move(amount);
  c.date = std::move(date);
  c.description = std::move(description);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

LedgerEntriesCompanion LedgerEntriesCompanion::copyWith(Value<QString> createdBy) const {
  LedgerEntriesCompanion c = *this;
  // An absent argument leaves the copied author alone; a present one replaces it.
  if (createdBy.isPresent()) c.createdBy = std::move(createdBy);
  return c;
}

}  // namespace qiv
