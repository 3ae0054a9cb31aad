#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class ServiceRegistry;

// One session start in progress: others (the clinic-change restart) wait
// for it to end.
class SessionStartRun : public QObject {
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

// What runs for the signed-in member's clinic, from a sign-in (or a start
// with a stored sign-in) to the sign-out: the clinic session is loaded, the
// device's local data is settled for that clinic (another clinic's data is
// wiped first), every repository is woken so that the sync engine knows its
// table, and the sync engine starts. A sign-out stops it all and clears the
// session.
//
// Starts are not serialised: a second start repeats the steps, and a stop
// that overtakes a start ends it at its next check (the stop counter).
class SessionServices : public QObject {
  Q_OBJECT
 public:
  static inline const QString kTag = QStringLiteral("Sync");

  explicit SessionServices(ServiceRegistry& registry, QObject* parent = nullptr);
  ~SessionServices() override;

  // Last on the start-up road: starts the services for a stored sign-in,
  // then follows the backend's sign-ins and sign-outs. Never fails.
  QCoro::Task<> followAuthWithSync();
  // Completes when this start is done, with its failure.
  QCoro::Task<> startSync();
  QCoro::Task<> stopSync();
  // Asks for an immediate sync when the engine exists.
  void syncAfterDeviceWrite();

  // The clinic the services were started for; none while stopped or after a
  // failed wipe.
  const std::optional<QString>& sessionClinic() const { return sessionClinic_; }
  int stopCounter() const { return stopCounter_; }
  bool isStarting() const { return running_ != nullptr; }
  // Waits for the start in progress, if any; its failure is not passed on.
  QCoro::Task<> awaitRunningStart();

 Q_SIGNALS:
  // A start reached the running state (the sync engine started).
  void started(const QString& clinicId);
  void stopped();

 private:
  QCoro::Task<> startBody();
  void onAuthEvent(int event);
  void startReportKicker();

  ServiceRegistry& registry_;
  std::shared_ptr<SessionStartRun> running_;
  std::optional<QString> sessionClinic_;
  int stopCounter_ = 0;
  bool identityListenerInstalled_ = false;
  bool following_ = false;
  QMetaObject::Connection seatChanges_;
};

// The repositories that a session start builds before the first sync, so
// that each registers its table handler with the sync engine, in the order
// they were added. Each feature's registration adds its own:
//
//   registry.get<SessionWakers>().add<ReceiptPrintRepository>();
//
// Lab members get only those added with `forLabMember`.
class SessionWakers {
 public:
  struct Waker {
    bool forLabMember = false;
    std::function<void(ServiceRegistry&)> wake;
  };
  template <typename T>
  void add(bool forLabMember = false);
  const std::vector<Waker>& all() const { return wakers_; }

 private:
  std::vector<Waker> wakers_;
};

}  // namespace qiv

#include "core/di/service_registry.h"

template <typename T>
void qiv::SessionWakers::add(bool forLabMember) {
  wakers_.push_back({forLabMember, [](ServiceRegistry& registry) { (void)registry.get<T>(); }});
}
