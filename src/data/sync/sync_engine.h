#pragma once

#include "backend/auth_events.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/local/local_data_generation.h"
#include "data/sync/both_changed.h"
#include "data/sync/outbox_problems.h"
#include "data/sync/pull_paging.h"
#include "data/sync/push_rules.h"
#include "data/sync/realtime_notice.h"
#include "data/sync/sync_contract.h"
#include "data/sync/sync_snapshot.h"
#include "data/sync/sync_timers.h"
#include "data/sync/take_backs.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class BackendClient;
class Connection;
class Database;
class RealtimeChannel;
struct CallOptions;
struct OutboxEntry;
enum class RealtimeChannelStatus;

// Reports the device's connections; a list holding only "none" means no
// connection at all.
class SyncConnectivity : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void changed(const QStringList& kinds);
};

// The operating system's view of the network, through Qt's network information.
class SystemConnectivity : public SyncConnectivity {
  Q_OBJECT
 public:
  explicit SystemConnectivity(QObject* parent = nullptr);
};

// What the engine needs of the signed-in member, the device and time. Every
// member has a working default except the session readers, which read as
// signed out until set.
struct SyncEngineHooks {
  // The signed-in clinic ("" without one, "pending:<id>" before it exists on the server).
  std::function<QString()> clinicId;
  std::function<std::optional<QString>()> userId;
  // The member is lab staff.
  std::function<bool()> labSeat;
  // Traffic currently goes over the backup network route.
  std::function<bool()> backupRoute;
  // The per-user preferences store, as text values; reads may throw.
  std::function<std::optional<QString>(const QString& key)> readPreference;
  std::function<void(const QString& key, const QString& value)> writePreference;
  // none: a removal writes an empty value.
  std::function<void(const QString& key)> removePreference;
  // A report of no connection is checked against the server before the engine goes offline.
  std::function<bool()> noneNeedsCheck;
  // Timers, the device clock and the stopwatch; none: Qt's timers and the app clock.
  std::shared_ptr<SyncTimers> timers;
  // The device clock of the clock probe, of the retry backoff and of held changes;
  // none: the timers' clock.
  std::function<DateTime()> deviceClock, retryClock, heldClock;
  // Source of connectivity reports; none: no reports.
  SyncConnectivity* connectivity = nullptr;
  std::chrono::milliseconds requestTimeout{60000};
  std::chrono::milliseconds pushGather{500};
};

// How many requests the engine made since it was started.
struct SyncRequestCount {
  int writes = 0;
  int reads = 0;
  DateTime since;
  int count(bool read) { return read ? reads++ : writes++; }
};

// A completion that any number of coroutines can wait for.
class SyncCompletion : public QObject {
  Q_OBJECT
 public:
  bool isCompleted() const { return completed_; }
  void complete() {
    if (completed_) return;
    completed_ = true;
    Q_EMIT completed();
  }
  // Ends once the completion is finished, or once it is destroyed unfinished.
  static QCoro::Task<> wait(std::shared_ptr<SyncCompletion> completion);

 Q_SIGNALS:
  void completed();

 private:
  bool completed_ = false;
};

// Replicates the local store with the clinic's tables on the backend. One
// engine lives for the process: repositories register their tables and queue
// their writes here; the shell starts it when a clinic session begins and
// stops it at sign-out, at a clinic change and before local data is wiped.
// One cycle runs at a time (push, then for a full cycle pull); its state
// reaches the app only through `status()` and `globalStatus()`. Failures of a
// cycle are logged and published, never thrown to whoever asked for a sync.
// Repositories see it only as a SyncContract (sync_contract.h).
class SyncEngine : public QObject, public SyncContract {
  Q_OBJECT

 public:
  static const QString kTag;          // "SyncEngine"
  static const QString kLastSyncKey;  // "sync_last_completed_v1"
  static constexpr int kParkedAt = -25;
  // A server date further than this from the device clock is not taken as a
  // skew to correct by: the answer is wrong, not the clock.
  static constexpr Micros kClockSkewLimit = std::chrono::hours(7 * 24);
  // Skews below this (twice the server date's one-second grain) are no skew.
  static constexpr Micros kClockSkewResolution = std::chrono::seconds(2);

