/*
 * Defines the treatment plans table and assembles the change set a new plan starts from.
 */
#include "data/local/tables/treatment_plans_table.h"

namespace qiv {

QIV_DEFINE_TABLE(TreatmentPlansTable, QIV_TREATMENT_PLANS_COLUMNS)

TreatmentPlansCompanion TreatmentPlansCompanion::insert(QString id, QString patientId, DateTime planDate,
                                                        DateTime createdAt, QString clinicId, DateTime updatedAt) {
  // planDate and createdAt are adjacent and of one type, so a swap compiles and would store each
  // under the other's column.
  TreatmentPlansCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.planDate = std::move(planDate);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
