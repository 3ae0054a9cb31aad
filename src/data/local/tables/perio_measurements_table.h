#pragma once

#include "data/local/table.h"

namespace qiv {

// One tooth of one periodontal exam: six sites per list, as compact JSON arrays in the site
// order mesial, middle, distal of the facial side, then of the oral side. Nothing makes
// (exam_id, tooth_number) unique: the charting derives one id per exam and tooth and keeps one
// live row.
#define QIV_PERIO_MEASUREMENTS_COLUMNS(C)                                          \
  C(QString, id, "id", col.key())                                                  \
  C(QString, examId, "exam_id", col)                                               \
  C(qint64, toothNumber, "tooth_number", col)                                      \
  C(QString, probingDepthsJson, "probing_depths_json", col)                        \
  C(QString, bleedingSitesJson, "bleeding_sites_json", col)                        \
  C(QString, suppurationSitesJson, "suppuration_sites_json", col)                  \
  C(QString, recessionSitesJson, "recession_sites_json", col.def("[0,0,0,0,0,0]")) \
  C(std::optional<qint64>, mobility, "mobility", col)                              \
  C(std::optional<qint64>, furcation, "furcation", col)                            \
  C(QString, clinicId, "clinic_id", col)                                           \
  C(DateTime, updatedAt, "updated_at", col)                                        \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(PerioMeasurementsTable, "perio_measurements", PerioMeasurementRow, PerioMeasurementsCompanion,
                  QIV_PERIO_MEASUREMENTS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                     the others stay absent. */
                  static PerioMeasurementsCompanion insert(QString id, QString examId, qint64 toothNumber,
                                                           QString probingDepthsJson, QString bleedingSitesJson,
                                                           QString suppurationSitesJson, QString clinicId,
                                                           DateTime updatedAt);)

}  // namespace qiv
