#pragma once

namespace qiv {

class ServiceRegistry;
struct SupportReach;

// The ways to the support team that the help screens offer, over the
// registry's services (each absent one leaves its way out).
SupportReach supportReachOf(ServiceRegistry& registry);

}  // namespace qiv
