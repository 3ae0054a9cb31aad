#include "data/messaging/comms_sender.h"

#include <QUuid>

namespace qiv {

CommsInvoke commsFunctionCall(FunctionsClient& functions, std::chrono::milliseconds limit) {
  return [&functions, limit](QString name, Json body) -> QCoro::Task<FunctionResponse> {
    FunctionOptions options;
    options.call.timeout = limit;
    // One key per message: the network layer sends a request again over a
    // new connection when the first closed without an answer, and the
    // backend answers a key it has seen with its first answer instead of
    // sending the message twice. A header, so a server that does not know it
    // reads the request as before.
    options.headers.append({QByteArrayLiteral("Idempotency-Key"), QUuid::createUuid().toByteArray(QUuid::WithoutBraces)});
    co_return co_await functions.invoke(std::move(name), std::move(body), std::move(options));
  };
}

QCoro::Task<CommsSendResult> sendWithOutcome(CommsSender& sender, QString subject, Json template_, QString to,
                                             std::optional<QString> body, std::optional<QString> reminderId) {
  co_return co_await sender.sendDetailed(std::move(subject), std::move(template_), std::move(to), std::nullopt,
                                         std::move(body), std::move(reminderId));
}

std::optional<QString> commsReminderId(const std::optional<QString>& reminderId) {
  const QString id = reminderId.value_or(QString()).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

}  // namespace qiv
