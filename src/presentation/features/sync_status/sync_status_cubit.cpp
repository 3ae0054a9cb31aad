/*
 * Backs the status sheet: it turns status snapshots and clock ticks into one state_ and runs the
 * sheet's actions through a set of services that may be empty. refresh() recomputes snapshot,
 * stall verdict and headline; onStatus() also reloads lists when the counts have moved. The list
 * loaders and the actions are coroutines that keep a guarded pointer to the cubit, await the
 * service and leave the state alone if the cubit has gone meanwhile. Each list loader also takes a
 * sequence number, so an answer overtaken by a newer load is dropped.
 */
#include "presentation/features/sync_status/sync_status_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/sync_status/sync_diagnostics.h"

#include <algorithm>

namespace qiv {
namespace {

const QString kSyncStatusCubitTag = QStringLiteral("SyncStatus");

// The engine's actions as free coroutines over a guarded pointer, so that
// nothing of a closed sheet is touched while the engine works on.
QCoro::Task<> retrySyncOn(QPointer<SyncEngine> engine) {
  if (engine) co_await engine->retrySync();
}
QCoro::Task<int> retryParkedOn(QPointer<SyncEngine> engine) {
  // With the engine gone the wrappers give a neutral answer: 0, an empty list, or unreachable for
  // a discard.
  if (!engine) co_return 0;
  co_return co_await engine->retryParked();
}
QCoro::Task<std::vector<OutboxProblem>> problemsOn(QPointer<SyncEngine> engine, int limit) {
  if (!engine) co_return std::vector<OutboxProblem>{};
  co_return co_await engine->outboxProblems(limit);
}
QCoro::Task<std::vector<both_changed::WaitingValue>> bothChangedOn(QPointer<SyncEngine> engine) {
  if (!engine) co_return std::vector<both_changed::WaitingValue>{};
  co_return co_await engine->bothChangedValues();
}
QCoro::Task<> keepBothChangedOn(QPointer<SyncEngine> engine, QString id, bool mine) {
  if (engine) co_await engine->keepBothChanged(std::move(id), mine);
}
QCoro::Task<std::vector<take_backs::TakenBack>> takenBackOn(QPointer<SyncEngine> engine) {
  if (!engine) co_return std::vector<take_backs::TakenBack>{};
  co_return co_await engine->takenBackChanges();
}
QCoro::Task<> markTakenBackSeenOn(QPointer<SyncEngine> engine) {
  if (engine) co_await engine->markTakenBackSeen();
}
QCoro::Task<OutboxDiscard> discardOn(QPointer<SyncEngine> engine, qint64 id) {
  if (!engine) co_return OutboxDiscard::unreachable;
  co_return co_await engine->discardOutboxRow(id);
}

// Loads the problems into `into` and completes `done`, whichever comes first
// of this and the copy's time limit.
QCoro::Task<> loadInto(std::function<QCoro::Task<std::vector<OutboxProblem>>(int)> load,
                       std::shared_ptr<std::optional<std::vector<OutboxProblem>>> into,
                       std::shared_ptr<SyncCompletion> done) {
  // An exception that escaped here would skip complete() and leave the copy waiting for its whole
  // time limit.
  try {
    auto problems = co_await load(SyncStatusCubit::kProblemLimit);
    // Once the limit has passed the copy no longer waits for this list, so a late one is dropped.
    if (!done->isCompleted()) *into = std::move(problems);
  } catch (const std::exception& e) {
    AppLogger::info(kSyncStatusCubitTag,
                    QStringLiteral("the changes that did not go through could not be listed for the copy"));
  }
  done->complete();
}

}  // namespace

SyncSheetServices SyncSheetServices::of(SyncEngine* engine, std::shared_ptr<SyncTimers> timers) {
  SyncSheetServices s;
  s.timers = std::move(timers);
  if (!engine) {
    // With no engine there is only the global status. The callbacks stay empty, and the cubit
    // takes an empty one to mean that the load or action is not offered.
    s.status = &SyncEngine::globalStatus();
    return s;
  }
  // The callbacks share this guarded pointer, so they may be called after the engine has gone;
  // transport and requests then answer with nothing.
  QPointer<SyncEngine> e(engine);
  s.status = &engine->status();
  s.syncNow = [e] { return retrySyncOn(e); };
  s.transport = [e]() -> std::optional<RealtimeTransport> {
    if (!e) return std::nullopt;
    return e->transport();
  };
  s.retryParked = [e] { return retryParkedOn(e); };
  s.loadProblems = [e](int limit) { return problemsOn(e, limit); };
  s.discard = [e](qint64 id) { return discardOn(e, id); };
  s.loadBothChanged = [e] { return bothChangedOn(e); };
  s.keepBothChanged = [e](QString id, bool mine) { return keepBothChangedOn(e, std::move(id), mine); };
  s.loadTakenBack = [e] { return takenBackOn(e); };
  s.markTakenBackSeen = [e] { return markTakenBackSeenOn(e); };
  s.requests = [e]() -> std::optional<SyncRequestCount> {
    if (!e) return std::nullopt;
    return e->requestCount();
  };
  return s;
}

SyncStatusCubit::SyncStatusCubit(SyncSheetServices services, QObject* parent)
    : QObject(parent), s_(std::move(services)) {
  // The rest of the class uses status and timers without a check, so both get a default here.
  if (!s_.status) s_.status = &SyncEngine::globalStatus();
  if (!s_.timers) s_.timers = std::make_shared<QtSyncTimers>();
  connect(s_.status, &SyncStatus::changed, this, [this] { onStatus(); });
  // Ages and the stalled verdict move on without new snapshots.
  ticker_ = s_.timers->start(kTick, true, [this] { refresh(); });
  // Comes before the loads, because a load that finishes at once emits the whole state.
  refresh();
  startDetached(loadStuck(), kSyncStatusCubitTag, QStringLiteral("list the changes that did not go through"));
  startDetached(loadBothChanged(), kSyncStatusCubitTag, QStringLiteral("list the values changed on two devices"));
  startDetached(loadTakenBack(), kSyncStatusCubitTag, QStringLiteral("list the changes not kept"));
}

// The tick's callback captures this, so the ticker is let go before the members it uses.
SyncStatusCubit::~SyncStatusCubit() { ticker_.reset(); }

void SyncStatusCubit::refresh() {
  state_.snapshot = s_.status->value();
  state_.now = s_.timers->now();
  const SyncSnapshot& s = state_.snapshot;
  // The order matters: the verdict weighs the observed time against now, and the headline needs
  // the verdict. Ticks come through here too, so a cycle can turn stalled with no new snapshot.
  const auto progressAt = stallWatch_.observe(s.cycleStartedAt, state_.now, s.phase, s.tablesDone, s.uploadDone);
  state_.stalled = syncCycleStalled(progressAt, state_.now, s.phase);
  state_.headline = syncHeadlineOf(s, state_.stalled);
  emitState();
}

void SyncStatusCubit::onStatus() {
  refresh();
  // The list follows the counts, not every progress tick.
  if (countsOf(state_.snapshot) != counts_) {
    // Must be read before loadStuck() below, which overwrites counts_ as soon as it starts; after
    // that the old and new counts would look equal.
    const bool values = !counts_ || counts_->bothChanged != state_.snapshot.bothChanged;
    // A change taken back while the sheet is open is listed, and read.
    if (state_.snapshot.takenBack > 0)
      startDetached(loadTakenBack(), kSyncStatusCubitTag, QStringLiteral("list the changes not kept"));
    startDetached(loadStuck(), kSyncStatusCubitTag, QStringLiteral("list the changes that did not go through"));
    if (values)
      startDetached(loadBothChanged(), kSyncStatusCubitTag, QStringLiteral("list the values changed on two devices"));
  }
}

QCoro::Task<> SyncStatusCubit::loadBothChanged() {
  QPointer<SyncStatusCubit> self(this);
  // Counted up before the early return as well, so a load still under way cannot refill the list
  // after it was cleared.
  const int seq = ++bothSeq_;
  if (!s_.loadBothChanged || s_.status->value().bothChanged == 0) {
    if (!state_.bothChanged.empty()) {
      state_.bothChanged.clear();
      emitState();
    }
    co_return;
  }
  std::vector<both_changed::WaitingValue> values;
  try {
    values = co_await s_.loadBothChanged();
  } catch (const std::exception& e) {
    if (self)
      AppLogger::info(kSyncStatusCubitTag, QStringLiteral("the values changed on two devices could not be listed"));
    co_return;
  }
  // Loads can overlap: if load 1 answers after load 2 has begun, its seq of 1 no longer matches
  // bothSeq_ at 2 and its list is dropped.
  if (!self || seq != bothSeq_) co_return;
  state_.bothChanged = std::move(values);
  emitState();
}

QCoro::Task<> SyncStatusCubit::loadTakenBack() {
  QPointer<SyncStatusCubit> self(this);
  const int seq = ++takenSeq_;
  // Unlike the other two loaders this one checks no count. onStatus() calls it only above 0, so
  // the list on an open sheet stays when the count falls to 0.
  if (!s_.loadTakenBack) co_return;
  std::vector<take_backs::TakenBack> changes;
  try {
    changes = co_await s_.loadTakenBack();
  } catch (const std::exception& e) {
    if (self) AppLogger::info(kSyncStatusCubitTag, QStringLiteral("the changes not kept could not be listed"));
    co_return;
  }
  if (!self || seq != takenSeq_) co_return;
  // Worked out before the move below takes the items out of `changes`.
  const bool unseen = std::any_of(changes.begin(), changes.end(), [](const auto& c) { return !c.seen; });
  state_.takenBack = std::move(changes);
  emitState();
  // Listed on the open sheet, they are read: the badge and the notice stop.
  if (unseen && s_.markTakenBackSeen) co_await s_.markTakenBackSeen();
}

QCoro::Task<> SyncStatusCubit::keepBothChanged(QString id, bool mine) {
  // One choice at a time: a call while another is under way does nothing.
  if (!s_.keepBothChanged || state_.choosing) co_return;
  QPointer<SyncStatusCubit> self(this);
  state_.choosing = id;
  emitState();
  std::exception_ptr failure;
  try {
    co_await s_.keepBothChanged(id, mine);
  } catch (...) {
    // co_await is not allowed in a catch block, so the failure is kept and rethrown at the end.
    // The choice is unlocked and the list reloaded before the caller hears of it.
    failure = std::current_exception();
  }
  if (!self) co_return;
  state_.choosing.reset();
  emitState();
  // The cubit may go during this wait, so only the local `failure` is used after it.
  co_await loadBothChanged();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SyncStatusCubit::loadStuck() {
  QPointer<SyncStatusCubit> self(this);
  const SyncSnapshot snapshot = s_.status->value();
  // Notes which counts this load is for, which keeps onStatus() from loading again on progress
  // alone. They are noted even if the load then fails, so an update with the same counts does not
  // try again.
  counts_ = countsOf(snapshot);
  const int seq = ++loadSeq_;
  if (!s_.loadProblems || (snapshot.held == 0 && snapshot.parked == 0)) {
    if (!state_.stuck.empty()) {
      state_.stuck.clear();
      emitState();
    }
    co_return;
  }
  std::vector<OutboxProblem> problems;
  try {
    problems = co_await s_.loadProblems(kProblemLimit);
  } catch (const std::exception& e) {
    // A failed list never blocks the sheet: the previous one stays.
    if (self)
      AppLogger::info(kSyncStatusCubitTag, QStringLiteral("the changes that did not go through could not be listed"));
    co_return;
  }
  if (!self || seq != loadSeq_) co_return;
  state_.stuck = std::move(problems);
  emitState();
}

QCoro::Task<SyncNowNotice> SyncStatusCubit::syncNow() {
  // A refused call answers none, just as a sync that ended without an error does.
  if (!s_.syncNow || state_.syncing) co_return SyncNowNotice::none;
  QPointer<SyncStatusCubit> self(this);
  state_.syncing = true;
  emitState();
  try {
    co_await s_.syncNow();
  } catch (...) {
    // The flag is cleared on failure too, or later calls would be refused for good; the exception
    // still reaches the caller.
    if (self) {
      state_.syncing = false;
      emitState();
    }
    throw;
  }
  if (!self) co_return SyncNowNotice::none;
  state_.syncing = false;
  refresh();
  const SyncSnapshot& now = s_.status->value();
  // Offline is tested first, so a status that is offline and also has an error kind is reported as
  // still offline.
  if (syncIsOffline(now)) co_return SyncNowNotice::stillOffline;
  if (now.errorKind != SyncErrorKind::none) co_return SyncNowNotice::didntGoThrough;
  co_return SyncNowNotice::none;
}

QCoro::Task<int> SyncStatusCubit::retryParked() {
  if (!s_.retryParked || state_.retrying) co_return 0;
  QPointer<SyncStatusCubit> self(this);
  state_.retrying = true;
  emitState();
  int n = 0;
  try {
    n = co_await s_.retryParked();
  } catch (...) {
    if (self) {
      state_.retrying = false;
      emitState();
    }
    throw;
  }
  // The count is a local, so the caller gets it even when the cubit has gone.
  if (!self) co_return n;
  state_.retrying = false;
  emitState();
  co_return n;
}

QCoro::Task<std::optional<OutboxDiscard>> SyncStatusCubit::discard(qint64 outboxId) {
  // Nothing returned means the discard was not tried; one that was tried and threw returns
  // unreachable.
  if (!s_.discard || state_.discarding) co_return std::nullopt;
  QPointer<SyncStatusCubit> self(this);
  state_.discarding = outboxId;
  emitState();
  OutboxDiscard outcome = OutboxDiscard::unreachable;
  try {
    outcome = co_await s_.discard(outboxId);
  } catch (const std::exception& e) {
    // A failed discard is reported by its own notice, never thrown on.
    AppLogger::info(kSyncStatusCubitTag, QStringLiteral("discard of outbox row %1 failed").arg(outboxId));
  }
  if (!self) co_return outcome;
  state_.discarding.reset();
  emitState();
  // Reloaded whatever the outcome, so the list follows the outbox and not the answer.
  co_await loadStuck();
  co_return outcome;
}

QCoro::Task<QString> SyncStatusCubit::diagnostics() {
  QPointer<SyncStatusCubit> self(this);
  // The status as it was when the copy was asked for.
  const SyncSnapshot snapshot = s_.status->value();
  // Read before the wait, so both belong to the same moment as the snapshot; the time is read
  // after it.
  const auto transport = s_.transport ? s_.transport() : std::nullopt;
  const auto requests = s_.requests ? s_.requests() : std::nullopt;
  // Keeps the clock alive past the wait. Nothing after the wait reads a member, as the cubit may
  // be gone by then.
  const std::shared_ptr<SyncTimers> timers = s_.timers;
  std::vector<OutboxProblem> problems;
  if (s_.loadProblems) {
    // Shared with the detached loader, which can outlive this coroutine when the time limit comes
    // first.
    auto loaded = std::make_shared<std::optional<std::vector<OutboxProblem>>>();
    auto done = std::make_shared<SyncCompletion>();
    startDetached(loadInto(s_.loadProblems, loaded, done), kSyncStatusCubitTag,
                  QStringLiteral("list problems for the copy"));
    auto limit = timers->start(kCopyLimit, false, [done] { done->complete(); });
    co_await SyncCompletion::wait(done);
    // Empty when the load failed or the limit came first; the copy is then made without the
    // problems.
    if (*loaded) problems = std::move(**loaded);
  }
  co_return syncDiagnostics(snapshot, problems, requests, transport, timers->now());
}

}  // namespace qiv
