#pragma once

// A small store with the tables the clinic session and the local data
// lifecycle read, declared through the table layer as the app's schema will
// declare them. Tests fill it with two clinics' rows.

#include "data/local/database.h"
#include "data/local/table.h"

namespace qiv::test {

#define QIV_T_MEMBERS(C)                                        \
  C(QString, id, "id", col.key())                               \
  C(QString, clinicId, "clinic_id", col)                        \
  C(QString, userId, "user_id", col)                            \
  C(QString, role, "role", col.def("receptionist"))             \
  C(bool, isOwner, "is_owner", col.def(false))                  \
  C(bool, isProvider, "is_provider", col.def(false))            \
  C(std::optional<QString>, providerId, "provider_id", col)     \
  C(QString, status, "status", col.def("invited"))              \
  C(QString, capabilities, "capabilities", col.def("{}"))       \
  C(std::optional<QString>, displayName, "display_name", col)   \
  C(std::optional<QString>, contactPhone, "contact_phone", col) \
  C(DateTime, updatedAt, "updated_at", col)                     \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TMembersTable, "clinic_members", TMemberRow, TMembersCompanion, QIV_T_MEMBERS)

#define QIV_T_PROVIDERS(C)                      \
  C(QString, id, "id", col.key())               \
  C(QString, clinicId, "clinic_id", col)        \
  C(QString, name, "name", col)                 \
  C(DateTime, updatedAt, "updated_at", col)     \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TProvidersTable, "providers", TProviderRow, TProvidersCompanion, QIV_T_PROVIDERS)

#define QIV_T_OUTBOX(C)                                   \
  C(qint64, id, "id", col.autoIncrementKey())             \
  C(QString, remoteTable, "remote_table", col)            \
  C(QString, rowId, "row_id", col)                        \
  C(QString, operation, "operation", col)                 \
  C(std::optional<QString>, payload, "payload", col)      \
  C(DateTime, createdAt, "created_at", col)               \
  C(qint64, attempts, "attempts", col.def(0))             \
  C(std::optional<QString>, lastError, "last_error", col)
QIV_DECLARE_TABLE(TOutboxTable, "outbox_entries", TOutboxRow, TOutboxCompanion, QIV_T_OUTBOX)

#define QIV_T_CHECKPOINTS(C)                                    \
  C(QString, remoteTable, "remote_table", col.key())            \
  C(std::optional<DateTime>, lastPulledAt, "last_pulled_at", col) \
  C(std::optional<QString>, feedCursor, "feed_cursor", col)
QIV_DECLARE_TABLE(TCheckpointsTable, "sync_checkpoints", TCheckpointRow, TCheckpointsCompanion, QIV_T_CHECKPOINTS)

#define QIV_T_SETTINGS(C)                             \
  C(QString, id, "id", col.key())                     \
  C(QString, clinicName, "clinic_name", col.def(""))  \
  C(DateTime, updatedAt, "updated_at", col)
QIV_DECLARE_TABLE(TSettingsTable, "clinic_settings", TSettingsRow, TSettingsCompanion, QIV_T_SETTINGS)

#define QIV_T_PATIENTS(C)                        \
  C(QString, id, "id", col.key())                \
  C(QString, clinicId, "clinic_id", col)         \
  C(QString, fullName, "full_name", col)         \
  C(DateTime, updatedAt, "updated_at", col)      \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TPatientsTable, "patients", TPatientRow, TPatientsCompanion, QIV_T_PATIENTS)

// Rows with a local file and its uploaded copy.
#define QIV_T_FILES(C)                                        \
  C(QString, id, "id", col.key())                             \
  C(QString, clinicId, "clinic_id", col)                      \
  C(QString, patientId, "patient_id", col)                    \
  C(std::optional<QString>, localPath, "local_path", col)     \
  C(std::optional<QString>, remoteUrl, "remote_url", col)     \
  C(DateTime, updatedAt, "updated_at", col)                   \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TRadiographsTable, "radiographs", TRadiographRow, TRadiographsCompanion, QIV_T_FILES)
QIV_DECLARE_TABLE(TDocumentsTable, "patient_documents", TDocumentRow, TDocumentsCompanion, QIV_T_FILES)

#define QIV_T_SIGNED(C)                                           \
  C(QString, id, "id", col.key())                                 \
  C(QString, clinicId, "clinic_id", col)                          \
  C(QString, patientId, "patient_id", col)                        \
  C(std::optional<QString>, signaturePath, "signature_path", col) \
  C(std::optional<QString>, signatureUrl, "signature_url", col)   \
  C(DateTime, updatedAt, "updated_at", col)                       \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TConsentsTable, "consents", TConsentRow, TConsentsCompanion, QIV_T_SIGNED)
QIV_DECLARE_TABLE(TIntakeTable, "intake_forms", TIntakeRow, TIntakeCompanion, QIV_T_SIGNED)
QIV_DECLARE_TABLE(TSubmissionsTable, "form_submissions", TSubmissionRow, TSubmissionsCompanion, QIV_T_SIGNED)

#define QIV_T_IMAGES(C)                                     \
  C(QString, id, "id", col.key())                           \
  C(QString, clinicId, "clinic_id", col)                    \
  C(QString, patientId, "patient_id", col)                  \
  C(std::optional<QString>, imagesJson, "images_json", col) \
  C(DateTime, updatedAt, "updated_at", col)                 \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TPrescriptionsTable, "prescriptions", TPrescriptionRow, TPrescriptionsCompanion, QIV_T_IMAGES)
QIV_DECLARE_TABLE(TPathologyTable, "pathology_cases", TPathologyRow, TPathologyCompanion, QIV_T_IMAGES)
QIV_DECLARE_TABLE(TEtiologyTable, "etiology_cases", TEtiologyRow, TEtiologyCompanion, QIV_T_IMAGES)

// A device table that names no clinic.
#define QIV_T_NOTES(C)              \
  C(QString, id, "id", col.key())   \
  C(QString, text, "text", col)
QIV_DECLARE_TABLE(TDeviceNotesTable, "device_notes", TDeviceNoteRow, TDeviceNotesCompanion, QIV_T_NOTES)

const Schema& clinicDataSchema();

// A store over `path` keyed with a fixed test key.
Database::Opener fixedKeyStore(const QString& path);

}  // namespace qiv::test
