#pragma once

#include "data/local/table.h"
#include "domain/entities/prescription_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PrescriptionsTable, "prescriptions", PrescriptionRow, PrescriptionsCompanion,
                  QIV_PRESCRIPTIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PrescriptionsCompanion insert(QString id, QString patientId, DateTime date,
                                                       QString medicationsJson, QString doctorName, QString clinicId,
                                                       DateTime updatedAt);)

}  // namespace qiv
