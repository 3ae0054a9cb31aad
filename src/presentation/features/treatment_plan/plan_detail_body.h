#pragma once

#include "domain/plans/plan_rules.h"
#include "domain/stock/material_pick.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/treatment_plan/plan_screen_deps.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace qiv {

class IconButton;
class OrvaneButton;
class PlanHeaderCard;
class RetiredLinesCard;
class UnaddressedFindingsCard;
class PlanInsuranceEstimate;
class PlanItemTile;
class ThemedLabel;

// A yes-or-no question of the plan screens; `yes` only names the filled
// button, `no` the text button (none: the dialog only has `yes`).
struct PlanQuestion {
  QString title;
  QString message;  // empty: a title only
  std::optional<QString> no;
  QString yes;
};
QCoro::Task<bool> askPlanQuestion(QWidget* context, PlanQuestion question);

// One open treatment plan: its header (date, author, status, the plan menu,
// progress, values, acceptance, unpriced lines, the accept button), the two
// chart cards, the insurance estimate of the work still to do, the lines by
// visit, and "Add treatment". It draws from the plan state holder at every
// state, and every control sends its work to that holder.
class PlanDetailBody : public QWidget {
  Q_OBJECT
 public:
  PlanDetailBody(const PlanScreenDeps& deps, TreatmentPlanBloc& bloc, QString patientId, TreatmentPlan plan,
                 std::function<void()> onDeleted = {}, QWidget* parent = nullptr);
  ~PlanDetailBody() override;

  void setPlan(const TreatmentPlan& plan);
  const TreatmentPlan& plan() const { return plan_; }
  const QString& patientId() const { return patientId_; }

  // What it shows, for tests and screen readers.
  QStringList headerTexts() const;
  // The plan menu's entries now offered: value, text and whether enabled.
  struct MenuEntry {
    QString value;
    QString text;
    bool enabled = true;
  };
  QList<MenuEntry> menuEntries() const;
  void chooseMenu(const QString& value);
  IconButton* menuButton() const;
  bool exporting() const;
  OrvaneButton* acceptButton() const;
  OrvaneButton* addButton() const { return add_; }
  QWidget* tileFor(const QString& lineId) const;
  QStringList tileTexts(const QString& lineId) const;
  // Line ids in the order shown.
  QStringList shownLineIds() const;
  // The visit headers' and the single visit's scheduling controls and chips.
  QWidget* scheduleControl(int visitNumber) const;
  QWidget* scheduledChip(int visitNumber) const;
  QStringList visitHeaderTexts() const;
  QString emptyText() const;
  PlanInsuranceEstimate* estimate() const { return estimate_; }
  bool canEdit() const;

  // The actions behind the controls.
  QCoro::Task<> addProcedure();
  void scheduleVisitGuarded(VisitGroup group, bool numbered);
  QCoro::Task<> scheduleVisit(VisitGroup group, bool numbered);
  QCoro::Task<> openItemSheet(TreatmentPlanItem line);
  QCoro::Task<> complete(TreatmentPlanItem line, std::vector<MaterialPick> picks);
  QCoro::Task<> deletePlan();
  QCoro::Task<> markProposed();
  QCoro::Task<> acceptPlan();
  QCoro::Task<> exportPlanPdf();
  // The header's export: one at a time, its failure logged and told.
  QCoro::Task<> exportFromHeader();
  bool mayVoid(bool charged) const;

  // The materials of picks, for the line given (empty: remembered, no line).
  static std::vector<TreatmentMaterial> materialsFromPicks(const std::vector<MaterialPick>& picks,
                                                           const QString& lineId);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render(bool restyle = false);
  void renderLines(const TreatmentPlanState& s, bool restyle);
  QList<TreatmentPlanItem> lines() const;
  // The line as the page now holds it (it follows the store), or `shown` when gone.
  TreatmentPlanItem currentLine(const TreatmentPlanItem& shown) const;
  QMap<int, DateTime> scheduled() const;
  bool fa() const;
  void rememberUsedMaterials(QString code, std::vector<MaterialPick> picks);

  const PlanScreenDeps& deps_;
  QPointer<TreatmentPlanBloc> bloc_;
  QString patientId_;
  TreatmentPlan plan_;
  std::function<void()> onDeleted_;

  QVBoxLayout* column_;
  PlanHeaderCard* header_;
  QWidget* cardsSlot_;
  UnaddressedFindingsCard* unaddressed_;
  RetiredLinesCard* retired_;
  PlanInsuranceEstimate* estimate_;
  ThemedLabel* empty_;
  QWidget* linesCard_;
  QVBoxLayout* linesColumn_;
  OrvaneButton* add_;
  QHash<QString, PlanItemTile*> tiles_;
  QStringList shownOrder_;
  QHash<int, QWidget*> scheduleControls_;
  QHash<int, QWidget*> scheduledChips_;
  QStringList visitHeaders_;
  // Widgets of the lines card made anew at each drawing (headers, dividers).
  QList<QPointer<QWidget>> transient_;
};

}  // namespace qiv
