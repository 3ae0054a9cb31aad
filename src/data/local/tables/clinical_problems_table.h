#pragma once

#include "data/local/table.h"

namespace qiv {

// A patient's clinical problems, followed from visit to visit; the subject is stored in the
// same four columns as a clinical entry's.
#define QIV_CLINICAL_PROBLEMS_COLUMNS(C)                             \
  C(QString, id, "id", col.key())                                    \
  C(QString, patientId, "patient_id", col)                           \
  C(QString, title, "title", col.def(""))                            \
  C(QString, subjectType, "subject_type", col.def(""))               \
  C(QString, teethJson, "teeth_json", col.def("[]"))                 \
  C(QString, site, "site", col.def(""))                              \
  C(QString, side, "side", col.def(""))                              \
  C(QString, status, "status", col.def("active"))                    \
  C(std::optional<DateTime>, resolvedAt, "resolved_at", col)         \
  C(std::optional<QString>, openedRecordId, "opened_record_id", col) \
  C(std::optional<QString>, lastRecordId, "last_record_id", col)     \
  C(QString, linksJson, "links_json", col.def("[]"))                 \
  C(std::optional<QString>, createdBy, "created_by", col.author())   \
  C(DateTime, createdAt, "created_at", col)                          \
  C(QString, clinicId, "clinic_id", col)                             \
  C(DateTime, updatedAt, "updated_at", col)                          \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(ClinicalProblemsTable, "clinical_problems", ClinicalProblemRow, ClinicalProblemsCompanion,
                  QIV_CLINICAL_PROBLEMS_COLUMNS, /* The change set of a new row: the required columns, in column order;
                                                    the others stay absent. */
                  static ClinicalProblemsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt);)

}  // namespace qiv
