/*
 * Builds the change set of a new payer_contracts row from three ids and an update time. Unlike
 * many sibling tables, it asks for no creation time.
 */
#include "data/local/tables/payer_contracts_table.h"

namespace qiv {

QIV_DEFINE_TABLE(PayerContractsTable, QIV_PAYER_CONTRACTS_COLUMNS)

PayerContractsCompanion PayerContractsCompanion::insert(QString id, QString payerId, QString clinicId,
                                                        DateTime updatedAt) {
  PayerContractsCompanion c;
  c.id = std::move(id);
  c.payerId = std::move(payerId);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
