/*
 * Recomputes one view from the live sync status when the status reports a change or a timer finds
 * something due. Both routes meet in changed(), which updates the view and then emits it. The
 * settle timer holds back a new headline, the pulse timer a progress line, and the clock timer
 * wakes the indicator when a time threshold passes.
 */
#include "presentation/features/sync_status/sync_indicator.h"

#include <algorithm>
#include <vector>

namespace qiv {
namespace {

std::chrono::milliseconds untilInstant(const DateTime& at, const DateTime& now) {
  // Rounded up, so the timer never fires just before the threshold.
  const qint64 us = at.difference(now).count();
  // 1,500 µs left gives 2 ms; plain division would give 1.
  return std::chrono::milliseconds((us + 999) / 1000);
}

}  // namespace

SyncIndicator::SyncIndicator(SyncStatus* status, std::shared_ptr<SyncTimers> timers, QObject* parent)
    : QObject(parent), timers_(timers ? std::move(timers) : std::make_shared<QtSyncTimers>()) {
  setStatus(status);
}

SyncIndicator::~SyncIndicator() {
  // The timers go with their handles; none fires after this.
  settleTimer_.reset();
  pulseTimer_.reset();
  clockTimer_.reset();
}

void SyncIndicator::setStatus(SyncStatus* status) {
  if (listener_) disconnect(listener_);
  status_ = status;
  if (status_) listener_ = connect(status_, &SyncStatus::changed, this, [this] { changed(); });
  changed();
}

void SyncIndicator::changed() {
  update();
  Q_EMIT viewChanged(view_);
}

void SyncIndicator::update() {
  const SyncSnapshot snapshot = status_ ? status_->value() : SyncSnapshot{};
  const DateTime now = timers_->now();
  const auto progressAt =
      stallWatch_.observe(snapshot.cycleStartedAt, now, snapshot.phase, snapshot.tablesDone, snapshot.uploadDone);
  const bool stalled = syncCycleStalled(progressAt, now, snapshot.phase);
  const auto banner = syncBannerOf(snapshot, now, stalled);
  const bool urgent = banner && *banner != SyncBannerKind::clockSkew;
  const SyncHeadline headline = syncHeadlineOf(snapshot, stalled);

  // A banner appearing or going away brings the quiet views up to date at once.
  std::optional<Micros> delay;
  // urgent_ still holds the previous round's answer here, which is how a banner just gone is
  // noticed; it has to be overwritten after this test.
  if (urgent || urgent_) settle_.showNow(headline, snapshot);
  else delay = settle_.observe(headline, snapshot);
  urgent_ = urgent;
  if (!settle_.next()) {
    settleTimer_.reset();
  } else if (delay) {
    settleTimer_ = timers_->start(std::chrono::duration_cast<std::chrono::milliseconds>(*delay), false, [this] {
      if (settle_.settle()) changed();
    });
  }

  // The progress line of a sync the person waits for, once it lasts.
  const bool watchedRun = snapshot.phase == SyncPhase::syncing && snapshot.watched;
  if (!watchedRun) {
    // Counts a shown run once, as pulsing_ is cleared below. A run that ends before the pulse
    // delay, with an error or with changes pending is not counted.
    if (pulsing_ && snapshot.phase == SyncPhase::idle && snapshot.errorKind == SyncErrorKind::none &&
        snapshot.pending == 0)
      ++completions_;
    pulseTimer_.reset();
    pulsing_ = false;
  } else if (!pulsing_ && !(pulseTimer_ && pulseTimer_->isActive())) {
    // Not restarted while it runs: progress changes arriving faster than 400 ms would otherwise
    // keep pushing the line back.
    pulseTimer_ = timers_->start(kPulseDelay, false, [this] {
      const SyncSnapshot current = status_ ? status_->value() : SyncSnapshot{};
      if (current.phase != SyncPhase::syncing || !current.watched) return;
      pulsing_ = true;
      changed();
    });
  }

  armClock(snapshot, progressAt, now);

  view_.snapshot = snapshot;
  view_.headline = settle_.shown().value_or(headline);
  view_.headlineSnapshot = settle_.shownValue().value_or(snapshot);
  view_.banner = banner;
  view_.syncing = pulsing_;
  view_.completions = completions_;
}

void SyncIndicator::armClock(const SyncSnapshot& snapshot, const std::optional<DateTime>& progressAt,
                             const DateTime& now) {
  clockTimer_.reset();
  std::vector<DateTime> due;
  if (progressAt && snapshot.phase == SyncPhase::syncing) due.push_back(progressAt->add(kSyncStallAfter));
  if (auto at = syncWaitedLongAt(now, snapshot.oldestPending, snapshot.pending)) due.push_back(*at);
  // Thresholds already reached are dropped; kept, they would start a timer with no time left,
  // whose changed() would arm the next one at once, over and over.
  std::erase_if(due, [&](const DateTime& d) { return !d.isAfter(now); });
  if (due.empty()) return;
  // The nearest is enough, since its changed() comes back here and arms the one after.
  const DateTime next = *std::min_element(due.begin(), due.end());
  clockTimer_ = timers_->start(untilInstant(next, now), false, [this] { changed(); });
}

}  // namespace qiv