  SyncEngine(Database& db, BackendClient& backend, SyncEngineHooks hooks = {}, QObject* parent = nullptr);
  ~SyncEngine() override;

  // ---- status
  SyncStatus& status() { return status_; }
  const SyncSnapshot& snapshot() const { return status_.value(); }
  // A process-wide copy of the started engine's status.
  static SyncStatus& globalStatus();
  const SyncRequestCount& requestCount() const { return requests_; }
  QCoro::Task<> firstCycle();

  // ---- registry and lifecycle
  void registerHandler(std::shared_ptr<SyncTableHandler> handler) override;
  SyncTableHandler* handlerFor(const QString& remoteTable) const;
  QStringList registeredTables() const;
  QCoro::Task<> start();
  QCoro::Task<> dispose();
  // Sends a waiting push and waits (at most 5 s) for the running cycle.
  QCoro::Task<> quiesce();
  void onAppResumed();
  void ensureLive();
  bool isStarted() const { return started_; }
  bool isStopped() const { return stopped_; }
  int epoch() const { return epoch_; }
  // Whether work begun at `epoch` is to be dropped: the engine is gone, or was
  // stopped or restarted since.
  static bool stale(const QPointer<SyncEngine>& self, int epoch) { return !self || self->epoch() != epoch; }

  // ---- cycle
  QCoro::Task<> syncNow();
  // One push outside the cycle (the held-push wait does not gate it).
  QCoro::Task<> push(std::optional<int> epoch = std::nullopt);
  // Applies rows of a registered table as one pulled page, as the pull does
  // (rows of another clinic dropped, pending records kept, failures fetched
  // again later): pages that came by another way than the pull, and the
  // measure of applying apart from fetching.
  QCoro::Task<> applyPulledPage(QString remoteTable, std::vector<Json> rows);
  bool isRunning() const { return running_; }
  bool isBackingOff() const;
  std::optional<DateTime> retryAt() const { return retryAt_; }
  int failures() const { return failures_; }

  // ---- the repository contract (sync_contract.h), and what a few features need besides
  void assertCanWrite(const QString& remoteTable, const GenerationStamp& job = {}) const override;
  QCoro::Task<> enqueueUpsert(QString remoteTable, QString rowId, Json payload, LocalWrite localWrite = {},
                              GenerationStamp job = {}) override;
  QCoro::Task<> enqueueUpserts(QString remoteTable, std::vector<QueuedUpsert> rows, LocalWrite localWrite,
                               bool audited = true, GenerationStamp job = {}) override;
  QCoro::Task<bool> hasPending(QString remoteTable, QString rowId) override;
  QCoro::Task<> pushNow() override { return push(); }
  // Queues an insert of a visit record that must not overwrite a server copy.
  QCoro::Task<> enqueueInsert(QString rowId, Json payload, GenerationStamp job = {});
  QCoro::Task<bool> hasQueued(QString remoteTable, QString rowId);
  QCoro::Task<std::vector<Json>> pendingUpserts(QString rowId);
  QCoro::Task<QSet<QString>> queuedRowIds(QString remoteTable);
  QCoro::Task<int> rewriteQueuedUpserts(QString rowId, std::function<std::optional<Json>(const Json&)> rewrite);
  using DiscardListener = std::function<QCoro::Task<>(QString rowId, std::vector<Json> payloads)>;
  void onDiscarded(DiscardListener listener);
  QCoro::Task<int> parkedChangeCount();
  // While the hold lives, what this device writes into other features for
  // the patient is the record's signing's: noted, and queued behind its
  // signature until the server has it (data/sync/signing_side_rows.h).
  std::shared_ptr<void> holdSideWrites(QString recordId, QString patientId);
  // Records an export in the audit log, or another step a person took that
  // no row's change shows (`operation` names it, `summary` says what it concerned).
  QCoro::Task<> recordAuditNote(QString clinicId, QString entityTable, QString rowId, std::optional<QString> userId,
                                QString operation = QStringLiteral("export"),
                                std::optional<QString> summary = std::nullopt);

  // ---- changes the clinic's record did not keep (data/sync/take_backs.h)
  // The ones not yet seen, the newest first, then the last ones seen.
  QCoro::Task<std::vector<take_backs::TakenBack>> takenBackChanges();
  // The member has read them: the badge and the notice stop telling them.
  QCoro::Task<> markTakenBackSeen();

