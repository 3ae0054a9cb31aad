#pragma once

#include "data/local/table.h"
#include "domain/entities/form_template_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PendingIntakesTable, "pending_intakes", PendingIntakeRow, PendingIntakesCompanion,
                  QIV_PENDING_INTAKES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static PendingIntakesCompanion insert(QString id, QString patientId, DateTime submittedAt,
                                                        QString clinicId, DateTime updatedAt);)

}  // namespace qiv
