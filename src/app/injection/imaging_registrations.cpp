// Films and the clinic's stored files: the folders of films on this device,
// and the object-storage client, which every upload and every signed download
// of the app goes through.

#include "app/injection/setup_injection.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/radiograph_storage.h"

namespace qiv {

void registerImaging(ServiceRegistry& registry) {
  registry.registerLazySingleton<RadiographStorage>([] { return std::make_unique<RadiographStorage>(); });
  // Without a backend nothing leaves this device: files wait for the
  // pending-upload retrier, and the screens say stored files cannot be opened.
  if (!registry.isRegistered<BackendClient>()) return;
  registry.registerLazySingleton<R2StorageDatasource>(
      [&registry] { return std::make_unique<R2StorageDatasource>(registry.get<BackendClient>()); });
  // Documents, consents, photos and stored images reach it as the object store.
  if (!registry.isRegistered<ObjectFileStore>()) registry.registerLazyAs<ObjectFileStore, R2StorageDatasource>();
}

}  // namespace qiv
