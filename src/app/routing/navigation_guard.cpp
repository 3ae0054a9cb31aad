#include "app/routing/navigation_guard.h"

#include "app/routing/access_rights.h"
#include "app/routing/app_paths.h"
#include "app/routing/patient_mode.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "domain/update/update_service.h"
#include "uikit/router/router.h"

namespace qiv {

namespace {

GuardDecision to(const QString& target) { return GuardDecision::redirectTo(target); }

// Whether the device already holds a clinic's data: then the user is one
// who signs in, not a newcomer.
bool deviceHoldsClinicData(Preferences* prefs) {
  if (!prefs) return false;
  try {
    return prefs->contains(LocalDataOwner::kOwnerKey);
  } catch (const PreferencesException&) {
    return false;
  }
}

}  // namespace

NavigationGuard::NavigationGuard(NavigationGuardServices services) : s_(std::move(services)) {
  if (!s_.loadSession && s_.session) s_.loadSession = [session = s_.session] { return session->load(); };
}

bool NavigationGuard::isPublic(const QString& path) {
  return path == paths::login || path == paths::emailConfirmation || path == paths::forgotPassword ||
         path == paths::welcome || path == paths::join;
}

QCoro::Task<GuardDecision> NavigationGuard::run(RouteState state) {
  const QString path = state.path();

  // 1-2. A version that is no longer supported runs nothing else.
  if (s_.update && s_.update->isUpdateRequired())
    co_return path == paths::updateRequired ? GuardDecision::stay() : to(paths::updateRequired);
  if (path == paths::updateRequired) co_return to(paths::home);

  // 3. Sign-in.
  const bool signedIn = s_.isLoggedIn ? co_await s_.isLoggedIn() : false;
  if (!signedIn) {
    if (isPublic(path)) co_return GuardDecision::stay();
    co_return to(deviceHoldsClinicData(s_.prefs) ? paths::login : paths::welcome);
  }

  // 4. The session, loaded once per clinic. An account the server placed in
  // no clinic is not asked again on every run: each load announces a new
  // session, which runs the guard again.
  ClinicSession& session = *s_.session;
  if (session.clinicId.isEmpty() && session.lastLoad != ClinicSessionLoad::loaded && s_.loadSession)
    co_await s_.loadSession();

  // 5. Whose data the device holds.
  if (session.hasRealClinic() && s_.owner) {
    const LocalDataVerdict verdict = co_await s_.owner->ensureFor(session.clinicId);
    if (verdict == LocalDataVerdict::wipeFailed)
      co_return path == paths::deviceNotReady ? GuardDecision::stay() : to(paths::deviceNotReady);
    if (path == paths::deviceNotReady) co_return to(paths::home);
  }

  // 6. A clinic whose session could not be loaded.
  const bool clinicUnknown = session.clinicId.isEmpty() && session.lastLoad == ClinicSessionLoad::failed;
  if (clinicUnknown) co_return path == paths::clinicUnknown ? GuardDecision::stay() : to(paths::clinicUnknown);
  if (path == paths::clinicUnknown) co_return to(paths::home);

  // While a patient has the device only the kiosk's own pages open, and an
  // app started again in patient mode goes back to the patient's page: no
  // refresh, link or tap lands on the staff's pages.
  // A device held from an earlier run by a clinic without an exit code is
  // let go before its kiosk page comes back: nobody could leave it.
  const bool patientMode = s_.patientMode && s_.patientMode->active();
  if (patientMode && !s_.patientMode->heldLocation().isEmpty() && !(co_await clinicHasExitCode()) &&
      s_.patientMode->dropHeld())
    AppLogger::warning(QStringLiteral("Interview"), QStringLiteral("patient mode left at start: no exit code"));
  else if (patientMode) {
    if (PatientMode::isKioskPath(path)) co_return GuardDecision::stay();
    const QString held = s_.patientMode->heldLocation();
    if (!held.isEmpty()) co_return to(held);
  }
  // Patient mode starts only where staff can end it; as with a page the
  // member's rights do not open, the user goes home.
  if (!(s_.patientMode && s_.patientMode->active()) && PatientMode::isKioskPath(path) &&
      !(co_await clinicHasExitCode()))
    co_return to(paths::home);

  // 7. A forced password change.
  if (session.mustChangePassword && path != paths::changePassword) co_return to(paths::changePassword);
  if (!session.mustChangePassword && path == paths::changePassword) co_return to(paths::home);

  // 8-9. A member without a clinic creates one; one with a clinic has no
  // business on the entry pages.
  const bool realClinic = session.hasRealClinic();
  if (!realClinic && path != paths::createClinic) co_return to(paths::createClinic);
  // A member her clinic turned off is not sent home from the sign-in: the
  // sign-in itself refuses her there, with the reason.
  if (realClinic && session.status == MemberStatus::disabled && path == paths::login) co_return GuardDecision::stay();
  if (realClinic &&
      (path == paths::login || path == paths::createClinic || path == paths::welcome || path == paths::join))
    co_return to(paths::home);

  // 10. The setup wizard, once the clinic's settings are known.
  const ClinicConfig& config = *s_.config;
  if (!path.startsWith(paths::setup)) {
    const bool settingsKnown = config.settings.has_value() || config.settingsAbsent || session.foundedHere();
    if (settingsKnown && !config.onboarding.wizardCompleted && s_.access &&
        s_.access->canSee(QStringLiteral("onboarding.setup")))
      co_return to(session.foundedHere() ? paths::setup + QStringLiteral("?fresh=1") : paths::setup);
  }

  // 11. The clinic's required details.
  if (path != paths::clinicDetails && needsClinicDetails()) co_return to(paths::clinicDetails);

  // 12. The member's access. What no route shows, or no right opens, is
  // never shown.
  if (!state.matched()) co_return GuardDecision::deny();
  if (s_.access && s_.access->allowsLocation(path)) co_return GuardDecision::stay();
  co_return path == paths::home ? GuardDecision::deny() : to(paths::home);
}

bool NavigationGuard::needsClinicDetails() const {
  const ClinicConfig& config = *s_.config;
  if (!config.settings || !config.onboarding.wizardCompleted || !s_.clinicDetailsComplete) return false;
  if (!s_.access || !s_.access->canSee(QStringLiteral("onboarding.clinicDetails"))) return false;
  if (s_.patientMode && s_.patientMode->active()) return false;
  return !s_.clinicDetailsComplete(*config.settings);
}

QCoro::Task<bool> NavigationGuard::clinicHasExitCode() {
  const ClinicConfig& config = *s_.config;
  if (config.interview.hasExitCode()) co_return true;
  if (config.settings || config.settingsAbsent || !s_.storedExitCode) co_return false;
  co_return co_await s_.storedExitCode();
}

RouteGuard NavigationGuard::asRouteGuard(std::shared_ptr<NavigationGuard> guard) {
  return [guard = std::move(guard)](RouteState state) { return guard->run(std::move(state)); };
}

void NavigationGuard::connectRefresh(Router& router, const NavigationGuardServices& services) {
  Router* r = &router;
  if (services.update) QObject::connect(services.update, &UpdateService::revisionChanged, r, &Router::refresh);
  if (services.session) QObject::connect(services.session, &ClinicSession::revisionChanged, r, &Router::refresh);
  if (services.config) QObject::connect(services.config, &ClinicConfig::revisionChanged, r, &Router::refresh);
  if (services.access) QObject::connect(services.access, &AccessRights::changed, r, &Router::refresh);
  if (services.owner) QObject::connect(services.owner, &LocalDataOwner::changesChanged, r, &Router::refresh);
}

}  // namespace qiv
