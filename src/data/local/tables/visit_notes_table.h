#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(VisitNotesTable, "visit_notes", VisitNoteRow, VisitNotesCompanion,
                  QIV_VISIT_NOTES_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                              others stay absent. */
                  static VisitNotesCompanion insert(QString id, QString patientId, QString recordId, QString kind,
                                                    DateTime writtenAt, DateTime createdAt, QString clinicId,
                                                    DateTime updatedAt);)

}  // namespace qiv
