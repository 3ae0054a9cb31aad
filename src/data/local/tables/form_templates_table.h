#pragma once

#include "data/local/table.h"
#include "domain/entities/form_template_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(FormTemplatesTable, "form_templates", FormTemplateRow, FormTemplatesCompanion,
                  QIV_FORM_TEMPLATES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static FormTemplatesCompanion insert(QString id, QString code, DateTime createdAt, QString clinicId,
                                                       DateTime updatedAt);)

}  // namespace qiv
