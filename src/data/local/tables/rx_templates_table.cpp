/*
 * Defines the prescription templates table and assembles the change set a new template starts
 * from.
 */
#include "data/local/tables/rx_templates_table.h"

namespace qiv {

QIV_DEFINE_TABLE(RxTemplatesTable, QIV_RX_TEMPLATES_COLUMNS)

RxTemplatesCompanion RxTemplatesCompanion::insert(QString id, QString name, DateTime createdAt, QString clinicId,
                                                  DateTime updatedAt) {
  // createdAt and updatedAt both come from the caller; no clock is read here.
  RxTemplatesCompanion c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
