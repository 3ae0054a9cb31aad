#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/json.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class FunctionsClient;
class SyncTimers;

// Every way a stage call can fail, as one short code: "offline", "timeout",
// "failed" and "session_expired" from this device; "ai_off", "not_allowed",
// "busy" (with the run that is still going), "stale" or any other from the
// server.
class WrapupStageException : public AppException, public KnownFailure {
 public:
  explicit WrapupStageException(QString code, QString reason = {}, std::optional<Json> run = std::nullopt);
  const QString& code() const { return code_; }
  const QString& reason() const { return reason_; }
  const std::optional<Json>& run() const { return run_; }
  // Shown to nobody: AI that is switched off or not this member's to use, and no connection.
  bool silent() const;
  std::optional<ExpectedFailure> expectedFailure() const override;

 private:
  QString code_;
  QString reason_;
  std::optional<Json> run_;
};

// The wrap-up's AI stages on the clinic's backend.
class VisitWrapupStages {
 public:
  virtual ~VisitWrapupStages() = default;
  // One stage run: the run row as the server stored it. Fails only with
  // WrapupStageException.
  virtual QCoro::Task<Json> run(QString clientRunId, Json packet, QString recordId, WrapupStage stage) = 0;
};

// Through the server function "visit-wrapup"; at the stage's limit the call
// is aborted (on the timers given, so tests move through it at once).
class SupabaseVisitWrapupStages : public VisitWrapupStages {
 public:
  SupabaseVisitWrapupStages(std::function<FunctionsClient&()> functions, std::shared_ptr<SyncTimers> timers);

  QCoro::Task<Json> run(QString clientRunId, Json packet, QString recordId, WrapupStage stage) override;

  // prepare 50 s, analyze 210 s, plan 110 s, assist 90 s.
  static std::chrono::milliseconds limitOf(WrapupStage stage);
  static WrapupStageException wrapupErrorOf(const std::exception_ptr& error);

 private:
  std::function<FunctionsClient&()> functions_;
  std::shared_ptr<SyncTimers> timers_;
};

}  // namespace qiv
