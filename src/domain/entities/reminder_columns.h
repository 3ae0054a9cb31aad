#pragma once

// The columns of the clinic's reminders, follow-ups, alerts and their receipts, and its log of messages:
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

// The follow-up worklist's tasks, each anchored to a calendar day; the engine's and those added by hand.
#define QIV_FOLLOW_UPS_COLUMNS(C)                                              \
  C(QString, id, "id", col.key())                                              \
  C(std::optional<QString>, patientId, "patient_id", col)                      \
  C(QString, kind, "kind", col)                                                \
  C(std::optional<QString>, sourceId, "source_id", col)                        \
  C(std::optional<QString>, providerId, "provider_id", col)                    \
  C(qint64, rulesVersion, "rules_version", col.def(1))                         \
  C(QString, status, "status", col.def("open"))                                \
  C(qint64, epoch, "epoch", col.def(1))                                        \
  C(qint64, priority, "priority", col.def(0))                                  \
  C(DateTime, anchorOn, "anchor_on", col.calendarDay())                        \
  C(QString, reasonJson, "reason_json", col.def("{}"))                         \
  C(std::optional<QString>, assigneeId, "assignee_id", col)                    \
  C(std::optional<QString>, handlerRole, "handler_role", col)                  \
  C(std::optional<DateTime>, snoozedUntil, "snoozed_until", col.calendarDay()) \
  C(std::optional<QString>, claimedBy, "claimed_by", col)                      \
  C(std::optional<DateTime>, claimedAt, "claimed_at", col)                     \
  C(std::optional<QString>, closedReason, "closed_reason", col)                \
  C(QString, note, "note", col.def(""))                                        \
  C(bool, autoPaused, "auto_paused", col.def(false))                           \
  C(std::optional<DateTime>, closedAt, "closed_at", col)                       \
  C(std::optional<DateTime>, reopenedAt, "reopened_at", col)                   \
  C(std::optional<QString>, createdBy, "created_by", col)                      \
  C(DateTime, createdAt, "created_at", col)                                    \
  C(QString, clinicId, "clinic_id", col)                                       \
  C(DateTime, updatedAt, "updated_at", col)                                    \
  C(bool, deleted, "deleted", col.def(false))

// The clinic's alerts as the rules engine raises, updates and resolves them.
#define QIV_ALERTS_COLUMNS(C)                                \
  C(QString, id, "id", col.key())                            \
  C(QString, kind, "kind", col)                              \
  C(QString, dedupeKey, "dedupe_key", col)                   \
  C(std::optional<QString>, entityId, "entity_id", col)      \
  C(std::optional<QString>, patientId, "patient_id", col)    \
  C(QString, label, "label", col.def(""))                    \
  C(QString, argsJson, "args_json", col.def("{}"))           \
  C(DateTime, raisedAt, "raised_at", col)                    \
  C(std::optional<DateTime>, resolvedAt, "resolved_at", col) \
  C(QString, clinicId, "clinic_id", col)                     \
  C(DateTime, updatedAt, "updated_at", col)                  \
  C(bool, deleted, "deleted", col.def(false))

// Each member's read and dismiss marks on the clinic's alerts (id: alert id, ":", user id).
#define QIV_ALERT_RECEIPTS_COLUMNS(C)                          \
  C(QString, id, "id", col.key())                              \
  C(QString, alertId, "alert_id", col)                         \
  C(QString, userId, "user_id", col)                           \
  C(std::optional<DateTime>, readAt, "read_at", col)           \
  C(std::optional<DateTime>, dismissedAt, "dismissed_at", col) \
  C(QString, clinicId, "clinic_id", col)                       \
  C(DateTime, updatedAt, "updated_at", col)                    \
  C(bool, deleted, "deleted", col.def(false))
