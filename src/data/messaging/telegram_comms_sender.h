#pragma once

#include "data/messaging/comms_sender.h"

namespace qiv {

// Patient messages by Telegram through "send-telegram"; only the answer's
// status is read.
class TelegramCommsSender : public CommsSender {
 public:
  explicit TelegramCommsSender(CommsInvoke invoke) : invoke_(std::move(invoke)) {}

  QCoro::Task<CommsSendResult> sendDetailed(QString subject, Json template_, QString to,
                                            std::optional<QString> html = std::nullopt,
                                            std::optional<QString> body = std::nullopt,
                                            std::optional<QString> reminderId = std::nullopt) override;

  // {"to" trimmed, "text": the body when it is not blank, else the subject}.
  static Json requestBody(const QString& to, const QString& subject, const std::optional<QString>& body);

 private:
  CommsInvoke invoke_;
};

}  // namespace qiv
