#pragma once

#include "data/local/table.h"
#include "domain/entities/ledger_entry_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PayerContractsTable, "payer_contracts", PayerContractRow, PayerContractsCompanion,
                  QIV_PAYER_CONTRACTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PayerContractsCompanion insert(QString id, QString payerId, QString clinicId,
                                                        DateTime updatedAt);)

}  // namespace qiv
