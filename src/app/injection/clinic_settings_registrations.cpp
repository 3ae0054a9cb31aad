// The clinic's settings row: its repository, the settings in force in the
// running app, the chart's clinic numbering and what documents print of the clinic.

#include "app/injection/setup_injection.h"
#include "app/session/clinic_settings_in_force.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/offline_clinic_settings_repository.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/chart/clinic_numbering_store.h"
#include "presentation/features/documents/stored_files.h"
#include "presentation/features/settings/settings_schema.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_letterhead.h"

namespace qiv {

namespace {

// Makes a numbering the clinic's through the one read-change-save of the settings.
class SettingsNumberingStore : public ClinicNumberingStore {
 public:
  // Keeps only a reference, so the repository must outlive this store.
  explicit SettingsNumberingStore(ClinicSettingsRepository& repository) : repository_(repository) {}
  // Returns the settings that patchClinicSettings gives back, and does not touch ClinicConfig
  // itself. The chart page applies the returned settings to ClinicConfig, so a caller that drops
  // the result leaves the running app on the old numbering.
  QCoro::Task<ClinicSettings> saveToothNumbering(QString clinicId, ToothNumberingSystem numbering) override {
    const QString numberingCode = code(numbering);
    // Passes an edit, not a finished row: the function receives the settings and puts just the
    // toothNumbering entry. It holds its own copy of the code, so it does not rely on this
    // method's locals.
    co_return co_await patchClinicSettings(repository_, std::move(clinicId), [numberingCode](ClinicSettings s) {
      return SettingsSchema::put(s, QStringLiteral("toothNumbering"), numberingCode);
    });
  }

 private:
  ClinicSettingsRepository& repository_;
};

// Gathers what documents print from ClinicConfig at the moment of the call. The plain fields keep
// those values, while money and displayPhone ask ClinicConfig each time they are used.
PdfClinicFacts clinicFactsNow() {
  const ClinicConfig& config = ClinicConfig::instance();
  PdfClinicFacts facts;
  facts.documentClinicName = config.documentClinicName();
  // Settings can be absent; address and phone then keep their defaults, and the other facts are
  // still filled in.
  if (config.settings) {
    facts.address = config.settings->clinicAddress;
    facts.phone = config.settings->clinicPhone;
  }
  facts.brandColorHex = config.brandColorHex;
  facts.logoUrl = config.logoUrl;
  facts.documentLogoUrl = config.documentLogoUrl;
  facts.currencySymbol = config.currencySymbol;
  facts.money = [](bool fa, double amount) { return ClinicConfig::instance().money(fa, amount); };
  facts.displayPhone = [](const QString& phone) { return ClinicConfig::instance().phone(phone); };
  return facts;
}

// A coroutine, so both parameters are passed by value: a reference to the caller's string could
// dangle once the task suspends. The result is empty when no ObjectFileStore is registered, which
// is checked at each signing, so a store registered later is found.
QCoro::Task<std::optional<QString>> signedLogoUrl(ServiceRegistry* registry, QString reference) {
  if (!registry->isRegistered<ObjectFileStore>()) co_return std::nullopt;
  co_return co_await registry->get<ObjectFileStore>().signedDownloadUrl(std::move(reference));
}

}  // namespace

void registerClinicSettings(ServiceRegistry& registry) {
  // A repository registered earlier is kept. The code below asks for the interface alone and works
  // with either one.
  if (!registry.isRegistered<ClinicSettingsRepository>()) {
    registry.registerLazySingleton<ClinicSettingsRepository>([&registry] {
      return std::make_unique<OfflineClinicSettingsRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                               registry.get<BackendClient>(),
                                                               &registry.get<Permissions>());
    });
  }
  registry.registerLazySingleton<ClinicNumberingStore>(
      [&registry] { return std::make_unique<SettingsNumberingStore>(registry.get<ClinicSettingsRepository>()); });

  registry.registerLazySingleton<ClinicSettingsInForce>([&registry] {
    SyncEngine* engine = &registry.get<SyncEngine>();
    auto inForce = std::make_unique<ClinicSettingsInForce>(ClinicSettingsInForce::Deps{
        registry.get<ClinicSettingsRepository>(),
        registry.get<ClinicSession>(),
        registry.get<Permissions>(),
        ClinicConfig::instance(),
        [engine] { return engine->firstCompletedPullOf(); },
        registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr,
    });
    SessionServices& services = registry.get<SessionServices>();
    // The unique_ptr is moved out on return, but the object stays at the same address, so the
    // connections below remain valid. As it is also their receiver, Qt drops them when it is
    // destroyed. A started signal sent before this build would go unheard.
    ClinicSettingsInForce* follower = inForce.get();
    QObject::connect(&services, &SessionServices::started, follower, &ClinicSettingsInForce::follow);
    QObject::connect(&services, &SessionServices::stopped, follower, &ClinicSettingsInForce::stop);
    return inForce;
  });
  // Built at the first session start, before the session reports it runs;
  // lab members read the clinic's settings too.
  registry.get<SessionWakers>().add<ClinicSettingsInForce>(true);

  // Hands over the function, not a set of facts, so ClinicConfig is read whenever the facts are
  // asked for.
  PdfClinicFacts::setProvider(&clinicFactsNow);
  ServiceRegistry* services = &registry;
  PdfLetterhead::setUrlSigner([services](QString reference) { return signedLogoUrl(services, std::move(reference)); });
}

}  // namespace qiv
