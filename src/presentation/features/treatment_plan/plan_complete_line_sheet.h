#pragma once

#include "domain/charting/plan_ports.h"
#include "domain/entities/clinical_record.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/material_pick.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace qiv {

class BoundNotice;
class InventoryRepository;
class MaterialPickList;
class OrvaneButton;
class Preferences;
class ThemedLabel;
class TreatmentPlanBloc;

// What the plan sheets read: the inventory (items for the picks) and the
// member's preferences (the materials remembered per procedure).
struct PlanSheetDeps {
  InventoryRepository* inventory = nullptr;  // none: the inventory cannot be read
  Preferences* preferences = nullptr;        // none: nothing is remembered
};

// The materials this device remembers for a procedure; none for "CUSTOM",
// and none when the record is missing or cannot be read.
std::vector<RememberedMaterial> rememberedMaterialsFor(Preferences* preferences, const QString& procedureCode);

// Before a line is completed: what will be billed, and the materials about
// to be taken from stock (the line's plan, else what was used the last time
// this procedure was completed on this device), to confirm or change.
class CompleteItemSheet : public QWidget {
  Q_OBJECT
 public:
  CompleteItemSheet(TreatmentPlanItem item, std::vector<TreatmentMaterial> materials, PlanSheetDeps deps,
                    std::function<void(std::optional<std::vector<MaterialPick>>)> finished, QWidget* parent = nullptr);

  // The line as it is stored now (the page's holder follows the store): a
  // change of its work or fee since the sheet showed it is shown, and said,
  // before anything is completed; the confirm then completes what it shows.
  void follow(const TreatmentPlanItem& stored);
  void setFinished(std::function<void(std::optional<std::vector<MaterialPick>>)> finished) {
    finished_ = std::move(finished);
  }
  // The line as the sheet shows it.
  const TreatmentPlanItem& shownLine() const { return item_; }

  // ---- for tests and screen readers
  QString titleText() const { return title_; }
  QString billingText() const { return billing_; }
  // What changed on another desk since the sheet opened, every change; empty when nothing did.
  QString changedText() const { return changed_; }
  // The tooth the work is on, as the sheet says it; empty for a line without one.
  QString workText() const { return work_; }
  bool fromLastTime() const { return fromLastTime_; }
  bool loading() const { return !picks_ && !error_; }
  bool failed() const { return error_ != nullptr; }
  const std::optional<std::vector<MaterialPick>>& picks() const { return picks_; }
  MaterialPickList* list() const { return list_; }
  OrvaneButton* confirmButton() const { return confirm_; }
  OrvaneButton* cancelButton() const { return cancel_; }

 private:
  QCoro::Task<> prefill();
  void close(std::optional<std::vector<MaterialPick>> answer);
  void retext();

  TreatmentPlanItem item_;
  // The line as the sheet opened: what every change since is told against.
  TreatmentPlanItem opened_;
  std::vector<TreatmentMaterial> materials_;
  PlanSheetDeps deps_;
  std::function<void(std::optional<std::vector<MaterialPick>>)> finished_;
  std::optional<std::vector<MaterialPick>> picks_;
  std::exception_ptr error_;
  bool fromLastTime_ = false;
  bool done_ = false;
  bool fa_ = false;
  QString title_;
  QString billing_;
  QString changed_;
  QString work_;
  ThemedLabel* titleLabel_ = nullptr;
  ThemedLabel* workLabel_ = nullptr;
  ThemedLabel* billingLabel_ = nullptr;
  ThemedLabel* changedLabel_ = nullptr;
  QLabel* lastTimeLabel_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QWidget* progress_ = nullptr;
  MaterialPickList* list_ = nullptr;
  OrvaneButton* confirm_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
};

// Opens the sheet over `parent`; the confirmed picks (possibly none), or none
// when cancelled or dismissed.
QCoro::Task<std::optional<std::vector<MaterialPick>>> showCompleteItemSheet(QWidget* parent, TreatmentPlanItem line,
                                                                            std::vector<TreatmentMaterial> materials,
                                                                            PlanSheetDeps deps);

// What the member confirmed: the picks, and the line as the sheet showed it then.
struct CompleteItemAnswer {
  std::vector<MaterialPick> picks;
  TreatmentPlanItem line;
};
// The sheet over `parent` following the line through `follows` (the page's
// holder) while it stands open; none when cancelled or dismissed.
QCoro::Task<std::optional<CompleteItemAnswer>> askCompleteItem(QWidget* parent, TreatmentPlanItem line,
                                                               std::vector<TreatmentMaterial> materials,
                                                               PlanSheetDeps deps, TreatmentPlanBloc* follows);

// The words of the notice after a completion: what the stock could not give.
QString completionNotice(bool fa, const MaterialTake& take);
// One material taken short: none of it, or only part.
QString procedureCompletedStockShort(bool fa, const QString& name, qint64 taken, qint64 planned);

// The completion notice, shown after clearing the window's notices, for
// `durationMs`, with "Undo" when `onUndo` is given. An "Undo" goes with its
// page: the notice is taken down (queued or showing, and only while it is
// still this one) when `page` is hidden or destroyed or `holder` (the page's
// state holder) is destroyed. `onUndo` still checks that the holder is open.
// Answers the notice's handle, so that its caller may take it down.
QPointer<BoundNotice> showPageBoundNotice(QWidget* page, QObject* holder, QString message, int durationMs,
                                          std::function<void()> onUndo);

}  // namespace qiv
