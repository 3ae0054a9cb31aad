#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(ClinicalNotesTable, "clinical_notes", ClinicalNoteRow, ClinicalNotesCompanion,
                  QIV_CLINICAL_NOTES_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                                 others stay absent. */
                  static ClinicalNotesCompanion insert(QString id, QString patientId, DateTime date, QString clinicId,
                                                       DateTime updatedAt);)

}  // namespace qiv
