#pragma once

#include "data/local/table.h"

namespace qiv {

// Households. The members are the patients whose family_id names the household; the
// balance is kept for the backend's sake and no writer of this app sets it.
#define QIV_FAMILIES_COLUMNS(C)                                                            \
  C(QString, id, "id", col.key())                                                          \
  C(std::optional<QString>, headOfHouseholdPatientId, "head_of_household_patient_id", col) \
  C(double, accountBalance, "account_balance", col.def(0.0))                               \
  C(DateTime, createdAt, "created_at", col)                                                \
  C(QString, clinicId, "clinic_id", col)                                                   \
  C(DateTime, updatedAt, "updated_at", col)                                                \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(FamiliesTable, "families", FamilyRow, FamiliesCompanion,
                  QIV_FAMILIES_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                           others stay absent. */
                  static FamiliesCompanion insert(QString id, DateTime createdAt, QString clinicId,
                                                  DateTime updatedAt);)

}  // namespace qiv
