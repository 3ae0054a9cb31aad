// The film viewer: its page for the screens that open a film, the baker of
// adjusted films for the documents that print them, and the compare page.

#include "app/injection/rx_rules.h"
#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/access/permissions.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/session/clinic_config.h"
#include "data/settings/radiology_prefs.h"
#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/consult/radiograph_consult_page.h"
#include "presentation/features/radiology/findings/ai_findings_sheet.h"
#include "presentation/features/radiology/viewer/findings_screens.h"
#include "presentation/features/radiology/viewer/radiograph_bake.h"
#include "presentation/features/radiology/viewer/radiograph_compare_page.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_pages.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {

// Registers what shows, explains and bakes films: three lazily built services, and a compare page
// builder added at once, so PageRegistry must be obtainable when this runs. The factories and
// builders keep a reference to the registry, which has to outlive them. The viewer and compare
// builders look their stores up when a page is asked for, and the viewer takes its findings
// screens from the service registered first. Optional stores are asked for with isRegistered
// before they are fetched.
void registerViewer(ServiceRegistry& registry) {
  // A film's AI findings are reviewed into the patient's chart, and explained
  // to the patient on the consult page over the viewer.
  if (!registry.isRegistered<RadiographFindingsScreens>())
    registry.registerLazySingleton<RadiographFindingsScreens>([&registry] {
      return std::make_unique<AiFindingsScreens>(
          [&registry] {
            // Looked up when the sheet's dependencies are asked for, so building the findings
            // screens does not need the chart stores yet.
            return AiFindingsSheetDeps{registry.get<ClinicalRecordRepository>(), registry.get<ChartWriteRights>(),
                                       &registry.get<Permissions>()};
          },
          [&registry](QWidget* context, FindingsConsultRequest request) {
            RadiographConsultPageDeps deps;
            // Without a patient repository the consult page still opens, with `patients` left at
            // its default.
            if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
            deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
            openRadiographConsult(context, std::move(request), deps);
          });
    });
  registry.registerLazySingleton<RadiographViewerPages>([&registry] {
    auto pages = std::make_unique<RadiographViewerPages>();
    // The service holds just this function; a call makes a new page around the film handed to it.
    pages->build = [&registry](Radiograph film) -> QWidget* {
      // These three have no fallback and must be registered before a film is opened; the stores
      // tested below may be absent.
      RadiographViewerPageDeps deps{.renderer = registry.get<RadiographRenderer>(),
                                    .films = registry.get<RadiographRepository>(),
                                    .writeCheck = registry.get<FilmWriteCheck>()};
      if (registry.isRegistered<RadiologyPrefs>()) deps.prefs = &registry.get<RadiologyPrefs>();
      if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
      deps.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
      deps.signer = rxRules(registry);
      // The first viewer page opened also builds the findings screens, whether registered above or
      // beforehand by someone else.
      deps.findingsScreens = &registry.get<RadiographFindingsScreens>();
      return new RadiographViewerPage(std::move(film), std::move(deps));
    };
    return pages;
  });
  registry.get<PageRegistry>().add(
      QStringLiteral("RadiographComparePage"), [&registry](const PageRequest& r) -> QWidget* {
        RadiographComparePageDeps deps{registry.get<RadiographRenderer>(), registry.get<RadiographRepository>()};
        if (registry.isRegistered<RadiologyPrefs>()) deps.prefs = &registry.get<RadiologyPrefs>();
        if (registry.isRegistered<PatientRepository>()) deps.patients = &registry.get<PatientRepository>();
        // An absent argument and an empty one both give nullopt: with a="17" and b="", film("a")
        // is "17" and film("b") is nullopt. It refers to the request, so it may not be kept beyond
        // this call.
        const auto film = [&r](const char* key) -> std::optional<QString> {
          const QVariant v = r.args.value(QString::fromLatin1(key));
          if (v.isNull() || v.toString().isEmpty()) return std::nullopt;
          return v.toString();
        };
        // A missing patientId, unlike a missing film, arrives as an empty string.
        return new RadiographComparePage(r.args.value(QStringLiteral("patientId")).toString(), film("a"), film("b"),
                                         deps);
      });
  registry.registerLazySingleton<FilmBaker>([&registry] {
    auto baker = std::make_unique<FilmBaker>();
    // Resolved once, when the baker is built; the bake function keeps the pointer, so the renderer
    // has to outlive the baker.
    RadiographRenderer* renderer = &registry.get<RadiographRenderer>();
    baker->bake = [renderer](Radiograph film, bool fa) { return bakeStoredFilm(*renderer, std::move(film), fa); };
    return baker;
  });
}

}  // namespace qiv
