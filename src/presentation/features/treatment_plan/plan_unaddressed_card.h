#pragma once

#include "domain/charting/plan_ports.h"
#include "domain/entities/clinical_record.h"
#include "domain/plans/picked_procedure.h"
#include "presentation/features/treatment_plan/plan_advisory_card.h"
#include "presentation/features/treatment_plan/procedure_picker.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class ClinicalRecordRepository;
class Database;
class LiveTables;
class OrvaneButton;
class TreatmentMaterialRepository;
class TreatmentPlanBloc;

// What the plan page's two chart cards read and where they send their writes.
struct PlanCardDeps {
  ClinicalRecordRepository* records = nullptr;
  TreatmentPlanRepository* plans = nullptr;
  TreatmentMaterialRepository* materials = nullptr;  // the materials remembered per procedure
  std::function<ProcedurePickerDeps()> picker;
  QPointer<TreatmentPlanBloc> bloc;
  // Its changes of the chart or the plans (a pull, another window) read the
  // cards' chart again; none: it is read once.
  Database* db = nullptr;
};

// The charted problems to list: not addressed by this plan's lines and not
// yet covered by a line of the patient's other plans.
std::vector<ClinicalRecord> findingsMissingFromPlans(const std::vector<ClinicalRecord>& records,
                                                     const std::vector<TreatmentPlanItem>& planLines,
                                                     const std::vector<TreatmentPlanItem>& otherLines,
                                                     const QMap<QString, DateTime>& planCreatedAt);

// Under the plan's header: the charted problems no plan of the patient
// addresses yet, each with "Add" (a line of the procedure it calls for, on
// its tooth, in the visit new work joins). Advisory: it blocks nothing, can
// be dismissed, and is hidden when it has nothing to say. The chart and the
// other plans are read when it is first given a plan and again when they
// change in the store.
class UnaddressedFindingsCard : public PlanAdvisoryCard {
  Q_OBJECT
 public:
  explicit UnaddressedFindingsCard(PlanCardDeps deps, QWidget* parent = nullptr);
  ~UnaddressedFindingsCard() override;

  // Called on every state of the plan's holder.
  void setPlan(const QString& patientId, const TreatmentPlan& plan, const QList<TreatmentPlanItem>& lines,
               const QMap<int, DateTime>& scheduledVisits, bool canEdit);

  // ---- for tests and screen readers
  bool loaded() const { return loaded_; }
  bool busy() const { return busy_; }
  QList<OrvaneButton*> addButtons() const { return addButtons_; }
  // The procedure picker is opened through this (tests answer it).
  std::function<QCoro::Task<std::optional<std::vector<PickedProcedure>>>(QWidget*, ProcedurePickerDeps)> openPicker;

  void add(const ClinicalRecord& finding);

 private:
  QCoro::Task<> load(QString patientId, QString planId);
  QCoro::Task<> addLine(ClinicalRecord finding);
  void redraw() override;

  PlanCardDeps deps_;
  LiveTables* live_;
  int loads_ = 0;
  QString patientId_;
  TreatmentPlan plan_;
  std::vector<TreatmentPlanItem> lines_;
  QMap<int, DateTime> scheduled_;
  bool canEdit_ = false;
  bool started_ = false;
  bool loaded_ = false;
  bool busy_ = false;
  std::vector<ClinicalRecord> records_;
  std::vector<TreatmentPlanItem> otherLines_;
  QMap<QString, DateTime> planCreatedAt_;
  std::vector<ClinicalRecord> shown_;
  bool shownEditable_ = false;
  bool shownFa_ = false;
  QList<OrvaneButton*> addButtons_;
};

}  // namespace qiv
