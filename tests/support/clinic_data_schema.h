#pragma once

// A small store with the tables the clinic session and the local data
// lifecycle read: the app's own declarations where the app has them, so a
// drift between this store and the app's schema cannot hide a fault. Tests
// fill it with two clinics' rows.

#include "data/local/database.h"
#include "data/local/table.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/providers_table.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/tables/sync_checkpoints_table.h"

namespace qiv::test {

// Stand-ins for tables the app has not declared yet, until their subsystems declare them.

#define QIV_T_PATIENTS(C)                   \
  C(QString, id, "id", col.key())           \
  C(QString, clinicId, "clinic_id", col)    \
  C(QString, fullName, "full_name", col)    \
  C(DateTime, updatedAt, "updated_at", col) \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TPatientsTable, "patients", TPatientRow, TPatientsCompanion, QIV_T_PATIENTS)

// Rows with a local file and its uploaded copy.
#define QIV_T_FILES(C)                                    \
  C(QString, id, "id", col.key())                         \
  C(QString, clinicId, "clinic_id", col)                  \
  C(QString, patientId, "patient_id", col)                \
  C(std::optional<QString>, localPath, "local_path", col) \
  C(std::optional<QString>, remoteUrl, "remote_url", col) \
  C(DateTime, updatedAt, "updated_at", col)               \
  C(bool, deleted, "deleted", col.def(false))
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

// A device table that names no clinic.
#define QIV_T_NOTES(C)            \
  C(QString, id, "id", col.key()) \
  C(QString, text, "text", col)
QIV_DECLARE_TABLE(TDeviceNotesTable, "device_notes", TDeviceNoteRow, TDeviceNotesCompanion, QIV_T_NOTES)

const Schema& clinicDataSchema();

// A store over `path` keyed with a fixed test key.
Database::Opener fixedKeyStore(const QString& path);

}  // namespace qiv::test
