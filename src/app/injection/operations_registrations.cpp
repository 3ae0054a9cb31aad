// The front desk's read model: worklists, derived patient states and the
// today board over the local store.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/analytics/operations_service.h"

namespace qiv {

void registerOperations(ServiceRegistry& registry) {
  registry.registerLazySingleton<OperationsService>(
      [] { return std::make_unique<OperationsServiceNotYet>(); });
}

}  // namespace qiv
