#pragma once

#include "data/local/table.h"
#include "domain/entities/patient_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PatientTagsTable, "patient_tags", PatientTagRow, PatientTagsCompanion,
                  QIV_PATIENT_TAGS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                               others stay absent. */
                  static PatientTagsCompanion insert(QString id, QString patientId, QString label, DateTime createdAt,
                                                     QString clinicId, DateTime updatedAt);)

}  // namespace qiv
