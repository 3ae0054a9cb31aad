#include "data/appointments/treatment_plan_visits.h"

#include "core/di/service_registry.h"
#include "core/utils/app_logger.h"

namespace qiv {

QCoro::Task<> NoTreatmentPlanVisits::startVisit(QString planId, int visitNumber) {
  AppLogger::info(
      QStringLiteral("Appointments"),
      QStringLiteral("treatment plans not available: visit %1 of plan %2 not moved on").arg(visitNumber).arg(planId));
  co_return;
}

namespace {

QCoro::Task<> startThrough(ServiceRegistry* registry, QString planId, int visitNumber) {
  // Static, so the reference chosen below stays valid while this coroutine is suspended.
  static NoTreatmentPlanVisits none;
  TreatmentPlanVisits& plans =
      registry->isRegistered<TreatmentPlanVisits>() ? registry->get<TreatmentPlanVisits>() : none;
  co_await plans.startVisit(std::move(planId), visitNumber);
}

}  // namespace

PlanVisitStarter planVisitStarter(ServiceRegistry& registry) {
  // Captures a bare pointer, so the registry must outlive the starter.
  return [registry = &registry](QString planId, int visitNumber) {
    return startThrough(registry, std::move(planId), visitNumber);
  };
}

}  // namespace qiv
