/*
 * Runs a call's body as a detached task and waits for whichever comes first, the body's end or the
 * overall limit. Both complete the same SyncCompletion, and the shared outcome tells afterwards
 * which of them it was. A failure of the body passes through teamAdminErrorOf(), so callers meet
 * one exception type.
 */
#include "data/team/team_call.h"

#include "backend/function_failure.h"
#include "backend/http_transport.h"
#include "core/errors/backend_errors.h"
#include "core/utils/detached_task.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"

#include <optional>

namespace qiv {
namespace {

// Shared by the waiting call and the detached body; `done` still false after the wait means that
// the limit ended it.
struct CallOutcome {
  std::optional<Json> value;
  std::exception_ptr error;
  bool done = false;
};

// The body gets a bare QPointer and the abort timer a weak one, so this frame's `keepAlive` is
// what holds the signal while a body outlasts its caller. A late result then lands in an outcome
// that nobody reads.
QCoro::Task<> runBody(QCoro::Task<Json> body, std::shared_ptr<CallOutcome> outcome,
                      std::shared_ptr<SyncCompletion> ended, std::shared_ptr<AbortSignal> keepAlive) {
  (void)keepAlive;
  try {
    outcome->value.emplace(co_await std::move(body));
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  ended->complete();
}

MemberAdminException withReason(const QString& reason) {
  const QString trimmed = reason.trimmed();
  return MemberAdminException(MemberAdminCode::normalize(trimmed),
                              trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

}  // namespace

MemberAdminException teamAdminErrorOf(const std::exception_ptr& error) {
  // What the call's own steps threw, and a database function's refusal,
  // which names its reason in the message.
  try {
    // Rethrowing sorts the error by type; a null pointer skips this and ends as "unknown" if no
    // failure kind claims it.
    if (error) std::rethrow_exception(error);
  } catch (const MemberAdminException& e) {
    return e;
  } catch (const RestApiException& e) {
    return withReason(e.message());
  } catch (...) {
  }
  const FunctionFailure failure = functionFailureOf(error);
  switch (failure.kind) {
    case FunctionFailure::Kind::timedOut: return MemberAdminException(QStringLiteral("timeout"));
    case FunctionFailure::Kind::unreachable: return MemberAdminException(QStringLiteral("offline"));
    case FunctionFailure::Kind::answered:
      // The status decides before the code is read, so a 401 is "unauthorized" whatever reason it
      // carries.
      if (failure.status == 401) return MemberAdminException(QStringLiteral("unauthorized"));
      return withReason(failure.code());
    case FunctionFailure::Kind::other: break;
  }
  // Named by its type only: its text may hold what was sent.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return MemberAdminException(QStringLiteral("error"), errorTypeName(e));
  } catch (...) {
  }
  return MemberAdminException(QStringLiteral("error"), QStringLiteral("unknown"));
}

QCoro::Task<Json> runTeamCall(std::function<QCoro::Task<Json>(QPointer<AbortSignal> abort)> body,
                              TeamCallLimits limits) {
  const std::shared_ptr<SyncTimers> timers = limits.timers ? limits.timers : std::make_shared<QtSyncTimers>();
  auto outcome = std::make_shared<CallOutcome>();
  auto ended = std::make_shared<SyncCompletion>();
  auto abort = std::make_shared<AbortSignal>();
  // By default the abort comes at 20 s and the limit at 22 s, which leaves an aborted request two
  // seconds to end by itself.
  std::unique_ptr<SyncTimer> abortTimer =
      timers->start(limits.abortAfter, false, [signal = std::weak_ptr<AbortSignal>(abort)] {
        if (auto s = signal.lock()) s->abort();
      });
  // A request that ignores the abort still ends the call here.
  std::unique_ptr<SyncTimer> limitTimer = timers->start(limits.limit, false, [ended] { ended->complete(); });
  startDetached(runBody(body(QPointer<AbortSignal>(abort.get())), outcome, ended, abort), QStringLiteral("TeamCall"),
                QStringLiteral("team call"));
  // A body that never suspends has already completed `ended` by now.
  if (!ended->isCompleted()) co_await SyncCompletion::wait(ended);
  abortTimer->cancel();
  limitTimer->cancel();
  // Checked before the value is read, since neither value nor error is set when the limit won.
  if (!outcome->done) throw MemberAdminException(QStringLiteral("timeout"));
  if (outcome->error) throw teamAdminErrorOf(outcome->error);
  co_return std::move(*outcome->value);
}

}  // namespace qiv
