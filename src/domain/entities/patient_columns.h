#pragma once

// The columns of the clinic's patients, their households, alerts, contact
// choices, documents and tags:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// The clinic's patient register, one row per patient, soft-deleted ones included.
// The date of birth is a calendar day: stored as the local midnight of the day and read back as
// the nearest local day, so a zone change of less than 12 hours keeps the day.
#define QIV_PATIENTS_COLUMNS(C)                                                          \
  C(QString, id, "id", col.key())                                                        \
  C(QString, firstName, "first_name", col)                                               \
  C(QString, lastName, "last_name", col)                                                 \
  C(std::optional<DateTime>, dateOfBirth, "date_of_birth", col.calendarDay())            \
  C(std::optional<QString>, sex, "sex", col)                                             \
  C(std::optional<QString>, phoneNumber, "phone_number", col)                            \
  C(std::optional<QString>, email, "email", col)                                         \
  C(std::optional<QString>, telegramHandle, "telegram_handle", col)                      \
  C(std::optional<QString>, familyId, "family_id", col)                                  \
  C(std::optional<QString>, medicalHistoryNotes, "medical_history_notes", col)           \
  C(QString, status, "status", col.def("active"))                                        \
  C(std::optional<QString>, photoKey, "photo_key", col)                                  \
  C(std::optional<QString>, photoUrl, "photo_url", col)                                  \
  C(std::optional<QString>, nationalId, "national_id", col)                              \
  C(std::optional<QString>, preferredName, "preferred_name", col)                        \
  C(std::optional<QString>, referralSource, "referral_source", col)                      \
  C(std::optional<QString>, emergencyContactName, "emergency_contact_name", col)         \
  C(std::optional<QString>, emergencyContactRelation, "emergency_contact_relation", col) \
  C(std::optional<QString>, emergencyContactPhone, "emergency_contact_phone", col)       \
  C(std::optional<QString>, fileNumber, "file_number", col)                              \
  C(std::optional<QString>, createdBy, "created_by", col)                                \
  C(bool, noAiAssistant, "no_ai_assistant", col.def(false))                              \
  C(QString, clinicId, "clinic_id", col)                                                 \
  C(DateTime, createdAt, "created_at", col)                                              \
  C(DateTime, updatedAt, "updated_at", col)                                              \
  C(bool, deleted, "deleted", col.def(false))

// Households. The members are the patients whose family_id names the household; the
// balance is kept for the backend's sake and no writer of this app sets it.
#define QIV_FAMILIES_COLUMNS(C)                                                            \
  C(QString, id, "id", col.key())                                                          \
  C(std::optional<QString>, headOfHouseholdPatientId, "head_of_household_patient_id", col) \
  C(double, accountBalance, "account_balance", col.def(0.0))                               \
  C(DateTime, createdAt, "created_at", col)                                                \
  C(QString, clinicId, "clinic_id", col)                                                   \
  C(DateTime, updatedAt, "updated_at", col)                                                \
  C(bool, deleted, "deleted", col.def(false))

// Medical warnings on patients, shown on the safety strip; severity is "info", "warning" or "critical".
#define QIV_PATIENT_ALERTS_COLUMNS(C)                  \
  C(QString, id, "id", col.key())                      \
  C(QString, patientId, "patient_id", col)             \
  C(QString, label, "label", col)                      \
  C(QString, severity, "severity", col.def("warning")) \
  C(DateTime, createdAt, "created_at", col)            \
  C(QString, clinicId, "clinic_id", col)               \
  C(DateTime, updatedAt, "updated_at", col)            \
  C(bool, deleted, "deleted", col.def(false))

// How and whether the clinic may message a patient. The writer keys the row by the patient's
// own id, so the primary key keeps one row per patient without a unique key on patient_id.
#define QIV_PATIENT_CONTACT_PREFS_COLUMNS(C)                            \
  C(QString, id, "id", col.key())                                       \
  C(QString, patientId, "patient_id", col)                              \
  C(bool, remindersOff, "reminders_off", col.def(false))                \
  C(bool, careOff, "care_off", col.def(false))                          \
  C(bool, checkupsOff, "checkups_off", col.def(false))                  \
  C(bool, billingOff, "billing_off", col.def(false))                    \
  C(bool, marketingOptIn, "marketing_opt_in", col.def(false))           \
  C(bool, doNotContact, "do_not_contact", col.def(false))               \
  C(std::optional<QString>, preferredChannel, "preferred_channel", col) \
  C(std::optional<QString>, language, "language", col)                  \
  C(std::optional<DateTime>, unsubscribedAt, "unsubscribed_at", col)    \
  C(DateTime, createdAt, "created_at", col)                             \
  C(QString, clinicId, "clinic_id", col)                                \
  C(DateTime, updatedAt, "updated_at", col)                             \
  C(bool, deleted, "deleted", col.def(false))

// Files kept for a patient: the copy on this device (local_path, a path of this device only)
// and the reference of the uploaded copy, filled once the upload succeeded.
#define QIV_PATIENT_DOCUMENTS_COLUMNS(C)                              \
  C(QString, id, "id", col.key())                                     \
  C(QString, patientId, "patient_id", col)                            \
  C(QString, title, "title", col.def(""))                             \
  C(QString, category, "category", col.def("other"))                  \
  C(QString, fileName, "file_name", col.def(""))                      \
  C(std::optional<QString>, localPath, "local_path", col.localOnly()) \
  C(std::optional<QString>, remoteUrl, "remote_url", col)             \
  C(DateTime, createdAt, "created_at", col)                           \
  C(std::optional<QString>, createdBy, "created_by", col)             \
  C(QString, clinicId, "clinic_id", col)                              \
  C(DateTime, updatedAt, "updated_at", col)                           \
  C(bool, deleted, "deleted", col.def(false))

// Free labels on patients, one row per label on one patient; a null colour lets the screens pick one.
#define QIV_PATIENT_TAGS_COLUMNS(C)              \
  C(QString, id, "id", col.key())                \
  C(QString, patientId, "patient_id", col)       \
  C(QString, label, "label", col)                \
  C(std::optional<QString>, color, "color", col) \
  C(DateTime, createdAt, "created_at", col)      \
  C(QString, clinicId, "clinic_id", col)         \
  C(DateTime, updatedAt, "updated_at", col)      \
  C(bool, deleted, "deleted", col.def(false))
