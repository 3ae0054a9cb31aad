#pragma once

#include "domain/charting/tooth_chart.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qiv {

// Under the plan's header: the plan's planned lines whose finding other
// completed work on the tooth took off the chart. They still count in the
// plan's value until declined; each row offers "Decline". Advisory, can be
// dismissed, hidden when it has nothing to say. The chart history is read
// once, when it is first given a plan.
class RetiredLinesCard : public QWidget {
  Q_OBJECT
 public:
  explicit RetiredLinesCard(PlanCardDeps deps, QWidget* parent = nullptr);

  // Called on every state of the plan's holder.
  void setPlan(const QString& patientId, const TreatmentPlan& plan, const QList<TreatmentPlanItem>& lines,
               bool canEdit);

  // ---- for tests and screen readers
  bool loaded() const { return loaded_; }
  QString titleText() const;
  QStringList rowTexts() const;  // the row's two lines joined by "\n"
  QList<OrvaneButton*> declineButtons() const { return declineButtons_; }
  OrvaneButton* dismissButton() const { return dismiss_; }

  void decline(const TreatmentPlanItem& line);

 private:
  QCoro::Task<> load(QString patientId);
  void redraw();

  PlanCardDeps deps_;
  TreatmentPlan plan_;
  QList<TreatmentPlanItem> lines_;
  bool canEdit_ = false;
  bool started_ = false;
  bool loaded_ = false;
  bool dismissed_ = false;
  std::vector<ChartedRecord> history_;
  QSet<QString> declined_;
  QList<RetiredPlanLine> shown_;
  bool shownEditable_ = false;
  bool shownFa_ = false;

  QLabel* title_ = nullptr;
  QLabel* note_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  OrvaneButton* dismiss_ = nullptr;
  QStringList rowTexts_;
  QList<OrvaneButton*> declineButtons_;
};

}  // namespace qiv
