/*
 * Defines the support tickets table, assembles the change set of a new ticket, and shapes typed
 * text into titles and message bodies of limited length.
 */
#include "data/local/tables/support_tickets_table.h"

#include <QRegularExpression>

namespace qiv {

QIV_DEFINE_TABLE(SupportTicketsTable, QIV_SUPPORT_TICKETS_COLUMNS)

SupportTicketsCompanion SupportTicketsCompanion::insert(QString id, QString clinicId, QString title,
                                                        DateTime lastMessageAt, DateTime createdAt,
                                                        DateTime updatedAt) {
  SupportTicketsCompanion c;
  c.id = std::move(id);
  c.clinicId = std::move(clinicId);
  c.title = std::move(title);
  c.lastMessageAt = std::move(lastMessageAt);
  c.createdAt = std::move(createdAt);
  c.updatedAt = std::move(updatedAt);
  return c;
}

QString cutToCodePoints(const QString& text, int limit) {
  // `at` counts UTF-16 units while `points` counts code points. For "a", a surrogate pair and "b"
  // with limit 2, `at` goes 0, 1, 3, so the whole pair is kept. A lone surrogate counts as one; a
  // limit of 0 gives empty text.
  qsizetype at = 0;
  for (int points = 0; at < text.size() && points < limit; ++points)
    at += (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) ? 2 : 1;
  return text.left(at);
}

QString supportTicketTitle(const QString& firstMessage) {
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  for (const auto& line : firstMessage.split(lineBreak)) {
    const QString simple = line.simplified();
    // The cut can fall just after a space, hence the second trim.
    if (!simple.isEmpty()) return cutToCodePoints(simple, 120).trimmed();
  }
  // Reached when every line is blank; the title is then empty.
  return {};
}

// Trimming first keeps leading blanks from using up the limit.
QString supportMessageBody(const QString& typed) { return cutToCodePoints(typed.trimmed(), 4000).trimmed(); }

}  // namespace qiv
