#pragma once

#include "data/local/table.h"
#include "domain/entities/patient_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PatientDocumentsTable, "patient_documents", PatientDocumentRow, PatientDocumentsCompanion,
                  QIV_PATIENT_DOCUMENTS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                    the others stay absent. */
                  static PatientDocumentsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
