#pragma once

#include "data/local/table.h"
#include "domain/entities/ledger_entry_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PaymentRequestsTable, "payment_requests", PaymentRequestRow, PaymentRequestsCompanion,
                  QIV_PAYMENT_REQUESTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PaymentRequestsCompanion insert(QString id, QString patientId, double amount,
                                                         QString reference, DateTime createdAt, QString clinicId,
                                                         DateTime updatedAt);
                  /* This change set with the author set (an absent value keeps the one it has). */
                  PaymentRequestsCompanion copyWith(::qiv::Value<QString> createdBy) const;)

}  // namespace qiv
