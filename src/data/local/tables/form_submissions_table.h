#pragma once

#include "data/local/table.h"
#include "domain/entities/form_template_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(FormSubmissionsTable, "form_submissions", FormSubmissionRow, FormSubmissionsCompanion,
                  QIV_FORM_SUBMISSIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static FormSubmissionsCompanion insert(QString id, QString patientId, QString templateId,
                                                         QString templateCode, DateTime createdAt, QString clinicId,
                                                         DateTime updatedAt);)

}  // namespace qiv
