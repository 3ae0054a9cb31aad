/*
 * Forwards a send to the e-mail service, with body as its html. The service takes the address
 * before the subject, and both are QString, so swapping them would still compile.
 */
#include "data/messaging/email_comms_sender.h"

#include "data/messaging/email_reminder_service.h"

namespace qiv {

QCoro::Task<CommsSendResult> EmailCommsSender::sendDetailed(QString subject, Json template_, QString to,
                                                            std::optional<QString> html, std::optional<QString> body,
                                                            std::optional<QString> reminderId) {
  (void)html;
  co_return co_await service_.sendDetailed(std::move(to), std::move(subject), std::move(template_), std::move(body),
                                           std::move(reminderId));
}

}  // namespace qiv
