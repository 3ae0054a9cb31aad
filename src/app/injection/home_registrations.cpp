// The home every member lands on after signing in: the clinic dashboard and the lab bench.

#include "app/injection/setup_injection.h"
#include "app/injection/update_registrations.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/analytics/analytics_service.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/capture/known_folder_files.h"
#include "data/local/app_database.h"
#include "data/reports/reports_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/settings/radiology_prefs.h"
#include "data/sync/sync_timers.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/home/orvane_home_cubit.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/onboarding/setup_checklist_card.h"
#include "presentation/features/shell/update/update_available_dialog.h"

#include <QLocale>

namespace qiv {

// Adds one page whose cubit and checklist are handed over as factories, so the page decides when
// to build them. Services looked up without a check must be registered by then; the ones checked
// with isRegistered may be absent.
void registerHome(ServiceRegistry& registry) {
  // The cubit and the setup checklist both take their timers from this one object.
  registry.registerLazySingleton<OrvaneHomeTimers>(
      [] { return std::make_unique<OrvaneHomeTimers>(OrvaneHomeTimers{std::make_shared<QtSyncTimers>()}); });

  registry.get<PageRegistry>().add(QStringLiteral("OrvaneHomePage"), [&registry](const PageRequest&) -> QWidget* {
    OrvaneHomePageServices s;
    ClinicSession* session = &registry.get<ClinicSession>();
    Access* access = &registry.get<Access>();
    s.session = session;
    s.access = access;
    // Worked out from the session's current fields at each call, so a changed role or ownership
    // gives another persona without a new page.
    s.persona = [session] { return homePersonaFor(session->isOwner, session->isProvider, session->role); };
    s.userName = [&registry] { return signedInMemberName(registry); };
    s.actions.allowsLocation = [access](const QString& route) { return access->allowsLocation(route); };
    // Both watches are set together or not at all. Without lab cases the patient watch stays empty
    // too, even if patients are registered.
    if (registry.isRegistered<LabCaseRepository>()) {
      s.watchLabCases = [&registry] { return registry.get<LabCaseRepository>().watchActiveLabCases(); };
      s.watchPatients = [&registry] { return registry.get<PatientRepository>().watchAllPatients(); };
    }
    // Money figures need the right; the figures themselves say whether they were read.
    s.actions.showsMoney = [access] { return access->permits(u"reporting"); };
    // Builds a new cubit at each call and gives its ownership to the caller. Access and session
    // are captured as pointers and must outlive it.
    s.makeCubit = [&registry, access, session] {
      OrvaneHomeServices services;
      services.appointments = &registry.get<AppointmentRepository>();
      // Providers, analytics, reports and operations may each be null here, so the cubit has to
      // test them before use. Appointments are fetched without a check.
      services.providers = registry.isRegistered<ProviderRepository>() ? &registry.get<ProviderRepository>() : nullptr;
      services.config = &ClinicConfig::instance();
      services.allowsLocation = [access](const QString& route) { return access->allowsLocation(route); };
      services.canSeeAnyScope = [access](const QString& surface) { return access->canSeeAnyScope(surface); };
      services.analytics = registry.isRegistered<AnalyticsService>() ? &registry.get<AnalyticsService>() : nullptr;
      services.seesReporting = [access] { return access->permits(u"reporting"); };
      // Months on the Jalali calendar when the interface is Persian.
      services.jalali = [] { return AppDate::isFa(QLocale()); };
      services.timers = registry.get<OrvaneHomeTimers>().timers;
      services.reports = registry.isRegistered<ReportsService>() ? &registry.get<ReportsService>() : nullptr;
      // Read from the session at each call, so it follows the member who is signed in at that
      // moment.
      services.providerId = [session] { return session->providerId; };
      services.operations = registry.isRegistered<OperationsService>() ? &registry.get<OperationsService>() : nullptr;
      // Copied out first because services is moved into the cubit on the next line and may not be
      // read after that.
      OperationsService* operations = services.operations;
      auto cubit = std::make_unique<OrvaneHomeCubit>(std::move(services));
      // Skipped when there is no operations service, since there is nothing to connect to. The
      // cubit is the receiver, so the connection ends with it.
      if (operations)
        QObject::connect(operations, &OperationsService::homeChanged, cubit.get(), &OrvaneHomeCubit::scheduleReload);
      // Visits, patients and providers changed here or arrived from another device.
      OrvaneHomeCubit* holder = cubit.get();
      // The raw pointer stays valid when the unique pointer is returned, because moving it does
      // not move the cubit. As the context object, the cubit also ends this connection when it is
      // destroyed.
      QObject::connect(
          &registry.get<AppDatabase>(), &Database::tablesChanged, holder, [holder](const QSet<QString>& tables) {
            // One matching table is enough: a change of patients and lab_cases schedules a reload,
            // a change of lab_cases alone does not. A new table shown on the home page has to be
            // added here.
            if (tables.contains(QStringLiteral("appointments")) || tables.contains(QStringLiteral("patients")) ||
                tables.contains(QStringLiteral("providers")))
              holder->scheduleReload();
          });
      return cubit;
    };
    // Returns a card without a parent, so the caller has to place it or delete it.
    s.makeChecklist = [&registry, access, session]() -> QWidget* {
      SetupChecklistServices c;
      // May be null when no preferences are registered, which also decides below whether the
      // imaging question can be answered.
      c.prefs = registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
      c.repository = &registry.get<ClinicSettingsRepository>();
      c.session = session;
      c.config = &ClinicConfig::instance();
      c.analytics = registry.isRegistered<AnalyticsService>() ? &registry.get<AnalyticsService>() : nullptr;
      c.providers = registry.isRegistered<ProviderRepository>() ? &registry.get<ProviderRepository>() : nullptr;
      c.isAdmin = [access] { return access->canSee(u"onboarding.setup"); };
      c.routeAllowed = [access](const QString& path) { return access->allowsLocation(path); };
      c.takesImages = [access] {
        // Scope is left out of the question: what counts is whether the member may write images at
        // all, not for which records.
        return access->permissions().can(Capability::imagingWrite, CanOptions{.ignoreScope = true});
      };
      // The pointer is copied because the services struct is moved into the card afterwards.
      // Without preferences the callback stays empty, so the card must test it before calling.
      if (Preferences* prefs = c.prefs)
        c.imagingConfigured = [prefs] {
          // Reads through a new object at each call, so a capture path chosen while the card is
          // shown counts at the next check.
          return RadiologyPrefs(*prefs, &KnownFolderFiles::nameKeyOfPath).hasCapturePath();
        };
      c.timers = registry.get<OrvaneHomeTimers>().timers;
      return new SetupChecklistCard(std::move(c));
    };
    // Built before the update prompt, which needs the page to attach to.
    auto* home = new OrvaneHomePage(std::move(s));
    // The offer of an available update comes over the home page, once a run.
    const UpdateScreensDeps updates = updateScreensDeps(registry);
    // Made only when there is an update service. The explicit hide matters because Qt shows a
    // child widget along with its parent unless it was hidden by name.
    if (updates.service) (new UpdateAutoPrompt(nullptr, updates, home))->hide();
    return home;
  });
}

}  // namespace qiv
