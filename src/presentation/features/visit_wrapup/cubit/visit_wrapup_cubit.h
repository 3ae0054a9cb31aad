#pragma once

// The state holder of one visit wrap-up: loads the record and what is known
// about the visit, keeps them current through the store's watches, runs the
// AI stages when they are due and turns their runs into draft rows, keeps the
// dentist's edits of rows, notes and the record (record changes one after
// another, narrative saves one after another), signs with the right tested
// again, and takes addenda once the record is signed.

#include "core/errors/app_exception.h"
#include "domain/entities/prescription.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/visit_wrapup_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class SerialTasks;
class SyncTimer;
class SyncTimers;
class VisitNoteRepository;
class VisitWrapupRepository;
class VisitWrapupSigner;
class VisitWrapupStages;
struct NextCheck;
struct PickedProcedure;
template <typename T>
class ValueWatch;

// An edit asked for while the record is being signed: it would land in the
// record after the signer took its copy, so it is not written.
class WrapupSigningUnderway : public AppException, public KnownFailure {
 public:
  explicit WrapupSigningUnderway(const QString& recordId)
      : AppException(QStringLiteral("WrapupSigningUnderway(") + recordId + u')') {}
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }
};

// What a new manual row may carry besides its kind, section and text.
struct WrapupRowOptions {
  int inDays = 0;
  QList<QString> links;
  std::optional<QString> problemId;
  ClinicalSubject subject{.type = SubjectType::patient};
  QList<EntryAttr> attrs{};
};
// The fields an edit of a row replaces; the others stay.
struct WrapupRowEdit {
  std::optional<QString> text;
  std::optional<QString> progress;
  std::optional<QList<QString>> links;
};

class VisitWrapupCubit : public QObject {
  Q_OBJECT

 public:
  struct Deps {
    VisitWrapupRepository* wrapups = nullptr;
    VisitNoteRepository* notes = nullptr;
    std::function<QCoro::Task<WrapupFacts>(VisitRecord record, bool fa)> readFacts;
    std::function<QCoro::Task<WrapupCatalog>()> catalog;
    VisitWrapupStages* stages = nullptr;
    // Keeps a run the server answered with for the record and patient it was
    // asked for, as a pulled run is kept; fails for a run that names others.
    std::function<QCoro::Task<>(Json run, QString recordId, QString patientId)> storeRun;
    VisitWrapupSigner* signer = nullptr;
    std::optional<QString> userId;
    std::function<ProcedureCatalog()> procedures;
    // The member holds the visit-sign right, asked when signing.
    std::function<bool()> maySign;
    // The chart write check of the patient: none when the member may write.
    std::function<QCoro::Task<std::optional<std::exception_ptr>>(QString patientId)> writeBlocker;
    std::shared_ptr<SyncTimers> timers;
    std::function<DateTime()> now;
  };
  struct StageResult {
    std::optional<QString> code;
    bool ok = false;
  };
  using Transform = std::function<std::optional<VisitRecord>(const VisitRecord&)>;

  static constexpr std::chrono::milliseconds kNarrativeSave{700};
  static constexpr std::chrono::seconds kAnalysisWait{210};

  explicit VisitWrapupCubit(Deps deps, QObject* parent = nullptr);
  ~VisitWrapupCubit() override;

  const VisitWrapupState& state() const { return state_; }
  bool isClosed() const { return closed_; }
  // Edits may be written: open, the member may write, a draft is loaded and
  // no signing is under way.
  bool writable() const;
  // Signing may be offered: writable and the visit-sign right held.
  bool maySign() const;
  const ProcedureCatalog& procedures() const { return procedures_; }

  // ---- loading, stages and pages ----
  QCoro::Task<> load(QString recordId, bool fa);
  // The page's own answer of the write check; none allows writing.
  void setWriteBlocker(std::exception_ptr blocker);
  // Runs the chart write check of the record's patient; only the newest
  // check started applies its answer. A check that fails bars writing.
  QCoro::Task<> checkWrite();
  QCoro::Task<> goToPage(int page);
  QCoro::Task<> analyze();
  QCoro::Task<> planIfDue();
  // Reads the visit's facts again, in `fa` when given, else in their own language.
  QCoro::Task<bool> refreshFacts(std::optional<bool> fa = std::nullopt);
  // The UI language changed: the facts are read again in it, so that the
  // plan's lines, the warnings and the digest read as the rest of the page.
  QCoro::Task<> followLanguage(bool fa);
  QCoro::Task<> refreshTemplates(std::optional<QList<ClinicalEntry>> rows = std::nullopt);
  QCoro::Task<> refreshSuggestions();
  QCoro::Task<bool> flush();
  QString ownNarrativeText() const;
  // Nothing is emitted afterwards; an unsaved own line is stored once, unawaited.
  void close();

