#pragma once

#include "data/local/table.h"

namespace qiv {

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
QIV_DECLARE_TABLE(PatientsTable, "patients", PatientRow, PatientsCompanion,
                  QIV_PATIENTS_COLUMNS, /* The change set of a new row: the required columns, in column order; the
                                           others stay absent. */
                  static PatientsCompanion insert(QString id, QString firstName, QString lastName, QString clinicId,
                                                  DateTime createdAt, DateTime updatedAt);)

}  // namespace qiv
