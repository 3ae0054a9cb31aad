#pragma once

#include "backend/functions_client.h"
#include "core/errors/app_exception.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace qiv {

class AbortSignal;
class BackendClient;

// The failure of creating a clinic: "offline", "timeout", "rate_limited",
// "already_in_clinic" or "error".
class CreateClinicException : public AppException, public KnownFailure {
 public:
  explicit CreateClinicException(QString code);
  const QString& code() const { return code_; }
  std::optional<ExpectedFailure> expectedFailure() const override;

 private:
  QString code_;
};

// The failure of joining a clinic with an invite code: the server's refusal
// code ("invalid_or_expired", "too_many_attempts", "already_in_clinic",
// "already_member", "bad_request" or another), or "offline", "timeout",
// "error" from this side.
class JoinClinicException : public AppException, public KnownFailure {
 public:
  explicit JoinClinicException(QString code);
  const QString& code() const { return code_; }
  std::optional<ExpectedFailure> expectedFailure() const override;

 private:
  QString code_;
};

// What crash reporting makes of a clinic call's code: not reached, timed
// out, refused (a code of `refusals`), or nothing (a fault worth a report).
std::optional<ExpectedFailure> clinicCallFailure(const QString& code, const QSet<QString>& refusals);

QString createClinicErrorCode(const std::exception& error);
QString joinErrorCode(const std::exception& error);

// The code as the join call sends it: trimmed, Latin digits, upper case; the
// prefix and dashes stay as typed.
QString foldInviteCode(const QString& typed);

// Runs `call` with an abort signal that fires after `timeout`, and gives up
// waiting (TimeoutException) 2 seconds later; the abort timer ends on every path.
QCoro::Task<FunctionResponse> withOnboardingDeadline(std::function<QCoro::Task<FunctionResponse>(AbortSignal*)> call,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The server functions of a first run: found a clinic, or join one with an
// invite code. Holds no state; answers the clinic's id.
class CreateClinicDatasource {
 public:
  explicit CreateClinicDatasource(BackendClient& backend, std::chrono::milliseconds timeout = std::chrono::seconds(20))
      : backend_(backend), timeout_(timeout) {}

  // Throws CreateClinicException.
  QCoro::Task<QString> create(QString name, QString region);
  // Throws JoinClinicException, or an unexpected failure as it came.
  QCoro::Task<QString> joinWithCode(QString code);

 private:
  BackendClient& backend_;
  std::chrono::milliseconds timeout_;
};

}  // namespace qiv
