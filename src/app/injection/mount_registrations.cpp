// A patient's mounts on screen: the mount list, the mount editor and the
// picker with which a capture chooses the mount it fills, over the film and
// mount stores and the film write check of the radiology registrations.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/permissions.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/session/clinic_config.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/mounts/mount_editor_page.h"
#include "presentation/features/radiology/mounts/mount_picker_sheet.h"
#include "presentation/features/radiology/mounts/mount_screens.h"
#include "presentation/features/radiology/mounts/radiograph_mounts_page.h"
#include "presentation/features/radiology/viewer/radiograph_bake.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_pages.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

namespace qiv {

namespace {

// Shared by the log lines and by the detached task that opens a film, so all messages from the
// mount screens can be found under one tag.
const QString kMountSeamTag = QStringLiteral("Mount");

// Gathers what a mount screen needs, anew for each page or picker. The write check and the film
// and mount stores must be registered; the renderer, patients, baker and viewer are optional and
// tested on each call, so one registered later is picked up by the next screen opened.
MountScreenDeps mountScreenDeps(ServiceRegistry& registry) {
  // Both blocker callbacks keep this pointer, so the check must outlive the screens.
  FilmWriteCheck* check = &registry.get<FilmWriteCheck>();
  MountScreenDeps deps{
      .mounts = registry.get<RadiographMountRepository>(),
      .films = registry.get<RadiographRepository>(),
      .immediateBlocker = [check] { return check->blocker(); },
      .writeBlocker = [check](QString patientId) { return check->blockerForPatient(std::move(patientId)); },
  };
  // Taken from the write check itself, so the screens judge rights by the same permissions as the
  // check that blocks a write.
  deps.rights = &check->permissions();
  if (registry.isRegistered<RadiographRenderer>()) deps.renderer = &registry.get<RadiographRenderer>();
  if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
  deps.clinicName = [] { return ClinicConfig::instance().documentClinicName(); };
  if (registry.isRegistered<FilmBaker>()) {
    deps.bake = registry.get<FilmBaker>().bake;
  } else {
    // Static, so the note is logged once per run: opening the list and then three editors still
    // gives one line.
    static bool logged = false;
    if (!logged) {
      logged = true;
      AppLogger::info(kMountSeamTag, QStringLiteral("film baking is not available yet: mounts offer no print"));
    }
  }
  if (registry.isRegistered<RadiographViewerPages>()) {
    RadiographViewerPages* viewer = &registry.get<RadiographViewerPages>();
    deps.openFilm = [viewer](QWidget* from, Radiograph film) {
      // The router is found from the widget at the moment of opening. A widget outside a router
      // view has none, and the request is then dropped.
      Router* router = RouterView::of(from);
      if (!router) return;
      // The film is copied into the builder, which may run after this callback has returned.
      // Nothing here awaits the push, so it runs detached under the mount tag.
      startDetached(router->pushPage([viewer, film] { return viewer->build(film); }), kMountSeamTag,
                    QStringLiteral("open a film"));
    };
  } else {
    static bool viewerLogged = false;
    if (!viewerLogged) {
      viewerLogged = true;
      AppLogger::info(kMountSeamTag, QStringLiteral("the film viewer is not available yet: mount slots do not open"));
    }
  }
  return deps;
}

}  // namespace

void registerMounts(ServiceRegistry& registry) {
  auto& pages = registry.get<PageRegistry>();
  // A missing patientId turns into an empty string here, not an error, so the page has to cope
  // with an empty id. The mount editor's mountId behaves the same way.
  pages.add(QStringLiteral("RadiographMountsPage"), [&registry](const PageRequest& r) -> QWidget* {
    return new RadiographMountsPage(r.args.value(QStringLiteral("patientId")).toString(), mountScreenDeps(registry));
  });
  pages.add(QStringLiteral("MountEditorPage"), [&registry](const PageRequest& r) -> QWidget* {
    return new MountEditorPage(r.args.value(QStringLiteral("mountId")).toString(), mountScreenDeps(registry),
                               std::make_shared<PdfExport>(registeredHandover(registry)));
  });
  registry.registerLazySingleton<MountPickerSheets>([&registry] {
    auto sheets = std::make_unique<MountPickerSheets>();
    // The sheets object is kept for the whole run, so the dependencies are gathered inside pick.
    // Gathered outside, they would be frozen as they stood when the first capture asked.
    sheets->pick = [&registry](QWidget* parent, QString patientId) {
      return showMountPickerSheet(parent, std::move(patientId), mountScreenDeps(registry));
    };
    return sheets;
  });
}

}  // namespace qiv
