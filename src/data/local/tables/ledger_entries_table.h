#pragma once

#include "data/local/table.h"

namespace qiv {

// One charge, payment or adjustment on a patient's account. The id's prefix
// ("tp-", "claim-", "pr-", "rev-") carries meaning for the ledger's rules. A
// balance is the Charge amounts minus all others over the rows not deleted,
// summed in Money.
#define QIV_LEDGER_ENTRIES_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(QString, type, "type", col)                                    \
  C(double, amount, "amount", col)                                 \
  C(DateTime, date, "date", col)                                   \
  C(QString, description, "description", col)                      \
  C(std::optional<QString>, providerId, "provider_id", col)        \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(LedgerEntriesTable, "ledger_entries", LedgerEntryRow, LedgerEntriesCompanion,
                  QIV_LEDGER_ENTRIES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static LedgerEntriesCompanion insert(QString id, QString patientId, QString type, double amount,
                                                       DateTime date, QString description, QString clinicId,
                                                       DateTime updatedAt);
                  /* This change set with the author set (an absent value keeps the one it has). */
                  LedgerEntriesCompanion copyWith(::qiv::Value<QString> createdBy) const;)

}  // namespace qiv
