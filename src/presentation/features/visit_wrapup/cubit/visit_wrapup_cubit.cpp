/*
 * Keeps the state of one visit's wrap-up and moves it from the stored record to the pages. load()
 * reads the record, facts, runs and notes, then opens four watches whose handlers copy each later
 * store change into state_ through update(), which announces it. New runs and rows start two kinds
 * of work: the AI stages that are due, and materializeNewest(), which turns usable runs into rows
 * and problems that are saved and come back by the watches. load() has to come first, because the
 * guards refuse while there is no record. Coroutines may outlive the object, so they hold a
 * QPointer and test it after an await before touching members; close() stores unsaved text, drops
 * the watches and ends the waiting ones.
 */
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "core/utils/json_as_text.h"
#include "core/utils/new_uuid.h"
#include "core/utils/serial_tasks.h"
#include "core/utils/signal_or_gone.h"
#include "core/utils/value_watch.h"
#include "data/sync/sync_timers.h"
#include "data/wrapup/visit_wrapup_stages.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/assist_packet.h"
#include "domain/wrapup/assist_rows.h"
#include "domain/wrapup/assist_session.h"
#include "domain/wrapup/care_templates.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/packet_scrub.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/run_rows.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit_parts.h"

#include <QPointer>
#include <QUuid>
#include <utility>

