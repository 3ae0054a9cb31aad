#pragma once

// Which plan visit a patient's profile speaks of: today's appointment when it
// is booked for a plan visit with work left, else the next visit still to do
// of the most active plan. Pure rules; the time is handed in.

#include "core/utils/date_time.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/appointment.h"

#include <QHash>
#include <QList>
#include <optional>
#include <vector>

namespace qiv {

using PlanLinesById = QHash<QString, std::vector<TreatmentPlanItem>>;

struct TodaysVisit {
  int visitNumber = 1;
  std::vector<TreatmentPlanItem> lines;   // outstanding lines of the visit, by sequence order; never empty
  int visitCount = 1;                     // the plan's highest visit number, done or not
  std::optional<DateTime> appointmentAt;  // today's appointment booked for this visit

  // Fees above 0 only; a line of 0 or below is not priced yet.
  double subtotal() const;
  int unpricedCount() const;

  friend bool operator==(const TodaysVisit&, const TodaysVisit&) = default;
};

enum class PlanProgress { nothingDone, open, allDone };

namespace todays_visit {

// Not "Completed" and not declined; a line under way counts as accepted.
bool isOutstanding(const TreatmentPlanItem& line);
// In-progress first, then accepted, then proposed, then any other; newer plans first within a rank.
bool mostActiveFirst(const TreatmentPlan& a, const TreatmentPlan& b);
std::optional<TodaysVisit> resolve(const QList<Appointment>& appointments, const PlanLinesById& lines,
                                   const std::vector<TreatmentPlan>& plans, const DateTime& now);
// The appointment starting at `bookedAt` when given, else today's earliest that is not cancelled or missed.
std::optional<Appointment> chipVisit(const QList<Appointment>& appointments, const DateTime& now,
                                     const std::optional<DateTime>& bookedAt);
PlanProgress progress(const PlanLinesById& lines);

}  // namespace todays_visit
}  // namespace qiv
