#pragma once

#include "presentation/features/treatment_plan/plan_screen_deps.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <memory>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class PatientTitle;

class EmptyState;
class IconButton;
class OrvaneButton;
class PlanDetailBody;
class ThemedLabel;

// Speaks a write's refusal or failure of a loaded state once: the notices
// shown are cleared, then the refusal's sentence for 6 seconds, or the shared
// error notice. `spoken` keeps the failure last spoken, so a state that
// carries it again says nothing.
void sayPlanWriteFailure(QWidget* context, const TreatmentPlanState& state, std::exception_ptr& spoken);

// A patient's treatment plans: the start of a new plan, the only plan shown
// directly, or every plan as a card under the case's value. It owns its plan
// state holder; a plan page opened from a card has its own, and this page
// reads again when that page closes.
class TreatmentPlanPage : public QWidget {
  Q_OBJECT
 public:
  TreatmentPlanPage(QString patientId, PlanScreenDeps deps, QWidget* parent = nullptr);
  ~TreatmentPlanPage() override;

  TreatmentPlanBloc& bloc() const { return *bloc_; }
  const QString& patientId() const { return patientId_; }

  // What it shows, for tests and screen readers.
  enum class Layout { loading, error, empty, single, list };
  Layout layoutShown() const { return layout_; }
  QString errorText() const;
  EmptyState* emptyState() const { return empty_; }
  PlanDetailBody* body() const;
  // The "New plan" control offered now: the top bar's icon, the floating
  // button, the empty state's button, or none.
  QWidget* newPlanControl() const;
  QWidget* planCard(const QString& planId) const;
  QStringList planCardTexts(const QString& planId) const;
  QStringList caseSummaryTexts() const;
  QStringList howItWorksTexts() const;

  QCoro::Task<> startPlan();
  QCoro::Task<> openPlan(QString planId);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void render();
  void renderList(const TreatmentPlanState& s);
  void buildEmpty();
  void dropBody();
  bool mayWrite() const;
  bool fa() const;

  QString patientId_;
  PlanScreenDeps deps_;
  std::unique_ptr<TreatmentPlanBloc> bloc_;
  std::exception_ptr spoken_;
  Layout layout_ = Layout::loading;

  OrvaneButton* back_;
  ThemedLabel* title_;
  PatientTitle* patientTitle_ = nullptr;
  IconButton* newIcon_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ThemedLabel* error_;
  EmptyState* empty_;
  QWidget* howItWorks_ = nullptr;
  QStringList howTexts_;
  QScrollArea* scroller_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QPointer<PlanDetailBody> body_;
  QWidget* list_ = nullptr;
  QHash<QString, QWidget*> cards_;
  QHash<QString, QStringList> cardTexts_;
  QStringList summaryTexts_;
  OrvaneButton* fab_;
};

}  // namespace qiv
