#pragma once

#include "domain/clinical_notes/dot_phrases.h"
#include "domain/clinical_notes/soap_draft.h"
#include "presentation/features/clinical_notes/clinical_notes_cubit.h"

#include <QObject>
#include <array>
#include <exception>

namespace qiv {

// The four sections in the order subjective, objective, assessment, plan.
using SoapTexts = std::array<QString, 4>;

struct NoteEditorState {
  bool saving = false;
  bool prefilling = false;
  // The clinic's macros, newest first; empty until loaded.
  QList<DotPhraseMacro> macros;
  friend bool operator==(const NoteEditorState&, const NoteEditorState&) = default;
};

struct NoteSaveResult {
  enum class Kind { ignored, empty, saved, failed };
  Kind kind = Kind::ignored;
  std::exception_ptr error;
};

struct NotePrefillResult {
  // `partial`: drafted, but some of the chart could not be read.
  enum class Kind { ignored, unavailable, nothing, drafted, partial, failed };
  Kind kind = Kind::ignored;
  SoapDraft draft;
};

// A new note being written: one id for every save attempt, so a retry after
// a failure writes the same note; the clinic's macros; drafting from the chart.
class NoteEditorCubit : public QObject {
  Q_OBJECT

 public:
  NoteEditorCubit(QString patientId, ClinicalNotesDeps deps, QObject* parent = nullptr);
  ~NoteEditorCubit() override;

  const NoteEditorState& state() const { return state_; }
  const QString& noteId() const { return noteId_; }
  const QString& patientId() const { return patientId_; }
  const ClinicalNotesDeps& deps() const { return deps_; }

  // Reads the clinic's macros again (at start and after the macros page).
  void loadMacros();
  // Every dot phrase of the four texts expanded, with the clinic's macros over the built-ins.
  SoapTexts expand(const SoapTexts& texts, bool fa) const;
  // Trims the texts and saves them as the note, dated now; nothing while a save runs.
  QCoro::Task<NoteSaveResult> save(SoapTexts texts);
  // Drafts the sections from the chart; nothing while a draft runs.
  QCoro::Task<NotePrefillResult> prefill(bool fa);

 Q_SIGNALS:
  void stateChanged(const NoteEditorState& state);

 private:
  QCoro::Task<> readMacros();
  void emitState(NoteEditorState next);

  QString patientId_;
  ClinicalNotesDeps deps_;
  QString noteId_;
  NoteEditorState state_;
};

}  // namespace qiv
