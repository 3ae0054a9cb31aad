#pragma once

#include "core/utils/date_time.h"
#include "domain/alerts/alert_rules.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class AlertRepository;
class ClinicSession;
class Database;
class SyncTimer;
class SyncTimers;
struct AlertFactSeams;

// The replaceable parts; the defaults read the clinic settings and wait
// for no sync engine.
struct AlertEngineOptions {
  // Timers and the clock; none: Qt's timers and the app's clock.
  SyncTimers* timers = nullptr;
  std::function<QSet<QString>()> mutedKinds;
  WorksOn worksOn;
  std::function<int()> overdueDays;
  // The sync engine's first full cycle since its start; none when there is
  // no sync engine to wait for.
  std::function<std::optional<QCoro::Task<>>()> firstCycle;
  // The sync engine is busy pulling and in no error.
  std::function<bool()> stillPulling;
  Micros syncWaitStep = std::chrono::seconds(45);
  Micros syncWaitLimit = std::chrono::seconds(600);
  Micros interval = std::chrono::seconds(600);
  Micros debounce = std::chrono::seconds(2);
};

// The passes of one chain: every caller of `evaluate` waits for the one
// running chain (a coroutine cannot be awaited twice).
class AlertPassChain : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  void finish() {
    done = true;
    Q_EMIT finished();
  }
 Q_SIGNALS:
  void finished();
};

// Raises alerts from the clinic's own local tables: reads facts, hands them
// to the alert rules, drops muted kinds and reconciles the drafts with the
// stored alerts (one open alert per condition, the same id on every device).
// Passes run 2 s after a change of a watched table or of the clinic settings,
// every 600 s and on request, one chain of passes at a time; the first waits
// for the sync engine's first cycle (checked every 45 s, at most 600 s), so a
// device that has not pulled yet does not resolve what others raised.
class AlertEngine : public QObject {
  Q_OBJECT
 public:
  static inline const QString kTag = QStringLiteral("Alerts");

  using Options = AlertEngineOptions;

  // A closed alert comes back with its old raise time when its condition
  // returns within this long; later it is raised anew.
  static constexpr Micros kReopenWindow = std::chrono::seconds(1800);
  static constexpr Micros kPurgeAfter = std::chrono::hours(24 * 30);

  AlertEngine(AlertRepository& repository, Database& db, ClinicSession& session, const AlertFactSeams* seams,
              Options options = {}, QObject* parent = nullptr);
  ~AlertEngine() override;

  // Starts watching for the signed-in clinic. Without a sync engine to wait
  // for it completes after the first chain of passes; otherwise at once.
  QCoro::Task<> start();
  // Back to idle: timers, watches and the settings listener end; a pass
  // already running finishes.
  QCoro::Task<> stop();
  // Asks for a pass; completes with the running chain.
  QCoro::Task<> evaluate();
  // Brings the stored alerts in line with the drafts.
  QCoro::Task<> reconcile(std::vector<AlertDraft> drafts, DateTime now);

  bool isStopped() const { return stopped_; }
  bool isHolding() const { return holding_; }
  bool isWatching() const { return bool(tableWatch_); }
  // A chain of passes is running.
  bool isEvaluating() const { return bool(chain_); }
  // Passes that read facts (not those that returned at once).
  int passCount() const { return passes_; }

 Q_SIGNALS:
  // After each pass that read facts, whether it failed or not.
  void passFinished();

 private:
  QCoro::Task<> runChain(std::shared_ptr<AlertPassChain> chain);
  QCoro::Task<> pass();
  QCoro::Task<> passBody(DateTime now);
  void scheduleEvaluate();
  void requestEvaluate();
  void cancelWatches();
  void openAfterSync(int generation);
  void checkSync(int generation);
  QCoro::Task<> awaitFirstCycle(QCoro::Task<> cycle, int generation);
  QString clinicId() const;
  bool isMuted(AlertKind kind, const QSet<QString>& muted) const;

  AlertRepository& repository_;
  Database& db_;
  ClinicSession& session_;
  const AlertFactSeams* seams_;
  Options options_;
  std::unique_ptr<SyncTimers> ownTimers_;
  SyncTimers* timers_;

  bool stopped_ = false;
  int generation_ = 0;
  bool holding_ = false;
  Micros waited_{0};
  std::unique_ptr<SyncTimer> periodic_;
  std::unique_ptr<SyncTimer> debounce_;
  std::unique_ptr<SyncTimer> syncWait_;
  QMetaObject::Connection tableWatch_;
  QMetaObject::Connection settingsWatch_;
  std::shared_ptr<AlertPassChain> chain_;
  bool rerun_ = false;
  int passes_ = 0;
};

}  // namespace qiv
