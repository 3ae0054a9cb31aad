#pragma once

#include "data/sync/sync_snapshot.h"
#include "data/sync/sync_timers.h"
#include "presentation/features/sync_status/sync_status_model.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace qiv {

// What an always-visible sync view shows at one moment.
struct SyncIndicatorView {
  // The live snapshot.
  SyncSnapshot snapshot;
  // The settled headline, and the snapshot that goes with it (its counts).
  SyncHeadline headline = SyncHeadline::notYetSynced;
  SyncSnapshot headlineSnapshot;
  // The live banner, never delayed.
  std::optional<SyncBannerKind> banner;
  // A watched sync has run for 400 ms and shows its progress line.
  bool syncing = false;
  // How many shown syncs ended cleanly.
  int completions = 0;

  // A banner that takes the place of the quiet views (all but the clock skew one).
  bool bannerShowing() const { return banner && *banner != SyncBannerKind::clockSkew; }
};

// Turns the live status into what the quiet views (rail pill, top-bar
// button) and the banner show, with timing: a new headline reaches the quiet
// views only once it has held for a moment, urgent changes go through at
// once, a watched sync shows progress only when it lasts, a clean finish is
// counted once, and thresholds that depend on time passing (a stalled cycle,
// changes that waited long) are crossed on time without a new snapshot.
// Each view owns its own indicator, and so its own timing.
class SyncIndicator : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPulseDelay{400};

  // `timers`: none uses Qt's timers and the device clock.
  SyncIndicator(SyncStatus* status, std::shared_ptr<SyncTimers> timers = {}, QObject* parent = nullptr);
  ~SyncIndicator() override;

  const SyncIndicatorView& view() const { return view_; }
  // Follows another status.
  void setStatus(SyncStatus* status);

 Q_SIGNALS:
  void viewChanged(const qiv::SyncIndicatorView& view);

 private:
  void changed();
  void update();
  void armClock(const SyncSnapshot& snapshot, const std::optional<DateTime>& progressAt, const DateTime& now);

  QPointer<SyncStatus> status_;
  QMetaObject::Connection listener_;
  std::shared_ptr<SyncTimers> timers_;
  SyncSettle<SyncSnapshot> settle_;
  SyncStallWatch stallWatch_;
  std::unique_ptr<SyncTimer> settleTimer_;
  bool urgent_ = false;
  std::unique_ptr<SyncTimer> pulseTimer_;
  bool pulsing_ = false;
  int completions_ = 0;
  std::unique_ptr<SyncTimer> clockTimer_;
  SyncIndicatorView view_;
};

}  // namespace qiv
