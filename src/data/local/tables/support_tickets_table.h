#pragma once

#include "data/local/table.h"
#include "domain/entities/sign_up_columns.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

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
