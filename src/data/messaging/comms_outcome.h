#pragma once

#include "core/utils/json.h"
#include "domain/messaging/comms_send_result.h"

#include <QString>
#include <exception>
#include <optional>

namespace qiv {

// Reading the answers and refusals of the message functions: one failure kind
// for every way a send can end. `telegram` is true only for "send-telegram".

// A refusal's details as sent: a text that starts with "{" is read as JSON
// (an undecodable one stays text).
Json commsDetails(const Json& details);
// A failed call: a refusal with a status goes by its code, a call that got
// no answer (closed port, dropped connection, time-out, TLS) is `offline`,
// anything else `other`.
CommsFailure commsFailureOf(const std::exception_ptr& error, bool telegram);
// A refusal by its status and details; the codes every function shares.
CommsFailure commsRefusal(int status, const Json& details, bool telegram);
// A 200 answer of "send-reminder": {"ok": false} is `other`, else accepted,
// stamped when "stamped" is exactly true.
CommsSendResult commsSentOf(const Json& data);
// The refusals only "send-sms" gives; none for any other.
std::optional<CommsFailure> smsRefusal(const Json& details);
// A 200 answer of "send-sms": the text that went out (when not blank), and
// whether the reminder was stamped (only when exactly true).
std::optional<QString> smsSentText(const Json& data);
bool smsStamped(const Json& data);

}  // namespace qiv
