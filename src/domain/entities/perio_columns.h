#pragma once

// The columns of the periodontal exams and their teeth:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// Periodontal exams; date_recorded is the exam's own time (the table has no created_at).
#define QIV_PERIO_EXAMS_COLUMNS(C)                                 \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(DateTime, dateRecorded, "date_recorded", col)                  \
  C(std::optional<QString>, examinerId, "examiner_id", col)        \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))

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
