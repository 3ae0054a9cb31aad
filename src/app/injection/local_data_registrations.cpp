// The local store and what decides whose data it holds.

#include "app/injection/setup_injection.h"
#include "app/session/clinic_change.h"
#include "core/di/service_registry.h"
#include "core/security/secure_storage.h"
#include "core/settings/preferences.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/lifecycle/local_data_wipe_run.h"
#include "data/lifecycle/quarantine.h"
#include "data/local/app_database.h"
#include "data/local/encrypted_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/session/staff_names.h"

namespace qiv {

void registerLocalData(ServiceRegistry& registry) {
  registry.registerExisting(ClinicSession::instance());
  registry.registerExisting(ClinicConfig::instance());
  registry.registerLazySingleton<AppDatabase>([&registry] {
    EncryptedStoreFolders folders;
    // A clinic's data comes to the store only once a session has claimed it for its clinic.
    folders.everHeldClinicData = [&registry] {
      return LocalDataOwner::isRealClinicId(registry.get<Preferences>().getString(LocalDataOwner::kOwnerKey));
    };
    return std::make_unique<AppDatabase>(openEncryptedDatabase(registry.get<SecureStorage>(), std::move(folders)));
  });
  registry.registerLazySingleton<Quarantine>(
      [&registry] { return std::make_unique<Quarantine>(registry.get<SecureStorage>()); });
  registry.registerLazySingleton<LocalDataOwner>([&registry] {
    return std::make_unique<LocalDataOwner>(
        registry.get<Preferences>(), unclaimedOwnerReader(registry.get<AppDatabase>()), clinicWipeAction(registry));
  });
  // The staff roster every screen names people from; it follows the local
  // store from its first lookup on.
  registry.registerLazySingleton<StaffNames>([&registry] {
    auto names = std::make_unique<StaffNames>(registry.get<AppDatabase>());
    names->start();
    return names;
  });
}

}  // namespace qiv
