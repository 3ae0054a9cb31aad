// Alerts raised from the clinic's own data: the store of alerts and receipts,
// the readers other parts provide, the engine, and what reaches the member:
// the alert center's feed (the bells' count), the "/alerts" page, the
// session's desktop notifier and the device's notification choices.

#include "app/injection/alert_seams.h"
#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/alert_session.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/access/access.h"
#include "data/alerts/alert_center.h"
#include "data/alerts/alert_engine.h"
#include "data/alerts/alert_fact_seams.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/settings/alert_prefs.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/alerts/alert_center_page.h"
#include "presentation/features/navigation/shell_seams.h"

namespace qiv {

namespace {

// The bells follow the unread count of the member's view.
class CenterAlertFeed : public AlertFeed {
 public:
  explicit CenterAlertFeed(AlertCenter& center) : center_(center) {
    connect(&center_, &AlertCenter::viewChanged, this, [this](const AlertView& view) {
      if (view.unreadCount == shown_) return;
      shown_ = view.unreadCount;
      Q_EMIT countChanged(shown_);
    });
    shown_ = center_.view().unreadCount;
  }
  int count() const override { return shown_; }

 private:
  AlertCenter& center_;
  int shown_ = 0;
};

// A stopped engine (a lab seat, a signed-out device) runs no pass.
QCoro::Task<> evaluateWhileRunning(AlertEngine* engine) {
  if (!engine->isStopped()) co_await engine->evaluate();
}

}  // namespace

void registerAlerts(ServiceRegistry& registry) {
  // Filled by the parts that own the ledger, stock, lab cases, interviews,
  // prescriptions and follow-ups as they are registered.
  alertFactSeams(registry);
  registry.registerLazySingleton<AlertRepository>([&registry] {
    return std::make_unique<OfflineAlertRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                    registry.get<ClinicSession>());
  });
  // Built when a session starts, so pulled alerts and receipts have their handlers.
  registry.get<SessionWakers>().add<AlertRepository>();

  registry.registerLazySingleton<AlertEngine>([&registry] {
    AlertEngine::Options options;
    options.firstCycle = [&registry]() -> std::optional<QCoro::Task<>> {
      if (!registry.isRegistered<SyncEngine>()) return std::nullopt;
      return registry.get<SyncEngine>().firstCycle();
    };
    options.stillPulling = [&registry] {
      if (!registry.isRegistered<SyncEngine>()) return false;
      const SyncSnapshot& s = registry.get<SyncEngine>().snapshot();
      return s.phase == SyncPhase::syncing && s.errorKind == SyncErrorKind::none;
    };
    return std::make_unique<AlertEngine>(registry.get<AlertRepository>(), registry.get<AppDatabase>(),
                                         registry.get<ClinicSession>(), &registry.get<AlertFactSeams>(),
                                         std::move(options));
  });

  registry.registerLazySingleton<AlertPrefs>(
      [&registry] { return std::make_unique<AlertPrefs>(registry.get<Preferences>()); });
  registry.registerLazySingleton<AlertCenter>(
      [&registry] { return std::make_unique<AlertCenter>(registry.get<Access>(), registry.get<ClinicSession>()); });
  registry.registerLazySingleton<AlertFeed>(
      [&registry] { return std::make_unique<CenterAlertFeed>(registry.get<AlertCenter>()); });
  registry.registerLazySingleton<AlertSession>([&registry] { return std::make_unique<AlertSession>(registry); });

  registry.get<PageRegistry>().add(QStringLiteral("AlertCenterPage"), [&registry](const PageRequest&) -> QWidget* {
    AlertCenterPageDeps deps;
    deps.center = &registry.get<AlertCenter>();
    deps.prefs = &registry.get<AlertPrefs>();
    if (registry.isRegistered<NotificationPermissionSource>())
      deps.notifications = &registry.get<NotificationPermissionSource>();
    if (registry.isRegistered<AlertEngine>()) {
      AlertEngine* engine = &registry.get<AlertEngine>();
      deps.recheck = [engine] { return evaluateWhileRunning(engine); };
    }
    return new AlertCenterPage(std::move(deps));
  });
}

}  // namespace qiv
