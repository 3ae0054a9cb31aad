// Films and the clinic's stored files: the folders of films on this device,
// the renderer that turns films into pixels, and the object-storage client, which every upload and every signed
// download of the app goes through.

#include "app/injection/setup_injection.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"

namespace qiv {

void registerImaging(ServiceRegistry& registry) {
  registry.registerLazySingleton<RadiographStorage>([] { return std::make_unique<RadiographStorage>(); });
  // One renderer for every screen, PDF and AI request of the process, so
  // that its caches and its gate of two decodes are shared by all.
  registry.registerLazySingleton<RadiographRenderer>([&registry] {
    return std::make_unique<RadiographRenderer>(
        registry.isRegistered<R2StorageDatasource>() ? &registry.get<R2StorageDatasource>() : nullptr);
  });
  // Without a backend nothing leaves this device: files wait for the
  // pending-upload retrier, and the screens say stored files cannot be opened.
  if (!registry.isRegistered<BackendClient>()) return;
  registry.registerLazySingleton<R2StorageDatasource>(
      [&registry] { return std::make_unique<R2StorageDatasource>(registry.get<BackendClient>()); });
  // Documents, consents, photos and stored images reach it as the object store.
  if (!registry.isRegistered<ObjectFileStore>()) registry.registerLazyAs<ObjectFileStore, R2StorageDatasource>();
}

}  // namespace qiv
