#pragma once

#include "data/local/table.h"
#include "domain/entities/perio_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(PerioMeasurementsTable, "perio_measurements", PerioMeasurementRow, PerioMeasurementsCompanion,
                  QIV_PERIO_MEASUREMENTS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                     the others stay absent. */
                  static PerioMeasurementsCompanion insert(QString id, QString examId, qint64 toothNumber,
                                                           QString probingDepthsJson, QString bleedingSitesJson,
                                                           QString suppurationSitesJson, QString clinicId,
                                                           DateTime updatedAt);)

}  // namespace qiv
