/*
 * Builds the change set of a new payment_requests row; copyWith derives one that also carries the
 * author.
 */
#include "data/local/tables/payment_requests_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PaymentRequestsTable, QIV_PAYMENT_REQUESTS_COLUMNS)

PaymentRequestsCompanion PaymentRequestsCompanion::insert(QString id, QString patientId, double amount,
                                                          QString reference, DateTime createdAt, QString clinicId,
                                                          DateTime updatedAt) {
  PaymentRequestsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.amount = std::move(amount);
  // The reference comes from the caller; none is generated here, nor is its uniqueness checked.
  c.reference = std::move(reference);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

PaymentRequestsCompanion PaymentRequestsCompanion::copyWith(Value<QString> createdBy) const {
  PaymentRequestsCompanion c = *this;
  // Present means overwrite, absent means keep, so passing an empty Value returns an equal copy.
  if (createdBy.isPresent()) c.createdBy = std::move(createdBy);
  return c;
}

}  // namespace qiv
