#pragma once

#include "data/local/table.h"

namespace qiv {

// Findings of the tooth chart, one per tooth and surface. A change of status writes a new row
// and soft-deletes the old one, so the table is the tooth's history; removed_at and
// established_at (last, as older stores gained them) let a reader show the chart of any day.
#define QIV_CLINICAL_RECORDS_COLUMNS(C)                    \
  C(QString, id, "id", col.key())                          \
  C(QString, patientId, "patient_id", col)                 \
  C(qint64, toothNumber, "tooth_number", col)              \
  C(QString, surfaceId, "surface_id", col)                 \
  C(QString, conditionCode, "condition_code", col)         \
  C(QString, status, "status", col.def("EXISTING"))        \
  C(DateTime, dateRecorded, "date_recorded", col)          \
  C(std::optional<QString>, notes, "notes", col)           \
  C(std::optional<QString>, createdBy, "created_by", col)  \
  C(QString, clinicId, "clinic_id", col)                   \
  C(DateTime, updatedAt, "updated_at", col)                \
  C(bool, deleted, "deleted", col.def(false))              \
  C(std::optional<DateTime>, removedAt, "removed_at", col) \
  C(std::optional<DateTime>, establishedAt, "established_at", col)
QIV_DECLARE_TABLE(ClinicalRecordsTable, "clinical_records", ClinicalRecordRow, ClinicalRecordsCompanion,
                  QIV_CLINICAL_RECORDS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                   the others stay absent. */
                  static ClinicalRecordsCompanion insert(QString id, QString patientId, qint64 toothNumber,
                                                         QString surfaceId, QString conditionCode,
                                                         DateTime dateRecorded, QString clinicId, DateTime updatedAt);)

}  // namespace qiv
