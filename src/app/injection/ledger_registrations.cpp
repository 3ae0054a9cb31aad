// Patient accounts: ledger, receipts.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "data/ledger/offline_receipt_print_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

namespace qiv {

void registerLedger(ServiceRegistry& registry) {
  registry.registerLazySingleton<ReceiptPrintRepository>([&registry] {
    return std::make_unique<OfflineReceiptPrintRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                           registry.get<ClinicSession>());
  });
  registry.get<SessionWakers>().add<ReceiptPrintRepository>();
}

}  // namespace qiv
