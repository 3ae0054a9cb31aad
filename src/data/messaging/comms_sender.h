#pragma once

#include "backend/functions_client.h"
#include "core/utils/json.h"
#include "domain/messaging/comms_send_result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

// One call of a server function of the hosted backend: its name and JSON
// body, answered with the status and the decoded data; a refusal or a call
// that got no answer throws as FunctionsClient::invoke does.
using CommsInvoke = std::function<QCoro::Task<FunctionResponse>(QString name, Json body)>;

// The backend client's call limit for a message; longer than any provider's
// own wait, and a call that passes it counts as `offline`.
inline constexpr std::chrono::seconds kCommsCallLimit{30};

// The backend's server functions through the client, with the message call
// limit; each call carries its own request id (FunctionOptions::once).
CommsInvoke commsFunctionCall(FunctionsClient& functions, std::chrono::milliseconds limit = kCommsCallLimit);

// Hands one patient message to the backend. Exactly one sender is registered
// per build, the one of the active patient channel. A send never throws for
// a failed message: every failure comes back as its kind, logged once.
class CommsSender {
 public:
  virtual ~CommsSender() = default;
  // `template_`: the message template; `to`: the address on the sender's
  // channel; `html` is accepted and ignored; `reminderId`: the reminder the
  // message is a copy of.
  virtual QCoro::Task<CommsSendResult> sendDetailed(QString subject, Json template_, QString to,
                                                    std::optional<QString> html = std::nullopt,
                                                    std::optional<QString> body = std::nullopt,
                                                    std::optional<QString> reminderId = std::nullopt) = 0;
};

// The one entry point of every screen that sends a patient message.
QCoro::Task<CommsSendResult> sendWithOutcome(CommsSender& sender, QString subject, Json template_, QString to,
                                             std::optional<QString> body = std::nullopt,
                                             std::optional<QString> reminderId = std::nullopt);

// The "reminder_id" of a request: the id trimmed, none when empty.
std::optional<QString> commsReminderId(const std::optional<QString>& reminderId);

}  // namespace qiv