  // ---- rows and work ----
  QCoro::Task<> addRow(QString kind, EntrySection section, QString text, WrapupRowOptions options = {});
  QCoro::Task<> addWork(std::vector<PickedProcedure> picks, std::optional<QString> problemId);
  // Each treatment picked, with its tooth and the fee the picker showed, as a
  // next step the plan takes as its line at signing; named in `fa`'s words.
  QCoro::Task<> addSteps(std::vector<PickedProcedure> picks, std::optional<QString> problemId, int inDays, bool fa);
  // Prescriptions picked from the drug list: a row each, its text the line
  // in the language and each part kept for the prescription draft.
  QCoro::Task<> addPrescriptions(QList<Medication> lines, std::optional<QString> problemId, bool fa);
  QCoro::Task<> moveRow(ClinicalEntry row, std::optional<QString> problemId);
  QCoro::Task<> strikeRow(ClinicalEntry row, bool struck = true);
  QCoro::Task<> editRow(ClinicalEntry row, WrapupRowEdit edit);
  QCoro::Task<> confirmRow(ClinicalEntry row);
  QCoro::Task<> confirmRows(QList<ClinicalEntry> rows);
  QCoro::Task<> dismissEvent(QString key);
  QCoro::Task<> restoreEvent(QString key);

  // ---- signing and addenda ----
  // `authorNames`: the document names of the lines' authors, by their ids.
  QCoro::Task<bool> sign(QString signerName, QHash<QString, QString> authorNames = {});
  QCoro::Task<bool> saveAddendum(ClinicalEntry row, std::optional<VisitOutcome> outcome);
  VisitOutcome outcomeAfter(const ClinicalEntry& row) const;

  // ---- answers, warnings and problems ----
  QCoro::Task<> answer(QString detail, QString pick, Json question, VisitWrapupRun run);
  QCoro::Task<> warningAction(WrapupWarning warning, QString action);
  QCoro::Task<> chooseOnWarning(WrapupWarning warning, QString reason);
  QCoro::Task<> pickCode(QString rowId, QString code);
  QCoro::Task<> setProblemStatus(QString problemId, ProblemStatus status);
  QCoro::Task<> renameProblem(QString problemId, QString title);
  QCoro::Task<> reviewFeedback(bool useful);
  QCoro::Task<> dismissSentence(QString sentence);
  QCoro::Task<> addAsk(QString text);
  QCoro::Task<> addCheck(NextCheck check, QList<int> teeth);

  // ---- outcome, narrative and plan choices ----
  QCoro::Task<> pickQuick(std::optional<QuickOutcome> outcome, QString detail = {});
  // The consultation's note as the member types it: held here from each
  // keystroke, written into the consultation row after a pause, and by
  // flush() before anything reads the rows (signing, another page), so that
  // no key or button that comes last loses it.
  void setQuickDetail(const QString& text);
  // A suggestion's value as the member types it: held here, and written when
  // its field is left (touchSuggestion) or by flush(), whichever comes first.
  void holdSuggestionText(const QString& nodeId, const QString& text);
  QCoro::Task<> setOutcome(std::optional<VisitOutcome> outcome);
  QCoro::Task<> setVisitKind(QString kind);
  void setNarrative(const QString& text);
  QCoro::Task<> adoptLines(QList<VisitNote> notes, QHash<QString, QString> texts = {});
  QCoro::Task<> adoptLine(VisitNote note, std::optional<QString> text = std::nullopt);
  QCoro::Task<> editDigest(QString text);
  QCoro::Task<> rebuildDigest();
  QCoro::Task<> setRecall(int months);
  QCoro::Task<> setPostOp(PostOpCheck check);
  QCoro::Task<> setSyncTicked(QString itemId, bool on);
  QCoro::Task<> setMarkVisitDone(bool on);
  QCoro::Task<> setNextInterviewMode(NextInterviewMode mode);
  QCoro::Task<bool> touchSuggestion(QString nodeId, std::optional<QString> value = std::nullopt);

