#pragma once

// The judgements every sync view makes of the engine's snapshot: one
// headline, whether a banner interrupts, how old the last sync is, whether a
// running cycle stalled, and how long a new headline must hold before the
// quiet views show it. Kept in one place so the rail pill, the banner and the
// sheet always agree. Pure functions of their arguments; the caller passes now.

#include "core/utils/date_time.h"
#include "data/sync/sync_snapshot.h"

#include <chrono>
#include <optional>

namespace qiv {

enum class SyncHeadline {
  syncing,
  notYetSynced,
  upToDate,
  pendingUpload,
  offline,
  failed,
  authFailed,
  held,
  parked,
  secureConnection,
  stalled,
  // Values changed here and on another device wait for the member's choice.
  bothChanged,
  // Changes of this device the clinic's record did not keep, not yet seen.
  takenBack
};
enum class SyncBannerKind {
  authFailed,
  secureConnection,
  offline,
  failed,
  stalled,
  parked,
  held,
  takenBack,
  clockSkew
};
enum class SyncAgeUnit { never, justNow, minutes, hours, days };
enum class SyncSpanUnit { minutes, hours, days };
// The coarse state other features word their own save messages with.
enum class SyncStatusKind { synced, syncing, pendingUpload, offline, error };

struct SyncAge {
  SyncAgeUnit unit = SyncAgeUnit::never;
  qint64 amount = 0;
  friend bool operator==(const SyncAge&, const SyncAge&) = default;
};

struct SyncSpan {
  SyncSpanUnit unit = SyncSpanUnit::minutes;
  qint64 amount = 1;
  friend bool operator==(const SyncSpan&, const SyncSpan&) = default;
};

// Local changes that waited this long turn a quiet offline, failed or
// stalled state into a banner.
inline constexpr Micros kSyncWaitedLong = std::chrono::minutes(30);
// A running cycle without visible progress for this long has stalled.
inline constexpr Micros kSyncStallAfter = std::chrono::seconds(180);

SyncHeadline syncHeadlineFor(SyncErrorKind errorKind, int filesWaiting, bool hasSynced, int held, int parked,
                             int pending, SyncPhase phase, bool stalled);
SyncHeadline syncHeadlineOf(const SyncSnapshot& snapshot, bool stalled = false);
bool syncHeadlineIsProblem(SyncHeadline headline);
// Whether the device is cut off from the clinic's server, whatever headline
// a value waiting for a choice or a change not kept puts over it.
bool syncIsOffline(const SyncSnapshot& snapshot);
// Whether the device reaches the clinic's server now: the live channel is
// open, or the last cycle completed and no network failure followed it.
bool syncReachesServer(const SyncSnapshot& snapshot);

std::optional<SyncBannerKind> syncBannerForHeadline(SyncHeadline headline, bool waitedLong);
std::optional<SyncBannerKind> syncBannerFor(const std::optional<Micros>& clockSkew, SyncErrorKind errorKind,
                                            int filesWaiting, int held, int parked, int pending, SyncPhase phase,
                                            bool stalled, bool waitedLong);
std::optional<SyncBannerKind> syncBannerOf(const SyncSnapshot& snapshot, const DateTime& now, bool stalled);

bool syncWaitedLong(const DateTime& now, const std::optional<DateTime>& oldestPending, int pending);
// When a waiting change turns long-waited, if that is still ahead.
std::optional<DateTime> syncWaitedLongAt(const DateTime& now, const std::optional<DateTime>& oldestPending,
                                         int pending);
bool syncCycleStalled(const std::optional<DateTime>& progressAt, const DateTime& now, SyncPhase phase);

SyncAge syncAge(const std::optional<DateTime>& lastSync, const DateTime& now);
SyncSpan syncSpan(Micros duration);
SyncStatusKind syncStatusKindOf(const SyncSnapshot& snapshot);
// The last completed sync of this run, else the one remembered from an earlier
// run; a change the live channel brought since is the later one.
std::optional<DateTime> syncLastSynced(const SyncSnapshot& snapshot);

// Watches one cycle for visible progress (a table pulled or an upload batch sent).
class SyncStallWatch {
 public:
  // Answers when the cycle last moved; none while no cycle runs.
  std::optional<DateTime> observe(const std::optional<DateTime>& cycleStart, const DateTime& now, SyncPhase phase,
                                  int tablesDone, int uploadDone);

 private:
  std::optional<DateTime> cycle_;
  int tablesDone_ = 0;
  int uploadDone_ = 0;
  std::optional<DateTime> progressAt_;
};

// Holds a new headline back for a moment so the quiet views do not flicker
// during a normal cycle and a brief loss of connection does not flash
// "offline". The owner arms one timer for the delay `observe` answers and
// calls `settle` when it fires.
template <typename T>
class SyncSettle {
 public:
  static constexpr Micros kOfflineDelay = std::chrono::seconds(5);
  static constexpr Micros kDelay = std::chrono::seconds(1);

  std::optional<Micros> observe(SyncHeadline headline, const T& value) {
    if (!shown_ || *shown_ == headline) {
      showNow(headline, value);
      return std::nullopt;
    }
    nextValue_ = value;
    if (next_ == headline) return std::nullopt;
    next_ = headline;
    return headline == SyncHeadline::offline ? kOfflineDelay : kDelay;
  }
  void showNow(SyncHeadline headline, const T& value) {
    shown_ = headline;
    shownValue_ = value;
    next_.reset();
    nextValue_.reset();
  }
  bool settle() {
    if (!next_) return false;
    shown_ = next_;
    shownValue_ = nextValue_;
    next_.reset();
    nextValue_.reset();
    return true;
  }

  const std::optional<SyncHeadline>& shown() const { return shown_; }
  const std::optional<T>& shownValue() const { return shownValue_; }
  const std::optional<SyncHeadline>& next() const { return next_; }

 private:
  std::optional<SyncHeadline> shown_;
  std::optional<T> shownValue_;
  std::optional<SyncHeadline> next_;
  std::optional<T> nextValue_;
};

}  // namespace qiv
