// The AI layer: the one client of the backend's AI proxy (under the member's
// session; the app holds no model key), the consult generator over it, the
// scribe's model settings with the region's placeholder key, the AI hub, and
// the consult pages (entry, history and result of pathology and etiology).

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/startup/region_seams.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/ai/ai_proxy_client.h"
#include "data/ai/zuvu_ai_datasource.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_timers.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/ai/ai_coming_soon.h"
#include "presentation/features/ai/ai_hub_page.h"
#include "presentation/features/consults/consult_history_page.h"
#include "presentation/features/consults/etiology_result_page.h"
#include "presentation/features/consults/pathology_result_page.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {

void registerAi(ServiceRegistry& registry) {
  registry.registerLazySingleton<AiProxyClient>([&registry] {
    return std::make_unique<AiProxyClient>(
        aiProxyFunctionCall(registry.get<BackendClient>().functions(), AiProxyClient::kTimeout),
        std::make_shared<QtSyncTimers>());
  });
  registry.registerLazySingleton<AiAnalysisDatasource>([&registry] {
    return std::make_unique<ZuvuAiDatasource>(registry.get<AiProxyClient>(), [] {
      return ClinicConfig::instance().toothNumbering == ToothNumberingSystem::universal;
    });
  });
  registry.registerLazySingleton<ClinicalScribeService>([&registry] {
    return std::make_unique<ClinicalScribeService>(ClinicalScribeService{registry.get<RegionConfig>().aiApiKey});
  });

  registry.get<PageRegistry>().add(QStringLiteral("AiHubPage"), [&registry](const PageRequest&) -> QWidget* {
    AiHubDeps deps;
    Access* access = &registry.get<Access>();
    deps.access = access;
    deps.allowsLocation = [access](const QString& route) { return access->allowsLocation(route); };
    return new AiHubPage(std::move(deps));
  });

  // The consults: the entry pages say what is coming; the histories and
  // result pages show the cases kept on this device.
  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("PathologyPage"), [](const PageRequest&) -> QWidget* {
    return new AiComingSoonPage(QStringLiteral("Pathology detection"), QStringLiteral("تشخیص پاتولوژی"));
  });
  pages.add(QStringLiteral("EtiologyPage"), [](const PageRequest&) -> QWidget* {
    return new AiComingSoonPage(QStringLiteral("Etiology investigation"),
                                QStringLiteral("بررسی علت‌شناسی"));
  });
  pages.add(QStringLiteral("PathologyHistoryPage"), [&registry](const PageRequest&) -> QWidget* {
    return new ConsultHistoryPage(
        ConsultHistoryCubit::pathology(registry.get<PathologyRepository>(), registry.get<PatientRepository>()),
        &registry.get<AppDatabase>());
  });
  pages.add(QStringLiteral("EtiologyHistoryPage"), [&registry](const PageRequest&) -> QWidget* {
    return new ConsultHistoryPage(
        ConsultHistoryCubit::etiology(registry.get<EtiologyRepository>(), registry.get<PatientRepository>()),
        &registry.get<AppDatabase>());
  });
  pages.add(QStringLiteral("PathologyResultDetailPage"), [&registry](const PageRequest& r) -> QWidget* {
    PathologyResultDeps deps;
    deps.cases = &registry.get<PathologyRepository>();
    deps.patients = &registry.get<PatientRepository>();
    // Saved and opened through the app's one file handover.
    deps.presentPdf = [&registry](std::function<QCoro::Task<std::shared_ptr<PdfDocument>>()> build,
                                  QString stem) -> QCoro::Task<QString> {
      PdfExport exporter(registeredHandover(registry));
      co_return co_await exporter.present(std::move(build), std::move(stem));
    };
    return new PathologyResultDetailPage(r.args.value(QStringLiteral("resultId")).toString(), std::move(deps));
  });
  pages.add(QStringLiteral("EtiologyResultDetailPage"), [&registry](const PageRequest& r) -> QWidget* {
    return new EtiologyResultDetailPage(r.args.value(QStringLiteral("resultId")).toString(),
                                        &registry.get<EtiologyRepository>(), &registry.get<PatientRepository>());
  });
}

}  // namespace qiv