 Q_SIGNALS:
  void stateChanged(const VisitWrapupState& state);
  // close() ran: waits on the holder's states end.
  void closing();
  // The automatic prepare stage ended (the automatic analysis waits for it).
  void prepareEnded();

 private:
  void update(const std::function<void(VisitWrapupState&)>& change);
  // writable(), and when only a signing under way bars the edit, the state
  // says so (saveError) instead of the edit passing unseen.
  bool writableForEdit();
  void applyBlocker(std::exception_ptr blocker);
  QCoro::Task<bool> write(std::function<QCoro::Task<>()> action);
  QCoro::Task<> writeRow(ClinicalEntry row);
  QCoro::Task<bool> change(Transform transform);
  QCoro::Task<bool> changeStep(Transform transform);
  QCoro::Task<> choose(QString slot, QString value, QString reason = {});
  QCoro::Task<> afterResultRow(ClinicalEntry row);
  QCoro::Task<QSet<QString>> earlierStarted(VisitRecord record);

  void openWatches(const QString& recordId);
  void onRecord();
  void onEntries();
  void onRuns();
  void onNotes();

  void stagesIfDue();
  void prepareIfDue();
  void analyzeIfAssisted();
  QCoro::Task<> runPrepare();
  QCoro::Task<> autoAnalyze();
  QCoro::Task<StageResult> runStage(WrapupStage stage, bool quiet = false);
  QList<Json> assistSessionLines() const;
  QCoro::Task<std::optional<VisitWrapupRun>> awaitLanded(QHash<QString, QString> noted);
  QCoro::Task<> materializeNewest();

  std::optional<VisitNote> ownLine() const;
  VisitNote narrativeLine(const QString& body) const;
  VisitNote newNote(VisitNoteKind kind, const QString& id) const;
  void edited();
  QCoro::Task<bool> saveNarrative();
  QCoro::Task<bool> writeNarrative();
  QCoro::Task<bool> saveTyped();
  QCoro::Task<bool> writeTyped();
  QCoro::Task<> editProblem(QString problemId, std::function<void(DraftProblem&)> edit);
  QCoro::Task<bool> touchStep(QString nodeId, std::optional<QString> value);

  Deps deps_;
  ProcedureCatalog procedures_;
  VisitWrapupState state_;
  bool closed_ = false;
  SerialTasks* changes_;
  SerialTasks* narrativeSaves_;
  std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> recordWatch_;
  std::unique_ptr<ValueWatch<QList<ClinicalEntry>>> entriesWatch_;
  std::unique_ptr<ValueWatch<QList<VisitWrapupRun>>> runsWatch_;
  std::unique_ptr<ValueWatch<QList<VisitNote>>> notesWatch_;
  std::unique_ptr<SyncTimer> narrativeTimer_;
  bool narrativeDirty_ = false;
  std::unique_ptr<SyncTimer> quickDetailTimer_;
  std::optional<QString> quickDetail_;   // typed, not yet in the consultation row
  QHash<QString, QString> typedValues_;  // typed suggestion values, not yet picked
  int edits_ = 0;
  bool rowsLoaded_ = false;
  bool prepareStarted_ = false;
  bool analyzeStarted_ = false;
  bool prepareRunning_ = false;
  QSet<QString> materialized_;
  quint64 writeCheck_ = 0;
  // Deliveries of the entries watch: rows a write puts into the state at
  // once never replace what the watch brought meanwhile.
  quint64 entriesSeen_ = 0;
};

// Makes the wrap-up holder of the app's stores, stages and signer;
// registered in the composition root.
struct VisitWrapupCubits {
  std::function<VisitWrapupCubit::Deps()> deps;
  std::unique_ptr<VisitWrapupCubit> build() const { return std::make_unique<VisitWrapupCubit>(deps()); }
};

// The timers and clock the wrap-up holders take (the narrative's autosave,
// the wait for a busy analysis); a test registers its own.
struct VisitWrapupTimers {
  std::shared_ptr<SyncTimers> timers;
};

}  // namespace qiv
