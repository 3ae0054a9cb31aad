#pragma once

#include "presentation/features/treatment_plan/procedure_picker.h"

namespace qiv {

class ServiceRegistry;

// What the procedure picker reads and stores, from the registered services,
// for the plan screens' page builders: the catalog in force, the device's
// preferences, the clinic settings store, the member's right to change them,
// the remembered materials and the inventory.
ProcedurePickerDeps procedurePickerDeps(ServiceRegistry& registry);

}  // namespace qiv