namespace qiv {

// Members are initialised in the order the class declares them, so deps_ has to be declared ahead
// of procedures_, which reads it. Without a procedures callback the built-in catalog is used.
// narrativeSaves_ is the one queue that both typed values and the narrative go through, so those
// saves do not overlap.
VisitWrapupCubit::VisitWrapupCubit(Deps deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      procedures_(deps_.procedures ? deps_.procedures() : ProcedureCatalog::builtIn()),
      changes_(new SerialTasks(this)),
      narrativeSaves_(new SerialTasks(this)) {}

// Stores nothing and does not emit closing(): unsaved text is kept by close(), which has to run
// before this.
VisitWrapupCubit::~VisitWrapupCubit() { closed_ = true; }

// The guard for edits and for stages: open, permitted, loaded, unsigned and not being signed. The
// last part keeps the content still while a signature is made from it. It can turn false during
// any await, so work that spans one asks again.
bool VisitWrapupCubit::writable() const {
  return !closed_ && state_.mayWrite && state_.record && !state_.record->isSigned() && !state_.signing;
}

// Without a maySign callback nobody may sign.
bool VisitWrapupCubit::maySign() const { return writable() && deps_.maySign && deps_.maySign(); }

// Like writable(), but an edit refused just because signing is under way leaves an error in
// saveError, so the page can tell the user. The other refusals, such as a signed record or a
// missing permission, return false without one.
bool VisitWrapupCubit::writableForEdit() {
  if (writable()) return true;
  if (!closed_ && state_.mayWrite && state_.record && !state_.record->isSigned() && state_.signing) {
    const QString id = state_.record->id;
    update([&](VisitWrapupState& s) { s.saveError = std::make_exception_ptr(WrapupSigningUnderway(id)); });
  }
  return false;
}

// The change works on a copy, so one that throws leaves state_ as it was. Each call emits once, so
// fields that belong together should be set in one call. Directly connected slots run before this
// returns and may change the state again. After close() the call does nothing.
void VisitWrapupCubit::update(const std::function<void(VisitWrapupState&)>& change) {
  if (closed_) return;
  VisitWrapupState next = state_;
  change(next);
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// ---- loading ----

QCoro::Task<> VisitWrapupCubit::load(QString recordId, bool fa) {
  // The object can be destroyed during any co_await below. self is then null and has to be tested
  // before closed_, which is itself a member.
  QPointer<VisitWrapupCubit> self(this);
  update([](VisitWrapupState& s) {
    s.loading = true;
    s.error.reset();
  });
  std::exception_ptr failure;
  try {
    WrapupCatalog catalog = co_await deps_.catalog();
    if (!self || closed_) co_return;
    std::optional<VisitRecord> record = co_await deps_.wrapups->getRecord(recordId);
    if (!self || closed_) co_return;
    // A missing record is an answer and not an exception: the page gets "not_found", while
    // anything thrown ends as "failed".
    if (!record) {
      update([](VisitWrapupState& s) {
        s.loading = false;
        s.error = QStringLiteral("not_found");
      });
      co_return;
    }
    auto facts = std::make_shared<const WrapupFacts>(co_await deps_.readFacts(*record, fa));
    if (!self || closed_) co_return;
    QSet<QString> earlier = co_await earlierStarted(*record);
    if (!self || closed_) co_return;
    QList<VisitWrapupRun> runs = co_await deps_.wrapups->runsFor(recordId);
    if (!self || closed_) co_return;
    QList<VisitNote> notes = co_await deps_.notes->notesFor(recordId);
    if (!self || closed_) co_return;
    const bool aiOn = !facts->noAiAssistant;
    // The answers are gathered in locals and published together, so no listener sees a new record
    // beside the facts or runs of an old one.
    update([&](VisitWrapupState& s) {
      s.loading = false;
      s.catalog = std::move(catalog);
      // A signed record opens on page 1, an open one on page 0.
      s.page = record->isSigned() ? 1 : 0;
      s.record = std::move(record);
      s.facts = std::move(facts);
      s.earlierStarted = std::move(earlier);
      s.runs = std::move(runs);
      s.notes = std::move(notes);
      s.aiOn = aiOn;
    });
    // A second load refreshes the state but keeps the watches already open; opening them again
    // would replace them and replay their values.
    if (recordWatch_) co_return;
    openWatches(recordId);
    // openWatches() may already have started the stages through onRuns(); the started flags make
    // this second call harmless.
    stagesIfDue();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !self) co_return;
  AppLogger::failure(kWrapupTag, QStringLiteral("load failed"), failure);
  update([](VisitWrapupState& s) {
    s.loading = false;
    s.error = QStringLiteral("failed");
  });
}

// A failed read gives an empty set instead of an error, so the wrap-up still loads without these
// lines. The record is taken by value because the coroutine outlives the caller's argument.
QCoro::Task<QSet<QString>> VisitWrapupCubit::earlierStarted(VisitRecord record) {
  try {
    const QList<ClinicalEntry> rows = co_await deps_.wrapups->signedEntriesForPatient(record.patientId);
    co_return earlierStartedLines(rows, record.id);
  } catch (...) {
    AppLogger::failure(kWrapupTag, QStringLiteral("signed rows unread"), std::current_exception());
  }
  co_return QSet<QString>();
}

// Connects first and then replays the values the watches already hold, since a value that arrived
// before the connection raises no signal here.
void VisitWrapupCubit::openWatches(const QString& recordId) {
  recordWatch_ = deps_.wrapups->watchRecord(recordId);
  entriesWatch_ = deps_.wrapups->watchEntries(recordId);
  runsWatch_ = deps_.wrapups->watchRuns(recordId);
  notesWatch_ = deps_.notes->watchNotes(recordId);
  connect(recordWatch_.get(), &ValueWatchBase::updated, this, &VisitWrapupCubit::onRecord);
  connect(entriesWatch_.get(), &ValueWatchBase::updated, this, &VisitWrapupCubit::onEntries);
  connect(runsWatch_.get(), &ValueWatchBase::updated, this, &VisitWrapupCubit::onRuns);
  connect(notesWatch_.get(), &ValueWatchBase::updated, this, &VisitWrapupCubit::onNotes);
  // The record goes first: the handlers after it start work that reads state_.record.
  if (recordWatch_->value()) onRecord();
  if (entriesWatch_->value()) onEntries();
  if (runsWatch_->value()) onRuns();
  if (notesWatch_->value()) onNotes();
}

void VisitWrapupCubit::onRecord() {
  // Two empties are possible: the watch has not answered yet, or it answered that there is no
  // record. Either way the last known record stays in the state.
  if (closed_ || !recordWatch_->value() || !*recordWatch_->value()) return;
  const VisitRecord& next = **recordWatch_->value();
  const bool dirty = narrativeDirty_;
  update([&](VisitWrapupState& s) {
    // The error is raised on the step from unsigned to signed, not on each later update of a
    // record that is signed already.
    const bool wasSigned = s.record && s.record->isSigned();
    // The member's unsaved narrative can no longer be saved.
    if (next.isSigned() && !wasSigned && dirty)
      s.saveError = std::make_exception_ptr(VisitRecordSignedException(next.id));
    s.record = next;
  });
}

void VisitWrapupCubit::onEntries() {
  if (closed_ || !entriesWatch_->value()) return;
  const QList<ClinicalEntry> rows = *entriesWatch_->value();
  ++entriesSeen_;
  update([&](VisitWrapupState& s) { s.rows = rows; });
  // Turning runs into rows waits for the first stored rows; compared with an empty list, every
  // stored row would look missing and be written again. Later row changes do not start it, so its
  // own saves do not call it back.
  if (!rowsLoaded_) {
    rowsLoaded_ = true;
    startDetached(materializeNewest(), kWrapupTag, QStringLiteral("run rows"));
  }
}

void VisitWrapupCubit::onRuns() {
  if (closed_ || !runsWatch_->value()) return;
  const QList<VisitWrapupRun> runs = *runsWatch_->value();
  update([&](VisitWrapupState& s) { s.runs = runs; });
  // Safe to start on every change of the runs: analyses and plans already handled are in
  // materialized_, and rows equal to the stored ones are not saved.
  startDetached(materializeNewest(), kWrapupTag, QStringLiteral("run rows"));
  // Comes after the update, so a prepare or analysis run that has just arrived by sync keeps the
  // same stage from being started again.
  stagesIfDue();
}

void VisitWrapupCubit::onNotes() {
  if (closed_ || !notesWatch_->value()) return;
  QList<VisitNote> notes = *notesWatch_->value();
  // Unsaved typing is not overwritten by the store's older copy of the line.
  if (narrativeDirty_)
    if (const std::optional<VisitNote> own = ownLine()) notes = withNote(notes, *own);
  update([&](VisitWrapupState& s) { s.notes = std::move(notes); });
  // Notes matter here because the assisted rows and problems are built from the runs and the notes
  // together.
  startDetached(materializeNewest(), kWrapupTag, QStringLiteral("run rows"));
}

// ---- the write permission and the guarded writes ----

void VisitWrapupCubit::setWriteBlocker(std::exception_ptr blocker) {
  // An answer given by the page outranks every check still under way.
  ++writeCheck_;
  applyBlocker(std::move(blocker));
}

QCoro::Task<> VisitWrapupCubit::checkWrite() {
  if (closed_ || !state_.record || !deps_.writeBlocker) co_return;
  QPointer<VisitWrapupCubit> self(this);
  // Numbers the checks so that the newest answer wins. If this check takes 4 and another check or
  // setWriteBlocker() raises writeCheck_ to 5 meanwhile, the answer to 4 is dropped when it
  // arrives.
  const quint64 generation = ++writeCheck_;
  std::exception_ptr blocker;
  try {
    // An empty optional means no refusal: blocker stays null, which applyBlocker() reads as
    // permission to write.
    if (std::optional<std::exception_ptr> refused = co_await deps_.writeBlocker(state_.record->patientId))
      blocker = *refused;
  } catch (...) {
    // A check that cannot answer leaves the wrap-up read-only.
    blocker = std::current_exception();
  }
  if (!self || closed_ || generation != writeCheck_) co_return;
  applyBlocker(std::move(blocker));
}

void VisitWrapupCubit::applyBlocker(std::exception_ptr blocker) {
  if (closed_) return;
  const bool allowed = !blocker;
  // Exception pointers compare by identity, so a new exception object with the same meaning still
  // counts as a change and is announced.
  if (allowed == state_.mayWrite && blocker == state_.writeBlocker) return;
  const bool nowAllowed = allowed && !state_.mayWrite;
  update([&](VisitWrapupState& s) {
    s.mayWrite = allowed;
    s.writeBlocker = allowed ? nullptr : blocker;
  });
  // Just the step from read-only to writable goes on: it starts the work that writable() turned
  // away until now.
  if (!nowAllowed) return;
  startDetached(materializeNewest(), kWrapupTag, QStringLiteral("run rows"));
  stagesIfDue();
}

// Wraps a save so that its failure becomes state instead of an exception: the error goes to the
// log and saveError, and the caller gets false. A later success clears saveError, whichever write
// had set it. If the cubit went during the save, the result is still returned but no state is
// touched.
QCoro::Task<bool> VisitWrapupCubit::write(std::function<QCoro::Task<>()> action) {
  QPointer<VisitWrapupCubit> self(this);
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLogger::failure(kWrapupTag, QStringLiteral("not saved"), failure);
  if (!self) co_return !failure;
  if (failure) {
    update([&](VisitWrapupState& s) { s.saveError = failure; });
    co_return false;
  }
  if (state_.saveError) update([](VisitWrapupState& s) { s.saveError = nullptr; });
  co_return true;
}

// ---- AI stages ----

void VisitWrapupCubit::stagesIfDue() {
  // The order matters: prepareIfDue() raises prepareRunning_ before it returns, and the automatic
  // analysis looks at that flag to know whether it has to wait.
  prepareIfDue();
  analyzeIfAssisted();
}

void VisitWrapupCubit::prepareIfDue() {
  // Prepare starts by itself at most once for this object, for records of the visit kind that have
  // no prepare run yet. The flag is set when it starts and stays set if the stage fails, so a
  // failure is not repeated on every sync.
  if (prepareStarted_ || !writable() || !state_.aiOn || state_.record->kind != VisitRecordKind::visit ||
      state_.latestPrepare())
    return;
  prepareStarted_ = true;
  prepareRunning_ = true;
  startDetached(runPrepare(), kWrapupTag, QStringLiteral("prepare"));
}

QCoro::Task<> VisitWrapupCubit::runPrepare() {
  QPointer<VisitWrapupCubit> self(this);
  co_await runStage(WrapupStage::prepare, true);
  if (!self) co_return;
  // The flag falls before the signal goes out, because autoAnalyze() tests it again as soon as it
  // wakes.
  prepareRunning_ = false;
  Q_EMIT prepareEnded();
}

void VisitWrapupCubit::analyzeIfAssisted() {
  // The analysis starts unasked just in assisted mode; otherwise it waits for analyze().
  if (analyzeStarted_ || !writable() || !state_.aiOn || state_.mode() != WrapupMode::assisted || state_.latestAnalyze())
    return;
  analyzeStarted_ = true;
  startDetached(autoAnalyze(), kWrapupTag, QStringLiteral("analyze"));
}

QCoro::Task<> VisitWrapupCubit::autoAnalyze() {
  QPointer<VisitWrapupCubit> self(this);
  // Waits for prepare to end, so that its stored result can be part of what the analysis is given.
  // The flag is tested again after each signal, and the wait is given up when this object goes.
  while (prepareRunning_) {
    if (!co_await signalOrGone(this, &VisitWrapupCubit::prepareEnded) || !self) co_return;
  }
  if (closed_) co_return;
  co_await runStage(WrapupStage::analyze, true);
}

// Extra packet lines for assisted mode: the live rows that came from the dental AI and the
// requests nobody has answered, each marked THINK-ONLY and scrubbed. A request of kind "x" with
// the text "y" becomes "[x] y". In other modes the list is empty.
QList<Json> VisitWrapupCubit::assistSessionLines() const {
  QList<Json> lines;
  if (state_.mode() != WrapupMode::assisted) return lines;
  for (const ClinicalEntry& row : state_.live())
    if (row.source == EntrySource::dentalAi)
      lines.append(packetLine(shortRef(QStringLiteral("dai:"), row.id), scrubPacketText(row.text), std::nullopt,
                              std::nullopt, QStringLiteral("THINK-ONLY")));
  const AssistSession session = assistSession(state_.runs, state_.notes);
  for (const AssistRequest& request : session.chains()) {
    // A chain with at least one answer is left out; what remains are the open questions.
    if (!session.answersOf(request.chainId).isEmpty()) continue;
    lines.append(packetLine(shortRef(QStringLiteral("req:"), request.chainId),
                            scrubPacketText(u'[' + request.kind + QStringLiteral("] ") + request.text), std::nullopt,
                            std::nullopt, QStringLiteral("THINK-ONLY")));
  }
  return lines;
}

// Runs one stage from packet to stored run and reports the outcome as a value, so callers need no
// catch. A result with ok false and no code means that the stage was not started. quiet holds back
// the notice for stages nobody asked for; failures are still logged.
QCoro::Task<VisitWrapupCubit::StageResult> VisitWrapupCubit::runStage(WrapupStage stage, bool quiet) {
  if (!state_.record || !state_.facts || !state_.aiOn || !writable()) co_return StageResult{};
  QPointer<VisitWrapupCubit> self(this);
  update([&](VisitWrapupState& s) {
    s.running = stage;
    s.notice.reset();
  });
  // A reference and not a copy: update() assigns into the same state_ object, so s shows the
  // current state, including after an await.
  const VisitWrapupState& s = state_;
  std::optional<QString> digestBase;
  StageResult result;
  // The exceptions are kept and handled after the try block because C++ forbids co_await inside a
  // catch handler, and the busy case has to await a store.
  std::optional<WrapupStageException> refused;
  std::exception_ptr failure;
  // What the run was asked for: an answer is kept only under them.
  const QString recordId = s.record->id;
  const QString patientId = s.record->patientId;
  try {
    Json packet;
    if (stage == WrapupStage::prepare) {
      packet = buildAssistPacket(s.catalog, *s.facts, s.notes, procedures_, *s.record, s.rows, s.runs, s.warnings(),
                                 WrapupStage::prepare);
    } else {
      QList<PacketTemplate> templates;
      // Only template rows with a citation are sent along as templates, each with its first
      // citation.
      for (const ClinicalEntry& row : s.live())
        if (row.source == EntrySource::template_ && !row.cites.isEmpty())
          templates.append({row.text, row.cites.first()});
      packet =
          scrubPacketNames(buildStagePacket(s.catalog, *s.facts, s.narrative().packetText(), procedures_, *s.record,
                                            s.rows, s.runs, stage, templates, s.warnings(), assistSessionLines()),
                           s.facts->names);
    }
    // Taken before the run, so the stored basis describes the rows the plan was made from and not
    // edits made while it ran.
    if (stage == WrapupStage::plan) digestBase = digestBasis(*s.record, s.rows);
    const Json run = co_await deps_.stages->run(newUuid(), std::move(packet), recordId, stage);
    co_await deps_.storeRun(run, recordId, patientId);
    if (!self) co_return StageResult{};
    result.ok = RunStatus::usable(jsonAsText(run.value("status", Json())));
    if (result.ok && digestBase) {
      co_await choose(QStringLiteral("digest:basis"), *digestBase);
      if (!self) co_return result;
    }
    if (!result.ok) {
      const QString error = jsonAsText(run.value("error", Json()));
      // A run that came back unusable without naming an error is reported as "failed".
      result.code = error.isEmpty() ? QStringLiteral("failed") : error;
      if (!quiet) update([&](VisitWrapupState& st) { st.notice = result.code; });
    }
  } catch (const WrapupStageException& e) {
    refused = e;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return StageResult{refused ? std::optional<QString>(refused->code()) : std::nullopt, false};
  if (refused) {
    const QString code = refused->code();
    if (closed_) co_return StageResult{code, false};
    // Clearing aiOn makes the later stage guards refuse, until a load reads the setting again.
    if (code == u"ai_off") update([](VisitWrapupState& st) { st.aiOn = false; });
    // A busy refusal can carry the run that is already under way. Storing it is an extra: if that
    // fails, the refusal is still reported as busy.
    if (code == u"busy" && refused->run()) {
      try {
        co_await deps_.storeRun(*refused->run(), recordId, patientId);
      } catch (...) {
      }
      if (!self) co_return StageResult{code, false};
    }
    if (!quiet && !refused->silent()) update([&](VisitWrapupState& st) { st.notice = code; });
    result = StageResult{code, false};
  } else if (failure) {
    AppLogger::failure(kWrapupTag, code(stage) + QStringLiteral(" failed"), failure);
    if (!quiet) update([](VisitWrapupState& st) { st.notice = QStringLiteral("failed"); });
    result = StageResult{QStringLiteral("failed"), false};
  }
  // Another stage may have taken over running during the awaits; then its mark is left alone.
  if (!closed_ && state_.running == stage) update([](VisitWrapupState& st) { st.running.reset(); });
  co_return result;
}

// The analysis as asked for by the user. It ends on page 1 with a usable result and on page 2
// without one, so the wrap-up can go on by hand. A narrative that is too long, or an analysis
// already running, stops it before anything is sent.
QCoro::Task<> VisitWrapupCubit::analyze() {
  if (!writable() || state_.running == WrapupStage::analyze || !state_.narrativeFits()) co_return;
  QPointer<VisitWrapupCubit> self(this);
  // Saves the typed text before the stage runs, and drops the pending timers with it.
  co_await flush();
  if (!self || closed_) co_return;
  // Noted before the stage starts, because a busy answer may store the running analysis during
  // runStage(); a note taken later could not tell it from an old run.
  QHash<QString, QString> noted;
  for (const VisitWrapupRun& run : state_.runs)
    if (run.stage == WrapupStage::analyze) noted.insert(run.id, run.status);
  const StageResult result = co_await runStage(WrapupStage::analyze);
  if (!self || closed_) co_return;
  bool ok = result.ok;
  if (!ok && result.code == u"busy") {
    // The server already analyses this record: its run comes in by sync.
    update([](VisitWrapupState& s) {
      // runStage() has just cleared this mark; it is set again so the page shows the analysis as
      // running during the wait.
      s.running = WrapupStage::analyze;
      s.notice = QStringLiteral("busy");
    });
    const std::optional<VisitWrapupRun> landed = co_await awaitLanded(noted);
    if (!self || closed_) co_return;
    // Three ends: a usable run clears the notice, an unusable one gives "failed", and none within
    // the wait gives "timeout".
    ok = landed && landed->isUsable();
    update([&](VisitWrapupState& s) {
      s.running.reset();
      if (ok) s.notice.reset();
      else s.notice = landed ? QStringLiteral("failed") : QStringLiteral("timeout");
    });
  }
  if (ok) {
    if (state_.facts) co_await choose(kAnalysisBasisSlot, analysisBasis(state_.narrative().text(), *state_.facts));
    if (!self || closed_) co_return;
    update([](VisitWrapupState& s) { s.page = 1; });
  } else {
    co_await goToPage(2);
  }
}

// Waits for an analysis that ended after noted was taken. A run counts if it is not running now
// and was either unknown then or noted as "running"; one that had already ended then does not. The
// wait ends with such a run, with closing(), or with the time limit.
QCoro::Task<std::optional<VisitWrapupRun>> VisitWrapupCubit::awaitLanded(QHash<QString, QString> noted) {
  const auto landedIn = [noted](const VisitWrapupState& s) -> std::optional<VisitWrapupRun> {
    for (const VisitWrapupRun& run : s.runs) {
      if (run.stage != WrapupStage::analyze || run.status == u"running") continue;
      const auto before = noted.find(run.id);
      if (before == noted.end() || *before == u"running") return run;
    }
    return std::nullopt;
  };
  // The run may be in the state already, and then no further change need come to wake the wait
  // below.
  if (std::optional<VisitWrapupRun> now = landedIn(state_)) co_return now;
  QPointer<VisitWrapupCubit> self(this);
  Completer<std::optional<VisitWrapupRun>> done;
  const QMetaObject::Connection states =
      connect(this, &VisitWrapupCubit::stateChanged, this, [done, landedIn](const VisitWrapupState& s) {
        if (std::optional<VisitWrapupRun> run = landedIn(s)) done.complete(std::move(run));
      });
  const QMetaObject::Connection closed =
      connect(this, &VisitWrapupCubit::closing, this, [done] { done.complete(std::nullopt); });
  std::unique_ptr<SyncTimer> limit = deps_.timers->start(kAnalysisWait, false, [done] { done.complete(std::nullopt); });
  const std::optional<std::optional<VisitWrapupRun>> landed = co_await std::move(done).future();
  limit.reset();
  // If the object is gone, its connections went with it and there is nothing left to disconnect.
  if (self) {
    disconnect(states);
    disconnect(closed);
  }
  co_return landed ? *landed : std::nullopt;
}

// Plans again when the newest usable analysis has no usable plan of a known contract naming it in
// based_on. With analyses A1 and A2 and a plan based on A1, a new plan is run for A2. With no
// analysis at all, a plan is made once, and not before something is ticked.
QCoro::Task<> VisitWrapupCubit::planIfDue() {
  if (!writable() || !state_.aiOn) co_return;
  if (const VisitWrapupRun* analysis = latestUsableIn(state_.runs, WrapupStage::analyze)) {
    for (const VisitWrapupRun& run : state_.runs)
      if (run.stage == WrapupStage::plan && run.isUsable() && run.contractKnown() &&
          jsonAsText(run.output.value("based_on", Json())) == analysis->id)
        co_return;
  } else if (state_.latestPlan() || !state_.hasTicks()) {
    co_return;
  }
  co_await runStage(WrapupStage::plan, true);
}

// Turns the newest usable runs into stored rows and problems: first the assisted rows, then the
// analysis, then the assisted problems, last the plan. It is started from many places and may
// overlap itself, so it has to be repeatable.
QCoro::Task<> VisitWrapupCubit::materializeNewest() {
  if (!state_.record || !writable() || !rowsLoaded_) co_return;
  QPointer<VisitWrapupCubit> self(this);
  // Runs are entered in materialized_ before their first await, so an overlapping call skips them.
  // claimed remembers which ones this call entered; a failure takes them out again so that a later
  // call can retry.
  QList<QString> claimed;
  const auto release = [&] {
    for (const QString& id : claimed) materialized_.remove(id);
  };
  try {
    // The candidates are copied into the resolver, so it keeps working if the facts are replaced
    // during an await.
    const QStringList candidates = state_.facts ? packetRefCandidates(*state_.facts) : QStringList();
    const PacketRefResolver resolve = [candidates](const QString& ref) { return resolvePacketRef(ref, candidates); };
    QStringList problemIds;
    if (state_.facts)
      for (const ClinicalProblem& p : state_.facts->openProblems) problemIds.append(p.id);
    // The rows as they will stand after the saves of this call. The watch brings saved rows back
    // later, so reading state_.rows between the steps could miss what was just written.
    QList<ClinicalEntry> working = state_.rows;
    const auto writeRows = [&](const QList<ClinicalEntry>& proposed) -> QCoro::Task<> {
      QList<ClinicalEntry> differing;
      QHash<QString, ClinicalEntry> byId;
      for (const ClinicalEntry& row : working) byId.insert(row.id, row);
      // Saves just the rows that are new or differ from the stored ones. When nothing differs
      // there is no write, which keeps repeated calls from stirring the watches and sync.
      for (const ClinicalEntry& row : proposed) {
        const auto stored = byId.find(row.id);
        if (!sameEntry(stored == byId.end() ? std::nullopt : std::optional<ClinicalEntry>(*stored), row))
          differing.append(row);
      }
      working = withWrites(working, proposed);
      if (!differing.isEmpty()) co_await deps_.wrapups->saveEntries(differing, false);
    };
    const bool assisted = state_.mode() == WrapupMode::assisted;
    if (assisted) {
      const AssistSession session = assistSession(state_.runs, state_.notes);
      co_await writeRows(assistWrites(session.lastComplete(), working,
                                      assistRows(state_.runs, state_.notes, *state_.record, problemIds)));
      if (!self || closed_) co_return;
    }
    const VisitWrapupRun* analysis = latestUsableIn(state_.runs, WrapupStage::analyze);
    if (analysis && !materialized_.contains(analysis->id)) {
      // A copy, because analysis points into state_.runs and any update during an await replaces
      // that list.
      const VisitWrapupRun run = *analysis;
      materialized_.insert(run.id);
      claimed.append(run.id);
      const Materialized made = materializeAnalyze(working, problemIds, *state_.record, resolve, run, state_.runs);
      co_await writeRows(made.rows);
      if (!self || closed_) co_return;
      if (made.problems &&
          DraftProblem::encodeList(*made.problems) != DraftProblem::encodeList(state_.record->problems)) {
        const QList<DraftProblem> problems = *made.problems;
        const bool changed = co_await change([problems](const VisitRecord& r) -> std::optional<VisitRecord> {
          // Compared again inside the change, on the record as it is by then: it may have moved on
          // since the test above.
          if (DraftProblem::encodeList(problems) == DraftProblem::encodeList(r.problems)) return std::nullopt;
          VisitRecord next = r;
          next.problems = problems;
          return next;
        });
        if (!self) co_return;
        if (!changed) {
          release();
          co_return;
        }
      }
    }
    if (assisted && state_.record) {
      const QList<DraftProblem> fresh = assistProblems(state_.runs, state_.notes, *state_.record);
      // Gives nothing when the assisted problems would change nothing, and then the record is not
      // written.
      if (withAssistProblems(state_.record->problems, fresh)) {
        const bool changed = co_await change([fresh](const VisitRecord& r) -> std::optional<VisitRecord> {
          std::optional<QList<DraftProblem>> merged = withAssistProblems(r.problems, fresh);
          if (!merged) return std::nullopt;
          VisitRecord next = r;
          next.problems = std::move(*merged);
          return next;
        });
        if (!self) co_return;
        if (!changed) {
          release();
          co_return;
        }
      }
    }
    // Looked up afresh: the awaits above may have replaced the runs, which would leave the earlier
    // pointer dangling.
    const VisitWrapupRun* newestAnalysis = latestUsableIn(state_.runs, WrapupStage::analyze);
    const VisitWrapupRun* plan = latestUsableIn(state_.runs, WrapupStage::plan);
    // A plan is used only if it was made from the newest analysis. A plan based on an older one
    // stays out, even when it is the latest usable plan.
    if (plan && newestAnalysis && !materialized_.contains(plan->id) &&
        jsonAsText(plan->output.value("based_on", Json())) == newestAnalysis->id && state_.record) {
      const VisitWrapupRun run = *plan;
      materialized_.insert(run.id);
      claimed.append(run.id);
      co_await writeRows(materializePlan(working, *state_.record, resolve, run, state_.runs).rows);
    }
  } catch (...) {
    // release() reaches into materialized_, a member, so it may run only while the object still
    // exists.
    if (self) release();
    AppLogger::failure(kWrapupTag, QStringLiteral("run not made into rows"), std::current_exception());
  }
}

// ---- pages and facts ----

QCoro::Task<> VisitWrapupCubit::goToPage(int page) {
  // An overlong narrative holds the user on the page while it can still be shortened. In a
  // read-only wrap-up it cannot be, so the pages stay free to turn.
  if (writable() && !state_.narrativeFits()) co_return;
  QPointer<VisitWrapupCubit> self(this);
  co_await flush();
  if (!self || closed_) co_return;
  // The page turns before the facts are read again, so a slow read does not hold it back. For a
  // signed record they are not read again here.
  update([page](VisitWrapupState& s) { s.page = page; });
  if (state_.record && !state_.record->isSigned()) {
    co_await refreshFacts();
    if (!self || closed_) co_return;
  }
  // Facts come before templates because templateWrites() works from them; the plan comes last.
  if (page == 2) {
    co_await refreshTemplates();
    if (!self || closed_) co_return;
    co_await planIfDue();
  }
}

// Reads the facts again in the page's language. Nothing is done while signing, so the facts do not
// change under the signature.
QCoro::Task<> VisitWrapupCubit::followLanguage(bool fa) {
  if (closed_ || !state_.facts || state_.facts->fa == fa || state_.signing) co_return;
  co_await refreshFacts(fa);
}

// A failed read keeps the old facts, sets factsError and returns false; a good one clears that
// error. Without inFa the current language is kept.
QCoro::Task<bool> VisitWrapupCubit::refreshFacts(std::optional<bool> inFa) {
  if (!state_.record) co_return false;
  QPointer<VisitWrapupCubit> self(this);
  // A copy, since state_.record can be replaced while the facts are being read.
  const VisitRecord record = *state_.record;
  const bool fa = inFa.value_or(state_.fa());
  std::shared_ptr<const WrapupFacts> facts;
  std::exception_ptr failure;
  try {
    facts = std::make_shared<const WrapupFacts>(co_await deps_.readFacts(record, fa));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppLogger::failure(kWrapupTag, QStringLiteral("facts not read again"), failure);
    if (self) update([&](VisitWrapupState& s) { s.factsError = failure; });
    co_return false;
  }
  if (!self) co_return false;
  QSet<QString> earlier = co_await earlierStarted(record);
  if (!self) co_return false;
  update([&](VisitWrapupState& s) {
    s.facts = std::move(facts);
    s.earlierStarted = std::move(earlier);
    s.factsError = nullptr;
  });
  co_return true;
}

// Rows given by the caller stand in for state_.rows, which follows the store and may lag behind
// it.
QCoro::Task<> VisitWrapupCubit::refreshTemplates(std::optional<QList<ClinicalEntry>> rows) {
  if (!state_.record || !state_.facts || !writable()) co_return;
  const QList<ClinicalEntry> writes =
      templateWrites(state_.catalog, *state_.facts, procedures_, *state_.record, rows.value_or(state_.rows));
  if (writes.isEmpty()) co_return;
  co_await write([this, writes] { return deps_.wrapups->saveEntries(writes, false); });
}

// Asks for new suggestions, but not while a stage is running or once picks exist. The facts are
// read first so that the packet carries the current ones. This run is not quiet: the user sees why
// it failed.
QCoro::Task<> VisitWrapupCubit::refreshSuggestions() {
  if (!writable() || !state_.aiOn || state_.running || !state_.picks().isEmpty()) co_return;
  QPointer<VisitWrapupCubit> self(this);
  co_await refreshFacts();
  if (!self || closed_) co_return;
  co_await runStage(WrapupStage::prepare);
}

// ---- the member's own narrative line ----

std::optional<VisitNote> VisitWrapupCubit::ownLine() const {
  // The note's id is derived from the record and the user, so each member has one line per record.
  // A deleted line is returned too; callers that care have to check.
  if (!state_.record || !deps_.userId) return std::nullopt;
  const QString id = narrativeNoteId(state_.record->id, *deps_.userId);
  for (const VisitNote& note : state_.notes)
    if (note.id == id) return note;
  return std::nullopt;
}

// The member's own line wins, even when its text is empty. Without one, or with a deleted one, the
// older narrative is used, but only if it names no author or names this user; another member's
// text is not offered as one's own.
QString VisitWrapupCubit::ownNarrativeText() const {
  if (const std::optional<VisitNote> own = ownLine(); own && !own->deleted) return own->body;
  if (!state_.record) return {};
  const std::optional<NarrativeLine> legacy = legacyNarrative(*state_.record, liveNotes(state_.notes));
  if (legacy && (!legacy->createdBy || legacy->createdBy == deps_.userId)) return legacy->text;
  return {};
}

// Saves what is pending now, so the timers are dropped first. The narrative is saved even if the
// typed values failed, and the result is true only if both went well.
QCoro::Task<bool> VisitWrapupCubit::flush() {
  narrativeTimer_.reset();
  quickDetailTimer_.reset();
  QPointer<VisitWrapupCubit> self(this);
  const bool typed = co_await saveTyped();
  if (!self) co_return false;
  const bool narrative = co_await saveNarrative();
  co_return typed&& narrative;
}

QCoro::Task<bool> VisitWrapupCubit::saveTyped() {
  // In the narrative's turn: a flush waits for a save the pause began.
  try {
    co_return co_await narrativeSaves_->run<bool>([this] { return writeTyped(); });
  } catch (...) {
    // The holder went before this save's turn.
  }
  co_return false;
}

QCoro::Task<bool> VisitWrapupCubit::writeTyped() {
  QPointer<VisitWrapupCubit> self(this);
  // The pending text is taken out before the await, so text typed during the save forms a new
  // pending value and is not cleared with the old one. It is dropped if the outcome is no longer
  // the consultation.
  if (const std::optional<QString> detail = std::exchange(quickDetail_, std::nullopt);
      detail && !closed_ && state_.record && state_.record->quick() == QuickOutcome::consultOnly) {
    co_await pickQuick(QuickOutcome::consultOnly, *detail);
    if (!self) co_return false;
  }
  // The whole set is taken at once, so the loop walks its own copy while new typing goes into an
  // empty one.
  const QHash<QString, QString> values = std::exchange(typedValues_, {});
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    if (closed_) break;
    co_await touchSuggestion(it.key(), it.value());
    if (!self) co_return false;
  }
  co_return !state_.saveError;
}

QCoro::Task<bool> VisitWrapupCubit::saveNarrative() {
  try {
    co_return co_await narrativeSaves_->run<bool>([this] { return writeNarrative(); });
  } catch (...) {
    // The holder went before this save's turn.
  }
  co_return false;
}

QCoro::Task<bool> VisitWrapupCubit::writeNarrative() {
  // Nothing unsaved counts as success, so flush() does not fail on an untouched narrative.
  if (!narrativeDirty_) co_return true;
  const std::optional<VisitNote> line = ownLine();
  if (closed_ || !line || !state_.record || !state_.mayWrite || line->body.size() > kNarrativeNoteChars)
    co_return false;
  if (state_.record->isSigned()) {
    const QString id = state_.record->id;
    update([&](VisitWrapupState& s) { s.saveError = std::make_exception_ptr(VisitRecordSignedException(id)); });
    co_return false;
  }
  QPointer<VisitWrapupCubit> self(this);
  // Tells whether the text changed during the save. If edits_ was 7 here and is 8 afterwards, the
  // stored copy is already old: the narrative stays dirty and the next save writes it.
  const int edits = edits_;
  const VisitNote note = *line;
  const bool ok = co_await write([this, note] { return deps_.notes->saveNote(note); });
  if (!self) co_return ok;
  if (ok && edits == edits_) narrativeDirty_ = false;
  co_return ok;
}

// Called as the page goes and cannot wait, so the last saves run detached. A second call does
// nothing.
void VisitWrapupCubit::close() {
  if (closed_) return;
  narrativeTimer_.reset();
  quickDetailTimer_.reset();
  // The consultation's note typed just before the page went is stored too.
  if (quickDetail_ && state_.mayWrite && state_.record && state_.facts && !state_.record->isSigned() &&
      state_.record->quick() == QuickOutcome::consultOnly) {
    const QList<ClinicalEntry> rows =
        quickOutcomeRows(*quickDetail_, state_.fa(), *state_.facts, QuickOutcome::consultOnly, *state_.record);
    quickDetail_.reset();
    startDetached(deps_.wrapups->saveEntries(rows), kWrapupTag, QStringLiteral("consultation note save on leaving"));
  }
  const std::optional<VisitNote> own = ownLine();
  if (narrativeDirty_ && state_.mayWrite && state_.record && !state_.record->isSigned() && own) {
    // Cleared at once, so a narrative save still waiting in the queue finds nothing to write.
    narrativeDirty_ = false;
    startDetached(deps_.notes->saveNote(*own), kWrapupTag, QStringLiteral("narrative save on leaving"));
  }
  recordWatch_.reset();
  entriesWatch_.reset();
  runsWatch_.reset();
  notesWatch_.reset();
  // Set before closing() goes out, so the coroutines it wakes see a closed cubit and end without
  // touching the state.
  closed_ = true;
  Q_EMIT closing();
}

}  // namespace qiv
