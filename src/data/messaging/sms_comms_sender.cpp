/*
 * Turns a patient message into a "send-sms" call and its outcome into a CommsSendResult.
 * sendDetailed rejects a blank number or an unusable template before any call, then awaits the
 * function with the body built by requestBody. A 200 answer yields the sent stamp and text taken
 * from its data; a thrown error is sorted into a CommsFailure, logged and returned as a failed
 * result.
 */
#include "data/messaging/sms_comms_sender.h"

#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "data/messaging/comms_outcome.h"

namespace qiv {

namespace {

const QString kSmsCommsSenderTag = QStringLiteral("Comms");

}  // namespace

Json SmsCommsSender::requestBody(const QString& to, const Json& template_, const std::optional<QString>& reminderId) {
  Json body = Json::object();
  body["to"] = to.trimmed();
  body["template"] = template_;
  if (auto id = commsReminderId(reminderId)) body["reminder_id"] = *id;
  return body;
}

QCoro::Task<CommsSendResult> SmsCommsSender::sendDetailed(QString subject, Json template_, QString to,
                                                          std::optional<QString> html, std::optional<QString> body,
                                                          std::optional<QString> reminderId) {
  (void)subject;
  (void)html;
  (void)body;
  if (to.trimmed().isEmpty()) co_return CommsSendResult::failed(CommsFailure::badAddress);
  // The short-circuit order matters: "kind" is read only once the template is known to be an
  // object that holds it.
  if (!template_.is_object() || !template_.contains("kind") || template_["kind"].is_null())
    co_return CommsSendResult::failed(CommsFailure::unsupported);
  // These outlive the try block so that both catch branches share the sorting and logging below.
  std::exception_ptr error;
  std::optional<int> refusedStatus;
  std::optional<CommsFailure> smsOnly;
  try {
    const FunctionResponse answer =
        co_await invoke_(QStringLiteral("send-sms"), requestBody(to, template_, reminderId));
    if (answer.status == 200)
      co_return CommsSendResult{std::nullopt, smsStamped(answer.data), smsSentText(answer.data)};
    co_return CommsSendResult::failed(CommsFailure::other);
  } catch (const FunctionCallException& e) {
    error = std::current_exception();
    refusedStatus = e.status();
    smsOnly = smsRefusal(e.body());
  } catch (...) {
    error = std::current_exception();
  }
  // A reason found in the refusal's body wins; otherwise the stored exception decides.
  const CommsFailure kind = smsOnly.value_or(commsFailureOf(error, false));
  // Status and kind only: a refusal's body may echo the patient's number.
  if (refusedStatus)
    AppLogger::warning(kSmsCommsSenderTag,
                       QStringLiteral("send-sms refused (%1, %2)").arg(*refusedStatus).arg(enumName(kind)));
  else AppLogger::warning(kSmsCommsSenderTag, QStringLiteral("send-sms failed (%1)").arg(enumName(kind)));
  co_return CommsSendResult::failed(kind);
}

}  // namespace qiv
