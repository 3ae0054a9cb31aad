/*
 * Keeps a clinic's support tickets and messages in two local tables and serves the inbox from
 * them. New tickets and replies are stored together with outbox entries, while the answer on a
 * solved ticket goes to the backend by a direct call and is mirrored locally afterwards. Pulled
 * rows arrive through two sync handlers that the constructor registers, and a stored row with a
 * later updated_at can hold them off. The watches re-read the tables through one shared reader and
 * pass a result on only when it differs from the last.
 */
#include "data/support/offline_support_repository.h"

#include "backend/backend_client.h"
#include "backend/rest_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/support_messages_table.h"
#include "data/local/tables/support_tickets_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/support/support_thread_on_screen.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"

#include <QCoreApplication>
#include <QUuid>

namespace qiv {
namespace {

QString ticketsTable() { return QString::fromLatin1(OfflineSupportRepository::kTickets); }
QString messagesTable() { return QString::fromLatin1(OfflineSupportRepository::kMessages); }

// Trims each reference, drops blanks and repeats, and stops at three in the given order: " a ",
// "", "a", "b", "c", "d" gives a, b, c.
QStringList keptAttachments(const QStringList& given) {
  QStringList out;
  for (const QString& ref : given) {
    const QString trimmed = ref.trimmed();
    if (trimmed.isEmpty() || out.contains(trimmed)) continue;
    out.append(trimmed);
    if (out.size() == 3) break;
  }
  return out;
}

// Local writes and pulled rows both store their list through this JSON array text; no references
// give "[]".
QString attachmentsText(const QStringList& refs) {
  Json list = Json::array();
  for (const QString& r : refs) list.push_back(r);
  return QString::fromStdString(list.dump());
}

// A message of the clinic written on this device, seen by its writer.
SupportMessageRow clinicMessage(const QString& clinicId, const QString& ticketId, const std::optional<QString>& author,
                                const QString& body, const QStringList& refs, const DateTime& now) {
  SupportMessageRow message;
  message.id = newUuid();
  message.clinicId = clinicId;
  message.ticketId = ticketId;
  message.side = QStringLiteral("clinic");
  message.authorId = author;
  message.body = body;
  message.attachments = attachmentsText(refs);
  message.seen = true;
  // updatedAt is what applyMessage later weighs a pulled copy of this message against.
  message.createdAt = now;
  message.updatedAt = now;
  return message;
}

// What the backend is sent of a new message: the screenshots only when there are some.
Json messagePayloadOf(const SupportMessageRow& message, const QStringList& refs) {
  Json payload{
      {"id", message.id}, {"clinic_id", message.clinicId}, {"ticket_id", message.ticketId}, {"body", message.body}};
  // Parsed back from the row's own text, so the backend gets exactly the list that is stored.
  if (!refs.isEmpty()) payload["attachments"] = Json::parse(message.attachments.toStdString());
  return payload;
}

SupportTicket ticketOf(const SupportTicketRow& row) {
  SupportTicket t;
  t.id = row.id;
  // A ticket opened here has no number until a pulled row brings one.
  if (row.number) t.number = int(*row.number);
  t.kind = fromCode<SupportKind>(row.kind);
  t.title = row.title;
  t.status = fromCode<SupportStatus>(row.status);
  t.assigneeName = row.assigneeName;
  t.lastMessageAt = row.lastMessageAt;
  t.lastFrom = fromCode<SupportSide>(row.lastFrom);
  t.solvedAt = row.solvedAt;
  t.solvedFeedback = row.solvedFeedback;
  t.solvedFeedbackAt = row.solvedFeedbackAt;
  t.updatedAt = row.updatedAt;
  t.deleted = row.deleted;
  return t;
}

// Anything but the exact text "team" counts as the clinic, an empty text included.
SupportSide sideOf(const QString& text) { return text == u"team" ? SupportSide::team : SupportSide::clinic; }

SupportMessage messageOf(const SupportMessageRow& row) {
  // The values are positional, so their order has to follow the fields of SupportMessage.
  return {row.id,         row.ticketId,  sideOf(row.side), row.authorId,
          row.authorName, row.body,      row.redacted,     supportAttachments(row.attachments),
          row.seen,       row.createdAt, row.updatedAt,    row.deleted};
}

// The threads as the store holds them (one ticket's, or all), with what
// still waits in the outbox.
QList<SupportThread> readThreads(Connection& c, const std::optional<QString>& ticketId, bool withQueued) {
  const auto tickets =
      ticketId ? c.selectRows<SupportTicketsTable>(QStringLiteral("WHERE deleted = 0 AND id = ?"), {*ticketId})
               : c.selectRows<SupportTicketsTable>(QStringLiteral("WHERE deleted = 0"));
  if (tickets.empty()) return {};
  const auto messages =
      ticketId ? c.selectRows<SupportMessagesTable>(
                     QStringLiteral("WHERE deleted = 0 AND ticket_id = ? ORDER BY created_at, id"), {*ticketId})
               : c.selectRows<SupportMessagesTable>(QStringLiteral("WHERE deleted = 0 ORDER BY created_at, id"));
  // One query serves all tickets. Appending in row order keeps each list sorted by created_at,
  // then id; messages whose ticket is not among those selected are left out below.
  QHash<QString, QList<SupportMessage>> byTicket;
  for (const auto& m : messages) byTicket[m.ticketId].append(messageOf(m));
  QSet<QString> queuedTickets, queuedMessages;
  // The unread count passes false: it needs no queue state and does not watch the outbox.
  if (withQueued) {
    OutboxStore outbox(c);
    queuedTickets = outbox.queuedRowIds(ticketsTable());
    queuedMessages = outbox.queuedRowIds(messagesTable());
  }
  QList<SupportThread> out;
  for (const auto& t : tickets) {
    SupportThread thread;
    thread.ticket = ticketOf(t);
    thread.messages = byTicket.value(t.id);
    // This flag is about the ticket's own entry; a waiting reply on a ticket already sent shows up
    // only in queuedMessageIds.
    thread.queued = queuedTickets.contains(t.id);
    for (const SupportMessage& m : thread.messages)
      if (queuedMessages.contains(m.id)) thread.queuedMessageIds.append(m.id);
    out.append(std::move(thread));
  }
  return sortSupportThreads(std::move(out));
}

// A missing key and a null both give nullopt. Another type throws, which happens before the row is
// written, so a malformed row never replaces a stored one.
std::optional<QString> supportTextOf(const Json& row, const char* key) {
  if (!row.contains(key) || row[key].is_null()) return std::nullopt;
  if (!row[key].is_string()) throw AppException(QStringLiteral("pulled support row: %1 is not a text").arg(key));
  return QString::fromStdString(row[key].get<std::string>());
}

bool boolOf(const Json& row, const char* key) {
  if (!row.contains(key) || row[key].is_null()) return false;
  if (!row[key].is_boolean()) throw AppException(QStringLiteral("pulled support row: %1 is not a boolean").arg(key));
  return row[key].get<bool>();
}

std::optional<DateTime> timeOf(const Json& row, const char* key) {
  return row.contains(key) ? SyncDate::parse(row[key]) : std::nullopt;
}

// The "__deleted" mark takes the row out of the table, whereas the "deleted" column keeps the row
// and only hides it from readThreads.
bool removal(const Json& row) { return row.contains("__deleted") && row["__deleted"].is_boolean() && row["__deleted"]; }

void applyTicket(Connection& c, const Json& row, const QString& sessionClinic) {
  const std::optional<QString> id = supportTextOf(row, "id");
  if (!id) return;
  if (removal(row)) {
    // The messages go with their ticket in one transaction, so neither delete stands without the
    // other.
    c.transaction([&](Connection& t) {
      t.deleteWhere<SupportMessagesTable>(QStringLiteral("ticket_id = ?"), {*id});
      t.deleteWhere<SupportTicketsTable>(QStringLiteral("id = ?"), {*id});
    });
    return;
  }
  const std::optional<DateTime> remoteUpdated = timeOf(row, "updated_at");
  // Only a strictly later local time wins. A numbered local ticket of 10:05 holds off a pulled one
  // of 10:04, but gives way to one of 10:05 or to a row without updated_at.
  const auto local = c.selectOne<SupportTicketsTable>(QStringLiteral("WHERE id = ?"), {*id});
  // A ticket opened here and not yet come back is always replaced.
  if (local && local->number && remoteUpdated && local->updatedAt > *remoteUpdated) return;
  const DateTime now = DateTime::now();
  SupportTicketRow next;
  next.id = *id;
  next.clinicId = supportTextOf(row, "clinic_id").value_or(sessionClinic);
  // Read as a double, so 12 and 12.0 both give 12. Without a number the stored ticket counts as
  // not yet come back, and the next pulled row replaces it whatever its time.
  next.number = row.contains("number") && row["number"].is_number()
                    ? std::optional<qint64>(qint64(row["number"].get<double>()))
                    : std::nullopt;
  // The text goes to the enum and back, so the column holds a code that code() itself writes;
  // status is treated the same way.
  next.kind = code(fromCode<SupportKind>(supportTextOf(row, "kind")));
  next.title = supportTextOf(row, "title").value_or(QString());
  next.status = code(fromCode<SupportStatus>(supportTextOf(row, "status")));
  next.channel = supportTextOf(row, "channel").value_or(QStringLiteral("app"));
  next.openedBy = supportTextOf(row, "opened_by");
  next.openedByName = supportTextOf(row, "opened_by_name");
  next.assigneeName = supportTextOf(row, "assignee_name");
  // A missing time falls back to the stored one, and to now only for a ticket new to this device.
  next.lastMessageAt = timeOf(row, "last_message_at").value_or(local ? local->lastMessageAt : now);
  next.lastFrom = supportTextOf(row, "last_from") == u"team" ? QStringLiteral("team") : QStringLiteral("clinic");
  next.solvedAt = timeOf(row, "solved_at");
  const std::optional<QString> feedback = supportTextOf(row, "solved_feedback");
  // Any other text leaves the feedback unset.
  if (feedback == u"yes" || feedback == u"no") next.solvedFeedback = feedback;
  next.solvedFeedbackAt = timeOf(row, "solved_feedback_at");
  next.createdAt = timeOf(row, "created_at").value_or(local ? local->createdAt : now);
  next.updatedAt = remoteUpdated.value_or(now);
  next.deleted = boolOf(row, "deleted");
  c.insertOrUpdate(next);
}

// What onReply is told. The ticket is unset when the message arrives before its ticket is stored.
struct Reply {
  std::optional<SupportTicket> ticket;
  SupportMessage message;
};

// Stores a pulled message and returns a Reply only when there is something to tell: a fresh team
// reply whose thread is not on screen. A row without id, a removal and an outdated row return
// nothing.
std::optional<Reply> applyMessage(Connection& c, const Json& row, const QString& sessionClinic,
                                  const SupportThreadOnScreen& onScreen) {
  const std::optional<QString> id = supportTextOf(row, "id");
  if (!id) return std::nullopt;
  if (removal(row)) {
    c.deleteWhere<SupportMessagesTable>(QStringLiteral("id = ?"), {*id});
    return std::nullopt;
  }
  const std::optional<DateTime> remoteUpdated = timeOf(row, "updated_at");
  const auto local = c.selectOne<SupportMessagesTable>(QStringLiteral("WHERE id = ?"), {*id});
  if (local && remoteUpdated && local->updatedAt > *remoteUpdated) return std::nullopt;
  const DateTime now = SyncClock::now();
  const SupportSide side = sideOf(supportTextOf(row, "side").value_or(QString()));
  const DateTime createdAt = timeOf(row, "created_at").value_or(local ? local->createdAt : now);
  const bool deleted = boolOf(row, "deleted");
  const bool redacted = boolOf(row, "redacted");
  // A message counts as news only once, because a repeated pull finds it in `local`. A team reply
  // too old for supportReplyIsNews is stored as seen, so a first sync does not fill the inbox with
  // unread history.
  const bool news = !local && side == SupportSide::team && !deleted && !redacted && supportReplyIsNews(createdAt, now);
  SupportMessageRow next;
  next.id = *id;
  next.clinicId = supportTextOf(row, "clinic_id").value_or(sessionClinic);
  // An update that leaves out ticket_id stays in the thread it is already stored under.
  next.ticketId = supportTextOf(row, "ticket_id").value_or(local ? local->ticketId : QString());
  next.side = side == SupportSide::team ? QStringLiteral("team") : QStringLiteral("clinic");
  next.authorId = supportTextOf(row, "author_id");
  next.authorName = supportTextOf(row, "author_name");
  next.body = supportTextOf(row, "body").value_or(QString());
  next.redacted = redacted;
  next.attachments = attachmentsText(
      supportAttachments(row.contains("attachments") ? QString::fromStdString(row["attachments"].dump()) : QString()));
  next.createdAt = createdAt;
  next.updatedAt = remoteUpdated.value_or(now);
  next.deleted = deleted;
  // Asked once, so the seen flag and the decision to tell agree. For a row new here, news off
  // screen is stored unseen, news on screen as seen, and anything that is not news as seen.
  const bool shown = onScreen.isShowing(next.ticketId);
  // A stored row keeps what this device knows of it having been seen.
  next.seen = local ? local->seen : (news ? shown : true);
  c.insertOrUpdate(next);
  if (!news || shown) return std::nullopt;
  Reply reply;
  if (const auto t = c.selectOne<SupportTicketsTable>(QStringLiteral("WHERE id = ?"), {next.ticketId}))
    reply.ticket = ticketOf(*t);
  reply.message = messageOf(next);
  // The listener gets the message without its attachments; the stored row keeps them.
  reply.message.attachments.clear();
  return reply;
}

// A watch that passes a value on only when it differs from the last one.
template <typename T>
std::unique_ptr<ValueWatch<T>> distinct(std::unique_ptr<ValueWatch<T>> source,
                                        std::function<bool(const T&, const T&)> same) {
  // The source becomes a child of the returned watch, so the caller's one pointer owns both and
  // the raw pointers in the relay stay valid while the two are connected.
  auto result = std::make_unique<ValueWatch<T>>();
  ValueWatch<T>* from = source.release();
  from->setParent(result.get());
  ValueWatch<T>* to = result.get();
  auto relay = [from, to, same = std::move(same)] {
    if (!from->value()) return;
    // The first value passes without a comparison, as there is nothing published yet to compare it
    // with.
    if (to->value() && same(*to->value(), *from->value())) return;
    to->publish(*from->value());
  };
  // The source may already hold a value from before the connection below, so it is relayed once by
  // hand.
  relay();
  QObject::connect(from, &ValueWatchBase::updated, to, relay);
  QObject::connect(from, &ValueWatchBase::failed, to, &ValueWatchBase::failed);
  return result;
}

}  // namespace

OfflineSupportRepository::OfflineSupportRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                   std::function<BackendClient&()> backend,
                                                   std::shared_ptr<SupportThreadOnScreen> onScreen, OnReply onReply)
    : db_(db),
      sync_(sync),
      session_(session),
      backend_(std::move(backend)),
      onScreen_(std::move(onScreen)),
      onReply_(std::make_shared<OnReply>(std::move(onReply))) {
  // The handlers capture the session pointer and shared pointers, not `this`. The session has to
  // outlive them, and its clinicId is read for each row, so a later change of it is followed.
  ClinicSession* s = &session_;
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      ticketsTable(), [s](Connection& c, const Json& row) { applyTicket(c, row, s->clinicId); }));
  std::shared_ptr<SupportThreadOnScreen> screen = onScreen_;
  std::shared_ptr<OnReply> told = onReply_;
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(messagesTable(), [s, screen, told](Connection& c, const Json& row) {
        std::optional<Reply> reply = applyMessage(c, row, s->clinicId, *screen);
        // An empty onReply is allowed: the message has been stored by now and nobody is told.
        if (!reply || !*told) return;
        // Told on the event loop, once the page of rows is written.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [told, reply = *reply] { (*told)(reply.ticket, reply.message); },
            Qt::QueuedConnection);
      }));
}

