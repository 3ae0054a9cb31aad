/*
 * Defines the clinic_roles table and the factory for a clinic's role.
 */
#include "data/local/tables/clinic_roles_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClinicRolesTable, QIV_CLINIC_ROLES_COLUMNS)

ClinicRolesCompanion ClinicRolesCompanion::insert(QString id, QString clinicId, QString role, DateTime updatedAt) {
  ClinicRolesCompanion c;
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  // The role text is stored as given, without normalising case or spaces.
  c.role = std::move(role);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
