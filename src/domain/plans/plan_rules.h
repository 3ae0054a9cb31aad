#pragma once

// The pure rules over plan lines that the plan store, the plan screens, the
// plan document and the clinic's figures share: how a line's decision reads,
// what a plan's status becomes from its lines, what plans are worth by status
// and by decision, how completion and undo stamps move, how lines group into
// numbered visits, and which planned lines the chart has made obsolete.

#include "domain/charting/plan_ports.h"
#include "domain/charting/tooth_chart.h"
#include "domain/entities/appointment.h"
#include "domain/insurance/insurance_estimator.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

// Fee sums of a plan's lines by status, and line counts.
struct PlanValueSummary {
  Money total;       // every line, declined ones included
  Money open;        // neither declined nor started
  Money inProgress;  // "In-Progress" lines
  Money completed;   // "Completed" lines
  Money declined;    // lines whose decision reads "Declined"
  int lineCount = 0;
  int completedCount = 0;
  int declinedCount = 0;

  // Completed lines over the lines not declined; 0 when every line is declined.
  double progress() const;
  // What the plan is worth: every line but the declined ones.
  Money estimate() const { return total - declined; }

  friend bool operator==(const PlanValueSummary&, const PlanValueSummary&) = default;
};

// Fee sums of a plan's lines by decision; started lines count as accepted.
struct ItemAcceptanceSummary {
  Money accepted;
  Money declined;
  Money undecided;

  // Accepted fees over all fees; 0 when there are none.
  double acceptanceRate() const;

  friend bool operator==(const ItemAcceptanceSummary&, const ItemAcceptanceSummary&) = default;
};

// Fee sums over several plans by the plans' standing.
struct CaseValueRollup {
  Money proposed;
  Money accepted;
  Money declined;

  double acceptanceRate() const;

  friend bool operator==(const CaseValueRollup&, const CaseValueRollup&) = default;
};

// The lines booked for one numbered visit of a plan.
struct VisitGroup {
  int visitNumber = 1;
  QList<TreatmentPlanItem> items;

  friend bool operator==(const VisitGroup&, const VisitGroup&) = default;
};

// Where a line's completion stands: its completion and undo stamps and status.
struct CompletionTriple {
  std::optional<DateTime> completedAt;
  QString status;
  std::optional<DateTime> undoneAt;

  friend bool operator==(const CompletionTriple&, const CompletionTriple&) = default;
};

// A planned line that completed work on the chart has made obsolete.
struct RetiredPlanLine {
  TreatmentPlanItem line;
  ClinicalRecord record;

  friend bool operator==(const RetiredPlanLine&, const RetiredPlanLine&) = default;
};

namespace PlanCodes {
inline const QString planned = QStringLiteral("Planned");
inline const QString inProgress = QStringLiteral("In-Progress");
inline const QString completed = QStringLiteral("Completed");
inline const QString undecided = QStringLiteral("Undecided");
inline const QString accepted = QStringLiteral("Accepted");
inline const QString declined = QStringLiteral("Declined");
inline const QString proposed = QStringLiteral("Proposed");
}  // namespace PlanCodes

// "In-Progress" or "Completed".
bool isStartedLine(const TreatmentPlanItem& line);
// "Accepted" for a line under way or done, whatever its stored decision says;
// otherwise "Accepted" or "Declined" when stored exactly so, else "Undecided".
QString resolveItemAcceptance(const TreatmentPlanItem& line);
PlanValueSummary summarizePlanValue(const QList<TreatmentPlanItem>& lines);
ItemAcceptanceSummary summarizeAcceptance(const QList<TreatmentPlanItem>& lines);
// The status the lines call for: "Completed" when every line not declined is
// done, "In-Progress" once one is started; while none is, the current status
// stays, except that a plan that was under way falls back to "Accepted" (a
// line accepted) or "Proposed".
QString planStatusFor(const QString& currentStatus, const QList<TreatmentPlanItem>& lines);
// Fees of the lines not completed that are accepted / not declined.
Money acceptedOpenValue(const QList<TreatmentPlanItem>& lines);
Money openValue(const QList<TreatmentPlanItem>& lines);
CaseValueRollup rollupCaseValue(const QList<TreatmentPlan>& plans, const QHash<QString, Money>& estimates,
                                const QHash<QString, ItemAcceptanceSummary>& summaries);

// The triple a write may store over `before`: stamps only move forward, and a
// write from a stale copy neither reopens a newer completion nor completes a
// line undone since.
CompletionTriple planLineAfterWrite(const CompletionTriple& before, const CompletionTriple& after);
// `now` cut to the whole second, but at least one second after `floor` (cut likewise).
DateTime planLineStampAfter(const DateTime& now, const std::optional<DateTime>& floor);

// One group per visit number, ascending; within a group the lines by
// sequence order, equal orders keeping their given order.
QList<VisitGroup> groupItemsByVisit(const QList<TreatmentPlanItem>& lines);
int nextVisitNumber(const QList<TreatmentPlanItem>& lines);
// The earliest start of each visit of the plan booked by an appointment that
// is still to come (not completed, checked out, missed or cancelled).
QMap<int, DateTime> scheduledVisitDates(const QList<Appointment>& appointments, const QString& planId);
// The note of a booked visit: the lines' descriptions, " #" and the tooth.
QString visitProcedureNote(const QList<TreatmentPlanItem>& lines, bool fa);
// The built-in catalog's minutes of the lines, held within 30 to 240; 60 for none.
int estimateVisitMinutes(const QList<TreatmentPlanItem>& lines);
// Planned lines on a tooth whose chart work was struck and followed by
// completed work that settles it.
QList<RetiredPlanLine> retiredPlanLines(const QList<TreatmentPlanItem>& lines,
                                        const std::vector<ChartedRecord>& history);

// Neither completed nor declined: work still to do.
bool isOpenPlanLine(const TreatmentPlanItem& line);
// The lines, in order, moved into one visit.
QList<TreatmentPlanItem> inVisit(QList<TreatmentPlanItem> lines, int visitNumber);
// The visit new lines join: the earliest open visit not booked yet, else the
// lowest open one; with no open line, a new visit after completed work, 1 for
// an empty plan, or the lowest visit of a plan declined throughout.
int visitForNewLines(const QList<TreatmentPlanItem>& lines, const QMap<int, DateTime>& scheduledVisits);
// A fee of exactly 0 on a line not declined.
bool isUnpricedLine(const TreatmentPlanItem& line);
int unpricedLineCount(const QList<TreatmentPlanItem>& lines);
// What an insurer would be asked to pay of the plan: its open lines, each
// under the id that links a completion charge to its line ("tp-" + line id).
QList<EstimateLine> planEstimateLines(const QList<TreatmentPlanItem>& lines);
// The chart as it will be once the plan's accepted work is done, other
// pending work left pending; none when the plan changes nothing on the chart.
std::optional<std::vector<ClinicalRecord>> planAfterRecords(const std::vector<ClinicalRecord>& findings,
                                                            const QList<TreatmentPlanItem>& lines);

}  // namespace qiv
