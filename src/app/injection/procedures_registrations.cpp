// The clinic's procedure catalog as other features read it: the chart prices
// the plans it generates from it.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/session/clinic_config.h"
#include "domain/procedures/catalog_procedure_source.h"

namespace qiv {

void registerProcedures(ServiceRegistry& registry) {
  registry.registerLazySingleton<ProcedureCatalogSource>([] {
    return std::make_unique<CatalogProcedureSource>([] { return ClinicConfig::instance().procedureCatalog; });
  });
}

}  // namespace qiv
