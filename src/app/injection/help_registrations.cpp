// The help library the app ships, read when a screen first asks for it.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/help/help_library_loader.h"

namespace qiv {

void registerHelp(ServiceRegistry& registry) {
  registry.registerLazySingleton<HelpLibraryLoader>([] { return std::make_unique<HelpLibraryLoader>(); });
}

}  // namespace qiv
