#pragma once

#include "data/local/table.h"

namespace qiv {

// Forms filled in for patients, each with a copy of its template's titles and fields as they were when it was
// started. The signature image lies on this device (signature_path, never sent) until uploaded (signature_url).
#define QIV_FORM_SUBMISSIONS_COLUMNS(C)                                       \
  C(QString, id, "id", col.key())                                             \
  C(QString, patientId, "patient_id", col)                                    \
  C(QString, templateId, "template_id", col)                                  \
  C(QString, templateCode, "template_code", col)                              \
  C(QString, category, "category", col.def("custom"))                         \
  C(QString, titleEn, "title_en", col.def(""))                                \
  C(QString, titleFa, "title_fa", col.def(""))                                \
  C(QString, fieldsJson, "fields_json", col.def("[]"))                        \
  C(QString, answersJson, "answers_json", col.def("{}"))                      \
  C(bool, requiresSignature, "requires_signature", col.def(true))             \
  C(QString, status, "status", col.def("draft"))                              \
  C(std::optional<DateTime>, signedAt, "signed_at", col)                      \
  C(std::optional<QString>, signerName, "signer_name", col)                   \
  C(std::optional<QString>, signerRelation, "signer_relation", col)           \
  C(std::optional<QString>, signaturePath, "signature_path", col.localOnly()) \
  C(std::optional<QString>, signatureUrl, "signature_url", col)               \
  C(QString, notes, "notes", col.def(""))                                     \
  C(std::optional<QString>, signedLocale, "signed_locale", col)               \
  C(DateTime, createdAt, "created_at", col)                                   \
  C(std::optional<QString>, createdBy, "created_by", col)                     \
  C(QString, clinicId, "clinic_id", col)                                      \
  C(DateTime, updatedAt, "updated_at", col)                                   \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(FormSubmissionsTable, "form_submissions", FormSubmissionRow, FormSubmissionsCompanion,
                  QIV_FORM_SUBMISSIONS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static FormSubmissionsCompanion insert(QString id, QString patientId, QString templateId,
                                                         QString templateCode, DateTime createdAt, QString clinicId,
                                                         DateTime updatedAt);)

}  // namespace qiv
