#pragma once

#include "data/local/table.h"

namespace qiv {

// A request sent to a patient to pay an amount; once paid it names the ledger
// payment that settled it. `status` is "pending", "paid" or "cancelled".
#define QIV_PAYMENT_REQUESTS_COLUMNS(C)                            \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(double, amount, "amount", col)                                 \
  C(QString, reference, "reference", col)                          \
  C(QString, note, "note", col.def(""))                            \
  C(QString, status, "status", col.def("pending"))                 \
  C(std::optional<QString>, ledgerEntryId, "ledger_entry_id", col) \
  C(DateTime, createdAt, "created_at", col)                        \
  C(std::optional<DateTime>, emailedAt, "emailed_at", col)         \
  C(std::optional<DateTime>, paidAt, "paid_at", col)               \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PaymentRequestsTable, "payment_requests", PaymentRequestRow, PaymentRequestsCompanion,
                  QIV_PAYMENT_REQUESTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PaymentRequestsCompanion insert(QString id, QString patientId, double amount,
                                                         QString reference, DateTime createdAt, QString clinicId,
                                                         DateTime updatedAt);
                  /* This change set with the author set (an absent value keeps the one it has). */
                  PaymentRequestsCompanion copyWith(::qiv::Value<QString> createdBy) const;)

}  // namespace qiv
