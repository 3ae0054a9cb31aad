#pragma once

#include "data/local/table.h"

namespace qiv {

// A patient's medical intake forms, one row per version (readers take the newest created first). The signature
// image lies on this device (signature_path, never sent) until uploaded (signature_url).
#define QIV_INTAKE_FORMS_COLUMNS(C)                                           \
  C(QString, id, "id", col.key())                                             \
  C(QString, patientId, "patient_id", col)                                    \
  C(QString, chiefComplaint, "chief_complaint", col.def(""))                  \
  C(QString, conditionsJson, "conditions_json", col.def("[]"))                \
  C(QString, medications, "medications", col.def(""))                         \
  C(QString, allergies, "allergies", col.def(""))                             \
  C(bool, isSmoker, "is_smoker", col.def(false))                              \
  C(bool, isPregnant, "is_pregnant", col.def(false))                          \
  C(QString, notes, "notes", col.def(""))                                     \
  C(QString, status, "status", col.def("draft"))                              \
  C(std::optional<DateTime>, signedAt, "signed_at", col)                      \
  C(std::optional<QString>, signerName, "signer_name", col)                   \
  C(std::optional<QString>, signaturePath, "signature_path", col.localOnly()) \
  C(std::optional<QString>, signatureUrl, "signature_url", col)               \
  C(DateTime, createdAt, "created_at", col)                                   \
  C(std::optional<QString>, createdBy, "created_by", col)                     \
  C(QString, clinicId, "clinic_id", col)                                      \
  C(DateTime, updatedAt, "updated_at", col)                                   \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(IntakeFormsTable, "intake_forms", IntakeFormRow, IntakeFormsCompanion, QIV_INTAKE_FORMS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static IntakeFormsCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                     QString clinicId, DateTime updatedAt);)

}  // namespace qiv
