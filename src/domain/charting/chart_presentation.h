#pragma once

#include "domain/charting/plan_ports.h"
#include "domain/charting/tooth_chart.h"

#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

struct ProcedureForCondition {
  QString code;
  QString description;
};
// The procedure a condition calls for; "D9999" (treatment still to be
// chosen) for diagnoses without one and any other text. Exact comparison.
ProcedureForCondition procedureForCondition(const QString& conditionCode);
inline const QString kNoProcedure = QStringLiteral("D9999");
// The treatment a procedure draws on the chart ("COMPOSITE" for "D2391"):
// the condition whose own procedure it is; none for one the chart draws none for.
std::optional<QString> conditionDoneBy(const QString& procedureCode);
// Whether the condition calls for a procedure of its own (not "D9999").
inline bool hasProcedureFor(const QString& conditionCode) {
  return procedureForCondition(conditionCode).code != kNoProcedure;
}

// One patient-facing card of pending work: a tooth and a condition.
struct PlanCard {
  int tooth = 0;
  QString condition;
  QStringList surfaces;                  // among M, D, O, B, L in that order
  std::vector<ClinicalRecord> findings;  // oldest first
  bool inProgress() const;
};

// Which findings are diagnoses and which pending work, which work treats
// which diagnosis, and how pending work reads to the patient.
class ChartPresentation {
 public:
  static bool isDiagnosis(const QString& conditionCode);
  static bool isProblem(const QString& conditionCode);
  static bool isPending(const ClinicalRecord& finding);
  static std::optional<QString> treatedAs(const QString& conditionCode);
  static bool treats(const ClinicalRecord& treatment, const ClinicalRecord& diagnosis);
  static std::vector<PlanCard> cards(const std::vector<ClinicalRecord>& findings, bool primary);
  static const std::vector<int>& readingOrder(bool primary);
  // The chart as it will be once every pending piece of work is done.
  static std::vector<ClinicalRecord> plannedAsDone(const std::vector<ClinicalRecord>& findings);

 private:
  static bool restores(const QString& conditionCode);
};

// Whether a newly completed treatment retires another pending finding: a
// diagnosis it treats, or, for an extraction, anything but an implant or bridge.
bool retiresPending(const ClinicalRecord& treatment, const ClinicalRecord& finding);

// Ties findings to plan lines and to ledger charges.
class ToothChartReconciler {
 public:
  static std::optional<TreatmentPlanItem> matchingPlannedItem(const ClinicalRecord& finding,
                                                              const std::vector<TreatmentPlanItem>& lines);
  template <typename Test>
  static std::optional<TreatmentPlanItem> completedItemClosedBy(const ClinicalRecord& finding,
                                                                const std::vector<TreatmentPlanItem>& lines,
                                                                Test test) {
    for (const auto& line : lines)
      if (matches(finding, line) && line.status == u"Completed" && test(line)) return line;
    return std::nullopt;
  }
  static bool chargedAtCompletion(const LedgerEntry& entry, const ClinicalRecord& finding);
  // The charge that completing a plan line posts is linked to the line by its
  // id: "tp-" + the line id for the first completion (`chargeIdFor`), and for a
  // completion after a voided one the first free "tp-" + line id + "~" + N,
  // N = 2, 3, ... (`chargeIdFor(line, N)`). A voided charge keeps its row and
  // its id, so a completion again never writes over it; readers find a line's
  // charges by the link (`isChargeOf`), never by one fixed id.
  static QString chargeIdFor(const QString& planItemId) { return QStringLiteral("tp-") + planItemId; }
  static QString chargeIdFor(const QString& planItemId, int round);
  // Whether the entry id is a completion charge of the line, of any round.
  static bool isChargeOf(const QString& planItemId, QStringView entryId);
  // The line id a completion charge's id names with its round cut off ("tp-L~2"
  // gives "L"); none for an id that is not "tp-" + text + "~" + a round of 2
  // or more. Old rows carry "tp-" + the line id alone: look that up first.
  static std::optional<QString> lineIdOfLaterCharge(QStringView entryId);
  static std::vector<ClinicalRecord> findingsNotOnOpenPlan(const std::vector<ClinicalRecord>& chosen,
                                                           const std::vector<TreatmentPlanItem>& lines,
                                                           const std::vector<ClinicalRecord>& chart,
                                                           const QMap<QString, DateTime>& planCreatedAt);
  static bool addresses(const TreatmentPlanItem& line, const ClinicalRecord& finding);
  static bool inCdt(const QString& code, int low, int high);
  static std::vector<ClinicalRecord> unaddressedFindings(const std::vector<ClinicalRecord>& chart,
                                                         const std::vector<TreatmentPlanItem>& lines);
  static bool isUntreatedProblem(const ClinicalRecord& finding);
  static bool matches(const ClinicalRecord& finding, const TreatmentPlanItem& line);
  // The pending finding that completing the line finishes on the chart: of
  // the line's procedure on its tooth, work already begun first, then the
  // treatment itself over the diagnosis that calls for it, then the latest.
  // None for a line without a tooth.
  static std::optional<ClinicalRecord> findingCompletedBy(const TreatmentPlanItem& line,
                                                          const std::vector<ClinicalRecord>& live);
  // The completed finding that the line's completion at `completedAt` wrote,
  // which undoing that completion takes back.
  static std::optional<ClinicalRecord> findingOfCompletion(const TreatmentPlanItem& line, const DateTime& completedAt,
                                                           const std::vector<ClinicalRecord>& live);
  // The work a line completed at `completedAt` puts on the chart as done here
  // when no pending finding stood for it: the treatment its procedure draws,
  // on the whole tooth, under an id the line and the moment name (so its undo
  // finds it on every device); none for a line without a tooth, a procedure
  // the chart draws no work for, or work the chart already has done that day.
  static std::optional<ClinicalRecord> findingDoneBy(const TreatmentPlanItem& line, const QString& patientId,
                                                     const DateTime& completedAt,
                                                     const std::vector<ClinicalRecord>& live);
  static QString findingIdOfCompletion(const QString& lineId, const DateTime& completedAt);
  // The id of the row a status change at `at` moved the finding `replacedId`
  // to: a finding keeps one row per status (the chart as of a day shows the
  // status it had then), and the replaced row, removed at `at`, names the row
  // after it by this on every device, so an editor opened on it follows the
  // finding instead of finding it gone.
  static QString findingIdAfter(const QString& replacedId, const DateTime& at);
};

}  // namespace qiv

namespace qiv {

// The findings a completed treatment took off the chart, read back from the
// history: they left the chart at the moment the treatment was recorded (the
// chart retires them with that moment), were pending, and the treatment
// retires them. Rows of the treatment's own condition on its surface are its
// earlier states, not findings it retired.
std::vector<ClinicalRecord> retiredBy(const ClinicalRecord& treatment, const std::vector<ChartedRecord>& history);

}  // namespace qiv
