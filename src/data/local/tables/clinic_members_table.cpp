/*
 * Defines the clinic_members table and the factory that joins a user to a clinic.
 */
#include "data/local/tables/clinic_members_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ClinicMembersTable, QIV_CLINIC_MEMBERS_COLUMNS)

ClinicMembersCompanion ClinicMembersCompanion::insert(QString id, QString clinicId, QString userId,
                                                      DateTime updatedAt) {
  ClinicMembersCompanion c;
  // The row has its own id, separate from the clinicId and userId it pairs.
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  c.userId = std::move(userId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
