#pragma once

#include "data/local/table.h"
#include "domain/entities/ledger_entry_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(LedgerEntriesTable, "ledger_entries", LedgerEntryRow, LedgerEntriesCompanion,
                  QIV_LEDGER_ENTRIES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static LedgerEntriesCompanion insert(QString id, QString patientId, QString type, double amount,
                                                       DateTime date, QString description, QString clinicId,
                                                       DateTime updatedAt);
                  /* This change set with the author set (an absent value keeps the one it has). */
                  LedgerEntriesCompanion copyWith(::qiv::Value<QString> createdBy) const;)

}  // namespace qiv
