#pragma once

// The columns of a clinic's requests to close its account and of its support tickets and their messages:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// The clinic's requests to delete its account, with the service's review.
#define QIV_ACCOUNT_DELETION_REQUESTS_COLUMNS(C)              \
  C(QString, id, "id", col.key())                             \
  C(QString, clinicId, "clinic_id", col)                      \
  C(std::optional<QString>, requestedBy, "requested_by", col) \
  C(QString, reason, "reason", col.def(""))                   \
  C(QString, contact, "contact", col.def(""))                 \
  C(QString, status, "status", col.def("pending"))            \
  C(std::optional<QString>, reviewedBy, "reviewed_by", col)   \
  C(std::optional<DateTime>, reviewedAt, "reviewed_at", col)  \
  C(std::optional<QString>, reviewNote, "review_note", col)   \
  C(DateTime, createdAt, "created_at", col)                   \
  C(QString, clinicName, "clinic_name", col.def(""))          \
  C(DateTime, updatedAt, "updated_at", col)                   \
  C(bool, deleted, "deleted", col.def(false))

// The clinic's support requests (threads).
#define QIV_SUPPORT_TICKETS_COLUMNS(C)                                    \
  C(QString, id, "id", col.key())                                         \
  C(QString, clinicId, "clinic_id", col)                                  \
  C(std::optional<qint64>, number, "number", col)                         \
  C(QString, kind, "kind", col.def("problem"))                            \
  C(QString, title, "title", col)                                         \
  C(QString, status, "status", col.def("new"))                            \
  C(QString, channel, "channel", col.def("app"))                          \
  C(std::optional<QString>, openedBy, "opened_by", col)                   \
  C(std::optional<QString>, openedByName, "opened_by_name", col)          \
  C(std::optional<QString>, assigneeName, "assignee_name", col)           \
  C(DateTime, lastMessageAt, "last_message_at", col)                      \
  C(QString, lastFrom, "last_from", col.def("clinic"))                    \
  C(std::optional<DateTime>, solvedAt, "solved_at", col)                  \
  C(std::optional<QString>, solvedFeedback, "solved_feedback", col)       \
  C(std::optional<DateTime>, solvedFeedbackAt, "solved_feedback_at", col) \
  C(DateTime, createdAt, "created_at", col)                               \
  C(DateTime, updatedAt, "updated_at", col)                               \
  C(bool, deleted, "deleted", col.def(false))

// The messages of the support threads; `seen` is kept on this device only, and the
// references of a message's screenshots travel as a JSON list.
#define QIV_SUPPORT_MESSAGES_COLUMNS(C)                                \
  C(QString, id, "id", col.key())                                      \
  C(QString, clinicId, "clinic_id", col)                               \
  C(QString, ticketId, "ticket_id", col)                               \
  C(QString, side, "side", col.def("clinic"))                          \
  C(std::optional<QString>, authorId, "author_id", col)                \
  C(std::optional<QString>, authorName, "author_name", col)            \
  C(QString, body, "body", col)                                        \
  C(bool, redacted, "redacted", col.def(false))                        \
  C(QString, attachments, "attachments", col.def("[]").wireDocument()) \
  C(bool, seen, "seen", col.def(true))                                 \
  C(DateTime, createdAt, "created_at", col)                            \
  C(DateTime, updatedAt, "updated_at", col)                            \
  C(bool, deleted, "deleted", col.def(false))
