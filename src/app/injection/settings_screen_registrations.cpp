// The settings screen on "/admin/clinic" and "/admin/clinic/:page": what it
// reads of the session, the rights, the device and the screens its link
// cards lead to.

#include "app/injection/setup_injection.h"
#include "app/injection/update_registrations.h"
#include "app/routing/page_registry.h"
#include "app/routing/route_table.h"
#include "app/session/session_services.h"
#include "app/startup/app_launch.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/files/app_share_dir.h"
#include "core/monitoring/crash_reporter.h"
#include "core/settings/preferences.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/device_timezone.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/account/offline_account_deletion_request_repository.h"
#include "data/app_lock/app_lock_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/appointments/offline_appointment_series_repository.h"
#include "data/demo/demo_seed_service.h"
#include "data/export/clinic_data_export.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/interview/interview_catalog_loader.h"
#include "data/ledger/sample_data_service.h"
#include "data/local/app_database.h"
#include "data/reminders/reminder_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/alert_prefs.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/ai/ai_availability.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/auth/sign_up_services.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/consents/consent_repository.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/documents/patient_document_repository.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/perio/perio_exam_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/team/provider_repository.h"
#include "domain/update/update_service.h"
#include "l10n/app_localizations.h"
#include "presentation/features/documents/stored_files.h"
#include "presentation/features/interview_settings/interview_settings_page.h"
#include "presentation/features/navigation/surface_chrome.h"
#include "presentation/features/patients/patient_photo.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_search.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/update/update_flow.h"
#include "uikit/files/file_handover.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QDir>
#include <QStandardPaths>

