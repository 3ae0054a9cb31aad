#pragma once

#include "core/utils/value_watch.h"
#include "domain/team/device_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;
class DeviceTelemetry;
class BackendClient;

// This install in the clinic's device registry, for as long as a session
// runs: at the start it reports its facts (which binds the session to its
// row), then it follows the registry; once the owner removed this install,
// it pushes what it still holds, wipes the clinic's data and signs out.
class DeviceRemovalWatch : public QObject {
  Q_OBJECT

 public:
  struct Steps {
    std::function<QCoro::Task<>()> push, wipe, afterWipe, signOut;
    // The clinic whose data the device holds.
    std::function<std::optional<QString>()> localDataClinic;
  };

  DeviceRemovalWatch(DeviceRepository& devices, ClinicSession& session, DeviceTelemetry& telemetry,
                     BackendClient& backend, Steps steps, QObject* parent = nullptr);
  ~DeviceRemovalWatch() override;

  void start();
  void stop();

 Q_SIGNALS:
  // The removal ran to its end (signed out, or stopped by a failed wipe).
  void removalEnded(bool signedOut);

 private:
  QCoro::Task<> check();

  DeviceRepository& devices_;
  ClinicSession& session_;
  DeviceTelemetry& telemetry_;
  BackendClient& backend_;
  Steps steps_;
  std::unique_ptr<ValueWatch<QList<DeviceRecord>>> watch_;
  bool checking_ = false;
  bool again_ = false;
  bool removing_ = false;
};

}  // namespace qiv
