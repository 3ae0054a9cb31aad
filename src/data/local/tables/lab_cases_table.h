#pragma once

#include "data/local/table.h"
#include "domain/entities/inventory_item_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(LabCasesTable, "lab_cases", LabCaseRow, LabCasesCompanion, QIV_LAB_CASES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static LabCasesCompanion insert(QString id, QString patientId, QString labName, DateTime sentDate,
                                                  DateTime expectedReturnDate, DateTime createdAt, QString clinicId,
                                                  DateTime updatedAt);
                  /* This change set with the author set (an absent value keeps the one it has). */
                  LabCasesCompanion copyWith(::qiv::Value<QString> createdBy) const;)

}  // namespace qiv
