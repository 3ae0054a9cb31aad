#pragma once

#include "data/sync/both_changed.h"
#include "data/sync/outbox_problems.h"
#include "data/sync/sync_snapshot.h"
#include "data/sync/sync_timers.h"
#include "data/sync/take_backs.h"
#include "presentation/features/sync_status/sync_status_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class SyncEngine;
struct SyncRequestCount;

// What the status sheet may use of the engine; each action is none when no
// engine is registered (the sheet then only shows the app-wide status and
// copies diagnostics).
struct SyncSheetServices {
  // The status followed: the engine's, else the app-wide one.
  SyncStatus* status = nullptr;
  std::function<QCoro::Task<>()> syncNow;
  std::function<std::optional<RealtimeTransport>()> transport;
  std::function<QCoro::Task<int>()> retryParked;
  std::function<QCoro::Task<std::vector<OutboxProblem>>(int limit)> loadProblems;
  std::function<QCoro::Task<OutboxDiscard>(qint64 outboxId)> discard;
  // The values changed here and on another device, and the member's choice of one.
  std::function<QCoro::Task<std::vector<both_changed::WaitingValue>>()> loadBothChanged;
  std::function<QCoro::Task<>(QString id, bool mine)> keepBothChanged;
  // The changes the clinic's record did not keep, and that the member has read them.
  std::function<QCoro::Task<std::vector<take_backs::TakenBack>>()> loadTakenBack;
  std::function<QCoro::Task<>()> markTakenBackSeen;
  std::function<std::optional<SyncRequestCount>()> requests;
  // Opens a help guide over the sheet (the help library gives it); none: the
  // sheet's help button says help is not available on this device yet.
  std::function<void(QWidget* from, QString guideId)> openHelpGuide;
  // The 30 s ticker, the 3 s limit of the copy and the clock; none: Qt's timers.
  std::shared_ptr<SyncTimers> timers;

  // Everything from the engine (none: the app-wide status and no actions).
  static SyncSheetServices of(SyncEngine* engine, std::shared_ptr<SyncTimers> timers = {});
};

struct SyncStatusState {
  SyncSnapshot snapshot;
  DateTime now;
  SyncHeadline headline = SyncHeadline::notYetSynced;
  bool stalled = false;
  // The changes that did not go through, newest first.
  std::vector<OutboxProblem> stuck;
  // The sheet's own sync request, retry of parked changes and discard run.
  bool syncing = false;
  bool retrying = false;
  std::optional<qint64> discarding;
  // The values changed here and on another device, the oldest first, and the
  // one whose choice runs.
  std::vector<both_changed::WaitingValue> bothChanged;
  std::optional<QString> choosing;
  // The changes the clinic's record did not keep, the ones not seen before
  // this sheet opened first.
  std::vector<take_backs::TakenBack> takenBack;
};

// What the person should be told after asking for a sync.
enum class SyncNowNotice { none, stillOffline, didntGoThrough };

// The state of the sync status sheet: follows the status, keeps the list of
// changes that did not go through in step with the counts (not with every
// progress tick), moves ages and the stalled verdict on every 30 s, and runs
// one sync request, one retry and one discard at a time.
class SyncStatusCubit : public QObject {
  Q_OBJECT
 public:
  static constexpr int kProblemLimit = 20;
  static constexpr std::chrono::milliseconds kTick{30000};
  static constexpr std::chrono::milliseconds kCopyLimit{3000};

  explicit SyncStatusCubit(SyncSheetServices services, QObject* parent = nullptr);
  ~SyncStatusCubit() override;

  const SyncStatusState& state() const { return state_; }
  const SyncSheetServices& services() const { return s_; }
  bool canSyncNow() const { return bool(s_.syncNow); }
  bool canRetryParked() const { return bool(s_.retryParked); }
  bool canDiscard() const { return bool(s_.discard); }

  // Reloads the list of changes that did not go through (only the latest load counts).
  QCoro::Task<> loadStuck();
  // Failures reset the busy flag and propagate.
  QCoro::Task<SyncNowNotice> syncNow();
  // How many parked changes went back to the queue (0 when none or busy).
  QCoro::Task<int> retryParked();
  // Discards one change; a failure counts as unreachable. None when a discard
  // already runs or discarding is not offered. The list reloads afterwards.
  QCoro::Task<std::optional<OutboxDiscard>> discard(qint64 outboxId);
  // Reloads the values changed here and on another device.
  QCoro::Task<> loadBothChanged();
  // Keeps the member's value or the other device's; one choice at a time.
  QCoro::Task<> keepBothChanged(QString id, bool mine);
  // Reloads the changes not kept; those not seen yet are seen once listed.
  QCoro::Task<> loadTakenBack();
  // The diagnostics text of the status as it is now; the problem list gives
  // up after 3 s and the text goes without it.
  QCoro::Task<QString> diagnostics();

 Q_SIGNALS:
  void stateChanged(const qiv::SyncStatusState& state);

 private:
  struct Counts {
    int held = 0, parked = 0, pending = 0, bothChanged = 0, takenBack = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
  };
  static Counts countsOf(const SyncSnapshot& s) { return {s.held, s.parked, s.pending, s.bothChanged, s.takenBack}; }
  void onStatus();
  void refresh();
  void emitState() { Q_EMIT stateChanged(state_); }

  SyncSheetServices s_;
  SyncStallWatch stallWatch_;
  std::unique_ptr<SyncTimer> ticker_;
  std::optional<Counts> counts_;
  int loadSeq_ = 0;
  int bothSeq_ = 0;
  int takenSeq_ = 0;
  SyncStatusState state_;
};

}  // namespace qiv