  // ---- values changed here and on another device (data/sync/both_changed.h)
  // Every value waiting for the member's choice, the oldest first.
  QCoro::Task<std::vector<both_changed::WaitingValue>> bothChangedValues();
  // Keeps the member's value (`mine`) or the other device's: the choice is
  // made once; a value no longer waiting changes nothing.
  QCoro::Task<> keepBothChanged(QString id, bool mine);

  // ---- server clock
  QCoro::Task<> probeServerClock(bool force = false);

  // ---- pull (sync_engine_pull.cpp)
  static QString checkpointKey(const QString& table, bool lab) { return pullCheckpointKey(table, lab); }
  static bool tableInScope(const QString& table, bool lab) { return pullTableInScope(table, lab); }
  // Completes once "clinic_settings" counts as pulled.
  QCoro::Task<> firstCompletedPullOf();
  // The next pull of the table starts from the beginning.
  QCoro::Task<> forgetPull(QString table);
  // After the local clinic data was wiped.
  QCoro::Task<> resetLocalState();
  QCoro::Task<> forgetSavedSync();
  QCoro::Task<int> unsyncedChangeCount();
  QCoro::Task<> markLabScoped(QString table);
  QCoro::Task<bool> hasLabMark();

  // ---- realtime (sync_engine_realtime.cpp)
  RealtimeTransport transport() const;
  static QString broadcastTopic(const QString& clinicId) { return QStringLiteral("clinic:") + clinicId; }
  static Micros realtimeRetryDelay(int failures);
  QCoro::Task<> applyRealtimeEvent(bool isDelete, Json record, Json oldRecord, QString table);
  // The shell calls it whenever the clinic session changed; a new seat (lab
  // or not) rebuilds the channel.
  void onSeatMaybeChanged();
  // The shell settles local rows for a new seat (lab or not) here.
  std::function<QCoro::Task<>(bool lab)> onSeatSettle;

  // ---- parked changes (sync_engine_parked.cpp)
  // A change may be discarded only by its author (the signed-in member named
  // by every audit entry of the record made since the change was queued) or
  // by a member the predicate says holds the manager/owner right. None: only
  // the author.
  void setMayDiscardOthers(std::function<bool()> mayDiscardOthers) { mayDiscardOthers_ = std::move(mayDiscardOthers); }
  // `canDiscard` of each problem also says whether the signed-in member may discard it.
  QCoro::Task<std::vector<OutboxProblem>> outboxProblems(int limit = 20);
  // `notRefused` too when the signed-in member may not discard the change.
  QCoro::Task<OutboxDiscard> discardOutboxRow(qint64 id);
  QCoro::Task<int> retryParked();
  // A full sync the person waits for.
  QCoro::Task<> retrySync();

  // ---- pure rules
  static Micros syncRetryDelay(int failures);
  static FallbackAction fallbackAction(const std::optional<DateTime>& lastSyncedAt,
                                       const std::optional<DateTime>& lastPushAt, bool live, const DateTime& now,
                                       int pending);
  static bool realClinic(const QString& clinicId);

  const HeldPushBackoff& heldPushBackoffState() const { return heldBackoff_; }
  const HeldProof& heldProof() const { return heldProof_; }

 private:
  struct PushRun;
  struct ReadyBatch;

  DateTime deviceNow() const;
  DateTime retryNow() const;
  DateTime heldNow() const;
  QString clinicId() const;
  std::optional<QString> userId() const;
  void publish(SyncSnapshot snapshot) { status_.publish(std::move(snapshot)); }
  void mirrorStatus();

  // lifecycle
  QCoro::Task<> loadSavedSync(int epoch);
  void onConnectivity(const QStringList& kinds);
  QCoro::Task<> checkAfterNoConnection(int serial);
  void onTokenRefreshed();
  void resetHeld();

  // cycle
  QCoro::Task<> request(bool cutBackoff, bool full);
  QCoro::Task<> run();
  void backOff();
  void endBackoff(bool failures = false);
  void onBackoffEnded();
  void onFallbackTick();
  QCoro::Task<> saveSync(DateTime at, int epoch);
  void setLive(bool live);
  bool clockMoved() const;
  CallOptions bounded(bool read);
  QCoro::Task<> pullAll(int epoch);
  int tablesInScope() const;