QCoro::Task<SupportTicket> OfflineSupportRepository::openTicket(QStringList attachments,
                                                                std::optional<Json> diagnostics, SupportKind kind,
                                                                QString text) {
  sync_.assertCanWrite(ticketsTable());
  const QStringList refs = keptAttachments(attachments);
  // The title is cut from the cleaned body, not from the raw text, and text that leaves either of
  // them empty is refused before anything is written.
  const QString body = supportMessageBody(text);
  const QString title = supportTicketTitle(body);
  if (body.isEmpty() || title.isEmpty()) throw SupportArgumentError(QStringLiteral("text"), "a request needs words");
  // The ticket and its first message share this one time, so lastMessageAt equals the message's
  // createdAt.
  const DateTime now = SyncClock::now();
  SupportTicketRow ticket;
  ticket.id = newUuid();
  ticket.clinicId = session_.clinicId;
  ticket.kind = code(kind);
  ticket.title = title;
  ticket.status = QStringLiteral("new");
  ticket.channel = QStringLiteral("app");
  ticket.openedBy = session_.userId;
  ticket.lastMessageAt = now;
  ticket.lastFrom = QStringLiteral("clinic");
  ticket.createdAt = now;
  ticket.updatedAt = now;
  const SupportMessageRow message = clinicMessage(ticket.clinicId, ticket.id, session_.userId, body, refs, now);
  // Status, channel and times stay out of the payload and exist only in the local row. Diagnostics
  // go the other way: they are sent, or null when none were given, but not kept in the ticket row.
  const Json ticketPayload{{"id", ticket.id},
                           {"clinic_id", ticket.clinicId},
                           {"kind", ticket.kind},
                           {"title", ticket.title},
                           {"diagnostics", diagnostics ? *diagnostics : Json(nullptr)}};
  const Json messagePayload = messagePayloadOf(message, refs);
  // One transaction: both rows with their outbox entries, the ticket's first.
  co_await sync_.enqueueUpserts(
      ticketsTable(), {{ticketPayload, ticket.id}, {messagePayload, message.id, messagesTable()}},
      [ticket, message](Connection& c) {
        // Both rows are captured by value, so the callback does not depend on this coroutine's
        // locals.
        c.insertOrUpdate(ticket);
        c.insertOrUpdate(message);
      },
      true);
  co_return ticketOf(ticket);
}

