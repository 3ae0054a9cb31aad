/*
 * Defines the alerts table from its column list and builds the change set that starts a new alert.
 */
#include "data/local/tables/alerts_table.h"

namespace qiv {

QIV_DEFINE_TABLE(AlertRowsTable, QIV_ALERTS_COLUMNS)

AlertRowsCompanion AlertRowsCompanion::insert(QString id, QString kind, QString dedupeKey, DateTime raisedAt,
                                              QString clinicId, DateTime updatedAt) {
  AlertRowsCompanion c;
  // Four of the parameters are QString, so swapped arguments still compile.
  c.id = std::move(id);
  c.kind = std::move(kind);
  c.dedupeKey = std::move(dedupeKey);
  c.raisedAt = std::move(raisedAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
