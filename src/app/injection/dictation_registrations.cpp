// Dictation: the member's clip store over the encrypted local database and
// the client of the backend's "speech-to-text" under the member's session.

#include "app/injection/setup_injection.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/dictation/speech_client.h"
#include "data/dictation/speech_clip_store.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_timers.h"

namespace qiv {

void registerDictation(ServiceRegistry& registry) {
  registry.registerLazySingleton<SpeechClipStore>([&registry] {
    return std::make_unique<SpeechClipStore>(registry.get<AppDatabase>(), registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<SpeechClient>([&registry] {
    return std::make_unique<BackendSpeechClient>(speechFunctionCall(registry.get<BackendClient>().functions()),
                                                 std::make_shared<QtSyncTimers>());
  });
}

}  // namespace qiv
