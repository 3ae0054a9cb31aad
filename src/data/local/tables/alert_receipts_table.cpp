/*
 * Builds the change set for a new alert receipt from five values, moved in from by-value
 * parameters; fields not assigned here keep the companion's default state.
 */
#include "data/local/tables/alert_receipts_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AlertReceiptsTable, QIV_ALERT_RECEIPTS_COLUMNS)

AlertReceiptsCompanion AlertReceiptsCompanion::insert(QString id, QString alertId, QString userId, QString clinicId,
                                                      DateTime updatedAt) {
  AlertReceiptsCompanion c;
  c.id = std::move(id);
  c.alertId = std::move(alertId);
  c.userId = std::move(userId);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
