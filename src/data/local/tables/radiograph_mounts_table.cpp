/*
 * Defines the radiograph mounts table and assembles the change set a new mount starts from.
 */
#include "data/local/tables/radiograph_mounts_table.h"

namespace qiv {

QIV_DEFINE_TABLE(RadiographMountsTable, QIV_RADIOGRAPH_MOUNTS_COLUMNS)

RadiographMountsCompanion RadiographMountsCompanion::insert(QString id, QString patientId, QString templateId,
                                                            DateTime createdAt, QString clinicId, DateTime updatedAt) {
  // id, patientId and templateId are adjacent texts, and createdAt and updatedAt share a type, so
  // only the caller's order keeps them apart.
  RadiographMountsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.templateId = std::move(templateId);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
