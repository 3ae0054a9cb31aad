#pragma once

#include "data/local/table.h"
#include "domain/entities/ledger_entry_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PatientCoveragesTable, "patient_coverages", PatientCoverageRow, PatientCoveragesCompanion,
                  QIV_PATIENT_COVERAGES_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                    the others stay absent. */
                  static PatientCoveragesCompanion insert(QString id, QString patientId, QString payerId,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
