#pragma once

#include "data/messaging/comms_sender.h"
#include "domain/forms/intake_link.h"

namespace qiv {

// {"patientId", "email", "lang"}.
Json intakeLinkBody(const QString& patientId, const QString& email, const QString& lang);

// Asks the backend's "send-intake-link" to mail the link; `lang` is "fa" or
// "en", the staff member's interface language. Never throws: a failed call is
// logged (its code, not what the server quoted back) and reads as not sent.
QCoro::Task<IntakeLinkSent> sendIntakeLink(CommsInvoke invoke, QString patientId, QString email, QString lang);

}  // namespace qiv
