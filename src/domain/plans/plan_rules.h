#pragma once

// The pure rules over plan lines that the plan screens, the plan document and
// the clinic's figures share: how a line's decision reads, what a plan is worth
// by status and by decision, and how lines group into numbered visits.

#include "domain/charting/plan_ports.h"

#include <QList>
#include <QString>

namespace qiv {

// Fee sums of a plan's lines by status, and line counts.
struct PlanValueSummary {
  double total = 0;       // every line, declined ones included
  double open = 0;        // neither declined nor started
  double inProgress = 0;  // "In-Progress" lines
  double completed = 0;   // "Completed" lines
  double declined = 0;    // lines whose decision reads "Declined"
  int lineCount = 0;
  int completedCount = 0;
  int declinedCount = 0;

  // Completed lines over the lines not declined; 0 when every line is declined.
  double progress() const;
  // What the plan is worth: every line but the declined ones.
  double estimate() const { return total - declined; }

  friend bool operator==(const PlanValueSummary&, const PlanValueSummary&) = default;
};

// Fee sums of a plan's lines by decision; started lines count as accepted.
struct ItemAcceptanceSummary {
  double accepted = 0;
  double declined = 0;
  double undecided = 0;

  // Accepted fees over all fees; 0 when there are none.
  double acceptanceRate() const;

  friend bool operator==(const ItemAcceptanceSummary&, const ItemAcceptanceSummary&) = default;
};

// The lines booked for one numbered visit of a plan.
struct VisitGroup {
  int visitNumber = 1;
  QList<TreatmentPlanItem> items;

  friend bool operator==(const VisitGroup&, const VisitGroup&) = default;
};

// "Accepted" for a line under way or done, whatever its stored decision says;
// otherwise "Accepted" or "Declined" when stored exactly so, else "Undecided".
QString resolveItemAcceptance(const TreatmentPlanItem& line);
PlanValueSummary summarizePlanValue(const QList<TreatmentPlanItem>& lines);
ItemAcceptanceSummary summarizeAcceptance(const QList<TreatmentPlanItem>& lines);
// One group per visit number, ascending; within a group the lines by
// sequence order, equal orders keeping their given order.
QList<VisitGroup> groupItemsByVisit(const QList<TreatmentPlanItem>& lines);

}  // namespace qiv
