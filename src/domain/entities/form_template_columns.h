#pragma once

// The columns of the clinic's form templates and filled forms, its intakes, the
// intakes patients send, the consents they sign and the dot-phrase macros:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// The clinic's form templates: its own and its versions of built-in ones (same code). fields_json holds the field
// definitions as JSON text.
#define QIV_FORM_TEMPLATES_COLUMNS(C)                             \
  C(QString, id, "id", col.key())                                 \
  C(QString, code, "code", col)                                   \
  C(QString, category, "category", col.def("custom"))             \
  C(QString, titleEn, "title_en", col.def(""))                    \
  C(QString, titleFa, "title_fa", col.def(""))                    \
  C(QString, descriptionEn, "description_en", col.def(""))        \
  C(QString, descriptionFa, "description_fa", col.def(""))        \
  C(QString, fieldsJson, "fields_json", col.def("[]"))            \
  C(bool, recommended, "recommended", col.def(false))             \
  C(bool, requiresSignature, "requires_signature", col.def(true)) \
  C(bool, builtIn, "built_in", col.def(false))                    \
  C(bool, active, "active", col.def(true))                        \
  C(qint64, sortOrder, "sort_order", col.def(0))                  \
  C(DateTime, createdAt, "created_at", col)                       \
  C(QString, clinicId, "clinic_id", col)                          \
  C(DateTime, updatedAt, "updated_at", col)                       \
  C(bool, deleted, "deleted", col.def(false))

// Intakes that patients sent themselves through an intake link, waiting until staff attach them to the patient.
#define QIV_PENDING_INTAKES_COLUMNS(C)                         \
  C(QString, id, "id", col.key())                              \
  C(QString, patientId, "patient_id", col)                     \
  C(QString, chiefComplaint, "chief_complaint", col.def(""))   \
  C(QString, conditionsJson, "conditions_json", col.def("[]")) \
  C(QString, medications, "medications", col.def(""))          \
  C(QString, allergies, "allergies", col.def(""))              \
  C(std::optional<bool>, isSmoker, "is_smoker", col)           \
  C(std::optional<bool>, isPregnant, "is_pregnant", col)       \
  C(QString, notes, "notes", col.def(""))                      \
  C(DateTime, submittedAt, "submitted_at", col)                \
  C(bool, attached, "attached", col.def(false))                \
  C(QString, clinicId, "clinic_id", col)                       \
  C(DateTime, updatedAt, "updated_at", col)                    \
  C(bool, deleted, "deleted", col.def(false))

// The clinic's dot-phrase macros: a token typed in a note and the text it expands to.
#define QIV_DOT_PHRASE_MACROS_COLUMNS(C)          \
  C(QString, id, "id", col.key())                 \
  C(QString, token, "token", col)                 \
  C(QString, expansion, "expansion", col.def("")) \
  C(DateTime, createdAt, "created_at", col)       \
  C(QString, clinicId, "clinic_id", col)          \
  C(DateTime, updatedAt, "updated_at", col)       \
  C(bool, deleted, "deleted", col.def(false))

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

// A patient's medical intake forms, one row per version (readers take the newest created first). The signature
// image lies on this device (signature_path, never sent) until uploaded (signature_url).
#define QIV_INTAKE_FORMS_COLUMNS(C)                                           \
  C(QString, id, "id", col.key())                                             \
  C(QString, patientId, "patient_id", col)                                    \
  C(QString, chiefComplaint, "chief_complaint", col.def(""))                  \
  C(QString, conditionsJson, "conditions_json", col.def("[]").items("code"))  \
  C(QString, medications, "medications", col.def(""))                         \
  C(QString, allergies, "allergies", col.def(""))                             \
  C(std::optional<bool>, isSmoker, "is_smoker", col)                          \
  C(std::optional<bool>, isPregnant, "is_pregnant", col)                      \
  C(QString, notes, "notes", col.def(""))                                     \
  C(QString, status, "status", col.def("draft"))                              \
  C(std::optional<DateTime>, signedAt, "signed_at", col)                      \
  C(std::optional<QString>, signerName, "signer_name", col)                   \
  C(std::optional<QString>, signaturePath, "signature_path", col.localOnly()) \
  C(std::optional<QString>, signatureUrl, "signature_url", col)               \
  C(DateTime, createdAt, "created_at", col)                                   \
  C(std::optional<QString>, createdBy, "created_by", col)                     \
  C(std::optional<QString>, madeOver, "made_over", col)                       \
  C(QString, clinicId, "clinic_id", col)                                      \
  C(DateTime, updatedAt, "updated_at", col)                                   \
  C(bool, deleted, "deleted", col.def(false))

// A patient's consents from draft to signature. Unlike a document's, the title and the text
// agreed to have no default; the signature image lies on this device (signature_path) and,
// once uploaded, in the clinic's file storage (signature_url).
#define QIV_CONSENTS_COLUMNS(C)                                               \
  C(QString, id, "id", col.key())                                             \
  C(QString, patientId, "patient_id", col)                                    \
  C(QString, type, "type", col.def("general"))                                \
  C(QString, title, "title", col)                                             \
  C(QString, body, "body", col)                                               \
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
