/*
 * Sets fakes and real classes around one movable clock for the alert tests. AlertRig builds them
 * in dependency order and runs the notification service's init, but leaves the center unstarted
 * until startCenter. Read and dismiss calls change the matching receipt in the store, which then
 * publishes the whole receipt list to the watches still alive. Tests steer by setting public
 * fields such as now, patientMode and the desktop's flags, which are read at the moment they are
 * needed.
 */
#pragma once

// The member's alerts without a database: a store of alerts and receipts in
// memory that publishes to its watches as the real one does, an owner's
// session and access rules, the device's preferences in a temporary folder,
// and the app's notification service over a desktop that records what it
// shows and answers permission as told. Time stands still until moved.

#include "core/utils/value_watch.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/alerts/alert_center.h"
#include "data/notifications/desktop_notifier.h"
#include "data/notifications/notification_service.h"
#include "data/session/clinic_session.h"
#include "data/settings/alert_prefs.h"
#include "domain/alerts/alert_repository.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"
#include "support/test_gate.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <vector>

namespace qiv::test {

// Tests may edit open and receipts directly, but the watches hear of it only through setOpen or
// publishReceipts. The save, resolve and purge calls do nothing, so a test that expects an alert
// to close must set the open list itself.
class MemoryAlertStore : public AlertRepository {
 public:
  // Takes a function and not a time, so each receipt is stamped with the time at that call, even
  // after the test has moved the clock.
  explicit MemoryAlertStore(std::function<DateTime()> now) : now_(std::move(now)) {}

  QList<Alert> open;
  QList<AlertReceipt> receipts;
  QList<QStringList> markReadCalls;
  int dismissCalls = 0;

  void setOpen(QList<Alert> alerts) {
    open = std::move(alerts);
    // The callers own the watches. An entry turns null when its watch is destroyed and is then
    // skipped.
    for (const auto& w : alertWatches_)
      if (w) w->publish(open);
  }
  void publishReceipts() {
    for (const auto& w : receiptWatches_)
      if (w) w->publish(receipts);
  }
  // Finds the receipt of this alert and user, or appends one with neither time set. The reference
  // points into the list, so use it before anything else is appended.
  AlertReceipt& receiptOf(const QString& alertId, const QString& userId) {
    for (AlertReceipt& r : receipts)
      if (r.alertId == alertId && r.userId == userId) return r;
    receipts.append({alertId, userId, std::nullopt, std::nullopt});
    return receipts.last();
  }

  QCoro::Task<QList<Alert>> getAlerts() override { co_return QList(open); }
  std::unique_ptr<ValueWatch<QList<Alert>>> watchAlerts() override {
    auto w = std::make_unique<ValueWatch<QList<Alert>>>();
    w->publish(open);
    // Only a guarded pointer is kept, because ownership passes to the caller with the return.
    alertWatches_.push_back(w.get());
    return w;
  }
  QCoro::Task<> save(Alert) override { co_return; }
  QCoro::Task<> saveAll(QList<Alert>) override { co_return; }
  QCoro::Task<> resolve(QString, DateTime) override { co_return; }
  QCoro::Task<> resolveAll(QStringList, DateTime) override { co_return; }
  QCoro::Task<int> purgeResolvedBefore(DateTime) override { co_return 0; }
  // The user id is ignored: each watch gets the receipts of all users.
  std::unique_ptr<ValueWatch<QList<AlertReceipt>>> watchReceipts(QString) override {
    auto w = std::make_unique<ValueWatch<QList<AlertReceipt>>>();
    w->publish(receipts);
    receiptWatches_.push_back(w.get());
    return w;
  }
  // Two new ids in one call add one entry to markReadCalls and two receipts, yet publish once,
  // after both are stamped.
  QCoro::Task<> markRead(QStringList ids, QString userId) override {
    markReadCalls.append(ids);
    for (const QString& id : ids) receiptOf(id, userId).readAt = now_();
    publishReceipts();
    co_return;
  }
  QCoro::Task<> dismiss(QString id, QString userId) override {
    ++dismissCalls;
    receiptOf(id, userId).dismissedAt = now_();
    publishReceipts();
    co_return;
  }
  QCoro::Task<> undismiss(QString id, QString userId) override {
    AlertReceipt& r = receiptOf(id, userId);
    // Undoing a dismissal leaves the receipt in place and marked read as of now, so the alert does
    // not come back as unread.
    r.dismissedAt.reset();
    r.readAt = now_();
    publishReceipts();
    co_return;
  }

