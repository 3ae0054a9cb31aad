#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/sign_up.h"
#include "domain/support/support_codes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// A picked screenshot, held in memory until it is sent: the whole file and
// its lower-case extension ("png").
struct SupportScreenshot {
  QByteArray bytes;
  QString extension;
  bool operator==(const SupportScreenshot&) const = default;
};

struct SupportMessage {
  QString id;
  QString ticketId;
  SupportSide side = SupportSide::clinic;
  std::optional<QString> authorId;
  std::optional<QString> authorName;
  QString body;
  bool redacted = false;
  QStringList attachments;
  bool seen = true;
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;
  friend bool operator==(const SupportMessage&, const SupportMessage&) = default;
};

// A ticket with its messages (not deleted, oldest first) and what of it
// still waits in the outbox.
struct SupportThread {
  SupportTicket ticket;
  QList<SupportMessage> messages;
  bool queued = false;
  QStringList queuedMessageIds;
  friend bool operator==(const SupportThread&, const SupportThread&) = default;
};

// A support team message the clinic has not seen, on a ticket not deleted.
bool supportThreadUnread(const SupportThread& thread);
int supportUnreadCount(const QList<SupportThread>& threads);
// The ticket or one of its messages still waits to be sent.
bool supportWaitingToSend(const SupportThread& thread);
// The ticket's last message time, or a message created later.
DateTime supportLastActivity(const SupportThread& thread);
// Latest activity first.
QList<SupportThread> sortSupportThreads(QList<SupportThread> threads);
// A pulled reply created at most 48 hours before now (or after it) is news.
bool supportReplyIsNews(const DateTime& createdAt, const DateTime& now);
// A support-reply alert stays live for 7 days after the reply.
bool supportReplyAlertLive(const DateTime& replyAt, const DateTime& now);
// "T-42"; empty without a number.
QString supportTicketLabel(const std::optional<qint64>& number);
// A solved ticket the clinic has not answered since it was solved.
bool supportAsksSolved(const SupportTicket& ticket);
// What reads the same for two lists of threads: ids, update times, numbers,
// statuses and solving times, queued, seen and redacted marks (not title,
// assignee or feedback).
QString supportThreadsSignature(const QList<SupportThread>& threads);

// A desktop notification's text of a reply: white space runs made one space,
// bidi controls gone, at most 140 code points then "…", isolated.
QString supportReplyExcerpt(const QString& body);
// One id per ticket among the 50,000 from 940,000 (FNV-1a of its id).
int supportNotificationId(const QString& ticketId);
// The thread page's route.
QString supportThreadRoute(const QString& ticketId);

}  // namespace qiv
