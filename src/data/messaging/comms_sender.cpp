/*
 * Builds the call that carries a message to a server function, passes a screen's message on to a
 * sender, and normalises reminder ids.
 */
#include "data/messaging/comms_sender.h"

namespace qiv {

// The returned callable refers to the client without owning it, so the client must outlive it and
// its running calls.
CommsInvoke commsFunctionCall(FunctionsClient& functions, std::chrono::milliseconds limit) {
  return [&functions, limit](QString name, Json body) -> QCoro::Task<FunctionResponse> {
    // One request id per message: it goes out once when its answer is lost.
    FunctionOptions options = FunctionOptions::once();
    options.call.timeout = limit;
    co_return co_await functions.invoke(std::move(name), std::move(body), std::move(options));
  };
}

QCoro::Task<CommsSendResult> sendWithOutcome(CommsSender& sender, QString subject, Json template_, QString to,
                                             std::optional<QString> body, std::optional<QString> reminderId) {
  // The html slot is passed as none because senders ignore it; the text travels in body.
  co_return co_await sender.sendDetailed(std::move(subject), std::move(template_), std::move(to), std::nullopt,
                                         std::move(body), std::move(reminderId));
}

std::optional<QString> commsReminderId(const std::optional<QString>& reminderId) {
  const QString id = reminderId.value_or(QString()).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

}  // namespace qiv
