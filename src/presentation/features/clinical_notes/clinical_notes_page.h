#pragma once

#include "presentation/features/clinical_notes/clinical_notes_cubit.h"

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace qiv {

class DetailHeader;
class EmptyState;
class ExampleCard;
class PrimaryButton;
class RecordListView;
template <typename Record>
class RecordListModel;

// A patient's SOAP notes (at "/patients/:id/notes"), newest first. A saved
// note is never edited here: it is read, deleted, and restored with Undo
// right after. `openNote` opens that note once, when the first list holds it;
// `startNew` opens the editor once the scope is known, for a member who may write.
class ClinicalNotesPage : public QWidget {
  Q_OBJECT
 public:
  ClinicalNotesPage(QString patientId, ClinicalNotesDeps deps, std::optional<QString> noteToOpen = std::nullopt,
                    bool startNew = false, QWidget* parent = nullptr);
  ~ClinicalNotesPage() override;

  ClinicalNotesCubit& cubit() const { return *cubit_; }
  PrimaryButton* newNoteButton() const { return newNote_; }
  QLabel* readOnlyLine() const { return readOnly_; }
  EmptyState* empty() const { return empty_; }
  ExampleCard* example() const { return example_; }
  RecordListView* list() const { return list_; }
  QStackedWidget* area() const { return area_; }

  // Pushes the note view of a listed note, or the editor (with the sample note).
  void openNote(const QString& id);
  void startNote(bool fromTemplate = false);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const ClinicalNotesState& state);
  void relabel();
  // Reads the patient's name once, for the title.
  QCoro::Task<> readPatientName();
  QString patientName_;
  bool fa() const;

  std::unique_ptr<ClinicalNotesCubit> cubit_;
  std::optional<QString> pendingNote_;
  bool startNew_;
  bool firstList_ = true;
  DetailHeader* header_;
  QStackedWidget* area_;
  QWidget* loading_;
  QWidget* emptyHost_;
  EmptyState* empty_;
  ExampleCard* example_ = nullptr;
  QWidget* listHost_;
  QLabel* readOnly_;
  RecordListView* list_;
  RecordListModel<ClinicalNote>* model_;
  PrimaryButton* newNote_;
};

}  // namespace qiv
