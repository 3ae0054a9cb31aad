#pragma once

#include "data/local/table.h"
#include "domain/entities/radiograph_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(RadiographMountsTable, "radiograph_mounts", RadiographMountRow, RadiographMountsCompanion,
                  QIV_RADIOGRAPH_MOUNTS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static RadiographMountsCompanion insert(QString id, QString patientId, QString templateId,
                                                          DateTime createdAt, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
