#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/json.h"
#include "core/utils/value_watch.h"
#include "domain/support/support_inbox.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace qiv {

// An argument the store refuses: `name` is the argument, the text its message.
class SupportArgumentError : public AppException {
 public:
  SupportArgumentError(QString name, QString message)
      : AppException(QStringLiteral("Invalid argument (%1): %2").arg(name, message)), message_(std::move(message)) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A write over a ticket this device does not hold.
class SupportStateError : public AppException {
 public:
  using AppException::AppException;
};

// The clinic's support inbox: tickets and their messages in two synced
// tables. Writes are local first and reach the support team through the
// outbox; the team's replies, numbers and status come back with the pull.
class SupportRepository {
 public:
  virtual ~SupportRepository() = default;
  // A new ticket with its first message (the words as typed: trimmed and
  // cut here, the title their first line), at most 3 screenshot references,
  // and the diagnostics (sent, never kept). Throws SupportArgumentError
  // ("a request needs words") when there are no words.
  virtual QCoro::Task<SupportTicket> openTicket(QStringList attachments, std::optional<Json> diagnostics,
                                                SupportKind kind, QString text) = 0;
  // Throws SupportArgumentError ("a reply needs words"), or SupportStateError
  // when the ticket is not on this device.
  virtual QCoro::Task<SupportMessage> reply(QString ticketId, QString text, QStringList attachments) = 0;
  virtual QCoro::Task<> markSeen(QString ticketId) = 0;
  // Tells the support team whether a solved ticket is solved; nothing is
  // written here when the call fails.
  virtual QCoro::Task<> answerSolved(QString ticketId, bool solved) = 0;
  // Every thread, latest activity first; a value only when it differs.
  virtual std::unique_ptr<ValueWatch<QList<SupportThread>>> watchThreads() = 0;
  // One thread, or none while it is not on this device.
  virtual std::unique_ptr<ValueWatch<std::optional<SupportThread>>> watchThread(QString ticketId) = 0;
  virtual std::unique_ptr<ValueWatch<int>> watchUnreadCount() = 0;
};

// Uploads the screenshots of a request or a reply to the clinic's storage
// before the store writes them: their references, in the same order. The
// first failure ends the upload with its error; the screenshots uploaded
// before it stay on the storage, referenced by nothing.
class SupportScreenshots {
 public:
  virtual ~SupportScreenshots() = default;
  virtual QCoro::Task<QStringList> upload(QList<SupportScreenshot> shots) = 0;
};

}  // namespace qiv