QCoro::Task<SupportMessage> OfflineSupportRepository::reply(QString ticketId, QString text, QStringList attachments) {
  sync_.assertCanWrite(messagesTable());
  const QStringList refs = keptAttachments(attachments);
  const QString body = supportMessageBody(text);
  if (body.isEmpty()) throw SupportArgumentError(QStringLiteral("text"), "a reply needs words");
  // The ticket has to be stored and not deleted; it also supplies the clinic id for the message,
  // so the reply belongs to the ticket's clinic and not to whatever the session holds.
  const auto ticket = co_await db_.run([ticketId](Connection& c) {
    return c.selectOne<SupportTicketsTable>(QStringLiteral("WHERE id = ?"), {ticketId});
  });
  if (!ticket || ticket->deleted)
    throw SupportStateError(QStringLiteral("support ticket ") + ticketId + QStringLiteral(" is not on this device"));
  const DateTime now = SyncClock::now();
  const SupportMessageRow message = clinicMessage(ticket->clinicId, ticketId, session_.userId, body, refs, now);
  // Only the message is written. The ticket's lastMessageAt and lastFrom stay as they are until
  // applyTicket brings new ones.
  co_await sync_.enqueueUpsert(messagesTable(), message.id, messagePayloadOf(message, refs),
                               [message](Connection& c) { c.insertOrUpdate(message); });
  co_return messageOf(message);
}

