// The PIN lock of the open app: its service over the preferences and the
// secret store, and the gate around the routed pages.

#include "app/injection/app_lock_registrations.h"

#include "app/injection/setup_injection.h"
#include "app/routing/patient_mode_state.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/security/secure_storage.h"
#include "core/settings/preferences.h"
#include "data/access/permissions.h"
#include "data/app_lock/app_lock_service.h"
#include "data/clinic_setup/pending_invite.h"
#include "data/session/clinic_session.h"
#include "presentation/features/app_lock/app_lock_gate.h"
#include "presentation/features/auth/auth_bloc.h"
#include "uikit/components/dialog_end.h"
#include "uikit/router/router.h"

#include <QPointer>

namespace qiv {

void registerAppLock(ServiceRegistry& registry) {
  registry.registerLazySingleton<AppLockService>([&registry] {
    AppLockServiceDeps deps;
    deps.prefs = &registry.get<Preferences>();
    deps.secure = &registry.get<SecureStorage>();
    deps.currentUserId = [&registry] { return registry.get<ClinicSession>().userId.value_or(QString()); };
    deps.patientModeOn = [&registry] {
      return registry.isRegistered<PatientModeState>() && registry.get<PatientModeState>().active();
    };
    deps.watchSession = [&registry](QObject* context, std::function<void()> onChange) {
      QObject::connect(&registry.get<Permissions>(), &Permissions::revisionChanged, context,
                       [onChange = std::move(onChange)](int) { onChange(); });
    };
    return std::make_unique<AppLockService>(std::move(deps));
  });
}

QWidget* wrapInAppLock(ServiceRegistry& registry, Router& router, QWidget* pages) {
  AppLockGateOptions options;
  options.service = registry.isRegistered<AppLockService>() ? &registry.get<AppLockService>() : nullptr;
  QPointer<Router> route(&router);
  options.signOut = [&registry, route]() -> QCoro::Task<> {
    QPointer<AuthBloc> bloc(&registry.get<AuthBloc>());
    bloc->logout();
    // The holder may go before its logout answers (the app closing).
    if (bloc && bloc->busy()) co_await signalOrGone(bloc.data(), &AuthBloc::stateChanged);
    // An invite code remembered on this device is not the next person's.
    if (registry.isRegistered<Preferences>()) co_await PendingInvite::clear(registry.get<Preferences>());
    if (route) route->go(QStringLiteral("/login"));
  };
  options.identity = [&registry] {
    const auto user = registry.get<BackendClient>().auth().currentUser();
    return user ? user->email : QString();
  };
  return new AppLockGate(pages, std::move(options));
}

}  // namespace qiv
