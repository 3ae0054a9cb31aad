#pragma once

#include "domain/charting/plan_ports.h"
#include "domain/entities/clinical_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QAbstractButton;

namespace qiv {

class OrvaneButton;
class ThemedLabel;
class TreatmentPlanBloc;

// What the line sheet closes with; the plan page turns it into a dialog or
// a write of the plan state holder.
struct RemoveItem {
  friend bool operator==(const RemoveItem&, const RemoveItem&) = default;
};
struct MoveItemToVisit {
  int visitNumber = 1;
  friend bool operator==(const MoveItemToVisit&, const MoveItemToVisit&) = default;
};
struct SetItemAcceptance {
  QString acceptance;  // "Accepted", "Undecided" or "Declined"
  friend bool operator==(const SetItemAcceptance&, const SetItemAcceptance&) = default;
};
struct EditItemMaterials {
  friend bool operator==(const EditItemMaterials&, const EditItemMaterials&) = default;
};
struct EditItemFee {
  friend bool operator==(const EditItemFee&, const EditItemFee&) = default;
};
struct UndoItemCompleted {
  friend bool operator==(const UndoItemCompleted&, const UndoItemCompleted&) = default;
};
struct MarkItemCompleted {
  friend bool operator==(const MarkItemCompleted&, const MarkItemCompleted&) = default;
};
using PlanItemAction = std::variant<RemoveItem, MoveItemToVisit, SetItemAcceptance, EditItemMaterials, EditItemFee,
                                    UndoItemCompleted, MarkItemCompleted>;

// A planned material in one line: what was taken ("2 × name"), what will be
// taken on an open line, or that nothing was taken from stock.
QString materialLineText(bool fa, const TreatmentMaterial& material, bool lineCompleted);

// One plan line and everything that can be done to it: complete it, undo
// its completion, the patient's decision, its fee, its materials, its visit,
// its removal. It changes nothing itself: it answers one action.
class PlanItemSheet : public QWidget {
  Q_OBJECT
 public:
  PlanItemSheet(const TreatmentPlanItem& item, const std::vector<TreatmentMaterial>& materials, int highestVisit,
                bool readOnly, std::function<void(PlanItemAction)> answer, QWidget* parent = nullptr);

  // ---- for tests and screen readers; null when the sheet does not offer it
  QString titleText() const { return title_; }
  // The procedure's name, which the sheet pins in its header.
  QWidget* titleWidget() const { return titleLabel_; }
  QString detailsText() const { return details_; }  // tooth, fee and status, joined by " | "
  QString materialsText() const { return materialsText_; }
  // What changed on another desk since the sheet first showed the line; empty when nothing did.
  QString changedText() const { return changed_; }
  void showChanged(const QString& words);
  OrvaneButton* completeButton() const { return complete_; }
  OrvaneButton* undoButton() const { return undo_; }
  // Accepted, Undecided, Declined; empty when not offered.
  QList<OrvaneButton*> decisionSegments() const { return segments_; }
  QWidget* feeRow() const { return feeRow_; }
  QWidget* materialsRow() const { return materialsRow_; }
  bool materialsTappable() const;
  QList<OrvaneButton*> visitChips() const { return visitChips_; }
  OrvaneButton* newVisitChip() const { return newVisit_; }
  QWidget* removeRow() const { return removeRow_; }

 private:
  void answer(PlanItemAction action);

  std::function<void(PlanItemAction)> answer_;
  bool answered_ = false;
  QString title_;
  QString details_;
  QString materialsText_;
  QString changed_;
  ThemedLabel* titleLabel_ = nullptr;
  ThemedLabel* changedLabel_ = nullptr;
  OrvaneButton* complete_ = nullptr;
  OrvaneButton* undo_ = nullptr;
  QList<OrvaneButton*> segments_;
  QWidget* feeRow_ = nullptr;
  QWidget* materialsRow_ = nullptr;
  QList<OrvaneButton*> visitChips_;
  OrvaneButton* newVisit_ = nullptr;
  QWidget* removeRow_ = nullptr;
};

// Opens the sheet over `parent`; the action it closes with, none when it is
// dragged away or dismissed. With `follows`, the sheet follows the line as
// the page's holder reads it from the store: a line another desk changed is
// shown as it stands and the sheet says what changed; a line removed there
// closes the sheet, which answers nothing.
QCoro::Task<std::optional<PlanItemAction>> showPlanItemSheet(QWidget* parent, TreatmentPlanItem item,
                                                             std::vector<TreatmentMaterial> materials, int highestVisit,
                                                             bool readOnly, TreatmentPlanBloc* follows = nullptr);

// "Changed on another device: tooth 16 to 26; fee …" for what a line's sheet
// shows of its work (tooth, procedure, fee); empty when none of it changed.
QString planLineChangedWords(bool fa, const TreatmentPlanItem& shown, const TreatmentPlanItem& stored);

// The few words the plan sheets share: English or Persian by the screen.
QString planSheetText(bool fa, const char16_t* en, const char16_t* persian);
// A sheet's content at most `maxWidth` wide, centred in the sheet.
QWidget* centredSheetContent(QWidget* content, int maxWidth = 640);
// A number in the interface's decimal format (Persian digits in Persian).
QString planSheetNumber(bool fa, qint64 n);

}  // namespace qiv
