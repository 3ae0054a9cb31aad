/*
 * Compares the clinic id in the signed-in session with the one the session services started for,
 * and restarts the services when they differ. The restart runs detached: it waits for a start
 * under way, disposes of the sync engine and starts sync again. clinicWipeAction builds the
 * function that empties the local tables with sync stopped, then cancels the old reminder alarms
 * and clears the clinic configuration. sweepSetAsideFiles launches a background clean-up and
 * returns without waiting for it.
 */
#include "app/session/clinic_change.h"

#include "app/session/reminder_alarms.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "data/lifecycle/local_data_wipe_run.h"
#include "data/lifecycle/quarantine.h"
#include "data/lifecycle/set_aside_files.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

#include <QPointer>

namespace qiv {

ClinicChange::ClinicChange(ServiceRegistry& registry, SessionServices& services, QObject* parent)
    : QObject(parent), registry_(registry), services_(services) {}

// True when both ids are there and differ: services running for clinic A with a session of clinic
// B give true, while a session without a real clinic, or services with no running clinic, give
// false.
bool ClinicChange::clinicMovedOn() const {
  const ClinicSession& session = registry_.get<ClinicSession>();
  const auto& running = services_.sessionClinic();
  return session.hasRealClinic() && running && session.clinicId != *running;
}

void ClinicChange::onClinicIdentityChanged() {
  if (!registry_.isRegistered<ClinicSession>() || !registry_.isRegistered<SyncEngine>()) return;
  if (restarting_ || !clinicMovedOn()) return;
  // Set before the coroutine begins, so that revision changes arriving during a restart start no
  // second one.
  restarting_ = true;
  startDetached(restart(), SessionServices::kTag, QStringLiteral("clinic change restart"));
}

QCoro::Task<> ClinicChange::restart() {
  QPointer<ClinicChange> self(this);
  try {
    co_await services_.awaitRunningStart();
    if (!self) co_return;
    // Asked again after the wait, since the start that was under way may already have taken up the
    // new clinic; then nothing is restarted.
    if (clinicMovedOn()) {
      AppLogger::info(SessionServices::kTag,
                      QStringLiteral("signed-in clinic changed mid-session, restarting on a clean local DB"));
      co_await registry_.get<SyncEngine>().dispose();
      if (!self) co_return;
      co_await services_.startSync();
    }
  } catch (const std::exception& e) {
    AppLogger::error(SessionServices::kTag, QStringLiteral("restart for a changed clinic failed"), &e);
  } catch (...) {
    AppLogger::error(SessionServices::kTag, QStringLiteral("restart for a changed clinic failed"));
  }
  if (!self) co_return;
  // Cleared before the signal, so that a slot sees isRestarting() false and a further change can
  // start another restart.
  restarting_ = false;
  Q_EMIT restartEnded();
}

std::function<QCoro::Task<>(QString, QString)> clinicWipeAction(ServiceRegistry& registry) {
  return [&registry](QString oldOwner, QString newClinicId) -> QCoro::Task<> {
    SyncEngine* engine = &registry.get<SyncEngine>();
    LocalDataWipeContext context;
    context.database = &registry.get<AppDatabase>();
    context.prefs = &registry.get<Preferences>();
    context.quarantine = &registry.get<Quarantine>();
    context.supportFolder = [] {
      try {
        return AppSupportDir::get();
      } catch (const std::exception& e) {
        AppLogger::info(QStringLiteral("LocalData"),
                        QStringLiteral("clinic folders not reachable: ") + QString::fromUtf8(e.what()));
        return QString();
      }
    };
    // No writes of a sync job while the tables are emptied.
    context.stopSync = [engine]() -> QCoro::Task<> {
      co_await engine->dispose();
      co_await engine->quiesce();
    };
    // Detached, so the wipe does not wait for the sync state to be reset.
    context.afterClear = [engine] {
      startDetached(engine->resetLocalState(), SessionServices::kTag, QStringLiteral("sync state reset after a wipe"));
    };
    context.now = [] { return Clock::now(); };
    // A catch block cannot co_await, so the failure is kept here while the alarms are cancelled,
    // and thrown on afterwards.
    std::exception_ptr failure;
    try {
      co_await wipeLocalClinicData(std::move(context), std::move(oldOwner), std::move(newClinicId));
    } catch (...) {
      failure = std::current_exception();
    }
    // The old clinic's alarms and notifications go with its data, whichever
    // caller settled the wipe (the session start or the navigation guard).
    co_await cancelReminderAlarms(registry);
    if (failure) std::rethrow_exception(failure);
    // Reached after a successful wipe; a failed one is thrown on above and skips this clear.
    ClinicConfig::instance().clear();
  };
}

void sweepSetAsideFiles(ServiceRegistry& registry) {
  if (!registry.isRegistered<Preferences>() || !registry.isRegistered<AppDatabase>() ||
      !registry.isRegistered<Quarantine>())
    return;
  QString support;
  try {
    support = AppSupportDir::get();
  } catch (...) {
    return;
  }
  if (support.isEmpty()) return;
  AppDatabase* database = &registry.get<AppDatabase>();
  auto referenced = [database]() -> QCoro::Task<QSet<QString>> {
    co_return co_await SetAsideFiles::referencedPaths(*database);
  };
  startDetached(
      SetAsideFiles::sweepSetAside(support, registry.get<Preferences>(), referenced, registry.get<Quarantine>()),
      QStringLiteral("LocalData"), QStringLiteral("sweep of set-aside files"));
}

}  // namespace qiv
