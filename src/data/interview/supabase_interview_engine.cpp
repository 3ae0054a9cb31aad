/*
 * Drives an interview on the backend by posting one JSON body per action to a single function.
 * Each public method builds its body with requestBody and hands it to call, most of them through
 * replyOf, which parses the answer into an EngineReply. Failures inside call, whether of the
 * transport or a refusal in the reply, leave it as an EngineException made by engineErrorOf. No
 * interview state is kept here, so the id, and the round where answers are sent, travel with the
 * request.
 */
#include "data/interview/supabase_interview_engine.h"

#include "backend/function_failure.h"
#include "data/interview/bounded_function_call.h"
#include "domain/interview/interview_page.h"

namespace qiv {

namespace {

const QString kEngineFunction = QStringLiteral("interview-session");

Json engineAnswersArray(const std::vector<InterviewAnswer>& answers) {
  Json out = Json::array();
  for (const InterviewAnswer& a : answers) out.push_back(a.toJson());
  return out;
}

}  // namespace

EngineException::EngineException(QString code)
    : AppException(QStringLiteral("EngineException(") + code + u')'), code_(std::move(code)) {}

SupabaseInterviewEngine::SupabaseInterviewEngine(std::function<FunctionsClient&()> functions,
                                                 std::shared_ptr<SyncTimers> timers, std::chrono::milliseconds timeout)
    : functions_(std::move(functions)), timers_(std::move(timers)), timeout_(timeout) {}

// The keys of rest lie beside the two fixed ones, not nested: "rate" with {"rating": 4} gives
// action, interviewId and rating on one level. They are written last, so a key of the same name in
// rest would replace a fixed one.
Json SupabaseInterviewEngine::requestBody(const QString& action, const QString& interviewId, Json rest) {
  Json body = {{"action", action}, {"interviewId", interviewId}};
  for (auto it = rest.begin(); it != rest.end(); ++it) body[it.key()] = std::move(it.value());
  return body;
}

// Sorts in order: an EngineException passes through unchanged, then come timeout and lost
// connection, then the server's answer, and "failed" for what is left.
EngineException SupabaseInterviewEngine::engineErrorOf(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EngineException& e) {
    return e;
  } catch (...) {
  }
  using K = FunctionFailure::Kind;
  const FunctionFailure failure = functionFailureOf(error);
  switch (failure.kind) {
    case K::timedOut: return EngineException(QStringLiteral("timeout"));
    case K::unreachable: return EngineException(QStringLiteral("offline"));
    case K::answered: {
      const QString code = failure.code();
      if (!code.isEmpty()) return EngineException(code);
      // The status matters only when the server gave no code: a bare 401 becomes
      // "session_expired", a bare 500 "failed", and a 401 with a code keeps that code.
      return EngineException(failure.status == 401 ? QStringLiteral("session_expired") : QStringLiteral("failed"));
    }
    case K::other: break;
  }
  return EngineException(QStringLiteral("failed"));
}

// Returns the reply map once it is known to carry no refusal. Both a reply that is no map and a
// refusal are thrown inside the try, so they take the same way out as a failed request.
QCoro::Task<Json> SupabaseInterviewEngine::call(Json body) {
  std::exception_ptr failure;
  Json map;
  try {
    // The engine's replies are read as outside bytes: prose is no reply.
    const std::optional<Json> read = co_await callFunctionWithin(
        functions_(), kEngineFunction, std::move(body), *timers_, {timeout_, kAnswerBudget, kAnswerMaxDepth, true});
    if (!read) throw EngineException(QStringLiteral("failed"));
    map = *read;
    const auto error = map.find("error");
    // A request that succeeded may still carry a refusal. {"error": null} counts as none.
    if (error != map.end() && !error->is_null()) throw EngineException(jsonTextForm(&*error));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw engineErrorOf(failure);
  co_return map;
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::replyOf(Json body) {
  const Json answer = co_await call(std::move(body));
  // Parsed after call has finished, so an exception from the parser is not translated by
  // engineErrorOf.
  co_return engineReplyFromJson(answer);
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::start(QString interviewId) {
  // Not a coroutine itself: the body is complete before replyOf's task is returned, and that task
  // owns it, so nothing refers to interviewId afterwards. The other one-line actions work the same
  // way.
  return replyOf(requestBody(QStringLiteral("start"), interviewId));
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::current(QString interviewId) {
  return replyOf(requestBody(QStringLiteral("current"), interviewId));
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::answers(QString interviewId, qint64 round,
                                                          std::vector<InterviewAnswer> answers) {
  return replyOf(requestBody(QStringLiteral("answers"), interviewId,
                             Json{{"round", round}, {"answers", engineAnswersArray(answers)}}));
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::correct(QString interviewId, InterviewAnswer answer) {
  return replyOf(requestBody(QStringLiteral("correct"), interviewId, Json{{"answer", answer.toJson()}}));
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::finishReadback(QString interviewId, QString add, QString extra,
                                                                 std::vector<ReadbackLineResult> lines) {
  Json lineArray = Json::array();
  for (const ReadbackLineResult& line : lines) {
    Json l = {{"index", line.index}, {"ok", line.ok}};
    // The optional keys appear only when they say something: a removed line goes as index, ok and
    // "removed": true, and a line without either has just index and ok.
    if (line.correction) l["correction"] = *line.correction;
    if (line.removed) l["removed"] = true;
    lineArray.push_back(std::move(l));
  }
  // "extra" is sent even when blank and is trimmed; "add" is left out when empty and otherwise
  // goes as given.
  Json rest = {{"lines", std::move(lineArray)}, {"extra", extra.trimmed()}};
  if (!add.isEmpty()) rest["add"] = add;
  return replyOf(requestBody(QStringLiteral("finish_readback"), interviewId, std::move(rest)));
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::staff(QString interviewId, bool wrapUp) {
  // The flag picks the operation, true for "wrap_up" and false for "end_now"; the reason is
  // "staff" in both cases.
  return replyOf(requestBody(QStringLiteral("staff"), interviewId,
                             Json{{"op", wrapUp ? "wrap_up" : "end_now"}, {"reason", "staff"}}));
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::stop(QString interviewId) {
  return replyOf(requestBody(QStringLiteral("stop"), interviewId));
}

QCoro::Task<EngineReply> SupabaseInterviewEngine::finish(QString interviewId, std::vector<InterviewAnswer> answers,
                                                         qint64 round) {
  return replyOf(requestBody(QStringLiteral("finish"), interviewId,
                             Json{{"round", round}, {"answers", engineAnswersArray(answers)}}));
}

QCoro::Task<Json> SupabaseInterviewEngine::rate(QString interviewId, qint64 rating) {
  // Goes to call directly, so the caller gets the raw map and not an EngineReply.
  return call(requestBody(QStringLiteral("rate"), interviewId, Json{{"rating", rating}}));
}

QCoro::Task<QString> SupabaseInterviewEngine::structure(QString interviewId, bool force) {
  const Json answer = co_await call(requestBody(QStringLiteral("structure"), interviewId, Json{{"force", force}}));
  const auto state = answer.find("state");
  // A reply without a state is returned as the value "failed", while a failed call still throws,
  // so a caller has both to handle.
  if (state == answer.end() || state->is_null()) co_return QStringLiteral("failed");
  co_return jsonTextForm(&*state);
}

}  // namespace qiv