QCoro::Task<> OfflineSupportRepository::markSeen(QString ticketId) {
  sync_.assertCanWrite(messagesTable());
  // Seen belongs to this device: nothing is queued.
  co_await db_.run([ticketId](Connection& c) {
    // updated_at is left alone, so marking a message seen does not make it look newer than the
    // next pulled version, which in turn keeps the flag.
    c.execute(QStringLiteral("UPDATE support_messages SET seen = 1 WHERE ticket_id = ? AND seen = 0"), {ticketId});
  });
}

QCoro::Task<> OfflineSupportRepository::answerSolved(QString ticketId, bool solved) {
  sync_.assertCanWrite(ticketsTable());
  CallOptions options;
  options.timeout = std::chrono::seconds(20);
  // The backend comes first and no outbox entry is made: if the call throws, the local row stays
  // unchanged and the answer is not retried from here.
  co_await backend_().rest().rpc(QStringLiteral("support_ticket_feedback"),
                                 Json{{"p_ticket", ticketId}, {"p_solved", solved}}, options);
  const DateTime now = SyncClock::now();
  co_await db_.run([ticketId, solved, now](Connection& c) {
    auto row = c.selectOne<SupportTicketsTable>(QStringLiteral("WHERE id = ?"), {ticketId});
    // The backend has the answer even when the ticket is not stored here; there is just nothing to
    // mirror it in.
    if (!row) return;
    row->solvedFeedback = solved ? QStringLiteral("yes") : QStringLiteral("no");
    row->solvedFeedbackAt = now;
    // A "no" reopens the ticket at once: open when somebody is assigned, new otherwise. A "yes"
    // leaves the status alone. updatedAt is not moved in either case, so the backend's own version
    // of the row can still replace this one.
    if (!solved) {
      row->status = row->assigneeName ? QStringLiteral("open") : QStringLiteral("new");
      row->lastFrom = QStringLiteral("clinic");
      row->solvedAt.reset();
    }
    c.insertOrUpdate(*row);
  });
}