 private:
  std::function<DateTime()> now_;
  std::vector<QPointer<ValueWatch<QList<Alert>>>> alertWatches_;
  std::vector<QPointer<ValueWatch<QList<AlertReceipt>>>> receiptWatches_;
};

// The desktop: what it showed, how often it was asked for permission, and
// (when told to hold) shows that wait until released.
class RecordingDesktop : public DesktopNotifier {
 public:
  bool starts = true;
  // An empty value is a third answer beside yes and no, and both permission calls pass it on as it
  // is.
  std::optional<bool> grants = true;
  bool holdShows = false;
  // The system's permission dialog answers only when told to.
  bool holdAnswer = false;
  int permissionRequests = 0;
  std::vector<DesktopNotification> shown;

  QCoro::Task<bool> initialize() override { co_return starts; }
  QCoro::Task<std::optional<QString>> launchPayload() override { co_return std::nullopt; }
  QCoro::Task<> schedule(DesktopNotification, DateTime) override { co_return; }
  QCoro::Task<> show(DesktopNotification n) override {
    // Recorded before the wait, so a test can see a held notification while its show is still
    // pending.
    shown.push_back(n);
    if (holdShows) co_await qCoro(&release_, &TestGate::opened);
  }
  QCoro::Task<> cancel(int) override { co_return; }
  QCoro::Task<> cancelAllPending() override { co_return; }
  QCoro::Task<QList<int>> pendingIds() override { co_return QList<int>{}; }
  QCoro::Task<> cancelAll() override { co_return; }
  QCoro::Task<std::optional<bool>> permissionGranted() override { co_return grants; }
  QCoro::Task<std::optional<bool>> requestPermission() override {
    ++permissionRequests;
    if (holdAnswer) co_await qCoro(&answer_, &TestGate::opened);
    // Read after the wait, so a test can still change the answer while the request is held.
    co_return grants;
  }
  void answerSoon() { answer_.openSoon(); }
  void release() { release_.openSoon(); }

 private:
  TestGate answer_;
  TestGate release_;
};

// Members are built in the order they are declared, and later ones are constructed from earlier
// ones. Keep that order when adding a field.
struct AlertRig {
  explicit AlertRig(bool desktopStarts = true) {
    session.clinicId = QStringLiteral("clinic-1");
    session.userId = QStringLiteral("user-1");
    session.role = UserRole::owner;
    session.isOwner = true;
    session.status = MemberStatus::active;
    session.scopeKnown = true;
    session.bumpRevision();
    // Must be set before init runs, because initialize() answers with this flag.
    desktop.starts = desktopStarts;
    runTask(service.init());
  }
  // Stops the center in the destructor's body, while the store, session and clock it was given
  // still exist.
  ~AlertRig() { runTask(center.stop()); }

  // Kept apart from the constructor so a test can fill the store or change the session first.
  // Without a user the center is started with an empty id.
  void startCenter() { runTask(center.start(store, session.userId.value_or(QString()))); }

  DateTime now = DateTime::utc(2024, 5, 6, 8, 0);
  std::function<DateTime()> clock = [this] { return now; };
  ClinicSession session;
  Permissions permissions{session};
  Access access{permissions};
  MemoryAlertStore store{clock};
  TempPreferences preferences;
  AlertPrefs prefs{preferences.prefs()};
  RecordingDesktop desktop;
  bool patientMode = false;
  NotificationService service{desktop, NotificationService::Hooks{{}, {}, [this] { return patientMode; }, clock}};
  AlertCenter center{access, session, clock};
};

// The id carries the same clinic prefix as the rig's session, while the dedupe key stays bare: "a"
// gives the id "clinic-1:a" and the key "a".
inline Alert rigAlert(const QString& id, AlertKind kind, const DateTime& raised, const QString& label = {},
                      Json args = Json::object()) {
  Alert a;
  a.id = QStringLiteral("clinic-1:") + id;
  a.kind = kind;
  a.dedupeKey = id;
  a.label = label;
  a.args = std::move(args);
  a.raisedAt = raised;
  return a;
}

}  // namespace qiv::test
