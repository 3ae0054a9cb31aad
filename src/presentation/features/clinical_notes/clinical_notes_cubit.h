#pragma once

#include "domain/charting/chart_rights.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/clinical_notes/clinical_note_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
struct DictationBarDeps;
class DotPhraseMacroRepository;
class PatientContextBuilder;

// What the notes screens work with. The macro store and the chart's context
// builder may be absent: without macros only the built-in dot phrases expand,
// without the builder "Prefill from chart" says it is not available.
struct ClinicalNotesDeps {
  ClinicalNoteRepository& notes;
  ChartWriteRights& rights;
  DotPhraseMacroRepository* macros = nullptr;
  PatientContextBuilder* context = nullptr;
  // Raises `revisionChanged` whenever the member's rights or scope change.
  ClinicSession* session = nullptr;
  std::function<ToothNumberingSystem()> numbering;  // none: FDI
  std::function<QString()> newId;                   // none: random version 4 UUIDs
  // The note editor's boxes dictate through these; none: they are typed only.
  const DictationBarDeps* dictation = nullptr;
  // The name the patient is known by, for the pages to say whose notes they
  // are; none or empty: they name nobody.
  std::function<QCoro::Task<QString>(QString patientId)> patientName{};
};

struct ClinicalNotesState {
  // None until the patient's notes were first read.
  std::optional<QList<ClinicalNote>> notes;
  // The chart write right with the dentist scope ignored.
  bool canWrite = false;
  // The member is narrowed to some dentists and this patient is not theirs.
  bool scopeRefused = false;

  bool mayWrite() const { return canWrite && !scopeRefused; }
  const ClinicalNote* note(const QString& id) const;
  friend bool operator==(const ClinicalNotesState&, const ClinicalNotesState&) = default;
};

// One patient's live notes and whether the member may write them here; the
// notes list and the note view each hold one. The scope is asked again on
// every change of the member's rights, and only the newest answer counts.
class ClinicalNotesCubit : public QObject {
  Q_OBJECT

 public:
  ClinicalNotesCubit(QString patientId, ClinicalNotesDeps deps, QObject* parent = nullptr);
  ~ClinicalNotesCubit() override;

  const ClinicalNotesState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }
  const ClinicalNotesDeps& deps() const { return deps_; }
  // Whether the first scope answer has arrived.
  bool scopeKnown() const { return scopeAnswers_ > 0; }

  void start();

  // The first of assessment, subjective, objective and plan that is not blank, trimmed.
  static QString summaryOf(const ClinicalNote& note);
  // The clinic-calendar day with its weekday, and the time of day unless the
  // note sits exactly at midnight on the clinic's clock.
  static QString whenOf(const DateTime& instant, bool fa);

 Q_SIGNALS:
  void stateChanged(const ClinicalNotesState& state);
  void scopeAnswered();

 private:
  void askScope();
  QCoro::Task<> answerScope(int question);
  void emitState(ClinicalNotesState next);

  QString patientId_;
  ClinicalNotesDeps deps_;
  ClinicalNotesState state_;
  std::unique_ptr<ValueWatch<QList<ClinicalNote>>> watch_;
  int scopeQuestion_ = 0;
  int scopeAnswers_ = 0;
  bool started_ = false;
};

// The four section labels of a note in the interface language: "Subjective",
// "Objective", "Assessment", "Plan".
QString noteSectionLabel(int section, bool fa);
// "You can read these notes..." or, for a member outside the patient's scope, "View only: ...".
QString notesReadOnlyText(bool scopeRefused, bool fa);
// The text of a refused or failed note write.
QString noteWriteFailure(const std::exception_ptr& error, bool fa, QWidget* context);

}  // namespace qiv
