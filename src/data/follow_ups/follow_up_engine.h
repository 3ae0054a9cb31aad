#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class Database;
class SyncTimer;
class SyncTimers;
class TableWatch;
struct FollowUpWrapupKey;
template <typename T>
class WatchedQuery;

// Keeps the clinic's automatic follow-ups up to date: one pass a few seconds
// after the last change that feeds them, and every ten minutes, never two at
// once, held back while the first sync of the session still pulls (for at
// most 630 s). What a pass does is handed in; the engine owns only when.
class FollowUpEngine : public QObject {
  Q_OBJECT

 public:
  struct Deps {
    SyncTimers* timers = nullptr;
    std::function<QString()> clinicId;
    // Whether the signed-in member may write follow-ups (no lab seat).
    std::function<bool()> mayWrite;
    // Reads, rules, reconciliation and writes; may throw.
    std::function<QCoro::Task<>()> pass;
    // Whether the sync engine's first cycle is still to end (false when there
    // is no sync engine); it calls syncCycleEnded() when it does.
    std::function<bool()> awaitsFirstCycle;
    // The sync engine's first cycle, none without a sync engine; used instead
    // of the two above when given (its end or failure opens the wait).
    std::function<std::optional<QCoro::Task<>>()> firstCycle;
    std::function<bool()> stillPulling;
    // When given, what a pass reads is watched while the engine runs: the
    // clinic's appointments, plans, plan lines and patients, its signed
    // wrap-ups (only when one is signed, removed or changes what it says),
    // and the clinic settings.
    Database* db = nullptr;
  };
  // The app's engine takes its timers and clock from the registry under this name.
  static inline const QString kTimers = QStringLiteral("followUps");
  static constexpr std::chrono::milliseconds kWaitStep{45'000};
  static constexpr std::chrono::milliseconds kMaxWait{600'000};
  static constexpr std::chrono::milliseconds kInterval{600'000};
  static constexpr std::chrono::milliseconds kDebounce{3'000};

  explicit FollowUpEngine(Deps deps, QObject* parent = nullptr);
  ~FollowUpEngine() override;

  // Arms the timers; without a first sync cycle to wait for, completes after
  // the first pass run.
  QCoro::Task<> start();
  // Disarms at once; a pass that runs finishes, and no rerun follows.
  void stop();
  // Completes when the pass run covering this request has ended; a request
  // during a pass makes exactly one more.
  QCoro::Task<> evaluate();
  // Something a pass reads changed: one pass 3 s after the last such call.
  void scheduleEvaluate();
  // The sync engine's first cycle ended (with or without an error).
  void syncCycleEnded();

  bool isStopped() const { return stopped_; }
  bool isWaitingForSync() const { return waitingForSync_; }
  int passesRun() const { return passesRun_; }

 Q_SIGNALS:
  void passesEnded();

 private:
  QCoro::Task<> runPasses();
  void checkSyncWait(qint64 generation);
  void openAfterSync(qint64 generation);
  QCoro::Task<> awaitFirstCycle(QCoro::Task<> cycle, qint64 generation);
  void listen(const QString& clinicId);
  void cancelWatches();

  Deps deps_;
  std::unique_ptr<SyncTimer> periodic_;
  std::unique_ptr<SyncTimer> debounce_;
  std::unique_ptr<SyncTimer> wait_;
  std::unique_ptr<TableWatch> tables_;
  std::unique_ptr<WatchedQuery<QList<FollowUpWrapupKey>>> wrapups_;
  std::optional<QList<FollowUpWrapupKey>> lastWrapups_;
  QMetaObject::Connection settings_;
  std::chrono::milliseconds waited_{0};
  bool running_ = false;
  bool rerun_ = false;
  bool waitingForSync_ = false;
  bool stopped_ = false;
  qint64 generation_ = 0;
  int passesRun_ = 0;
};

}  // namespace qiv
