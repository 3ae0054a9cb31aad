#pragma once

#include <QCoro/QCoroTask>

namespace qiv {

class ServiceRegistry;

// The follow-up cadence is read at a session's start (a failure leaves the
// session without contact steps); never fails.
QCoro::Task<> loadFollowUpCadence(ServiceRegistry& registry);
// After the sync and alert engines: any running follow-up engine stops and
// the registry's one starts again for this session; its failure is logged.
// Not for a lab seat (the session services decide).
QCoro::Task<> startFollowUpEngine(ServiceRegistry& registry);
// At sign-out: the engine disarms at once.
void stopFollowUpEngine(ServiceRegistry& registry);

}  // namespace qiv