  // pull
  std::vector<std::shared_ptr<SyncTableHandler>> scopedHandlers(bool lab) const;
  QCoro::Task<bool> firstDownload(QStringList tables, bool lab);
  QCoro::Task<> pullFeed(std::vector<std::shared_ptr<SyncTableHandler>> handlers, int epoch, QSet<QString> labMarked,
                         bool lab);
  QCoro::Task<> pullTable(std::shared_ptr<SyncTableHandler> handler, int epoch, bool restart, bool lab);
  QCoro::Task<> pullRest(std::vector<std::shared_ptr<SyncTableHandler>> handlers, int epoch, QSet<QString> labMarked,
                         bool lab);
  QCoro::Task<> retryUnapplied(std::vector<std::shared_ptr<SyncTableHandler>> handlers, int epoch, bool lab);
  // Applies a page of rows of the handler's table, pulled or announced by
  // `source`, in one transaction. Rows of another clinic or without a
  // readable stamp are dropped and logged; rows with a pending local change
  // are skipped; a row that fails waits under `key` for the next pass.
  // Answers, per row, whether it is done with (applied, dropped or skipped)
  // rather than failed. `alongside` (a cursor or checkpoint) commits in the
  // page's transaction.
  QCoro::Task<std::vector<bool>> applyPage(std::shared_ptr<SyncTableHandler> handler, std::vector<Json> rows,
                                           QString key, QString source, LocalWrite alongside = {});
  QCoro::Task<std::optional<DateTime>> checkpoint(QString key);
  QCoro::Task<Json> feedCursor(QString key);
  QCoro::Task<> setFeedCursor(QString key, Json cursor, std::optional<DateTime> latest);
  void rememberOverlap(const QString& key, AppliedStamps applied, const std::optional<DateTime>& watermark);
  void recordPass(const QSet<QString>& pulled, const QMap<QString, QString>& refusals, const QStringList& tables);
  void setPullRefused(const QMap<QString, QString>& refused);
  void reportRefusal(const QString& table, const QString& code);
  void completePullWaiters();
  QCoro::Task<> clearLabMark(QString table);
  QCoro::Task<QSet<QString>> labMarkedTables();
  QCoro::Task<> fillLabSeatPatients(int epoch);
  QCoro::Task<> publishUnapplied();
  QCoro::Task<> saveUnapplied(QString key);
  QCoro::Task<> loadUnapplied();
  void resetPullState();

  // realtime
  void rebuildRealtime();
  void onRealtimeStatus(RealtimeChannel* channel, RealtimeChannelStatus status, bool broadcast, const QString& error);
  void scheduleRealtimeRetry(const QString& error);
  QCoro::Task<> onBroadcast(Json message);
  QCoro::Task<> onTableChange(Json change);
  bool channelSeatStale() const;
  void stopRealtime();

  // outbox
  QCoro::Task<> enqueue(QString remoteTable, QString rowId, QString operation, Json payload, LocalWrite localWrite,
                        bool audited, GenerationStamp job);
  void freshWrite();
  void schedulePush();
  QCoro::Task<> refreshPending();
  // The bookkeeping after a committed write (pending count, push timer). The
  // write stands whatever happens here: a failure is logged, never reported
  // to the writer, who would take a committed write for a failed one.
  QCoro::Task<> afterCommit();

