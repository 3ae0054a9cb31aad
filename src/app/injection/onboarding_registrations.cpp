// First run: the welcome page of a device that holds no clinic's data, the
// page of a signed-in account whose clinic the device could not learn, the
// join page of an invited person, creating or joining a clinic, the setup
// wizard and the clinic's required details.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/access/access.h"
#include "data/analytics/analytics_service.h"
#include "data/clinic_setup/create_clinic_datasource.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/team/clinic_member_repository.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/onboarding/clinic_details_page.h"
#include "presentation/features/onboarding/clinic_unknown_page.h"
#include "presentation/features/onboarding/create_clinic_page.h"
#include "presentation/features/onboarding/join_team_page.h"
#include "presentation/features/onboarding/setup_wizard_page.h"
#include "presentation/features/onboarding/welcome_page.h"

namespace qiv {

namespace {

// The sync engine stops and the session services start again for the clinic
// the server now names.
QCoro::Task<> restartSession(ServiceRegistry& registry) {
  // Awaited before the restart, so the old engine has finished stopping before sync starts for the
  // new clinic. Without a registered engine there is nothing to stop and only the start runs.
  if (registry.isRegistered<SyncEngine>()) co_await registry.get<SyncEngine>().dispose();
  co_await registry.get<SessionServices>().startSync();
}

}  // namespace

// Sets up small helper functions and hands them to the page builders, so services, email and role
// are read when a page opens, not at registration. The helpers are captured by value because they
// are locals of this function; the registry is captured by reference and must outlive the pages.
void registerOnboarding(ServiceRegistry& registry) {
  // Null when preferences are not registered, so the pages that take this pointer must accept
  // null.
  const auto prefs = [&registry]() -> Preferences* {
    return registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
  };
  registry.registerLazySingleton<CreateClinicDatasource>(
      [&registry] { return std::make_unique<CreateClinicDatasource>(registry.get<BackendClient>()); });

  // With nobody signed in this gives an empty string, so the pages take a plain string and need no
  // optional.
  const auto signedInEmail = [&registry] {
    const auto user = registry.get<BackendClient>().auth().currentUser();
    return user ? user->email : QString();
  };
  // Signing out from these pages counts what the device has not sent.
  const auto auth = [&registry, prefs] {
    // Bloc, preferences, session and owner are fixed when the page opens. Sync and database are
    // functions looked up on use, so one registered while the page is open is still found, and a
    // missing one gives null.
    AuthPageServices s;
    s.bloc = &registry.get<AuthBloc>();
    s.prefs = prefs();
    s.session = registry.isRegistered<ClinicSession>() ? &registry.get<ClinicSession>() : nullptr;
    s.sync = [&registry]() -> SyncEngine* {
      return registry.isRegistered<SyncEngine>() ? &registry.get<SyncEngine>() : nullptr;
    };
    s.database = [&registry]() -> Database* {
      return registry.isRegistered<AppDatabase>() ? &registry.get<AppDatabase>() : nullptr;
    };
    s.owner = registry.isRegistered<LocalDataOwner>() ? &registry.get<LocalDataOwner>() : nullptr;
    return s;
  };
  // Shared by the setup wizard and the clinic details page, so both work on the same settings and
  // sign-out services. Each optional service is tested on its own, and a missing one leaves its
  // field null or unset.
  const auto setup = [&registry, auth, signedInEmail] {
    ClinicSetupServices s;
    s.auth = auth();
    s.settings =
        registry.isRegistered<ClinicSettingsRepository>() ? &registry.get<ClinicSettingsRepository>() : nullptr;
    s.config = &ClinicConfig::instance();
    // A copy taken when the page opens; unlike the mobile below, it does not follow a later change
    // of account.
    s.email = signedInEmail();
    // The owner's: a clinic reaches the one who founded it on her own mobile.
    s.provenMobile = [&registry] {
      // Session and user are read on each call, so the answer follows a change of ownership or
      // account.
      const ClinicSession* session = registry.isRegistered<ClinicSession>() ? &registry.get<ClinicSession>() : nullptr;
      const auto user = registry.get<BackendClient>().auth().currentUser();
      // All three conditions must hold before the phone is given. A member who is not the owner
      // gets an empty string even if her account has a phone.
      return session && session->isOwner && user ? user->phone : QString();
    };
    s.analytics = registry.isRegistered<AnalyticsService>() ? &registry.get<AnalyticsService>() : nullptr;
    if (registry.isRegistered<Access>()) {
      // The access object is looked up once and the callback keeps the pointer, while each
      // location is judged when it is asked about.
      Access* access = &registry.get<Access>();
      s.allowsLocation = [access](const QString& location) { return access->allowsLocation(location); };
    }
    if (registry.isRegistered<HelpGuides>()) s.help = &registry.get<HelpGuides>();
    if (registry.isRegistered<ClinicMemberRepository>()) s.members = &registry.get<ClinicMemberRepository>();
    return s;
  };

  // The page registry must already be registered, since it is needed at once. The names given
  // below are the keys the pages are added under, so renaming one means changing whatever refers
  // to it.
  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("WelcomePage"),
            [prefs](const PageRequest&) -> QWidget* { return new WelcomePage(prefs()); });
  pages.add(QStringLiteral("JoinTeamPage"),
            [prefs](const PageRequest&) -> QWidget* { return new JoinTeamPage(prefs()); });
  pages.add(QStringLiteral("ClinicUnknownPage"), [&registry, prefs, signedInEmail](const PageRequest&) -> QWidget* {
    AuthPageServices s;
    s.bloc = &registry.get<AuthBloc>();
    s.prefs = prefs();
    s.session = registry.isRegistered<ClinicSession>() ? &registry.get<ClinicSession>() : nullptr;
    return new ClinicUnknownPage(s, signedInEmail());
  });
  pages.add(QStringLiteral("CreateClinicPage"), [&registry, auth, signedInEmail](const PageRequest&) -> QWidget* {
    CreateClinicPageServices s;
    s.auth = auth();
    s.clinics = &registry.get<CreateClinicDatasource>();
    // Passed as a function returning a task, so the page chooses when the restart happens and can
    // wait for it to finish.
    s.restartSession = [&registry] { return restartSession(registry); };
    s.email = signedInEmail();
    return new CreateClinicPage(std::move(s));
  });
  pages.add(QStringLiteral("SetupWizardPage"), [setup](const PageRequest& r) -> QWidget* {
    // A request without the fresh argument gives false, so the wizard treats a run as fresh only
    // when the route says so.
    return new SetupWizardPage(setup(), r.args.value(QStringLiteral("fresh")).toBool());
  });
  // Calls setup anew, so this page gets its own set of services and the email as it is now, not
  // what an earlier wizard was given.
  pages.add(QStringLiteral("ClinicDetailsPage"),
            [setup](const PageRequest&) -> QWidget* { return new ClinicDetailsPage(setup()); });
}

}  // namespace qiv
