/*
 * Sorts a caught failure into a kind of ExpectedFailure, or into nothing when it counts as a
 * defect. The exception_ptr overload rethrows to reach the object and hands it to the reference
 * overload, which tests the dynamic type and passes auth, function and REST errors to a helper
 * each. The helpers share isBusyStatus but rank statuses differently: a bare 403 is refused for
 * auth and REST, yet nothing for a function call.
 */
#include "core/monitoring/expected_failure.h"

#include "core/errors/backend_errors.h"

namespace qiv {

bool isBusyStatus(int status) {
  return status == 408 || status == 429 || status == 502 || status == 503 || status == 504 ||
         (status >= 520 && status <= 524);
}

namespace {

std::optional<ExpectedFailure> ofRestCode(const QString& code) {
  if (code == u"401" || code == u"403" || code.startsWith(QLatin1String("PGRST30"))) return ExpectedFailure::refused;
  bool numeric = false;
  const int status = code.toInt(&numeric);
  // Only a three-character number is read as an HTTP status: "503" is busy, "404" is nothing.
  // "53300" is numeric too, but must fall through to the list below.
  if (code.size() == 3 && numeric) {
    if (isBusyStatus(status)) return ExpectedFailure::serverBusy;
    return std::nullopt;
  }
  static const QStringList databaseDown = {
      QStringLiteral("PGRST000"), QStringLiteral("PGRST001"), QStringLiteral("PGRST002"), QStringLiteral("PGRST003"),
      QStringLiteral("57P01"),    QStringLiteral("57P02"),    QStringLiteral("57P03"),    QStringLiteral("53300")};
  if (databaseDown.contains(code) || (code.size() == 5 && code.startsWith(QLatin1String("08"))))
    return ExpectedFailure::serverBusy;
  return std::nullopt;
}

std::optional<ExpectedFailure> ofFunction(const FunctionCallException& e) {
  if (e.status() == 0) return e.transportTimedOut() ? ExpectedFailure::timedOut : ExpectedFailure::offline;
  if (e.status() == 401 || e.status() == 402) return ExpectedFailure::refused;
  static const QStringList refusedCodes = {QStringLiteral("daily_cap"),  QStringLiteral("rate_limited"),
                                           QStringLiteral("send_limit"), QStringLiteral("try_limit"),
                                           QStringLiteral("wait"),       QStringLiteral("session_expired")};
  // Looked up before the busy statuses: a 429 with "rate_limited" is refused, a 429 with an
  // unlisted code is serverBusy.
  if (refusedCodes.contains(e.errorCode())) return ExpectedFailure::refused;
  if (isBusyStatus(e.status())) return ExpectedFailure::serverBusy;
  return std::nullopt;
}

std::optional<ExpectedFailure> ofAuth(const AuthApiException& e) {
  const QString& status = e.statusCode();
  // Here a 429 is serverBusy, while past this branch it is refused. A status that is no number,
  // empty included, means offline.
  if (e.isRetryableFetch()) {
    bool ok = false;
    const int code = status.toInt(&ok);
    if (!ok) return ExpectedFailure::offline;
    if (isBusyStatus(code)) return ExpectedFailure::serverBusy;
    return std::nullopt;
  }
  if (status == u"400" || status == u"422") return ExpectedFailure::badInput;
  if (status == u"401" || status == u"403" || status == u"429") return ExpectedFailure::refused;
  return std::nullopt;
}

}  // namespace

std::optional<ExpectedFailure> expectedFailureOf(const std::exception& error) {
  // A KnownFailure answers for itself, so the type tests below never see it.
  if (auto known = dynamic_cast<const KnownFailure*>(&error)) return known->expectedFailure();
  if (dynamic_cast<const TimeoutException*>(&error)) return ExpectedFailure::timedOut;
  if (auto net = dynamic_cast<const NetworkException*>(&error)) {
    if (net->kind() == NetworkException::Kind::aborted) return ExpectedFailure::timedOut;
    // A handshake that failed over the certificate stays a defect; other handshake failures count
    // as offline.
    if (net->kind() == NetworkException::Kind::tlsHandshake && isCertificateFailure(error)) return std::nullopt;
    return ExpectedFailure::offline;
  }
  if (auto auth = dynamic_cast<const AuthApiException*>(&error)) return ofAuth(*auth);
  if (auto fn = dynamic_cast<const FunctionCallException*>(&error)) return ofFunction(*fn);
  if (auto rest = dynamic_cast<const RestApiException*>(&error)) return ofRestCode(rest->code());
  return std::nullopt;
}

std::optional<ExpectedFailure> expectedFailureOf(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so it is answered first.
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return expectedFailureOf(e);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qiv
