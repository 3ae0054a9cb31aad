/*
 * Founds a clinic or joins one through two server functions and turns every failure it recognises
 * into a short text code. Both calls go through invokeOnce, which fixes a request id and runs the
 * call under withOnboardingDeadline; clinicIdOf then takes the id from the answer. A failure is
 * classified by createClinicErrorCode or joinErrorCode, logged at a level that depends on the
 * code, and thrown as the matching exception. That exception later maps its code to an
 * ExpectedFailure with the same refusal sets that chose the log level.
 */
#include "data/clinic_setup/create_clinic_datasource.h"

#include "backend/backend_client.h"
#include "backend/http_transport.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "data/auth/auth_failure.h"
#include "data/auth/deadline.h"

#include <QTimer>
#include <memory>

namespace qiv {
namespace {

const QString kCreateClinicDatasourceTag = QStringLiteral("CreateClinic");
// A server code that is not listed here still reaches the caller in JoinClinicException, but it is
// logged as an error and yields no ExpectedFailure.
const QSet<QString> kJoinRefusals{QStringLiteral("invalid_or_expired"), QStringLiteral("too_many_attempts"),
                                  QStringLiteral("already_in_clinic"), QStringLiteral("already_member"),
                                  QStringLiteral("bad_request")};
const QSet<QString> kCreateRefusals{QStringLiteral("rate_limited"), QStringLiteral("already_in_clinic")};

// Of the network failures only an aborted one counts, since the deadline's own timer ends a call
// by aborting it; other kinds are left to the callers' later checks.
bool abortedOrTimedOut(const std::exception& error) {
  if (dynamic_cast<const TimeoutException*>(&error)) return true;
  if (const auto* n = dynamic_cast<const NetworkException*>(&error))
    return n->kind() == NetworkException::Kind::aborted;
  return false;
}

// The keys of an answer, never its values: an answer may carry a row.
QString answerShape(const Json& data) {
  if (!data.is_object()) return QString::fromLatin1(data.type_name());
  QStringList keys;
  for (const auto& [key, value] : data.items()) keys.append(QString::fromStdString(key));
  return QStringLiteral("keys [") + keys.join(QStringLiteral(", ")) + u']';
}

// The "clinic_id" of an answer; throws when it has none.
QString clinicIdOf(const FunctionResponse& answer, const QString& function) {
  const Json& data = answer.data;
  // The contains test has to come before the lookup, because operator[] on a const object does not
  // insert a missing key.
  if (data.is_object() && data.contains("clinic_id") && data["clinic_id"].is_string()) {
    const QString id = QString::fromStdString(data["clinic_id"].get<std::string>());
    // An empty id counts as a missing one and falls through to the throw.
    if (!id.isEmpty()) return id;
  }
  throw AppException(function + QStringLiteral(" returned no clinic_id: ") + answerShape(data));
}

}  // namespace

// The base is initialised before the member, so the message is built from the code before it is
// moved away.
CreateClinicException::CreateClinicException(QString code)
    : AppException(QStringLiteral("CreateClinicException(") + code + u')'), code_(std::move(code)) {}

std::optional<ExpectedFailure> CreateClinicException::expectedFailure() const {
  return clinicCallFailure(code_, kCreateRefusals);
}

JoinClinicException::JoinClinicException(QString code)
    : AppException(QStringLiteral("JoinClinicException(") + code + u')'), code_(std::move(code)) {}

std::optional<ExpectedFailure> JoinClinicException::expectedFailure() const {
  return clinicCallFailure(code_, kJoinRefusals);
}

// Codes outside both the fixed pair and the given set, such as "error", give nullopt.
std::optional<ExpectedFailure> clinicCallFailure(const QString& code, const QSet<QString>& refusals) {
  if (code == u"offline") return ExpectedFailure::offline;
  if (code == u"timeout") return ExpectedFailure::timedOut;
  if (refusals.contains(code)) return ExpectedFailure::refused;
  return std::nullopt;
}

// The order of the checks decides the code: a timeout is recognised before a missing connection,
// and both before the server's answer is read. Status 0 stands for a call without an HTTP answer.
QString createClinicErrorCode(const std::exception& error) {
  if (abortedOrTimedOut(error)) return QStringLiteral("timeout");
  if (const auto* own = dynamic_cast<const CreateClinicException*>(&error)) return own->code();
  const auto* call = dynamic_cast<const FunctionCallException*>(&error);
  if (call && call->status() == 0 && call->transportTimedOut()) return QStringLiteral("timeout");
  if (onboardingNoConnection(error)) return QStringLiteral("offline");
  if (!call || call->status() == 0) return QStringLiteral("error");
  const QString named = call->errorCode().trimmed();
  // Either the name or the status is enough, and the rate limit is tested first: status 409 named
  // "rate_limited" gives "rate_limited", while 409 with no name gives "already_in_clinic".
  if (named == u"rate_limited" || call->status() == 429) return QStringLiteral("rate_limited");
  if (call->status() == 409 || named == u"already_in_clinic") return QStringLiteral("already_in_clinic");
  return QStringLiteral("error");
}

QString joinErrorCode(const std::exception& error) {
  if (abortedOrTimedOut(error)) return QStringLiteral("timeout");
  if (const auto* call = dynamic_cast<const FunctionCallException*>(&error)) {
    if (call->status() != 0) {
      // Unlike createClinicErrorCode, this passes the server's own name on unchanged, whatever the
      // status; only an answer without a name becomes "error".
      const QString named = call->errorCode().trimmed();
      return named.isEmpty() ? QStringLiteral("error") : named;
    }
    return call->transportTimedOut() ? QStringLiteral("timeout") : QStringLiteral("offline");
  }
  if (onboardingNoConnection(error)) return QStringLiteral("offline");
  return QStringLiteral("error");
}

// joinWithCode sends its argument as given and does not call this, so folding is up to its caller.
QString foldInviteCode(const QString& typed) { return latinDigits(typed.trimmed()).toUpper(); }

QCoro::Task<FunctionResponse> withOnboardingDeadline(std::function<QCoro::Task<FunctionResponse>(AbortSignal*)> call,
                                                     std::chrono::milliseconds timeout) {
  auto signal = std::make_unique<AbortSignal>();
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  AbortSignal* raw = signal.get();
  // The signal is also the context object, so the connection ends with it and the timer cannot
  // reach a deleted signal.
  QObject::connect(timer.get(), &QTimer::timeout, raw, [raw] {
    if (!raw->isAborted()) raw->abort();
  });
  timer->start(timeout);
  try {
    // With the default 20 seconds the signal fires at 20 s and the wait ends at 22 s. The gap lets
    // an aborted call finish by itself; either way the error code becomes "timeout".
    FunctionResponse answer = co_await withDeadline(call(raw), timeout + std::chrono::seconds(2));
    timer->stop();
    co_return answer;
  } catch (...) {
    timer->stop();
    // The call may outlive the wait: the signal goes when the call is done with it.
    signal.release()->deleteLater();
    throw;
  }
}

namespace {

// The function called within the onboarding deadline under one request id,
// which a request sent again (its answer lost) carries too.
QCoro::Task<FunctionResponse> invokeOnce(BackendClient& backend, QString function, Json body,
                                         std::chrono::milliseconds timeout) {
  const QString requestId = FunctionOptions::once().requestId;
  // The lambda copies the function name, body and id but holds the backend by reference, so the
  // backend must outlive the awaited call.
  co_return co_await withOnboardingDeadline(
      [&backend, function, body, requestId](AbortSignal* abort) {
        FunctionOptions options;
        options.requestId = requestId;
        options.call.abort = abort;
        return backend.functions().invoke(function, body, options);
      },
      timeout);
}

}  // namespace

QCoro::Task<QString> CreateClinicDatasource::create(QString name, QString region) {
  try {
    // One clinic per press, also when the answer was lost and the request went again.
    const FunctionResponse answer = co_await invokeOnce(backend_, QStringLiteral("create-clinic"),
                                                        Json{{"name", name}, {"region", region}}, timeout_);
    const QString id = clinicIdOf(answer, QStringLiteral("create-clinic"));
    AppLogger::info(kCreateClinicDatasourceTag, QStringLiteral("Created clinic ") + id);
    co_return id;
  } catch (const std::exception& e) {
    // An answer without a clinic_id lands here too, so callers see every std::exception as a
    // CreateClinicException.
    const QString code = createClinicErrorCode(e);
    if (code == u"offline" || code == u"timeout")
      AppLogger::info(kCreateClinicDatasourceTag, QStringLiteral("create-clinic not reached: ") + code);
    else if (kCreateRefusals.contains(code))
      AppLogger::warning(kCreateClinicDatasourceTag, QStringLiteral("create-clinic refused: ") + code);
    else AppLogger::error(kCreateClinicDatasourceTag, QStringLiteral("create-clinic failed"), &e);
    throw CreateClinicException(code);
  }
}

QCoro::Task<QString> CreateClinicDatasource::joinWithCode(QString code) {
  try {
    // Sent again when its answer was lost, a join would be refused as the code used.
    const FunctionResponse answer =
        co_await invokeOnce(backend_, QStringLiteral("accept-invitation"), Json{{"code", code}}, timeout_);
    const QString id = clinicIdOf(answer, QStringLiteral("accept-invitation"));
    AppLogger::info(kCreateClinicDatasourceTag, QStringLiteral("Joined clinic ") + id);
    co_return id;
  } catch (const std::exception& e) {
    const QString failure = joinErrorCode(e);
    // "error" has two sources. A server answer without a name goes on as
    // JoinClinicException("error"); a failure that is no function call, such as an answer without
    // a clinic_id, is rethrown with its own type.
    if (failure == u"error" && !dynamic_cast<const FunctionCallException*>(&e)) {
      AppLogger::error(kCreateClinicDatasourceTag, QStringLiteral("accept-invitation failed"), &e);
      throw;
    }
    if (kJoinRefusals.contains(failure))
      AppLogger::warning(kCreateClinicDatasourceTag, QStringLiteral("accept-invitation refused: ") + failure);
    else if (failure == u"offline" || failure == u"timeout")
      AppLogger::info(kCreateClinicDatasourceTag, QStringLiteral("accept-invitation not reached: ") + failure);
    else AppLogger::error(kCreateClinicDatasourceTag, QStringLiteral("accept-invitation failed: ") + failure, &e);
    throw JoinClinicException(failure);
  }
}

}  // namespace qiv
