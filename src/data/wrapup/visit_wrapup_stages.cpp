/*
 * Runs one wrap-up stage as a single call to the server function and turns whatever goes wrong
 * into a WrapupStageException. run() builds the request body, waits for callFunctionWithin under
 * the stage's time limit and the size and depth caps, then hands back the "run" object from the
 * answer. A refusal inside a successful answer, a missing run object and a failed call meet in the
 * same catch, and wrapupErrorOf gives them one form. silent() and expectedFailure() then sort the
 * result purely by its code.
 */
#include "data/wrapup/visit_wrapup_stages.h"

#include "backend/function_failure.h"
#include "core/utils/json_as_text.h"
#include "data/interview/bounded_function_call.h"
#include "data/sync/sync_timers.h"

namespace qiv {

namespace {

const QString kStageFunction = QStringLiteral("visit-wrapup");
// A run with an analysis of a long visit stays far below this.
constexpr qint64 kAnswerBudget = 4 * 1024 * 1024;
constexpr size_t kAnswerMaxDepth = 64;

// An absent key and a JSON null both come back as a null QString, so a missing reason drops out of
// the exception's message.
QString textForm(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? QString() : jsonAsText(*it);
}

std::optional<Json> runOf(const Json& object) {
  const auto it = object.find("run");
  return it != object.end() && it->is_object() ? std::optional<Json>(*it) : std::nullopt;
}

}  // namespace

// The base is built first, while code and reason still hold their text; the moves into the members
// run after it.
WrapupStageException::WrapupStageException(QString code, QString reason, std::optional<Json> run)
    : AppException(QStringLiteral("WrapupStageException(") + code +
                   (reason.isEmpty() ? QString() : QStringLiteral(", ") + reason) + u')'),
      code_(std::move(code)),
      reason_(std::move(reason)),
      run_(std::move(run)) {}

bool WrapupStageException::silent() const {
  return code_ == u"offline" || code_ == u"ai_off" || code_ == u"not_allowed";
}

std::optional<ExpectedFailure> WrapupStageException::expectedFailure() const {
  if (code_ == u"offline") return ExpectedFailure::offline;
  if (code_ == u"timeout") return ExpectedFailure::timedOut;
  if (code_ == u"session_expired" || code_ == u"ai_off" || code_ == u"not_allowed" || code_ == u"busy" ||
      code_ == u"stale")
    return ExpectedFailure::refused;
  // "failed" and a server code not listed above are no expected failure.
  return std::nullopt;
}

SupabaseVisitWrapupStages::SupabaseVisitWrapupStages(std::function<FunctionsClient&()> functions,
                                                     std::shared_ptr<SyncTimers> timers)
    : functions_(std::move(functions)), timers_(std::move(timers)) {}

std::chrono::milliseconds SupabaseVisitWrapupStages::limitOf(WrapupStage stage) {
  using std::chrono::seconds;
  switch (stage) {
    case WrapupStage::prepare: return seconds(50);
    case WrapupStage::analyze: return seconds(210);
    case WrapupStage::plan: return seconds(110);
    case WrapupStage::assist: return seconds(90);
  }
  // Reached only by a value outside the four cases; a stage added without a case would get these
  // 90 s.
  return seconds(90);
}

WrapupStageException SupabaseVisitWrapupStages::wrapupErrorOf(const std::exception_ptr& error) {
  try {
    // Rethrowing a null pointer is undefined, hence the test; null goes on to functionFailureOf.
    if (error) std::rethrow_exception(error);
  } catch (const WrapupStageException& e) {
    return e;
  } catch (...) {
  }
  using K = FunctionFailure::Kind;
  const FunctionFailure failure = functionFailureOf(error);
  switch (failure.kind) {
    case K::timedOut: return WrapupStageException(QStringLiteral("timeout"));
    case K::unreachable: return WrapupStageException(QStringLiteral("offline"));
    case K::answered: {
      const QString code = failure.code();
      // The server's own code wins over the status: a 401 that brings details and a code keeps
      // that code, and session_expired is given only when either is missing.
      if (const Json* details = failure.detailsObject(); details && !code.isEmpty())
        return WrapupStageException(code, textForm(*details, "reason"), runOf(*details));
      return WrapupStageException(failure.status == 401 ? QStringLiteral("session_expired") : QStringLiteral("failed"));
    }
    case K::other: break;
  }
  return WrapupStageException(QStringLiteral("failed"));
}

QCoro::Task<Json> SupabaseVisitWrapupStages::run(QString clientRunId, Json packet, QString recordId,
                                                 WrapupStage stage) {
  Json body = Json::object();
  body["action"] = code(stage).toStdString();
  body["record_id"] = recordId.toStdString();
  body["client_run_id"] = clientRunId.toStdString();
  body["packet"] = std::move(packet);
  std::exception_ptr failure;
  Json run;
  try {
    const std::optional<Json> map = co_await callFunctionWithin(functions_(), kStageFunction, std::move(body), *timers_,
                                                                {limitOf(stage), kAnswerBudget, kAnswerMaxDepth});
    const Json answer = map.value_or(Json::object());
    // A refusal answered with success keeps its code as the server wrote it.
    if (const auto error = answer.find("error"); error != answer.end() && !error->is_null())
      throw WrapupStageException(jsonAsText(*error), textForm(answer, "reason"), runOf(answer));
    const std::optional<Json> stored = runOf(answer);
    if (!stored) throw WrapupStageException(QStringLiteral("failed"));
    run = *stored;
  } catch (...) {
    failure = std::current_exception();
  }
  // The refusals thrown above come back from wrapupErrorOf unchanged, with their reason and run.
  if (failure) throw wrapupErrorOf(failure);
  co_return run;
}

}  // namespace qiv
