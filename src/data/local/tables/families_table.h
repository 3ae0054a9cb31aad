#pragma once

#include "data/local/table.h"
#include "domain/entities/patient_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(FamiliesTable, "families", FamilyRow, FamiliesCompanion,
                  QIV_FAMILIES_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                           others stay absent. */
                  static FamiliesCompanion insert(QString id, DateTime createdAt, QString clinicId,
                                                  DateTime updatedAt);)

}  // namespace qiv
