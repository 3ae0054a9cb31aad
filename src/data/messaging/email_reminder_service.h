#pragma once

#include "data/messaging/comms_sender.h"

namespace qiv {

// E-mails to patients through "send-reminder"; the e-mail sender forwards to
// it, and payment requests use it directly.
class EmailReminderService {
 public:
  explicit EmailReminderService(CommsInvoke invoke) : invoke_(std::move(invoke)) {}

  QCoro::Task<CommsSendResult> sendDetailed(QString to, QString subject, Json template_,
                                            std::optional<QString> html = std::nullopt,
                                            std::optional<QString> reminderId = std::nullopt);
  // True when the message was accepted.
  QCoro::Task<bool> send(QString subject, Json template_, QString to, std::optional<QString> html = std::nullopt);

  // {"to", "subject", "template", "html" (else the subject), "reminder_id" when not empty}.
  static Json requestBody(const QString& to, const QString& subject, const Json& template_,
                          const std::optional<QString>& html, const std::optional<QString>& reminderId);

 private:
  CommsInvoke invoke_;
};

}  // namespace qiv
