#pragma once

#include "domain/support/support_repository.h"

#include <functional>
#include <memory>

namespace qiv {

class BackendClient;
class ClinicSession;
class Database;
class SupportThreadOnScreen;
class SyncContract;

// The support inbox over the local tables `support_tickets` and
// `support_messages`, and their pull handler. A team reply first seen here
// within 48 hours of being written, while its thread is not on screen, is
// stored unseen and handed to `onReply` (on the event loop).
class OfflineSupportRepository final : public SupportRepository {
 public:
  using OnReply = std::function<void(std::optional<SupportTicket> ticket, SupportMessage message)>;
  static constexpr const char* kTickets = "support_tickets";
  static constexpr const char* kMessages = "support_messages";

  OfflineSupportRepository(Database& db, SyncContract& sync, ClinicSession& session,
                           std::function<BackendClient&()> backend, std::shared_ptr<SupportThreadOnScreen> onScreen,
                           OnReply onReply);

  QCoro::Task<SupportTicket> openTicket(QStringList attachments, std::optional<Json> diagnostics, SupportKind kind,
                                        QString text) override;
  QCoro::Task<SupportMessage> reply(QString ticketId, QString text, QStringList attachments) override;
  QCoro::Task<> markSeen(QString ticketId) override;
  QCoro::Task<> answerSolved(QString ticketId, bool solved) override;
  std::unique_ptr<ValueWatch<QList<SupportThread>>> watchThreads() override;
  std::unique_ptr<ValueWatch<std::optional<SupportThread>>> watchThread(QString ticketId) override;
  std::unique_ptr<ValueWatch<int>> watchUnreadCount() override;

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  std::function<BackendClient&()> backend_;
  std::shared_ptr<SupportThreadOnScreen> onScreen_;
  std::shared_ptr<OnReply> onReply_;
};

}  // namespace qiv
