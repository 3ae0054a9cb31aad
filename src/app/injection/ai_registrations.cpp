// The AI layer: the one client of the backend's AI proxy (under the member's
// session; the app holds no model key), the consult generator over it, the
// scribe's model settings with the region's placeholder key, and the AI hub.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/startup/region_seams.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/ai/ai_proxy_client.h"
#include "data/ai/zuvu_ai_datasource.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_timers.h"
#include "presentation/features/ai/ai_hub_page.h"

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
}

}  // namespace qiv