namespace qiv {

namespace {

SettingsServices settingsServices(ServiceRegistry& registry) {
  SettingsServices s;
  s.repository = &registry.get<ClinicSettingsRepository>();
  s.session = &registry.get<ClinicSession>();
  s.permissions = &registry.get<Permissions>();
  s.access = &registry.get<Access>();
  s.prefs = registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
  s.providers = registry.isRegistered<ProviderRepository>() ? &registry.get<ProviderRepository>() : nullptr;
  const PageRegistry* pages = &registry.get<PageRegistry>();
  s.routeBuilt = [pages](const QString& route) { return locationBuilt(*pages, route); };
  if (registry.isRegistered<AppLockService>()) {
    AppLockService* lock = &registry.get<AppLockService>();
    s.appLockOn = [lock]() -> std::optional<bool> { return lock->enabled(); };
    s.appLock = lock;
  }
  s.crashReports = &CrashReporter::instance();
  const UpdateScreensDeps updates = updateScreensDeps(registry);
  s.updates = updates.service;
  s.updateInstaller = updates.installer;
  s.urlOpener = updates.urlOpener;
  const QString version = appPackageInfo().version;
  s.appVersion = [version]() -> std::optional<QString> {
    return version.isEmpty() ? std::nullopt : std::optional(version);
  };
  s.signedInEmail = [&registry]() -> std::optional<QString> {
    const auto user = registry.get<BackendClient>().auth().currentUser();
    return user ? std::optional(user->email) : std::nullopt;
  };
  if (registry.isRegistered<VozeSignUpRepository>())
    s.renewRecoveryCodes = [&registry](QString email, QString password) {
      return registry.get<VozeSignUpRepository>().renewRecoveryCodes(std::move(email), std::move(password));
    };
  if (Preferences* prefs = s.prefs) s.defaultProviderId = [prefs] { return SchedulePrefs(*prefs).defaultProviderId(); };
  if (registry.isRegistered<AlertPrefs>() && registry.isRegistered<NotificationPermissionSource>()) {
    AlertPrefs* alerts = &registry.get<AlertPrefs>();
    s.alertPrefs = alerts;
    s.desktopNotifications = &registry.get<NotificationPermissionSource>();
    s.notificationsOn = [alerts]() -> std::optional<bool> { return alerts->notificationsEnabled(); };
  }
  s.photoPicker = registry.isRegistered<PhotoPicker>() ? &registry.get<PhotoPicker>() : nullptr;
  s.fileStore = registry.isRegistered<ObjectFileStore>() ? &registry.get<ObjectFileStore>() : nullptr;
  s.deviceTimezone = [] { return DeviceTimezone::resolve(); };
  s.clinicExport = registry.isRegistered<ClinicDataExport>() ? &registry.get<ClinicDataExport>() : nullptr;
  s.handover = registry.isRegistered<FileHandover>() ? &registry.get<FileHandover>() : nullptr;
  s.deletionRequests = registry.isRegistered<OfflineAccountDeletionRequestRepository>()
                           ? &registry.get<OfflineAccountDeletionRequestRepository>()
                           : nullptr;
  s.demo = registry.isRegistered<DemoSeedService>() ? &registry.get<DemoSeedService>() : nullptr;
  s.sampleData = registry.isRegistered<SampleDataService>() ? &registry.get<SampleDataService>() : nullptr;
  s.signedInUserId = [&registry]() -> std::optional<QString> {
    const auto user = registry.get<BackendClient>().auth().currentUser();
    return user ? std::optional(user->id) : std::nullopt;
  };
  return s;
}

}  // namespace

void registerSettingsScreens(ServiceRegistry& registry) {
  // Built when a session starts, so pulled requests have their handler.
  registry.registerLazySingleton<OfflineAccountDeletionRequestRepository>([&registry] {
    return std::make_unique<OfflineAccountDeletionRequestRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>());
  });
  registry.get<SessionWakers>().add<OfflineAccountDeletionRequestRepository>();
  registry.registerLazySingleton<DemoSeedService>([&registry] {
    DemoSeedService::Deps d;
    d.session = &registry.get<ClinicSession>();
    d.permissions = &registry.get<Permissions>();
    d.patients = &registry.get<PatientRepository>();
    d.families = &registry.get<FamilyRepository>();
    d.alerts = &registry.get<PatientAlertRepository>();
    d.tags = &registry.get<PatientTagRepository>();
    d.appointments = &registry.get<AppointmentRepository>();
    d.ledger = &registry.get<LedgerRepository>();
    d.reminders = &registry.get<ReminderRepository>();
    d.chart = &registry.get<ClinicalRecordRepository>();
    d.consents = &registry.get<ConsentRepository>();
    d.documents = &registry.get<PatientDocumentRepository>();
    d.intake = &registry.get<IntakeFormRepository>();
    d.plans = &registry.get<TreatmentPlanRepository>();
    d.notes = &registry.get<ClinicalNoteRepository>();
    d.prescriptions = &registry.get<PrescriptionRepository>();
    d.perio = &registry.get<PerioExamRepository>();
    d.claims = &registry.get<ClaimRepository>();
    d.radiographs = &registry.get<RadiographRepository>();
    const auto optional = [&registry]<typename T>(T*& slot) {
      slot = registry.isRegistered<T>() ? &registry.get<T>() : nullptr;
    };
    optional(d.coverages);
    optional(d.contracts);
    optional(d.labCases);
    optional(d.submissions);
    optional(d.mounts);
    optional(d.pathology);
    optional(d.etiology);
    optional(d.paymentRequests);
    optional(d.series);
    optional(d.requests);
    d.imageFolder = [] { return QDir(AppSupportDir::get()).filePath(QStringLiteral("demo_images")); };
    // The app's own film folder, so that the viewer opens it and the upload retrier sends it.
    d.filmFolder = [] { return QDir(AppSupportDir::get()).filePath(QStringLiteral("radiographs")); };
    d.chairs = [] { return ClinicConfig::instance().operatories; };
    Preferences* prefs = registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
    // The app's language, else the clinic's default for new devices, else Persian.
    d.persian = [prefs] {
      if (!prefs) return true;
      QString locale = prefs->getString(QStringLiteral("app_locale")).value_or(QString());
      if (locale.isEmpty())
        locale = prefs->getString(QStringLiteral("clinic_default_locale")).value_or(QStringLiteral("fa"));
      return locale == u"fa";
    };
    return std::make_unique<DemoSeedService>(std::move(d));
  });
  registry.registerLazySingleton<SampleDataService>([&registry] {
    return std::make_unique<SampleDataService>(registry.get<AppDatabase>(), registry.get<LedgerRepository>());
  });
  registry.registerLazySingleton<ClinicDataExport>([&registry] {
    ClinicDataExport::Deps d;
    d.database = &registry.get<AppDatabase>();
    d.sync = &registry.get<SyncEngine>();
    d.session = &registry.get<ClinicSession>();
    d.permissions = &registry.get<Permissions>();
    R2StorageDatasource* storage = &registry.get<R2StorageDatasource>();
    d.signDownload = [storage](QString reference) { return storage->signDownload(std::move(reference)); };
    d.deliver = [&registry](const QByteArray& bytes, const QString& name) {
      return registry.get<FileHandover>().deliver(bytes, name);
    };
    d.placeProduced = [&registry](const QString& produced, const QString& name) {
      FileHandover& handover = registry.get<FileHandover>();
      return handover.placeProduced(produced, handover.target(name));
    };
    // The app's own share folder, emptied when a session ends; never a
    // temporary folder other users of the machine share.
    d.scratchRoot = [&registry] { return registry.get<AppShareDir>().get(); };
    d.appVersion = appPackageInfo().version;
    return std::make_unique<ClinicDataExport>(std::move(d));
  });
  registry.get<PageRegistry>().add(QStringLiteral("SettingsShell"), [&registry](const PageRequest& r) -> QWidget* {
    const QVariant slug = r.args.value(QStringLiteral("slug"));
    const QVariant at = r.args.value(QStringLiteral("at"));
    return new SettingsShell(settingsServices(registry),
                             slug.isValid() ? settingsPageBySlug(slug.toString()) : std::nullopt,
                             at.isValid() ? std::optional(at.toString()) : std::nullopt);
  });
  registry.get<PageRegistry>().add(
      QStringLiteral("InterviewSettingsPage"), [&registry](const PageRequest&) -> QWidget* {
        InterviewSettingsPage::Services s;
        s.settings = &registry.get<ClinicSettingsRepository>();
        s.config = &ClinicConfig::instance();
        s.clinicId = registry.get<ClinicSession>().clinicId;
        if (registry.isRegistered<InterviewCatalogLoader>())
          s.loadCatalog = [&registry] { return registry.get<InterviewCatalogLoader>().load(); };
        s.assistantAllowed = [] { return interviewAssistantAllowed(); };
        s.open = [](QWidget* page, const QString& route) {
          if (Router* router = RouterView::of(page)) router->go(route);
        };
        return new InterviewSettingsPage(std::move(s));
      });
}

