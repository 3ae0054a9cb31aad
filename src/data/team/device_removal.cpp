/*
 * Decides whether a removed install must clear itself, and carries that out in a fixed order: last
 * push, local wipe, sign-out. The due() check works purely on the values passed in, while run()
 * acts through its callbacks and keeps no state between calls. Inside run(), a timer and the
 * detached push share one completion, and whichever ends first lets the removal go on. The push
 * may fail or stay unfinished without stopping anything; a failed wipe ends the run before the
 * session is touched.
 */
#include "data/team/device_removal.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"

namespace qiv {
namespace {

const QString kDeviceRemovalTag = QStringLiteral("DeviceRemoval");

// "0:00:20.000000"
QString durationText(std::chrono::milliseconds d) {
  // 61500 ms gives 61500000 micros and 61 whole seconds, so the text is "0:01:01.500000"; the
  // hours are neither padded nor capped.
  const qint64 micros = qint64(d.count()) * 1000;
  const qint64 seconds = micros / 1000000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'))
      .arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

struct LastPush {
  bool done = false;
  std::exception_ptr error;
};

// Keeps the push's exception in `outcome` instead of letting it escape, and shares ownership of
// both objects because the push may outlive run() when the limit passes first.
QCoro::Task<> awaitPush(QCoro::Task<> push, std::shared_ptr<LastPush> outcome, std::shared_ptr<SyncCompletion> ended) {
  try {
    co_await std::move(push);
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  ended->complete();
}

}  // namespace

bool DeviceRemoval::due(const QString& clinicId, bool ready, const std::optional<QString>& localDataClinicId,
                        const std::optional<DeviceServerStatus>& serverStatus, const std::optional<QString>& userId) {
  if (!serverStatus || !ready) return false;
  if (!serverStatus->revoked) return false;
  if (!LocalDataOwner::isRealClinicId(clinicId)) return false;
  if (serverStatus->clinicId != clinicId) return false;
  const QString user = userId.value_or(QString());
  // An unknown user on either side does not block the removal; two known but different users do.
  // The local data's clinic below is treated the same way.
  if (!user.isEmpty() && !serverStatus->userId.isEmpty() && user != serverStatus->userId) return false;
  const QString local = localDataClinicId.value_or(QString());
  if (!local.isEmpty() && local != clinicId) return false;
  return true;
}

QCoro::Task<DeviceRemovalOutcome> DeviceRemoval::run(std::function<QCoro::Task<>()> push,
                                                     std::function<QCoro::Task<>()> afterWipe,
                                                     std::function<QCoro::Task<>()> signOut,
                                                     std::function<QCoro::Task<>()> wipe,
                                                     std::shared_ptr<SyncTimers> timers,
                                                     std::chrono::milliseconds pushLimit) {
  if (!timers) timers = std::make_shared<QtSyncTimers>();
  // 1. What this device still holds goes up first, for a while at most.
  auto outcome = std::make_shared<LastPush>();
  auto ended = std::make_shared<SyncCompletion>();
  std::unique_ptr<SyncTimer> limit = timers->start(pushLimit, false, [ended] { ended->complete(); });
  try {
    startDetached(awaitPush(push(), outcome, ended), kDeviceRemovalTag, QStringLiteral("last push"));
  } catch (...) {
    // push() can throw before it hands back a task, and then awaitPush has marked nothing; setting
    // `done` here skips a wait that would last the whole limit.
    outcome->error = std::current_exception();
    outcome->done = true;
  }
  // A push that ended without suspending has already set `done`, so there is nothing left to wait
  // for.
  if (!outcome->done) co_await SyncCompletion::wait(ended);
  limit->cancel();
  if (!outcome->done) {
    AppLogger::info(kDeviceRemovalTag, QStringLiteral("last push still running after ") + durationText(pushLimit));
  } else if (outcome->error) {
    QString type = QStringLiteral("unknown");
    try {
      std::rethrow_exception(outcome->error);
    } catch (const std::exception& e) {
      type = errorTypeName(e);
    } catch (...) {
    }
    AppLogger::info(kDeviceRemovalTag, QStringLiteral("last push failed (") + type + u')');
  }

  // 2. The clinic's data leaves the device; without that, no sign-out.
  try {
    co_await wipe();
  } catch (const std::exception& e) {
    AppLogger::error(kDeviceRemovalTag, QStringLiteral("removed device: the local wipe failed; staying at the gate"),
                     &e);
    co_return DeviceRemovalOutcome::wipeFailed;
  } catch (...) {
    AppLogger::error(kDeviceRemovalTag, QStringLiteral("removed device: the local wipe failed; staying at the gate"));
    co_return DeviceRemovalOutcome::wipeFailed;
  }
  try {
    // The data is already gone at this point, so a failure here is swallowed and the sign-out
    // still follows.
    co_await afterWipe();
  } catch (...) {
  }
  try {
    co_await signOut();
  } catch (const std::exception& e) {
    AppLogger::failure(kDeviceRemovalTag, QStringLiteral("removed device: sign-out failed"), e);
  } catch (...) {
  }
  co_return DeviceRemovalOutcome::signedOut;
}

}  // namespace qiv
