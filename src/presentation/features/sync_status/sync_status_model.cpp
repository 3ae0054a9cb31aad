/*
 * Turns a sync snapshot and a given moment into the verdicts that the sync views show. The error
 * kind, phase and counts pass through one ladder of tests that picks a single headline, and the
 * banner, offline and reachability answers are read off that headline, so a change in the ladder's
 * order moves all of them. Nothing here reads a clock. Only the stall watch keeps state: it
 * remembers one cycle's progress between calls, so it has to be fed in time order.
 */
#include "presentation/features/sync_status/sync_status_model.h"

#include "data/sync/sync_clock.h"

#include <cmath>

namespace qiv {

// The first match wins, so the order of the tests is the rule. With no error, phase syncing,
// parked 2 and pending 5 the answer is parked; the same input with stalled true gives stalled,
// because that test comes earlier.
SyncHeadline syncHeadlineFor(SyncErrorKind errorKind, int filesWaiting, bool hasSynced, int held, int parked,
                             int pending, SyncPhase phase, bool stalled) {
  using E = SyncErrorKind;
  // An authentication or certificate failure outranks being offline, any
  // failure outranks parked and held changes, and those outrank a running cycle.
  if (errorKind == E::auth) return SyncHeadline::authFailed;
  if (errorKind == E::secureConnection) return SyncHeadline::secureConnection;
  // Asked before the failed test, so the error phase with a network cause reads as offline, not
  // failed.
  if (phase == SyncPhase::offline || errorKind == E::network) return SyncHeadline::offline;
  if (phase == SyncPhase::error || errorKind == E::server || errorKind == E::unknown) return SyncHeadline::failed;
  if (stalled && phase == SyncPhase::syncing) return SyncHeadline::stalled;
  if (parked > 0) return SyncHeadline::parked;
  if (held > 0) return SyncHeadline::held;
  if (phase == SyncPhase::syncing) return SyncHeadline::syncing;
  if (pending > 0 || filesWaiting > 0) return SyncHeadline::pendingUpload;
  return hasSynced ? SyncHeadline::upToDate : SyncHeadline::notYetSynced;
}

// A pull moves the answer forward only when some cycle is known: cycle 10:00 and pull 10:05 give
// 10:05, while a pull alone gives none, which syncHeadlineOf takes as never synced.
std::optional<DateTime> syncLastSynced(const SyncSnapshot& s) {
  const std::optional<DateTime> cycle = s.lastSyncedAt ? s.lastSyncedAt : s.lastSyncedSaved;
  if (cycle && s.lastPulledAt && cycle->isBefore(*s.lastPulledAt)) return s.lastPulledAt;
  return cycle;
}

bool syncReachesServer(const SyncSnapshot& s) {
  switch (syncHeadlineOf(s)) {
    case SyncHeadline::offline:
    case SyncHeadline::failed:
    case SyncHeadline::authFailed:
    case SyncHeadline::secureConnection:
    case SyncHeadline::notYetSynced: return s.live;
    default: return s.live || s.lastSyncedAt.has_value();
  }
}

// Lays bothChanged or takenBack over the five calmer headlines and leaves the others alone.
// bothChanged is tested first, so with one of each waiting on an idle device it is the one told.
SyncHeadline syncHeadlineOf(const SyncSnapshot& s, bool stalled) {
  const SyncHeadline h = syncHeadlineFor(s.errorKind, s.filesWaiting, syncLastSynced(s).has_value(), s.held, s.parked,
                                         s.pending, s.phase, stalled);
  // A value waiting for the member's choice stays told, offline too, until
  // chosen; only what stops every change from going outranks it.
  if (s.bothChanged > 0 &&
      (h == SyncHeadline::syncing || h == SyncHeadline::notYetSynced || h == SyncHeadline::upToDate ||
       h == SyncHeadline::pendingUpload || h == SyncHeadline::offline))
    return SyncHeadline::bothChanged;
  // A change the clinic's record did not keep stays told until the member has
  // opened it: never "Up to date" over it.
  if (s.takenBack > 0 &&
      (h == SyncHeadline::syncing || h == SyncHeadline::notYetSynced || h == SyncHeadline::upToDate ||
       h == SyncHeadline::pendingUpload || h == SyncHeadline::offline))
    return SyncHeadline::takenBack;
  return h;
}

// Asks the plain ladder, because syncHeadlineOf may cover offline with a waiting choice. An
// authentication failure in the offline phase answers false, since it outranks offline there.
bool syncIsOffline(const SyncSnapshot& s) {
  return syncHeadlineFor(s.errorKind, s.filesWaiting, syncLastSynced(s).has_value(), s.held, s.parked, s.pending,
                         s.phase, false) == SyncHeadline::offline;
}

bool syncHeadlineIsProblem(SyncHeadline h) {
  switch (h) {
    case SyncHeadline::failed:
    case SyncHeadline::authFailed:
    case SyncHeadline::held:
    case SyncHeadline::parked:
    case SyncHeadline::secureConnection:
    case SyncHeadline::stalled: return true;
    default: return false;
  }
}

std::optional<SyncBannerKind> syncBannerForHeadline(SyncHeadline h, bool waitedLong) {
  switch (h) {
    case SyncHeadline::authFailed: return SyncBannerKind::authFailed;
    case SyncHeadline::secureConnection: return SyncBannerKind::secureConnection;
    case SyncHeadline::parked: return SyncBannerKind::parked;
    case SyncHeadline::held: return SyncBannerKind::held;
    // These stay quiet until local changes have waited long.
    case SyncHeadline::offline: return waitedLong ? std::optional(SyncBannerKind::offline) : std::nullopt;
    case SyncHeadline::failed: return waitedLong ? std::optional(SyncBannerKind::failed) : std::nullopt;
    case SyncHeadline::stalled: return waitedLong ? std::optional(SyncBannerKind::stalled) : std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<SyncBannerKind> syncBannerFor(const std::optional<Micros>& clockSkew, SyncErrorKind errorKind,
                                            int filesWaiting, int held, int parked, int pending, SyncPhase phase,
                                            bool stalled, bool waitedLong) {
  // A banner never depends on whether a first sync happened.
  const SyncHeadline h = syncHeadlineFor(errorKind, filesWaiting, true, held, parked, pending, phase, stalled);
  // The clock is looked at only when the headline asks for no banner. An offline device whose
  // changes have not waited long can therefore still show clockSkew.
  if (auto banner = syncBannerForHeadline(h, waitedLong)) return banner;
  if (clockSkewIsSignificant(clockSkew)) return SyncBannerKind::clockSkew;
  return std::nullopt;
}

// takenBack replaces the banners listed below or fills an empty place; authFailed,
// secureConnection, parked and held keep theirs.
std::optional<SyncBannerKind> syncBannerOf(const SyncSnapshot& s, const DateTime& now, bool stalled) {
  const auto banner = syncBannerFor(s.clockSkew, s.errorKind, s.filesWaiting, s.held, s.parked, s.pending, s.phase,
                                    stalled, syncWaitedLong(now, s.oldestPending, s.pending));
  // On every page until the member opens it; only what stops every change
  // from going comes first.
  if (s.takenBack > 0 && (!banner || banner == SyncBannerKind::offline || banner == SyncBannerKind::clockSkew ||
                          banner == SyncBannerKind::stalled || banner == SyncBannerKind::failed))
    return SyncBannerKind::takenBack;
  return banner;
}

// The limit itself counts: a change from 10:00 has waited long at 10:30 exactly.
bool syncWaitedLong(const DateTime& now, const std::optional<DateTime>& oldestPending, int pending) {
  return pending >= 1 && oldestPending && now.difference(*oldestPending) >= kSyncWaitedLong;
}

std::optional<DateTime> syncWaitedLongAt(const DateTime& now, const std::optional<DateTime>& oldestPending,
                                         int pending) {
  if (pending < 1 || !oldestPending) return std::nullopt;
  const DateTime at = oldestPending->add(kSyncWaitedLong);
  // At the very moment of the limit this answers none while syncWaitedLong already answers true,
  // so the two leave no gap.
  return at.isAfter(now) ? std::optional(at) : std::nullopt;
}

bool syncCycleStalled(const std::optional<DateTime>& progressAt, const DateTime& now, SyncPhase phase) {
  return phase == SyncPhase::syncing && progressAt && now.difference(*progressAt) >= kSyncStallAfter;
}

// The caller passes the answer to syncCycleStalled. A cycle started at 10:00 with counts 0 and 0
// answers 10:00; a table done at 10:02 answers 10:02, and with no further change the cycle is
// stalled from 10:05.
std::optional<DateTime> SyncStallWatch::observe(const std::optional<DateTime>& cycleStart, const DateTime& now,
                                                SyncPhase phase, int tablesDone, int uploadDone) {
  if (phase != SyncPhase::syncing || !cycleStart) {
    cycle_.reset();
    progressAt_.reset();
    return std::nullopt;
  }
  if (cycle_ != cycleStart) {
    cycle_ = cycleStart;
    // A cycle first seen with progress already made starts its clock now.
    progressAt_ = (tablesDone <= 0 && uploadDone <= 0) ? *cycleStart : now;
  } else if (tablesDone != tablesDone_ || uploadDone != uploadDone_) {
    // Any difference counts as movement, a falling count too. Unchanged counts keep the earlier
    // time, which is what lets the stall limit run out.
    progressAt_ = now;
  }
  tablesDone_ = tablesDone;
  uploadDone_ = uploadDone;
  return progressAt_;
}

// Units are cut, not rounded: 47 hours is 1 day. From 45 to 59 seconds the minutes are 0 and are
// raised to 1. A last sync later than now gives negative seconds and reads as just now.
SyncAge syncAge(const std::optional<DateTime>& lastSync, const DateTime& now) {
  if (!lastSync) return {SyncAgeUnit::never, 0};
  const qint64 seconds = now.difference(*lastSync).count() / 1000000;
  const qint64 minutes = seconds / 60;
  const qint64 hours = minutes / 60;
  if (seconds < 45) return {SyncAgeUnit::justNow, 0};
  if (minutes < 60) return {SyncAgeUnit::minutes, std::max<qint64>(minutes, 1)};
  if (hours < 24) return {SyncAgeUnit::hours, hours};
  return {SyncAgeUnit::days, hours / 24};
}

// The sign is dropped, so a clock ahead and one behind read alike. Each step rounds the one
// before: 3570 seconds become 60 minutes, hence 1 hour, and 10 seconds are raised to 1 minute.
SyncSpan syncSpan(Micros duration) {
  const qint64 seconds = std::llabs(duration.count()) / 1000000;
  const qint64 m = std::llround(double(seconds) / 60.0);
  if (m < 60) return {SyncSpanUnit::minutes, std::max<qint64>(m, 1)};
  const qint64 h = std::llround(double(m) / 60.0);
  if (h < 24) return {SyncSpanUnit::hours, h};
  return {SyncSpanUnit::days, std::llround(double(h) / 24.0)};
}

// Only an idle phase looks at pending; in the other phases the phase alone decides.
SyncStatusKind syncStatusKindOf(const SyncSnapshot& s) {
  switch (s.phase) {
    case SyncPhase::syncing: return SyncStatusKind::syncing;
    case SyncPhase::offline: return SyncStatusKind::offline;
    case SyncPhase::error: return SyncStatusKind::error;
    case SyncPhase::idle: break;
  }
  return s.pending == 0 ? SyncStatusKind::synced : SyncStatusKind::pendingUpload;
}

}  // namespace qiv
