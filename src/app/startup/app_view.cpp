#include "app/startup/app_view.h"

#include "app/injection/app_lock_registrations.h"
#include "app/injection/navigation_registrations.h"
#include "app/injection/setup_injection.h"
#include "app/routing/access_rights.h"
#include "app/routing/notification_tap_router.h"
#include "app/routing/page_registry.h"
#include "app/routing/patient_mode_state.h"
#include "app/routing/route_table.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "domain/update/update_service.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/onboarding/clinic_details.h"
#include "presentation/features/shell/app_root.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace qiv {

class StaffNames;

QWidget* buildAppView(ServiceRegistry& registry, SplashHold splash) {
  AppLogger::lifecycle(QStringLiteral("Dependency injection complete — launching app"));
  AppRoutingServices routing;
  NavigationGuardServices& guard = routing.guard;
  guard.isLoggedIn = [&registry]() -> QCoro::Task<bool> {
    co_return registry.get<BackendClient>().auth().currentSession().has_value();
  };
  guard.prefs = &registry.get<Preferences>();
  guard.session = &registry.get<ClinicSession>();
  guard.loadSession = [&registry] { return registry.get<ClinicSession>().load(); };
  guard.owner = &registry.get<LocalDataOwner>();
  guard.config = &registry.get<ClinicConfig>();
  guard.access = &registry.get<AccessRights>();
  guard.patientMode = &registry.get<PatientModeState>();
  // A required update holds every route on the update page.
  guard.update = registry.isRegistered<UpdateService>() ? &registry.get<UpdateService>() : nullptr;
  guard.clinicDetailsComplete = [](const ClinicSettings& s) { return ClinicDetails::of(s).isComplete(); };
  guard.storedExitCode = [&registry]() -> QCoro::Task<bool> {
    const QString clinicId = registry.get<ClinicSession>().clinicId;
    if (clinicId.isEmpty() || !registry.isRegistered<ClinicSettingsRepository>()) co_return false;
    const std::optional<ClinicSettings> stored = co_await registry.get<ClinicSettingsRepository>().get(clinicId);
    co_return stored && stored->interview.hasExitCode();
  };
  routing.settingsRouteForLegacySection = &settingsRouteForLegacySection;
  // The registry keeps the pages for the life of the process.
  routing.pages = std::shared_ptr<const PageRegistry>(&registry.get<PageRegistry>(), [](const PageRegistry*) {});

  // The router may build its first page at once, before the root applies the
  // chosen language; a page built under an unsupported system locale (the "C"
  // locale of a bare machine) would have no texts.
  QLocale::setDefault(LocaleCubit::current(registry.get<Preferences>()));
  std::unique_ptr<Router> router = createAppRouter(std::move(routing));
  AppRootOptions options;
  options.router = router.get();
  options.prefs = &registry.get<Preferences>();
  options.splash = splash;
  // Started when first looked up (see its registration).
  options.staffNames = &registry.get<StaffNames>();
  // The shell's frame (rail, bars, palette) around the pages, the app lock over both.
  options.wrapPages = [&registry, r = router.get()](QWidget* pages) {
    return wrapInAppLock(registry, *r, wrapInShellFrame(registry, *r, qobject_cast<RouterView*>(pages), pages));
  };
  auto* root = new AppRoot(options);
  // The account state holder checks for a restored session at once; the shell names the user from it.
  if (registry.isRegistered<AuthBloc>()) registry.get<AuthBloc>().check();
  Router* owned = router.release();
  owned->setParent(root);
  // A tapped notification's screen opens over the page, once the first one is there.
  new NotificationTapRouter(registry.get<TapRouteSource>(), registry.get<PatientModeState>(),
                            NotificationTapRouter::pushOnto(*owned), root);
  return root;
}

FirstFrameWatch::FirstFrameWatch(std::function<QWidget*()> target, QObject* parent)
    : QObject(parent), target_(std::move(target)) {
  QCoreApplication::instance()->installEventFilter(this);
}

FirstFrameWatch::FirstFrameWatch(QWidget* widget)
    : FirstFrameWatch([w = QPointer<QWidget>(widget)]() -> QWidget* { return w; }, widget) {}

QWidget* FirstFrameWatch::drawn() const { return drawn_; }

bool FirstFrameWatch::eventFilter(QObject* watched, QEvent* event) {
  if (shown_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
  auto* painted = static_cast<QWidget*>(watched);
  QWidget* target = target_();
  if (!target || (painted != target && !target->isAncestorOf(painted))) return false;
  shown_ = true;
  drawn_ = painted;
  QCoreApplication::instance()->removeEventFilter(this);
  Q_EMIT frameShown(painted);
  return false;
}

QCoro::Task<QPointer<QWidget>> firstFrameOf(QWidget* widget, std::chrono::milliseconds limit) {
  QPointer<FirstFrameWatch> watch = new FirstFrameWatch(widget);
  if (!watch->shown()) co_await qCoro(watch.data(), &FirstFrameWatch::frameShown, limit);
  QPointer<QWidget> drawn = watch ? watch->drawn() : nullptr;
  if (watch) watch->deleteLater();
  co_return drawn;
}

}  // namespace qiv
