#pragma once

#include "domain/charting/tooth_numbering.h"
#include "presentation/features/perio/perio_cubit.h"
#include "presentation/features/perio/perio_tooth_cells.h"
#include "presentation/features/perio/perio_tooth_editor_model.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace qiv {

class GlassSheet;
class OrvaneButton;
class ThemedLabel;

// What the perio page hands the tooth editor.
struct PerioToothEditorInputs {
  int tooth = 18;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  PerioProbingOrder order = PerioProbingOrder::fullMouth(false);
  bool editable = true;
  std::optional<QString> readOnlyReason;
  // Brings a tooth into view on the page behind the sheet.
  std::function<void(int tooth)> onScrollTo;
  // The write made when the sheet closed with unsaved values.
  std::function<void(int tooth, const PerioWriteOutcome& outcome)> onSaved;
  // The exam went away while the editor was open; `lost`: unsaved values went with it.
  std::function<void(bool lost)> onExamGone;
};

// The perio tooth editor: one tooth's six depths, recessions, bleeding and
// pus flags and its grades, charted from the keyboard (or the keypad below)
// tooth after tooth. It lives in a glass sheet, reads and writes through the
// page's state holder, and holds the sheet's close while values are unsaved.
// A key redraws only the cells it touches; the sheet is never rebuilt.
class PerioToothEditor : public QWidget {
  Q_OBJECT
 public:
  PerioToothEditor(PerioCubit& cubit, PerioToothEditorInputs inputs, GlassSheet* sheet, QWidget* parent = nullptr);
  ~PerioToothEditor() override;

  const PerioToothEditorModel& model() const { return model_; }
  const QString& examId() const { return examId_; }
  bool leaving() const { return leaving_; }
  // For the screen's tests.
  PerioValueCell* valueCell(int site, PerioField field) const;
  PerioToggleCell* toggleCell(int site, bool bleeding) const;
  OrvaneButton* saveButton() const { return save_; }
  OrvaneButton* saveNextButton() const { return saveNext_; }
  OrvaneButton* copyButton() const { return copy_; }
  QScrollArea* scroller() const { return scroll_; }

  // One key of the table, as typed or pressed on the keypad.
  void press(const PerioEntryKey& key);
  // A tap on a value cell (the cursor goes there) or on a toggle cell.
  void tapValue(int site, PerioField field);
  void tapToggle(int site, bool bleeding);
  // Saves when dirty and loads the next tooth in the same field; `landing`
  // is the digit that crossed over, typed there first. False when nothing
  // comes next, the write failed or the editor went.
  QCoro::Task<bool> saveAndNext(std::optional<PerioCrossing> landing = std::nullopt);
  // Hands the values over (also when unchanged) and closes on success.
  QCoro::Task<> saveAndClose();
  // A close attempt of the sheet: true lets it close; with unsaved values
  // it asks first (Discard, Keep editing, Save) and answers false.
  bool allowClose();

 Q_SIGNALS:
  // The cursor or a value changed and the touched cells were asked to repaint.
  void keyShown();
  // A tooth was loaded (opening, or moving on).
  void toothLoaded(int tooth);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  QWidget* buildFace(bool lingual);
  QWidget* buildKeypad();
  void load(int tooth, PerioField field);
  void digit(int d);
  // Repaints what a key changed: the cells whose look changed, the header,
  // the keypad's flags and the buttons.
  void afterKey();
  void refreshTooth();
  void refreshGradeLabels();
  void refreshHeader();
  void refreshKeypad();
  void refreshButtons();
  void placeCursorMark();
  void keepInView();
  void onState(const PerioState& state);
  void examGone();
  QCoro::Task<PerioWriteOutcome> write();
  QCoro::Task<bool> save(QList<PerioEntryKey>* held);
  QCoro::Task<> cross();
  QCoro::Task<> askLeave();
  QCoro::Task<> closedWithValues();
  void replay(const QList<PerioEntryKey>& keys);
  QString toothText(int tooth) const;
  bool fa() const;
  bool hasFurcation() const;
  bool copyOffered() const;

  PerioCubit& cubit_;
  PerioToothEditorInputs inputs_;
  QPointer<GlassSheet> sheet_;
  PerioToothEditorModel model_;
  QString examId_;
  bool leaving_ = false;
  bool asking_ = false;
  std::optional<PerioCursor> keptCursor_;

  QScrollArea* scroll_ = nullptr;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* name_ = nullptr;
  QLabel* cal_ = nullptr;
  OrvaneButton* copy_ = nullptr;
  ThemedLabel* reason_ = nullptr;
  struct Face {
    ThemedLabel* heading = nullptr;
    QList<QLabel*> tags;
    QList<ThemedLabel*> rowLabels;
    QGridLayout* grid = nullptr;
    int labelColumn = 0;
  };
  Face faces_[2];
  // The cells by their place on screen, and by the site they show for the tooth.
  std::array<PerioValueCell*, 6> depthSlots_{}, recessionSlots_{}, depthCells_{}, recessionCells_{};
  std::array<PerioToggleCell*, 6> bopSlots_{}, suppSlots_{}, bopCells_{}, suppCells_{};
  QWidget* cursorMark_ = nullptr;
  ThemedLabel* mobilityLabel_ = nullptr;
  ThemedLabel* furcationLabel_ = nullptr;
  PerioGradeSelector* mobility_ = nullptr;
  PerioGradeSelector* furcation_ = nullptr;
  QWidget* furcationBox_ = nullptr;
  QList<PerioKeypadKey*> keys_;
  OrvaneButton* save_ = nullptr;
  OrvaneButton* saveNext_ = nullptr;
};

}  // namespace qiv
