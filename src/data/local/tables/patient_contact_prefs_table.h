#pragma once

#include "data/local/table.h"

namespace qiv {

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
QIV_DECLARE_TABLE(PatientContactPrefsTableTable, "patient_contact_prefs", PatientContactPrefsRow,
                  PatientContactPrefsTableCompanion,
                  QIV_PATIENT_CONTACT_PREFS_COLUMNS, /* The change set of a new row: the required columns, in column
                                                        order; the others stay absent. */
                  static PatientContactPrefsTableCompanion insert(QString id, QString patientId, DateTime createdAt,
                                                                  QString clinicId, DateTime updatedAt);)

}  // namespace qiv
