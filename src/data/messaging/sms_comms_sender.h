#pragma once

#include "data/messaging/comms_sender.h"

namespace qiv {

// Patient messages by SMS through "send-sms". The function does not send the
// body: it fills one of the clinic's set messages (chosen by the template's
// "kind") and answers with the text that went out.
class SmsCommsSender : public CommsSender {
 public:
  explicit SmsCommsSender(CommsInvoke invoke) : invoke_(std::move(invoke)) {}

  QCoro::Task<CommsSendResult> sendDetailed(QString subject, Json template_, QString to,
                                            std::optional<QString> html = std::nullopt,
                                            std::optional<QString> body = std::nullopt,
                                            std::optional<QString> reminderId = std::nullopt) override;

  // {"to" trimmed, "template", "reminder_id" when not empty}.
  static Json requestBody(const QString& to, const Json& template_, const std::optional<QString>& reminderId);

 private:
  CommsInvoke invoke_;
};

}  // namespace qiv
