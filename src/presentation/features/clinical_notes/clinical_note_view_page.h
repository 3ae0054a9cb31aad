#pragma once

#include "presentation/features/clinical_notes/clinical_notes_cubit.h"

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace qiv {

class DetailHeader;
class EmptyState;
class OrvaneButton;
class ThemedLabel;

// One note, read-only, with Delete for a member who may write it. It follows
// the patient's live notes: a note deleted here or on another device turns
// into "This note has been deleted.". The note a visit's signing wrote is
// signed with that visit: it offers no Delete, and says so, with "Add an
// addendum", which opens the signed visit, where its addenda are written.
class ClinicalNoteViewPage : public QWidget {
  Q_OBJECT
 public:
  ClinicalNoteViewPage(ClinicalNote note, ClinicalNotesDeps deps, QWidget* parent = nullptr);
  ~ClinicalNoteViewPage() override;

  ClinicalNotesCubit& cubit() const { return *cubit_; }
  OrvaneButton* deleteButton() const { return delete_; }
  OrvaneButton* addendumButton() const { return addendum_; }
  ThemedLabel* signedLine() const { return signed_; }
  // The note as shown: the live one, else the one the page was opened with.
  const ClinicalNote& shown() const { return shown_; }
  bool showsDeleted() const;
  QLabel* sectionText(int section) const { return sections_[section]; }
  ThemedLabel* whenLine() const { return when_; }
  ThemedLabel* authorLine() const { return author_; }

  // Asks, deletes, and offers Undo; closes the page once the note is gone.
  QCoro::Task<> removeNote();
  // Opens the signed visit the note is of, for its addendum.
  void openAddendum();

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render(const ClinicalNotesState& state);
  void relabel();
  bool fa() const;

  std::unique_ptr<ClinicalNotesCubit> cubit_;
  ClinicalNote shown_;
  bool gone_ = false;
  DetailHeader* header_;
  OrvaneButton* delete_;
  OrvaneButton* addendum_;
  QStackedWidget* area_;
  QWidget* body_;
  EmptyState* deleted_;
  ThemedLabel* when_;
  ThemedLabel* author_;
  ThemedLabel* signed_;
  ThemedLabel* headings_[4];
  QLabel* sections_[4];
};

}  // namespace qiv
