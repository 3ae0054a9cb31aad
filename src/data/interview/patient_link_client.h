#pragma once

// Issues the link on which a patient answers an interview on their own
// phone (the server function "patient-link"), which the server sends to the
// contact on the patient's file. The interview must be uploaded first.

#include "core/errors/app_exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class FunctionsClient;
class SyncTimers;

struct PatientLink {
  QString url;        // never empty
  QString hint;       // where the server sent it; may be empty
  bool sent = false;  // false: staff pass it on themselves
  bool operator==(const PatientLink&) const = default;
};

// "no_contact" (with the channel it names: "email", else a mobile number),
// another refusal of the server's, "failed", "offline" or "timeout".
class PatientLinkException : public AppException {
 public:
  explicit PatientLinkException(QString code, std::optional<QString> channel = std::nullopt);
  const QString& code() const { return code_; }
  const std::optional<QString>& channel() const { return channel_; }

 private:
  QString code_;
  std::optional<QString> channel_;
};

class PatientLinkClient {
 public:
  static constexpr std::chrono::seconds kTimeout{30};
  static constexpr qint64 kAnswerBudget = 64 * 1024;
  static constexpr size_t kAnswerMaxDepth = 16;

  // The limit runs on `timers`; at the limit the request is aborted, so a
  // late success never texts the patient after staff tried again.
  PatientLinkClient(std::function<FunctionsClient&()> functions, std::shared_ptr<SyncTimers> timers,
                    std::chrono::milliseconds timeout = kTimeout);

  QCoro::Task<PatientLink> issue(QString interviewId);

  // The code of any failure of a call, first match wins; never throws.
  static PatientLinkException patientLinkErrorOf(const std::exception_ptr& error);

 private:
  std::function<FunctionsClient&()> functions_;
  std::shared_ptr<SyncTimers> timers_;
  std::chrono::milliseconds timeout_;
};

}  // namespace qiv
