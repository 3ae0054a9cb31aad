#pragma once

// The columns of the clinic's reminders and its log of messages:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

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

// Every contact with a patient: messages sent (or failed) and calls logged, with the follow-up trail of a call
// (follow-up, its epoch, the step, direction and outcome).
#define QIV_COMMUNICATION_LOG_COLUMNS(C)                           \
  C(QString, id, "id", col.key())                                  \
  C(QString, patientId, "patient_id", col)                         \
  C(QString, channel, "channel", col)                              \
  C(QString, subject, "subject", col.def(""))                      \
  C(QString, body, "body", col.def(""))                            \
  C(QString, status, "status", col.def("sent"))                    \
  C(DateTime, sentAt, "sent_at", col)                              \
  C(std::optional<QString>, createdBy, "created_by", col.author()) \
  C(std::optional<QString>, followUpId, "follow_up_id", col)       \
  C(std::optional<qint64>, epoch, "epoch", col)                    \
  C(std::optional<qint64>, step, "step", col)                      \
  C(std::optional<QString>, direction, "direction", col)           \
  C(std::optional<QString>, outcome, "outcome", col)               \
  C(QString, clinicId, "clinic_id", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                        \
  C(bool, deleted, "deleted", col.def(false))
