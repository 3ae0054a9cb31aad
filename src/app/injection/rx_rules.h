#pragma once

#include "presentation/features/prescription/rx_signing.h"

namespace qiv {

class ServiceRegistry;

// The signed-in member as the screens that sign documents see them: rights,
// providers and the clinic's doctor (prescriptions, the radiograph report).
RxRules rxRules(ServiceRegistry& registry);

}  // namespace qiv
