#pragma once

#include "core/di/service_registry.h"
#include "data/alerts/alert_fact_seams.h"

#include <memory>

namespace qiv {

// The alert engine's outside readers, one object for the whole app: made by
// whichever registration comes first (an owner filling its seam, or the
// alerts), so an owner registered before the alerts still fills its seam.
inline AlertFactSeams& alertFactSeams(ServiceRegistry& registry) {
  if (!registry.isRegistered<AlertFactSeams>()) registry.registerSingleton(std::make_unique<AlertFactSeams>());
  return registry.get<AlertFactSeams>();
}

}  // namespace qiv