QList<PaletteCommandData> settingsForPalette(ServiceRegistry& registry, const QString& text, bool persian) {
  if (!registry.isRegistered<ClinicSettingsRepository>()) return {};
  const SettingsServices services = settingsServices(registry);
  const AppLocalizations& texts = lookupAppLocalizations(persian ? QLocale(QLocale::Persian, QLocale::Iran)
                                                                 : QLocale(QLocale::English, QLocale::UnitedStates));
  const SettingsContext context{{}, &services};
  const QList<SettingsPageId> pages = visibleSettingsPages(SettingsShell::accessOf(services, std::nullopt));
  QList<PaletteCommandData> rows;
  for (const SettingsSearchItem& item : searchSettings(settingsSearchItems(texts, pages, context), text)) {
    PaletteCommandData row;
    row.id = QStringLiteral("settings:") + item.anchor.value_or(settingsPageSlug(item.page));
    row.icon = settingsPageIcon(item.page);
    row.title = item.anchor ? item.title + (persian ? QStringLiteral(" ‹ ") : QStringLiteral(" › ")) +
                                  settingsPageTitle(texts, item.page)
                            : item.title;
    row.route = settingsItemRoute(item);
    rows.append(std::move(row));
  }
  return rows;
}

std::optional<QString> settingsRouteForLegacySection(const QString& section) {
  const auto page = settingsPageFromLegacySection(section);
  return page ? std::optional(settingsPageRoute(*page)) : std::nullopt;
}

}  // namespace qiv
