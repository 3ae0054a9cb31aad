/*
 * Rethrows the captured exception to learn its type, since the log level and the wording depend on
 * it.
 */
#include "data/session/fetch_failure_log.h"

#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"

namespace qiv {

void logFetchFailure(const QString& tag, const QString& message, const std::exception_ptr& error) {
  try {
    // Needs a pointer that holds an exception: std::rethrow_exception on a null one is undefined
    // behaviour.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const QString text = errorLogText(e);
    if (isCertificateFailure(e)) AppLogger::warning(tag, message + QStringLiteral(" (certificate): ") + text);
    else AppLogger::info(tag, message + QStringLiteral(" (offline?): ") + text);
  } catch (...) {
    AppLogger::info(tag, message + QStringLiteral(" (offline?): unknown error"));
  }
}

}  // namespace qiv
