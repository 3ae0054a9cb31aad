/*
 * Defines the families table and the factory for a new family, which names no patient among its
 * required values.
 */
#include "data/local/tables/families_table.h"

namespace qiv {

QIV_DEFINE_TABLE(FamiliesTable, QIV_FAMILIES_COLUMNS)

FamiliesCompanion FamiliesCompanion::insert(QString id, DateTime createdAt, QString clinicId, DateTime updatedAt) {
  FamiliesCompanion c;
  c.id = std::move(id);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
