/*
 * Decides when the follow-up pass runs and keeps two from overlapping. Timer ticks, watched
 * changes and the end of the first sync all lead to evaluate(), which either starts runPasses() or
 * asks the running one for another round. The generation number, raised by start() and stop(),
 * makes callbacks of an earlier run do nothing.
 */
#include "data/follow_ups/follow_up_engine.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "data/follow_ups/follow_up_pass.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_timers.h"

#include <QPointer>

namespace qiv {

namespace {
const QString kEngineTag = QStringLiteral("FollowUps");
}

FollowUpEngine::FollowUpEngine(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

FollowUpEngine::~FollowUpEngine() { cancelWatches(); }

QCoro::Task<> FollowUpEngine::start() {
  if (deps_.clinicId().isEmpty()) co_return;
  stopped_ = false;
  const qint64 generation = ++generation_;
  // Ticks also come while the first sync is awaited, but runPasses() then skips the pass.
  periodic_ =
      deps_.timers->start(kInterval, true, [this] { startDetached(evaluate(), kEngineTag, QStringLiteral("tick")); });
  listen(deps_.clinicId());
  bool awaits = false;
  try {
    if (deps_.firstCycle) {
      if (std::optional<QCoro::Task<>> cycle = deps_.firstCycle()) {
        awaits = true;
        startDetached(awaitFirstCycle(std::move(*cycle), generation), kEngineTag, QStringLiteral("first cycle"));
      }
    } else {
      awaits = deps_.awaitsFirstCycle && deps_.awaitsFirstCycle();
    }
  } catch (...) {
    awaits = false;  // no sync engine to ask: no wait
  }
  if (!awaits) {
    waitingForSync_ = false;
    co_await evaluate();
    co_return;
  }
  waitingForSync_ = true;
  waited_ = std::chrono::milliseconds(0);
  // Armed even when firstCycle is given, so a cycle that never ends cannot hold the passes back
  // for good.
  wait_ = deps_.timers->start(kWaitStep, false, [this, generation] { checkSyncWait(generation); });
}

void FollowUpEngine::checkSyncWait(qint64 generation) {
  if (generation != generation_ || stopped_ || !waitingForSync_) return;
  waited_ += kWaitStep;
  bool pulling = false;
  try {
    pulling = deps_.stillPulling && deps_.stillPulling();
  } catch (...) {
    pulling = false;
  }
  // The limit is tested only at each 45 s step: after 13 steps 585 s is still below 600 s, so the
  // wait can last until the 14th, at 630 s. Without stillPulling the first step ends it.
  if (pulling && waited_ < kMaxWait) {
    wait_ = deps_.timers->start(kWaitStep, false, [this, generation] { checkSyncWait(generation); });
    return;
  }
  openAfterSync(generation);
}

void FollowUpEngine::syncCycleEnded() { openAfterSync(generation_); }

QCoro::Task<> FollowUpEngine::awaitFirstCycle(QCoro::Task<> cycle, qint64 generation) {
  // The engine may be destroyed while the cycle is awaited, so members are touched only if it
  // still exists.
  QPointer<FollowUpEngine> self(this);
  try {
    co_await std::move(cycle);
  } catch (...) {
    // A failed first cycle opens the wait as an ended one does.
  }
  if (self) openAfterSync(generation);
}

void FollowUpEngine::listen(const QString& clinicId) {
  // Drops the watches of an earlier start, or the settings connection would be made twice and the
  // old one could no longer be cut.
  cancelWatches();
  if (!deps_.db) return;
  tables_ = std::make_unique<TableWatch>(
      *deps_.db, QSet<QString>{QStringLiteral("appointments"), QStringLiteral("treatment_plan_items"),
                               QStringLiteral("treatment_plans"), QStringLiteral("patients")});
  connect(tables_.get(), &TableWatch::changed, this, [this] { scheduleEvaluate(); });
  wrapups_ = std::make_unique<WatchedQuery<QList<FollowUpWrapupKey>>>(
      *deps_.db, QSet<QString>{QStringLiteral("visit_records")},
      [clinicId](Connection& c) { return readSignedWrapups(c, clinicId); });
  connect(wrapups_.get(), &ValueWatchBase::updated, this, [this] {
    // Visit records also change in ways that leave the signed wrap-ups as they were; an equal list
    // starts no pass.
    if (!wrapups_->value() || lastWrapups_ == wrapups_->value()) return;
    lastWrapups_ = wrapups_->value();
    scheduleEvaluate();
  });
  connect(wrapups_.get(), &ValueWatchBase::failed, this, [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      AppLogger::info(kEngineTag, QStringLiteral("watch error (ignored): ") + QString::fromUtf8(e.what()));
    }
  });
  settings_ = connect(&ClinicConfig::instance(), &ClinicConfig::revisionChanged, this, [this] { scheduleEvaluate(); });
  // What the watches first read counts as a change.
  scheduleEvaluate();
}

void FollowUpEngine::cancelWatches() {
  // The settings object is shared and outlives a stop, so this connection must be cut by hand; the
  // others end with their watch objects.
  QObject::disconnect(settings_);
  tables_.reset();
  wrapups_.reset();
  lastWrapups_.reset();
}

void FollowUpEngine::openAfterSync(qint64 generation) {
  // The cycle's end and the timer may both arrive here. The first clears the waiting flag, and the
  // later one returns.
  if (generation != generation_ || stopped_ || !waitingForSync_) return;
  waitingForSync_ = false;
  wait_.reset();
  startDetached(evaluate(), kEngineTag, QStringLiteral("open"));
}

void FollowUpEngine::stop() {
  stopped_ = true;
  ++generation_;
  periodic_.reset();
  debounce_.reset();
  wait_.reset();
  waitingForSync_ = false;
  cancelWatches();
}

void FollowUpEngine::scheduleEvaluate() {
  if (stopped_) return;
  // Replacing the timer restarts the delay: changes at 0 s and 2 s give one pass at 5 s.
  debounce_ = deps_.timers->start(kDebounce, false,
                                  [this] { startDetached(evaluate(), kEngineTag, QStringLiteral("change")); });
}

QCoro::Task<> FollowUpEngine::evaluate() {
  if (deps_.clinicId().isEmpty() || stopped_) co_return;
  if (running_) {
    // Several requests during one pass set the same flag, so they share one further pass.
    rerun_ = true;
    co_await signalOrGone(this, &FollowUpEngine::passesEnded);
    co_return;
  }
  co_await runPasses();
}

QCoro::Task<> FollowUpEngine::runPasses() {
  QPointer<FollowUpEngine> self(this);
  running_ = true;
  for (;;) {
    // Cleared before the pass, so that a request arriving while it runs is still seen afterwards.
    rerun_ = false;
    // Held while the first sync pulls, and never for a member who may not write.
    if (!deps_.clinicId().isEmpty() && !stopped_ && !waitingForSync_ && deps_.mayWrite()) {
      ++passesRun_;
      try {
        co_await deps_.pass();
      } catch (const std::exception& e) {
        // A failed pass is logged and the loop goes on, so callers waiting for passesEnded are
        // still released.
        AppLogger::failure(kEngineTag, QStringLiteral("evaluate failed"), e);
      }
      if (!self) co_return;
    }
    if (!rerun_ || stopped_) break;
  }
  // Cleared before the signal, so a listener that calls evaluate() starts a new run instead of
  // waiting for a signal already sent.
  running_ = false;
  Q_EMIT passesEnded();
}

}  // namespace qiv