  // push
  QCoro::Task<> pushRun(bool cyclePush, int epoch);
  // `heldFor`: why the server refused it, when it did.
  QCoro::Task<PushOutcome> pushOne(OutboxEntry row, std::vector<ScopeRefusal>& scopeRefusals, HeldCause& heldFor);
  // A change refused as changed on two devices of a row the server holds
  // replaced by another: carried over to that row by its handler
  // (SyncTableHandler::carryOver); false where the row stands for itself.
  QCoro::Task<bool> carriedToSuccessor(OutboxEntry row);
  // After a stale-write refusal: the record's queued writes from `row` on
  // leave the outbox and the server's copy takes their place, in one unit.
  // False when the copy could not be fetched or applied (nothing changes then).
  // The member is told what the server's copy says stands, or `stands` where
  // the refusal said it (a line kept as its signed record is).
  QCoro::Task<bool> takeServerRow(OutboxEntry row, std::optional<Json> stands = std::nullopt);
  // A row the server never held, refused for what it belongs to (signed or
  // completed there, or removed: `stands`, as take_backs::causeOf reads it):
  // it leaves this device with its queued changes, removed here as the
  // server has none, and its member is told; false when it could not be
  // taken back.
  QCoro::Task<bool> takeBackNeverHeld(OutboxEntry row, Json stands);
  // After a "QV409" refusal of `row`: the server's row is taken, and the
  // member's values of `columns` wait beside the server's for a choice
  // (data/sync/both_changed.h), in one unit. False when the copy could not be
  // fetched or applied (nothing changes then).
  QCoro::Task<bool> keepBothValues(OutboxEntry row, QStringList columns);
  void publishBothChanged(int waiting);
  // The server's row of the id, none when it holds none; throws when it cannot be read.
  QCoro::Task<std::optional<Json>> serverCopy(QString table, QString rowId);
  // The same, never throwing: whether the server answered (a row or none),
  // and logged when it did not.
  struct AskedCopy {
    bool answered = false;
    std::optional<Json> row;
  };
  QCoro::Task<AskedCopy> fetchedServerCopy(QString table, QString rowId);
  // The last stamp a push of this engine gave its rows.
  std::optional<DateTime> lastPushStamp_;
  QCoro::Task<> pushAlone(PushRun& run, OutboxEntry row);
  QCoro::Task<> sendBatch(ReadyBatch batch, std::function<void()> onItsWay);
  QCoro::Task<> recordTransient(std::vector<qint64> ids, QString description);
  QCoro::Task<> holdTogether(std::vector<OutboxEntry> rows, const std::exception& error, bool keepCountdown);
  QCoro::Task<> countDownScopeRefusals(const std::vector<ScopeRefusal>& refusals, const QSet<QString>& landed);
  QSet<QString> serverLacks() const;
  void learnServerLacks(const QString& table, const QString& code);
  void landed(const QString& table) { heldProof_.landed(table); }

  Database& db_;
  BackendClient& backend_;
  SyncEngineHooks hooks_;
  std::shared_ptr<SyncTimers> timers_;
  QHash<QString, std::shared_ptr<SyncTableHandler>> handlers_;
  SyncStatus status_;
  QMetaObject::Connection mirror_;
  SyncRequestCount requests_;

  bool started_ = false;
  bool stopped_ = false;
  struct SideWrites {
    QString recordId;
    QString patientId;
  };
  std::shared_ptr<const SideWrites> sideWrites_;
  // The signing a change of `remoteTable` with `payload` is a side write of, if any.
  std::optional<QString> sideWriteOf(const QString& remoteTable, const Json& payload) const;
  int epoch_ = 0;
  bool running_ = false;
  bool pushWanted_ = false;
  bool fullWanted_ = false;
  int failures_ = 0;
  std::optional<DateTime> retryAt_;
  std::unique_ptr<SyncTimer> retryTimer_;
  std::optional<DateTime> lastPushAt_;
  std::shared_ptr<SyncCompletion> cycleDone_;
  std::shared_ptr<SyncCompletion> firstCycle_;
  std::shared_ptr<SyncCompletion> savedSyncLoad_;
  bool probeNext_ = false;
  bool watchNext_ = false;
  std::unique_ptr<SyncTimer> fallbackTimer_;
  QMetaObject::Connection connectivitySub_;
  AuthSubscription authSub_;
  std::optional<QStringList> lastConnectivity_;
  int connectivitySerial_ = 0;

  std::unique_ptr<SyncTimer> pushGatherTimer_;
  int freshWrites_ = 0;
  QHash<QString, DiscardListener> discardListeners_;
  std::function<bool()> mayDiscardOthers_;
  HeldProof heldProof_;
  HeldPushBackoff heldBackoff_;
  QSet<QString> reportedPullRefusals_;

  // pull, realtime
  QStringList handlerOrder_;
  SyncPullState pull_;
  SyncRealtimeState realtime_;
  std::optional<DateTime> probeAnchor_;
  Micros probeAnchorMonotonic_{0};
};

}  // namespace qiv
