// Stock: items and their ledger, the materials planned on plan lines, the
// service that takes and returns them, and the inventory page.

#include "app/injection/alert_seams.h"
#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/alerts/alert_fact_readers.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/stock/offline_inventory_transaction_repository.h"
#include "data/stock/offline_material_stock_service.h"
#include "data/stock/offline_treatment_material_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/stock/material_consumption.h"
#include "presentation/features/inventory/inventory_page.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {

// Only the alert seams, the SessionWakers and the PageRegistry are fetched while this call runs,
// so those must be obtainable beforehand. The database, the engine and the session are fetched
// inside the factories, when a repository is first asked for. Every factory that captures the
// registry holds it by reference, so the registry has to outlive them.
void registerStock(ServiceRegistry& registry) {
  registry.registerLazySingleton<InventoryRepository>([&registry] {
    return std::make_unique<OfflineInventoryRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                        registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<InventoryTransactionRepository>([&registry] {
    return std::make_unique<OfflineInventoryTransactionRepository>(
        registry.get<AppDatabase>(), registry.get<SyncEngine>(), registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<TreatmentMaterialRepository>([&registry] {
    OfflineTreatmentMaterialRepository::Sources sources;
    // Fetching the item repository here builds it first if nobody has asked for it yet.
    sources.inventory = &registry.get<InventoryRepository>();
    // Checked once, when this repository is built: without Preferences at that moment
    // rememberedText stays unset for the repository's whole life.
    if (registry.isRegistered<Preferences>()) {
      Preferences* prefs = &registry.get<Preferences>();
      sources.rememberedText = [prefs] { return prefs->getString(kLastMaterialsPreference); };
    }
    return std::make_unique<OfflineTreatmentMaterialRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                                registry.get<ClinicSession>(), std::move(sources));
  });
  registry.registerLazySingleton<MaterialStockService>([&registry] {
    // The catalog is passed as a function that reads ClinicConfig at each call, so the service is
    // not tied to the catalog as it stood when it was built.
    return std::make_unique<OfflineMaterialStockService>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                         registry.get<ClinicSession>(),
                                                         [] { return ClinicConfig::instance().procedureCatalog; });
  });
  // The alert about items at or under their reorder level reads the items.
  AlertFactSeams& seams = alertFactSeams(registry);
  seams.lowStock.read = [&registry](DateTime) {
    // The clinic id is copied into the closure before run is called, so the query itself never
    // touches the session. A later read picks up the id the session has by then.
    return registry.get<AppDatabase>().run([clinic = registry.get<ClinicSession>().clinicId](Connection& c) {
      return AlertFactReaders::lowStock(c, clinic);
    });
  };
  seams.lowStock.tables = AlertFactReaders::lowStockTables();

  // Built when a session starts, so pulled items, moves and materials have their handlers.
  auto& wakers = registry.get<SessionWakers>();
  // MaterialStockService is not added here; it has no pull handler to set up and is built when
  // first asked for.
  wakers.add<InventoryRepository>();
  wakers.add<InventoryTransactionRepository>();
  wakers.add<TreatmentMaterialRepository>();

  // The stock screen; `item` names the item to bring into view.
  registry.get<PageRegistry>().add(QStringLiteral("InventoryPage"), [&registry](const PageRequest& r) -> QWidget* {
    InventoryHistoryContext history;
    history.ledger = &registry.get<InventoryTransactionRepository>();
    // A session without a user gives an empty reader id.
    history.readerId = registry.get<ClinicSession>().userId.value_or(QString());
    history.catalog = [] { return ClinicConfig::instance().procedureCatalog; };
    history.toothLabel = [](int fdi, bool fa) { return ClinicConfig::instance().tooth(fdi, fa); };
    InventoryPage::Deps deps{registry.get<InventoryRepository>(), history,
                             std::make_shared<PdfExport>(registeredHandover(registry)),
                             []() -> std::optional<QString> { return ClinicConfig::instance().documentClinicName(); }};
    // A request without the argument yields an invalid QVariant, which becomes nullopt. An
    // argument that is present but empty still counts as an item and arrives as an empty string.
    const QVariant item = r.args.value(QStringLiteral("item"));
    return new InventoryPage(std::move(deps), item.isValid() ? std::optional<QString>(item.toString()) : std::nullopt);
  });
}

}  // namespace qiv
