#pragma once

#include "data/local/table.h"
#include "domain/entities/form_template_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(IntakeFormsTable, "intake_forms", IntakeFormRow, IntakeFormsCompanion, QIV_INTAKE_FORMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static IntakeFormsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                     QString clinicId, DateTime updatedAt);)

}  // namespace qiv
