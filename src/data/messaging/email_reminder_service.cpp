/*
 * Sends an e-mail through the injected call and turns the outcome into a send result. sendDetailed
 * refuses a blank address before a request is made, builds the request with requestBody, and has
 * the answer or the caught error read by the outcome functions. send wraps it and keeps just the
 * success flag.
 */
#include "data/messaging/email_reminder_service.h"

#include "core/utils/app_logger.h"
#include "data/messaging/comms_outcome.h"

namespace qiv {

Json EmailReminderService::requestBody(const QString& to, const QString& subject, const Json& template_,
                                       const std::optional<QString>& html, const std::optional<QString>& reminderId) {
  Json body = Json::object();
  body["to"] = to;
  body["subject"] = subject;
  body["template"] = template_;
  // Without an html the subject also becomes the content; an html that is present but empty is
  // sent empty.
  body["html"] = html.value_or(subject);
  if (auto id = commsReminderId(reminderId)) body["reminder_id"] = *id;
  return body;
}

QCoro::Task<CommsSendResult> EmailReminderService::sendDetailed(QString to, QString subject, Json template_,
                                                                std::optional<QString> html,
                                                                std::optional<QString> reminderId) {
  if (to.trimmed().isEmpty()) co_return CommsSendResult::failed(CommsFailure::badAddress);
  // Holds the error beyond the catch block, so that it is classified and logged after the handler
  // has ended.
  std::exception_ptr error;
  try {
    const FunctionResponse answer =
        co_await invoke_(QStringLiteral("send-reminder"), requestBody(to, subject, template_, html, reminderId));
    co_return answer.status == 200 ? commsSentOf(answer.data) : CommsSendResult::failed(CommsFailure::other);
  } catch (...) {
    error = std::current_exception();
  }
  const CommsFailure kind = commsFailureOf(error, false);
  // The kind only: the refusal's text may carry the patient's address.
  AppLogger::warning(QStringLiteral("Email"), QStringLiteral("send-reminder failed (%1)").arg(enumName(kind)));
  co_return CommsSendResult::failed(kind);
}

QCoro::Task<bool> EmailReminderService::send(QString subject, Json template_, QString to, std::optional<QString> html) {
  const CommsSendResult result =
      co_await sendDetailed(std::move(to), std::move(subject), std::move(template_), std::move(html));
  co_return result.ok();
}

}  // namespace qiv
