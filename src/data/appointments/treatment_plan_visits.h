#pragma once

#include "data/appointments/offline_appointment_repository.h"

namespace qiv {

class ServiceRegistry;

// What the schedule asks of the treatment plans: when a visit booked for a
// plan's visit is completed, that visit's planned lines move on.
class TreatmentPlanVisits {
 public:
  virtual ~TreatmentPlanVisits() = default;
  // False while this build has no treatment plans.
  virtual bool available() const { return true; }
  virtual QCoro::Task<> startVisit(QString planId, int visitNumber) = 0;
};

// The plans' place until they are registered: a completed visit moves no
// plan, and the log says so.
class NoTreatmentPlanVisits : public TreatmentPlanVisits {
 public:
  bool available() const override { return false; }
  QCoro::Task<> startVisit(QString planId, int visitNumber) override;
};

// The plan step of the appointment repository: the registered plans when
// there are any at the time a visit completes, else the stand-in.
PlanVisitStarter planVisitStarter(ServiceRegistry& registry);

}  // namespace qiv
