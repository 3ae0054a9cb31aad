#pragma once

// The device's one client of the clinic's interviewing engine (the server
// function "interview-session"): one request per action, one reply, and
// every failure on the way as one EngineException with a short code. It
// keeps nothing between calls and never retries; what follows a failure is
// its caller's choice.

#include "core/errors/app_exception.h"
#include "core/utils/json.h"
#include "domain/interview/engine_reply.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace qiv {

struct InterviewAnswer;

// "timeout", "offline", "session_expired", "failed", or the engine's own
// refusal as it sent it ("interview_ended", "rate_limited", ...).
class EngineException : public AppException {
 public:
  explicit EngineException(QString code);
  const QString& code() const { return code_; }

 private:
  QString code_;
};

// One line of the patient's answer to a read-back.
struct ReadbackLineResult {
  qint64 index = 0;
  bool ok = true;
  std::optional<QString> correction;
  bool removed = false;
};

class InterviewEngine {
 public:
  virtual ~InterviewEngine() = default;
  virtual QCoro::Task<EngineReply> start(QString interviewId) = 0;
  virtual QCoro::Task<EngineReply> current(QString interviewId) = 0;
  virtual QCoro::Task<EngineReply> answers(QString interviewId, qint64 round, std::vector<InterviewAnswer> answers) = 0;
  virtual QCoro::Task<EngineReply> correct(QString interviewId, InterviewAnswer answer) = 0;
  virtual QCoro::Task<EngineReply> finishReadback(QString interviewId, QString add, QString extra,
                                                  std::vector<ReadbackLineResult> lines) = 0;
  virtual QCoro::Task<EngineReply> staff(QString interviewId, bool wrapUp) = 0;
  virtual QCoro::Task<EngineReply> stop(QString interviewId) = 0;
  virtual QCoro::Task<EngineReply> finish(QString interviewId, std::vector<InterviewAnswer> answers, qint64 round) = 0;
  // The answer as a map; callers do not read it.
  virtual QCoro::Task<Json> rate(QString interviewId, qint64 rating) = 0;
  // The text form of the answer's "state", "failed" when it has none.
  virtual QCoro::Task<QString> structure(QString interviewId, bool force = false) = 0;
};

}  // namespace qiv