std::unique_ptr<ValueWatch<QList<SupportThread>>> OfflineSupportRepository::watchThreads() {
  // The outbox is watched too, because a sent entry changes the queued flags without necessarily
  // touching a ticket or message.
  auto source = std::make_unique<WatchedQuery<QList<SupportThread>>>(
      db_, QSet<QString>{ticketsTable(), messagesTable(), QStringLiteral("outbox_entries")},
      [](Connection& c) { return readThreads(c, std::nullopt, true); });
  return distinct<QList<SupportThread>>(std::move(source), [](const auto& a, const auto& b) {
    return supportThreadsSignature(a) == supportThreadsSignature(b);
  });
}

std::unique_ptr<ValueWatch<std::optional<SupportThread>>> OfflineSupportRepository::watchThread(QString ticketId) {
  auto source = std::make_unique<WatchedQuery<std::optional<SupportThread>>>(
      db_, QSet<QString>{ticketsTable(), messagesTable(), QStringLiteral("outbox_entries")},
      [ticketId](Connection& c) -> std::optional<SupportThread> {
        QList<SupportThread> threads = readThreads(c, ticketId, true);
        // A ticket that is missing or deleted gives an empty value, not an error.
        if (threads.isEmpty()) return std::nullopt;
        return threads.front();
      });
  return distinct<std::optional<SupportThread>>(std::move(source), [](const auto& a, const auto& b) {
    // Two empty values are the same and one empty value is a change, so a thread that disappears
    // is passed on; only then may both be dereferenced.
    if (!a || !b) return !a && !b;
    return supportThreadsSignature({*a}) == supportThreadsSignature({*b});
  });
}

std::unique_ptr<ValueWatch<int>> OfflineSupportRepository::watchUnreadCount() {
  // Read without queue state, so changes in the outbox need not wake this watch.
  auto source = std::make_unique<WatchedQuery<int>>(
      db_, QSet<QString>{ticketsTable(), messagesTable()},
      [](Connection& c) { return supportUnreadCount(readThreads(c, std::nullopt, false)); });
  return distinct<int>(std::move(source), [](int a, int b) { return a == b; });
}

}  // namespace qiv
