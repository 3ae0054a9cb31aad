#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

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
QIV_DECLARE_TABLE(
    SupportTicketsTable, "support_tickets", SupportTicketRow, SupportTicketsCompanion,
    QIV_SUPPORT_TICKETS_COLUMNS, /* The change set of a new row: the required columns; the others stay absent. */
    static SupportTicketsCompanion insert(QString id, QString clinicId, QString title, DateTime lastMessageAt,
                                          DateTime createdAt, DateTime updatedAt);)

// The title of a ticket from its opening message: the first line that is not
// blank once white-space runs are one space and it is trimmed, cut to 120 code
// points and trimmed again.
QString supportTicketTitle(const QString& firstMessage);
// The body of a message written here: trimmed, cut to 4000 code points, trimmed again.
QString supportMessageBody(const QString& typed);
// Text cut to at most `limit` code points (never inside a surrogate pair).
QString cutToCodePoints(const QString& text, int limit);

}  // namespace qiv
