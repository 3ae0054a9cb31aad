/*
 * Sends a patient message as plain text through "send-telegram". A blank recipient fails before
 * any call; otherwise requestBody picks the text, a 200 answer gives a default CommsSendResult,
 * and a thrown error is sorted, logged and returned as a failed result.
 */
#include "data/messaging/telegram_comms_sender.h"

#include "core/utils/app_logger.h"
#include "data/messaging/comms_outcome.h"

namespace qiv {

Json TelegramCommsSender::requestBody(const QString& to, const QString& subject, const std::optional<QString>& body) {
  Json request = Json::object();
  request["to"] = to.trimmed();
  // Trimming only tests for blankness: a body of " Hi " goes out with its spaces, while "  " with
  // the subject "Visit" sends "Visit".
  request["text"] = body && !body->trimmed().isEmpty() ? *body : subject;
  return request;
}

QCoro::Task<CommsSendResult> TelegramCommsSender::sendDetailed(QString subject, Json template_, QString to,
                                                               std::optional<QString> html, std::optional<QString> body,
                                                               std::optional<QString> reminderId) {
  (void)template_;
  (void)html;
  (void)reminderId;
  if (to.trimmed().isEmpty()) co_return CommsSendResult::failed(CommsFailure::badAddress);
  std::exception_ptr error;
  try {
    const FunctionResponse answer = co_await invoke_(QStringLiteral("send-telegram"), requestBody(to, subject, body));
    co_return answer.status == 200 ? CommsSendResult{} : CommsSendResult::failed(CommsFailure::other);
  } catch (...) {
    // The exception is kept so that it can still be sorted after the handler ends.
    error = std::current_exception();
  }
  const CommsFailure kind = commsFailureOf(error, true);
  // The kind only: the refusal's text may carry the patient's Telegram id.
  AppLogger::warning(QStringLiteral("Comms"), QStringLiteral("send-telegram failed (%1)").arg(enumName(kind)));
  co_return CommsSendResult::failed(kind);
}

}  // namespace qiv
