#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(ClinicalEntriesTable, "clinical_entries", ClinicalEntryRow, ClinicalEntriesCompanion,
                  QIV_CLINICAL_ENTRIES_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                   the others stay absent. */
                  static ClinicalEntriesCompanion insert(QString id, QString patientId, QString recordId,
                                                         QString source, DateTime createdAt, QString clinicId,
                                                         DateTime updatedAt);)

}  // namespace qiv
