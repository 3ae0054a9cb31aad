/*
 * Wraps the registry's cadence loader and follow-up engine in free functions that do nothing when
 * the service is not registered, and that log a standard exception from loading or starting
 * instead of passing it on.
 */
#include "app/session/follow_up_session.h"

#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"
#include "data/follow_ups/follow_up_cadence_loader.h"
#include "data/follow_ups/follow_up_engine.h"

namespace qiv {

namespace {
const QString kTag = QStringLiteral("FollowUps");
}

QCoro::Task<> loadFollowUpCadence(ServiceRegistry& registry) {
  if (!registry.isRegistered<FollowUpCadenceLoader>()) co_return;
  try {
    co_await registry.get<FollowUpCadenceLoader>().ensureLoaded();
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("cadence not loaded"), e);
  }
}

QCoro::Task<> startFollowUpEngine(ServiceRegistry& registry) {
  if (!registry.isRegistered<FollowUpEngine>()) co_return;
  FollowUpEngine& engine = registry.get<FollowUpEngine>();
  // Stopped before the start, so that an engine left running by an earlier session begins anew.
  engine.stop();
  try {
    co_await engine.start();
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("engine not started"), e);
  }
}

void stopFollowUpEngine(ServiceRegistry& registry) {
  if (registry.isRegistered<FollowUpEngine>()) registry.get<FollowUpEngine>().stop();
}

}  // namespace qiv
