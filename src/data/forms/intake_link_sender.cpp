/*
 * Builds the request for an intake link, passes it to the caller's invoke function and folds the
 * reply or exception into one of three outcomes.
 */
#include "data/forms/intake_link_sender.h"

#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "data/messaging/comms_outcome.h"

namespace qiv {

Json intakeLinkBody(const QString& patientId, const QString& email, const QString& lang) {
  return Json{{"patientId", patientId}, {"email", email}, {"lang", lang}};
}

QCoro::Task<IntakeLinkSent> sendIntakeLink(CommsInvoke invoke, QString patientId, QString email, QString lang) {
  // Ends before the try, so a missing invoke function leaves no log line.
  if (!invoke) co_return IntakeLinkSent::notSent;
  try {
    const FunctionResponse answer =
        co_await invoke(QStringLiteral("send-intake-link"), intakeLinkBody(patientId, email, lang));
    // Only exactly 200 counts: a 204 returned without an exception reads as not sent.
    co_return answer.status == 200 ? IntakeLinkSent::sent : IntakeLinkSent::notSent;
  } catch (const FunctionCallException& e) {
    // Logged before the status is examined, so a refusal leaves a line too; status 0 is never
    // classified.
    AppLogger::info(QStringLiteral("Intake"), QStringLiteral("send-intake-link failed: ") + errorLogText(e));
    // Only the lack of the contact right is told apart; every other refusal is a failure.
    if (e.status() != 0 && commsRefusal(e.status(), e.body(), false) == CommsFailure::notAllowed)
      co_return IntakeLinkSent::refused;
  } catch (const std::exception& e) {
    AppLogger::info(QStringLiteral("Intake"), QStringLiteral("send-intake-link failed: ") + errorLogText(e));
  }
  // Reached only from the handlers, as the try block returns or throws.
  co_return IntakeLinkSent::notSent;
}

}  // namespace qiv
