/*
 * Adapts the e-mail service to the sender interface, so code that knows just CommsSender can send
 * e-mail.
 */
#pragma once

#include "data/messaging/comms_sender.h"

namespace qiv {

class EmailReminderService;

// Patient messages by e-mail: the body goes as the e-mail's html.
class EmailCommsSender : public CommsSender {
 public:
  explicit EmailCommsSender(EmailReminderService& service) : service_(service) {}

  QCoro::Task<CommsSendResult> sendDetailed(QString subject, Json template_, QString to,
                                            std::optional<QString> html = std::nullopt,
                                            std::optional<QString> body = std::nullopt,
                                            std::optional<QString> reminderId = std::nullopt) override;

 private:
  // Not owned: the service must outlive this sender and the sends still running through it.
  EmailReminderService& service_;
};

}  // namespace qiv
