#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace qiv {

class BackendClient;
class OfflineInterviewRepository;

// A refused or failed erasure: "forbidden", "not_found", "failed", "offline"
// or "timeout". Nothing was erased on this device.
class InterviewTombstoneException : public std::exception {
 public:
  explicit InterviewTombstoneException(QString code);
  const QString& code() const { return code_; }
  const char* what() const noexcept override { return text_.constData(); }

 private:
  QString code_;
  QByteArray text_;
};

// Erases an interview, or one of its answers, at the patient's request: on
// the clinic's server first ("interview_tombstone"), then in this device's
// store without queueing anything (the server holds the erased rows).
class InterviewTombstoneClient {
 public:
  static constexpr std::chrono::seconds kTimeout{20};
  InterviewTombstoneClient(OfflineInterviewRepository& store, std::function<BackendClient&()> backend);

  QCoro::Task<> tombstone(QString interviewId);
  QCoro::Task<> tombstoneItem(QString interviewId, QString itemId);

  // The code of a refusal in the procedure's result, none for a success
  // (anything but an object whose "ok" is not true).
  static std::optional<QString> tombstoneRefusal(const Json& result);

 private:
  QCoro::Task<> call(Json params);

  OfflineInterviewRepository& store_;
  std::function<BackendClient&()> backend_;
};

}  // namespace qiv
