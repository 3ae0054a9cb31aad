// The one way produced files reach the user: the app's share folder (the
// user's alone, emptied when the first session starts and whenever a session
// ends), the desktop's opener and the file handover over both.

#include "app/injection/setup_injection.h"
#include "app/session/session_services.h"
#include "core/di/service_registry.h"
#include "core/files/app_share_dir.h"
#include "uikit/files/file_handover.h"

#include <QStandardPaths>

namespace qiv {

void registerFileHandover(ServiceRegistry& registry) {
  registry.registerLazySingleton<AppShareDir>([&registry] {
    auto dir = std::make_unique<AppShareDir>();
    // What an earlier run left goes before anything is shared again.
    dir->clear();
    SessionServices& sessions = registry.get<SessionServices>();
    QObject::connect(&sessions, &SessionServices::stopped, &sessions, [] { AppShareDir().clear(); });
    return dir;
  });
  registry.get<SessionWakers>().add<AppShareDir>();
  registry.registerLazySingleton<FileOpener>([] { return std::make_unique<DesktopFileOpener>(); });
  registry.registerLazySingleton<FileHandover>([&registry] {
    AppShareDir* share = &registry.get<AppShareDir>();
    FileOpener* opener = &registry.get<FileOpener>();
    FileHandover::Places places;
    places.downloads = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
    places.documents = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
    places.askWhere = FileHandover::askWithSaveDialog;
    return std::make_unique<FileHandover>(std::shared_ptr<AppShareDir>(share, [](AppShareDir*) {}),
                                          std::shared_ptr<FileOpener>(opener, [](FileOpener*) {}), std::move(places));
  });
}

std::shared_ptr<FileHandover> registeredHandover(ServiceRegistry& registry) {
  return std::shared_ptr<FileHandover>(&registry.get<FileHandover>(), [](FileHandover*) {});
}

}  // namespace qiv
