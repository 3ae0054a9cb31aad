/*
 * Derives what an inbox of support threads shows: unread counts, order, labels, excerpts, and
 * whether a reply still merits attention. These are functions of the threads and times passed in;
 * the current time is an argument, never read here. supportThreadsSignature condenses a list into
 * text, so two states can be compared without walking their messages.
 */
#include "domain/support/support_inbox.h"

#include "core/utils/fnv1a.h"
#include "core/utils/text_helpers.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {
namespace {

// In microseconds, like the epoch times it is compared with; the LL matters because 3600000000
// exceeds a 32-bit int.
constexpr qint64 kHour = 3600LL * 1000 * 1000;

// Counts a surrogate pair as one character and never splits it; `cut` reports whether text was
// left over.
QString firstCodePoints(const QString& text, int limit, bool* cut) {
  qsizetype at = 0;
  int points = 0;
  for (; at < text.size() && points < limit; ++points)
    at += (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) ? 2 : 1;
  *cut = at < text.size();
  return text.left(at);
}

}  // namespace

// A deleted ticket hides its unread replies, and the clinic's own messages never count.
bool supportThreadUnread(const SupportThread& thread) {
  if (thread.ticket.deleted) return false;
  return std::any_of(thread.messages.begin(), thread.messages.end(),
                     [](const SupportMessage& m) { return m.side == SupportSide::team && !m.seen && !m.deleted; });
}

int supportUnreadCount(const QList<SupportThread>& threads) {
  return int(std::count_if(threads.begin(), threads.end(), supportThreadUnread));
}

bool supportWaitingToSend(const SupportThread& thread) { return thread.queued || !thread.queuedMessageIds.isEmpty(); }

// Starting from the ticket's own time gives a thread without messages a place in the order, and a
// message newer than that time moves it up.
DateTime supportLastActivity(const SupportThread& thread) {
  DateTime last = thread.ticket.lastMessageAt;
  for (const SupportMessage& m : thread.messages)
    if (m.createdAt > last) last = m.createdAt;
  return last;
}

QList<SupportThread> sortSupportThreads(QList<SupportThread> threads) {
  std::stable_sort(threads.begin(), threads.end(), [](const SupportThread& a, const SupportThread& b) {
    return supportLastActivity(a) > supportLastActivity(b);
  });
  return threads;
}

// Exactly 48 hours still counts. So does a reply dated after `now`, as when the device's clock
// runs behind, because the difference is negative.
bool supportReplyIsNews(const DateTime& createdAt, const DateTime& now) {
  return now.microsecondsSinceEpoch() - createdAt.microsecondsSinceEpoch() <= 48 * kHour;
}

// A longer span than supportReplyIsNews: a reply five days old is no longer news, but its alert is
// still live.
bool supportReplyAlertLive(const DateTime& replyAt, const DateTime& now) {
  return now.microsecondsSinceEpoch() - replyAt.microsecondsSinceEpoch() <= 7 * 24 * kHour;
}

QString supportTicketLabel(const std::optional<qint64>& number) {
  return number ? QStringLiteral("T-") + QString::number(*number) : QString();
}

bool supportAsksSolved(const SupportTicket& ticket) {
  if (ticket.deleted || ticket.status != SupportStatus::solved) return false;
  if (!ticket.solvedFeedbackAt) return true;
  // An answer covers only the solving before it. Solved at 10, answered at 11 and solved again at
  // 12 asks once more; an answer at the same time as the solving does not.
  return ticket.solvedAt && *ticket.solvedFeedbackAt < *ticket.solvedAt;
}

QString supportThreadsSignature(const QList<SupportThread>& threads) {
  QString out;
  for (const SupportThread& t : threads) {
    // The store keeps whole seconds: two of the desk's changes within one
    // second share an update time, so the status and the solving, which only
    // the desk and the clinic's answer change, are told apart as well.
    out += t.ticket.id + u'|' + QString::number(t.ticket.updatedAt.microsecondsSinceEpoch()) + u'|' +
           (t.ticket.number ? QString::number(*t.ticket.number) : QStringLiteral("null")) + u'|' +
           code(t.ticket.status) + u'|' +
           (t.ticket.solvedAt ? QString::number(t.ticket.solvedAt->microsecondsSinceEpoch()) : QStringLiteral("-"));
    if (t.queued) out += u'q';
    out += u'[';
    for (const SupportMessage& m : t.messages) {
      // The body is not included, so an edited text shows up only through its update time. The
      // seen and queued marks are written out separately and register even when that time stays
      // the same.
      out += m.id + u':' + QString::number(m.updatedAt.microsecondsSinceEpoch()) + (m.seen ? u's' : u'u');
      if (m.redacted) out += u'r';
      if (t.queuedMessageIds.contains(m.id)) out += u'q';
      out += u',';
    }
    out += u']';
  }
  return out;
}

QString supportReplyExcerpt(const QString& body) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  // Whitespace is collapsed before the cut, so line breaks and runs of spaces do not use up the
  // 140 characters.
  QString text = withoutBidiControls(QString(body).replace(spaces, QStringLiteral(" "))).trimmed();
  bool cut = false;
  QString kept = firstCodePoints(text, 140, &cut);
  if (cut) {
    while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
    kept += u'…';
  }
  // Isolated last, so the cut cannot remove the closing mark.
  return isolatedText(kept);
}

// The same ticket gets the same id each time, between 940000 and 989999. Two tickets can share
// one, since the hash is reduced to 50000 values.
int supportNotificationId(const QString& ticketId) { return int(fnv1a32(ticketId) % 50000u) + 940000; }

QString supportThreadRoute(const QString& ticketId) { return QStringLiteral("/help/requests/") + ticketId; }

}  // namespace qiv
