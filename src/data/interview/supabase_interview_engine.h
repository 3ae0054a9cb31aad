#pragma once

#include "data/interview/interview_engine.h"

#include <functional>
#include <memory>

namespace qiv {

class FunctionsClient;
class SyncTimers;

// The engine on the clinic's backend, under the member's session.
class SupabaseInterviewEngine : public InterviewEngine {
 public:
  static constexpr std::chrono::seconds kTimeout{190};
  // The most an answer may weigh and nest: far above any page or report.
  static constexpr qint64 kAnswerBudget = 1024 * 1024;
  static constexpr size_t kAnswerMaxDepth = 64;

  // The limit runs on `timers`, so tests move through it at once.
  SupabaseInterviewEngine(std::function<FunctionsClient&()> functions, std::shared_ptr<SyncTimers> timers,
                          std::chrono::milliseconds timeout = kTimeout);

  QCoro::Task<EngineReply> start(QString interviewId) override;
  QCoro::Task<EngineReply> current(QString interviewId) override;
  QCoro::Task<EngineReply> answers(QString interviewId, qint64 round, std::vector<InterviewAnswer> answers) override;
  QCoro::Task<EngineReply> correct(QString interviewId, InterviewAnswer answer) override;
  QCoro::Task<EngineReply> finishReadback(QString interviewId, QString add, QString extra,
                                          std::vector<ReadbackLineResult> lines) override;
  QCoro::Task<EngineReply> staff(QString interviewId, bool wrapUp) override;
  QCoro::Task<EngineReply> stop(QString interviewId) override;
  QCoro::Task<EngineReply> finish(QString interviewId, std::vector<InterviewAnswer> answers, qint64 round) override;
  QCoro::Task<Json> rate(QString interviewId, qint64 rating) override;
  QCoro::Task<QString> structure(QString interviewId, bool force = false) override;

  // The body of one call: "action", "interviewId", then the action's keys.
  static Json requestBody(const QString& action, const QString& interviewId, Json rest = Json::object());
  // The code of any failure of a call, first match wins; never throws.
  static EngineException engineErrorOf(const std::exception_ptr& error);

 private:
  // The answer as a map, or an EngineException.
  QCoro::Task<Json> call(Json body);
  QCoro::Task<EngineReply> replyOf(Json body);

  std::function<FunctionsClient&()> functions_;
  std::shared_ptr<SyncTimers> timers_;
  std::chrono::milliseconds timeout_;
};

}  // namespace qiv
