/*
 * Watches the clinic's device rows and runs the removal steps once this install's own row calls
 * for it. Each update of the watch launches check as a detached coroutine; checking_ and again_
 * keep one pass running at a time, and removing_ bars a second removal until the next start.
 */
#include "app/session/device_removal_watch.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/session/clinic_session.h"
#include "data/team/device_removal.h"
#include "data/team/device_telemetry.h"

#include <QPointer>

namespace qiv {
namespace {
const QString kDeviceRemovalWatchTag = QStringLiteral("DeviceRemoval");
}

DeviceRemovalWatch::DeviceRemovalWatch(DeviceRepository& devices, ClinicSession& session, DeviceTelemetry& telemetry,
                                       BackendClient& backend, Steps steps, QObject* parent)
    : QObject(parent),
      devices_(devices),
      session_(session),
      telemetry_(telemetry),
      backend_(backend),
      steps_(std::move(steps)) {}

DeviceRemovalWatch::~DeviceRemovalWatch() = default;

void DeviceRemovalWatch::start() {
  stop();
  removing_ = false;
  startDetached(telemetry_.report(backend_), kDeviceRemovalWatchTag, QStringLiteral("device report"));
  watch_ = devices_.watchClinicDevices();
  connect(watch_.get(), &ValueWatchBase::updated, this,
          [this] { startDetached(check(), kDeviceRemovalWatchTag, QStringLiteral("registry check")); });
}

void DeviceRemovalWatch::stop() { watch_.reset(); }

QCoro::Task<> DeviceRemovalWatch::check() {
  // Updates that arrive during a pass collapse into one more pass: three of them leave again_ set
  // just the same as one.
  if (checking_) {
    again_ = true;
    co_return;
  }
  QPointer<DeviceRemovalWatch> self(this);
  checking_ = true;
  do {
    again_ = false;
    if (!watch_ || !watch_->value() || removing_) break;
    // A copy, because the watch may change or be reset while the loop awaits.
    const QList<DeviceRecord> rows = *watch_->value();
    // Stays empty when no row is this device's own.
    std::optional<DeviceServerStatus> status;
    for (const DeviceRecord& row : rows) {
      const bool own = co_await devices_.isOwnDeviceRow(row.deviceId, row.userId);
      if (!self) co_return;
      if (own) status = DeviceServerStatus{session_.clinicId, row.userId, row.revoked};
    }
    const std::optional<QString> local = steps_.localDataClinic ? steps_.localDataClinic() : std::nullopt;
    // In a do-while, continue goes to the again_ test, so a pass with nothing due repeats only if
    // an update came meanwhile.
    if (!DeviceRemoval::due(session_.clinicId, true, local, status, session_.userId)) continue;
    removing_ = true;
    AppLogger::info(kDeviceRemovalWatchTag, QStringLiteral("this device was removed from the clinic"));
    const DeviceRemovalOutcome outcome =
        co_await DeviceRemoval::run(steps_.push, steps_.afterWipe, steps_.signOut, steps_.wipe);
    if (!self) co_return;
    Q_EMIT removalEnded(outcome == DeviceRemovalOutcome::signedOut);
  } while (again_);
  checking_ = false;
}

}  // namespace qiv
