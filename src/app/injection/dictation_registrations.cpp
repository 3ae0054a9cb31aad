// Dictation: the member's clip store over the encrypted local database and
// the client of the backend's "speech-to-text" under the member's session,
// and the queue between them, running while a member's services run.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "data/dictation/dictation_queue.h"
#include "data/dictation/platform_recorder.h"
#include "data/dictation/speech_client.h"
#include "data/dictation/speech_clip_store.h"
#include "data/dictation/speech_recorder.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_timers.h"
#include "presentation/shared/dictation/dictation_bar.h"

namespace qiv {

void registerDictation(ServiceRegistry& registry) {
  registry.registerLazySingleton<SpeechClipStore>([&registry] {
    return std::make_unique<SpeechClipStore>(registry.get<AppDatabase>(), registry.get<ClinicSession>());
  });
  registry.registerLazySingleton<SpeechClient>([&registry] {
    return std::make_unique<BackendSpeechClient>(speechFunctionCall(registry.get<BackendClient>().functions()),
                                                 std::make_shared<QtSyncTimers>());
  });
  registry.registerLazySingleton<DictationQueue>([&registry] {
    return std::make_unique<DictationQueue>(registry.get<SpeechClient>(), registry.get<ClinicSession>(),
                                            registry.get<SpeechClipStore>(), std::make_shared<QtSyncTimers>());
  });
  // No microphone recorder on this desktop yet: the boxes are typed.
  registry.registerLazySingleton<SpeechRecorder>([] {
    return std::make_unique<PluginSpeechRecorder>(std::make_unique<NoMicrophoneRecorder>(),
                                                  std::make_shared<QtSyncTimers>());
  });
  // What every text box that dictates is given.
  registry.registerLazySingleton<DictationBarDeps>([&registry] {
    return std::make_unique<DictationBarDeps>(DictationBarDeps{
        &registry.get<DictationQueue>(), &registry.get<SpeechRecorder>(), std::make_shared<QtSyncTimers>()});
  });
  if (!registry.isRegistered<SessionServices>()) return;
  SessionServices& services = registry.get<SessionServices>();
  // Only a queue that was started is told to stop: a sign-out builds nothing.
  auto built = std::make_shared<bool>(false);
  QObject::connect(&services, &SessionServices::started, &services, [&registry, built] {
    *built = true;
    DictationQueue& queue = registry.get<DictationQueue>();
    startDetached(queue.stop(), QStringLiteral("Dictation"), QStringLiteral("stop"));
    startDetached(queue.start(), QStringLiteral("Dictation"), QStringLiteral("start"));
  });
  QObject::connect(&services, &SessionServices::stopped, &services, [&registry, built] {
    if (*built)
      startDetached(registry.get<DictationQueue>().stop(), QStringLiteral("Dictation"), QStringLiteral("stop"));
  });
}

}  // namespace qiv
