#pragma once

#include "domain/charting/tooth_chart.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/treatment_plan/plan_advisory_card.h"
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"

#include <QSet>

namespace qiv {

// Under the plan's header: the plan's planned lines whose finding other
// completed work on the tooth took off the chart. They still count in the
// plan's value until declined; each row offers "Decline". Advisory, can be
// dismissed, hidden when it has nothing to say. The chart history is read
// when it is first given a plan and again when the chart changes in the store.
class RetiredLinesCard : public PlanAdvisoryCard {
  Q_OBJECT
 public:
  explicit RetiredLinesCard(PlanCardDeps deps, QWidget* parent = nullptr);
  ~RetiredLinesCard() override;

  // Called on every state of the plan's holder.
  void setPlan(const QString& patientId, const TreatmentPlan& plan, const QList<TreatmentPlanItem>& lines,
               bool canEdit);

  // ---- for tests and screen readers
  // A row's text (rowTexts()) is its two lines joined by "\n".
  bool loaded() const { return loaded_; }
  QList<OrvaneButton*> declineButtons() const { return declineButtons_; }

  void decline(const TreatmentPlanItem& line);

 private:
  QCoro::Task<> load(QString patientId);
  void redraw() override;

  PlanCardDeps deps_;
  LiveTables* live_;
  int loads_ = 0;
  QString patientId_;
  TreatmentPlan plan_;
  QList<TreatmentPlanItem> lines_;
  bool canEdit_ = false;
  bool started_ = false;
  bool loaded_ = false;
  std::vector<ChartedRecord> history_;
  QSet<QString> declined_;
  QList<RetiredPlanLine> shown_;
  bool shownEditable_ = false;
  bool shownFa_ = false;
  QList<OrvaneButton*> declineButtons_;
};

}  // namespace qiv
