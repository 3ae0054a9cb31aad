#pragma once

#include "data/local/table.h"

namespace qiv {

// Reminders that fall due at a time: desktop notifications and the patient's SMS or e-mail copies of visit, recall,
// lab-case and custom reminders.
#define QIV_REMINDERS_COLUMNS(C)                                \
  C(QString, id, "id", col.key())                               \
  C(QString, patientId, "patient_id", col.def(""))              \
  C(QString, type, "type", col.def("custom"))                   \
  C(QString, title, "title", col)                               \
  C(DateTime, dueDate, "due_date", col)                         \
  C(QString, channel, "channel", col.def("notification"))       \
  C(QString, status, "status", col.def("pending"))              \
  C(std::optional<QString>, note, "note", col)                  \
  C(std::optional<QString>, relatedId, "related_id", col)       \
  C(std::optional<DateTime>, emailSentAt, "email_sent_at", col) \
  C(QString, clinicId, "clinic_id", col)                        \
  C(DateTime, updatedAt, "updated_at", col)                     \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(RemindersTable, "reminders", ReminderRow, RemindersCompanion, QIV_REMINDERS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static RemindersCompanion insert(QString id, QString title, DateTime dueDate, QString clinicId,
                                                   DateTime updatedAt);)

}  // namespace qiv
