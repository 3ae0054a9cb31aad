#pragma once

#include "presentation/features/clinical_notes/note_editor_cubit.h"
#include "uikit/examples/example_card.h"

#include <QWidget>

class QDialog;
class QMenu;

namespace qiv {

class AppTextField;
class DetailHeader;
class DictationBar;
class OrvaneButton;
class PrimaryButton;
class TextEditingController;

// Writes one new SOAP note: four fields that follow the direction of their
// text, dot phrases expanded on request, a draft from the chart, and one save
// that closes the page with true. Leaving with typed text asks first.
class NoteEditorPage : public QWidget {
  Q_OBJECT
 public:
  NoteEditorPage(QString patientId, ClinicalNotesDeps deps, std::optional<ClinicalExample> start = std::nullopt,
                 QWidget* parent = nullptr);
  ~NoteEditorPage() override;

  NoteEditorCubit& cubit() const { return *cubit_; }
  AppTextField* field(int section) const { return fields_[section]; }
  TextEditingController* text(int section) const { return texts_[section]; }
  // The section's dictation bar; none when the page was given no dictation.
  DictationBar* dictationBar(int section) const { return bars_[section]; }
  OrvaneButton* prefillButton() const { return prefill_; }
  OrvaneButton* expandButton() const { return expand_; }
  PrimaryButton* saveButton() const { return save_; }
  OrvaneButton* moreButton() const { return more_; }
  QMenu* moreMenu() const { return menu_; }
  bool changed() const { return changed_; }
  // The discard question while it is open.
  QDialog* discardDialog() const { return discard_; }

  void expandPhrases();
  QCoro::Task<> prefillFromChart();
  QCoro::Task<> saveNote();
  QCoro::Task<> manageMacros();
  // Back: leaves at once unless there is typed text (then asks) or a save runs.
  void tryLeave();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  // Reads the patient's name once, for the title.
  QCoro::Task<> readPatientName();
  QString patientName_;
  void render(const NoteEditorState& state);
  void followTexts();
  SoapTexts texts() const;
  QCoro::Task<> askDiscard();
  bool fa() const;

  std::unique_ptr<NoteEditorCubit> cubit_;
  DetailHeader* header_;
  OrvaneButton* more_;
  QMenu* menu_;
  OrvaneButton* prefill_;
  OrvaneButton* expand_;
  AppTextField* fields_[4];
  TextEditingController* texts_[4];
  DictationBar* bars_[4] = {};
  PrimaryButton* save_;
  QDialog* discard_ = nullptr;
  bool changed_ = false;
};

}  // namespace qiv
