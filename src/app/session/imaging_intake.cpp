/*
 * Starts and stops the receiving of radiology images with a session. The start opens the hub's
 * shared DICOM receiver if the preferences enable it, and a refused start is logged as a warning.
 * The stop waits for a start in progress, disposes of the receiver, has the hub write what is
 * waiting and then stops the hot folder watcher.
 */
#include "app/session/imaging_intake.h"

#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

namespace qiv {

QCoro::Task<> startImagingIntake(ServiceRegistry& registry) {
  if (!registry.isRegistered<RadiologyIntakeHub>() || !registry.isRegistered<DicomReceiverFactory>() ||
      !registry.isRegistered<RadiologyPrefs>())
    co_return;
  RadiologyPrefs& prefs = registry.get<RadiologyPrefs>();
  if (!prefs.dicomListenerEnabled()) co_return;
  // Read once, so that the warning below names the port that was tried.
  const int port = prefs.dicomPort();
  const bool started = co_await registry.get<RadiologyIntakeHub>().startSharedDicom(
      registry.get<DicomReceiverFactory>(), prefs.dicomAeTitle(), port);
  if (!started)
    AppLogger::warning(RadiologyCubit::kTag,
                       QStringLiteral("DICOM receiver not started at sign-in: port %1 unavailable").arg(port));
}

QCoro::Task<> stopImagingIntake(ServiceRegistry& registry) {
  if (registry.isRegistered<RadiologyIntakeHub>()) {
    RadiologyIntakeHub& hub = registry.get<RadiologyIntakeHub>();
    // A start under way ends first, so that its receiver is the one stopped.
    if (hub.dicomStarting) {
      // Copied out, so that the wait does not depend on the hub keeping its own field.
      const Completer<bool> running = *hub.dicomStarting;
      co_await running.future();
    }
    co_await hub.disposeSharedDicom();
    hub.writeWaitingNow();
  }
  if (registry.isRegistered<HotFolderWatcher>()) co_await registry.get<HotFolderWatcher>().stop();
}

}  // namespace qiv
