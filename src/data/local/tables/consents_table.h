#pragma once

#include "data/local/table.h"
#include "domain/entities/form_template_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(ConsentsTable, "consents", ConsentRow, ConsentsCompanion,
                  QIV_CONSENTS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                           others stay absent. */
                  static ConsentsCompanion insert(QString id, QString patientId, QString title, QString body,
                                                  DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
