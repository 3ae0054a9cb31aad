#pragma once

namespace qiv {

class ServiceRegistry;
struct PatientStatusDeps;

// What the patient status menu reads and writes through, from the registry
// (the ledger, coverages and notifications when their features registered them).
PatientStatusDeps patientStatusDeps(ServiceRegistry& registry);

}  // namespace qiv
