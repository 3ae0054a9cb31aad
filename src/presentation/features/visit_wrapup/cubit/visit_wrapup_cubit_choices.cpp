// The dentist's decisions in the wrap-up: answers to the analysis's
// questions, actions on the code checks, problems, asks for the next visit,
// the quick outcome, the outcome and kind, the narrative and digest lines,
// the plan's switches and the suggestion tree's picks.

#include "core/utils/detached_task.h"
#include "core/utils/json_as_text.h"
#include "core/utils/serial_tasks.h"
#include "data/sync/sync_timers.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/interview/next_checks.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/run_rows.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/suggestion_tree.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit_parts.h"

#include <QPointer>

namespace qiv {

namespace {

// Shared start of the rows that answers and warning actions write. They begin as confirmed, so
// section, kind, text and subject are left to the caller. The id comes from outside because it is
// derived from the run and question, or from the warning: deciding again yields the same id
// instead of a second row.
ClinicalEntry answerRow(const VisitRecord& record, const QString& id, const QString& runId) {
  ClinicalEntry row;
  row.id = id;
  row.patientId = record.patientId;
  row.recordId = record.id;
  row.source = EntrySource::doctorAnswer;
  row.runId = runId;
  row.status = QStringLiteral("confirmed");
  return row;
}

// No teeth means the row is about the patient as a whole, not a tooth subject with an empty list.
ClinicalSubject teethSubject(const QList<int>& teeth) {
  if (teeth.isEmpty()) return ClinicalSubject{.type = SubjectType::patient};
  return ClinicalSubject{.type = SubjectType::tooth, .teeth = teeth};
}

// The tooth on the other side of the same jaw; a primary tooth keeps its number.
QString mirroredTooth(const std::optional<int>& tooth) {
  if (!tooth) return {};
  // The tens digit is the quadrant and the last digit the position in it. Quadrants 1 and 2 swap,
  // as do 3 and 4: 16 becomes 26 and 43 becomes 33, while 55 stays 55.
  const int quadrant = *tooth / 10;
  const int unit = *tooth % 10;
  const int other = quadrant == 1 ? 2 : quadrant == 2 ? 1 : quadrant == 3 ? 4 : quadrant == 4 ? 3 : quadrant;
  return QString::number(other * 10 + unit);
}

}  // namespace

// ---- answers, warnings and problems ----

QCoro::Task<> VisitWrapupCubit::answer(QString detail, QString pick, Json question, VisitWrapupRun run) {
  // The record is tested first, so a signing under way is reported to the member only when there
  // is a record to edit.
  if (!state_.record || !writableForEdit()) co_return;
  const VisitRecord& record = *state_.record;
  const QString qid = jsonAsText(question.value("id", Json()));
  // One question can own two rows, the answer and the check deferred to the next visit. The
  // branches below strike whichever no longer applies, so that at most one of the two stays live
  // after a pick.
  const QString answerId = answerRowId(run.id, qid);
  const QString deferId = deferRowId(run.id, qid);
  QHash<QString, ClinicalEntry> byId;
  for (const ClinicalEntry& row : state_.rows) byId.insert(row.id, row);
  QList<ClinicalEntry> writes;
  QString entry;
  // Adds a struck copy of the row to the batch. An id that is not in the state, or is struck
  // already, adds nothing, so setting a question aside twice causes no second write.
  const auto strike = [&](const QString& id) {
    const auto found = byId.find(id);
    if (found == byId.end() || found->deleted) return;
    ClinicalEntry struck = *found;
    struck.deleted = true;
    writes.append(struck);
  };
  if (pick == u"set_aside") {
    strike(answerId);
    strike(deferId);
  } else if (pick == u"next_visit") {
    strike(answerId);
    // Remembered for the answer saved at the end, which names the row it produced. It stays empty
    // when the pick leaves no live row.
    entry = deferId;
    ClinicalEntry row = answerRow(record, deferId, run.id);
    row.section = EntrySection::steps;
    row.kind = QStringLiteral("check");
    row.text = jsonAsText(question.value("defer_text", Json()));
    row.cites = {qid};
    row.ord = 300;
    writes.append(row);
  } else if (pick == u"write") {
    strike(deferId);
    entry = answerId;
    ClinicalEntry row = answerRow(record, answerId, run.id);
    row.section = EntrySection::entry;
    const QString kind = jsonAsText(question.value("answer_kind", Json()));
    // The default applies only when the question has no such key at all.
    row.kind = question.contains("answer_kind") ? kind : QStringLiteral("communication");
    row.text = detail.trimmed();
    const Json about = question.value("about", Json());
    // The question names its subject by the run's own reference. It is turned into the id of that
    // item within the run, so equal references from two runs stay apart.
    if (about.is_string() && !about.get<std::string>().empty()) row.about = runItemId(run.id, jsonAsText(about));
    row.cites = {qid};
    row.ord = 400;
    writes.append(row);
  } else {
    strike(deferId);
    // Here the pick is the id of one of the question's options. An unknown id leaves the option
    // empty and the effect null, which ends in the last branch: an earlier answer row is struck
    // and the pick is still recorded.
    std::optional<Json> option;
    if (const auto options = question.find("options"); options != question.end() && options->is_array())
      for (const Json& o : *options)
        if (o.is_object() && jsonAsText(o.value("id", Json())) == pick) option = o;
    const Json effect = option ? option->value("effect", Json()) : Json();
    if (effect.is_object() && jsonAsText(effect.value("op", Json())) == u"add_entry") {
      entry = answerId;
      ClinicalEntry row = answerRow(record, answerId, run.id);
      row.section = EntrySection::entry;
      // The problem the run proposes under this reference, or the patient's
      // open problem it matches.
      const QString ref = jsonAsText(effect.value("problem", Json()));
      if (!ref.isEmpty()) {
        const Json problems = run.output.value("problems", Json());
        if (problems.is_array())
          for (const Json& p : problems) {
            if (!p.is_object() || jsonAsText(p.value("ref", Json())) != ref) continue;
            // The id the run's proposal has is the starting value. It gives way to a problem from
            // the facts only if the match resolves to one of the open ids, so a match that
            // resolves to nothing still leaves the row tied to the proposal.
            row.problemId = runProblemId(run.id, ref);
            const Json match = p.value("match", Json());
            if (match.is_string() && !match.get<std::string>().empty() && state_.facts) {
              QStringList open;
              for (const ClinicalProblem& problem : state_.facts->openProblems) open.append(problem.id);
              if (std::optional<QString> resolved = resolveRef(jsonAsText(match), open)) row.problemId = resolved;
            }
            // The first problem with this reference decides; later ones with the same reference
            // are not looked at.
            break;
          }
      }
      row.kind = jsonAsText(effect.value("kind", Json()));
      row.attr = jsonAsText(effect.value("attr", Json()));
      row.polarity = jsonAsText(effect.value("polarity", Json()));
      row.subject = teethSubject(ClinicalSubject::decodeTeeth(effect.value("teeth", Json())));
      const QString text = jsonAsText(effect.value("text", Json()));
      // The dentist's words are added to the option's text, not put in its place: "Pain on biting"
      // with the detail "since Monday" gives "Pain on biting — since Monday". A detail of spaces
      // counts as none.
      row.text = detail.trimmed().isEmpty() ? text : text + QStringLiteral(" — ") + detail.trimmed();
      row.cites = {qid};
      row.ord = 400;
      writes.append(row);
    } else {
      strike(answerId);
    }
  }
  // The holder may be destroyed while the coroutine waits for the store, so it is tested through
  // this pointer before any member is used again.
  QPointer<VisitWrapupCubit> self(this);
  if (!writes.isEmpty()) {
    const bool ok = co_await write([this, writes] { return deps_.wrapups->saveEntries(writes); });
    // Rows go first and the answer second. If the rows fail, the answer is not recorded either, so
    // it never names a row whose save failed.
    if (!ok || !self) co_return;
  }
  const QuestionAnswer given{run.id, qid, pick, detail, entry};
  // Works on the record it is handed, not on the one read at the top, since the record may have
  // changed during the wait for the rows.
  co_await change([given](const VisitRecord& r) -> std::optional<VisitRecord> {
    VisitRecord next = r;
    next.answers = r.answers.withAnswer(given);
    return next;
  });
}

// Turns an action on a warning into a row where the action states something about the visit, then
// records the action as the choice for that warning. An action without a branch below writes no
// row and is only recorded.
QCoro::Task<> VisitWrapupCubit::warningAction(WrapupWarning warning, QString action) {
  if (!state_.record || !writableForEdit()) co_return;
  const VisitRecord& record = *state_.record;
  const bool fa = state_.fa();
  // The plan line is looked up in today's planned lines, then those done today, then the open
  // plan; the first hit is kept.
  std::optional<WrapupPlanLine> line;
  if (state_.facts && warning.planLineId)
    for (const QList<WrapupPlanLine>* lines :
         {&state_.facts->plannedToday, &state_.facts->doneToday, &state_.facts->openPlan})
      for (const WrapupPlanLine& l : *lines)
        if (!line && l.id == *warning.planLineId) line = l;
  std::optional<ClinicalEntry> row;
  const auto make = [&](EntrySection section, const char* kind, const QString& text) {
    // The id depends on the warning and not on the action, so "started" chosen after "done"
    // addresses the same row.
    ClinicalEntry r = answerRow(record, runItemId(record.id, QStringLiteral("warning/") + warning.id), QString());
    // The helper has set an empty run id, which still counts as having one. Clearing it marks the
    // row as coming from no run.
    r.runId.reset();
    r.section = section;
    r.kind = QString::fromLatin1(kind);
    r.text = text;
    r.subject = warning.tooth ? teethSubject({*warning.tooth}) : teethSubject({});
    r.ord = 450;
    row = r;
  };
  if (action == u"done" || action == u"started" || action == u"not_done") {
    // Without a known plan line there is no name or code to build a procedure row from, so just
    // the choice is kept.
    if (line) {
      make(EntrySection::entry, "procedure", line->name);
      row->progress = action;
      // Ties the row both to the plan line and to its procedure code. pickCode later swaps the
      // second link and leaves the first.
      row->links = {QStringLiteral("plan:") + line->id, QStringLiteral("proc:") + line->code};
    }
  } else if (action == u"check_also") {
    const QString other = mirroredTooth(warning.tooth);
    make(EntrySection::steps, "check",
         fa ? QStringLiteral("بررسی ") + other + QStringLiteral(" هم در ویزیت بعد")
            : QStringLiteral("Also check ") + other + QStringLiteral(" at the next visit"));
  } else if (action == u"site_confirmed") {
    make(EntrySection::entry, "finding",
         fa ? QStringLiteral("محل با معاینه تأیید شد") : QStringLiteral("Site confirmed by examination"));
  } else if (action == u"told") {
    make(EntrySection::entry, "communication",
         fa ? QStringLiteral("رویداد به بیمار گفته شد") : QStringLiteral("The patient was told about the incident"));
  }
  QPointer<VisitWrapupCubit> self(this);
  if (row) {
    const ClinicalEntry written = *row;
    const bool ok = co_await write([this, written] { return deps_.wrapups->saveEntries({written}); });
    if (!ok || !self) co_return;
  }
  // Reached only when the row, if there was one, is stored; a failed write leaves the warning
  // without a recorded choice.
  co_await choose(warning.id, action);
}

// Adds no row: the reason is kept with the choice, under the same slot that warningAction uses for
// this warning.
QCoro::Task<> VisitWrapupCubit::chooseOnWarning(WrapupWarning warning, QString reason) {
  co_await choose(warning.id, QStringLiteral("proceed"), reason);
}

// Gives a row another procedure code by replacing its code link. Links "plan:7" and "proc:A" with
// the code B become "plan:7" and "proc:B". An empty code or an unknown row id changes nothing.
QCoro::Task<> VisitWrapupCubit::pickCode(QString rowId, QString code) {
  if (code.isEmpty()) co_return;
  for (const ClinicalEntry& row : state_.rows) {
    if (row.id != rowId) continue;
    QList<QString> links;
    for (const QString& link : row.links)
      if (!link.startsWith(u"proc:")) links.append(link);
    links.append(QStringLiteral("proc:") + code);
    co_await editRow(row, WrapupRowEdit{.links = links});
    // The loop must end here: the list it walks belongs to the state and may have been replaced
    // while the edit was awaited.
    co_return;
  }
}

// Common path of the problem edits. The callback changes the fields, and the problem is marked as
// edited in the same record write, so neither is stored without the other.
QCoro::Task<> VisitWrapupCubit::editProblem(QString problemId, std::function<void(DraftProblem&)> edit) {
  if (!state_.record || !writableForEdit()) co_return;
  co_await change([problemId, edit](const VisitRecord& r) -> std::optional<VisitRecord> {
    VisitRecord next = r;
    for (DraftProblem& p : next.problems)
      if (p.id == problemId) {
        edit(p);
        p.edited = true;
      }
    // Written even when no problem has the id: the record says what was asked.
    return next;
  });
}

QCoro::Task<> VisitWrapupCubit::setProblemStatus(QString problemId, ProblemStatus status) {
  co_await editProblem(problemId, [status](DraftProblem& p) { p.status = status; });
}

QCoro::Task<> VisitWrapupCubit::renameProblem(QString problemId, QString title) {
  co_await editProblem(problemId, [title](DraftProblem& p) { p.title = title; });
}

QCoro::Task<> VisitWrapupCubit::reviewFeedback(bool useful) {
  if (!state_.record || !writableForEdit()) co_return;
  co_await change([useful](const VisitRecord& r) -> std::optional<VisitRecord> {
    VisitRecord next = r;
    next.answers = r.answers.withReviewUseful(useful);
    return next;
  });
}

QCoro::Task<> VisitWrapupCubit::dismissSentence(QString sentence) {
  // The slot is built from the sentence's text, with no run or row in it, so the same wording in a
  // later run falls under the same slot.
  co_await choose(QStringLiteral("uncovered:") + shortRef(QString(), sentence), QStringLiteral("dismiss"));
}

QCoro::Task<> VisitWrapupCubit::addAsk(QString text) { co_await addRow(QString(), EntrySection::asks, text); }

QCoro::Task<> VisitWrapupCubit::addCheck(NextCheck check, QList<int> teeth) {
  const NextChecksBook* book = state_.checksBook();
  if (!book || !state_.facts) co_return;
  // A check that is not about a tooth drops the teeth passed in, so both the question and the
  // row's subject refer to the patient.
  if (!check.tooth) teeth.clear();
  // The wording follows the language flag in the visit's facts, not the page language that the
  // warning rows use.
  const QString question = book->question(check, state_.facts->patientFa, std::vector<int>(teeth.begin(), teeth.end()));
  co_await addRow(QString(), EntrySection::asks, question,
                  WrapupRowOptions{.links = {QStringLiteral("check:") + check.id}, .subject = teethSubject(teeth)});
}

// ---- outcome, narrative and plan choices ----

QCoro::Task<> VisitWrapupCubit::pickQuick(std::optional<QuickOutcome> outcome, QString detail) {
  // The facts are needed as well as the record, because the rows of an outcome are built from
  // them.
  if (!state_.record || !state_.facts || !writableForEdit()) co_return;
  const VisitRecord& record = *state_.record;
  const std::optional<QuickOutcome> previous = record.quick();
  QList<ClinicalEntry> rows;
  if (outcome) rows = quickOutcomeRows(detail, state_.fa(), *state_.facts, *outcome, record);
  // Ids the new outcome writes. Picking the same outcome again, for instance with another detail,
  // gives the same ids, and those rows must be rewritten rather than struck.
  QSet<QString> fresh;
  for (const ClinicalEntry& row : rows) fresh.insert(row.id);
  QList<ClinicalEntry> writes;
  if (previous) {
    // Every row the previous outcome made, however many open lines it had.
    QSet<QString> made;
    // Row ids are rebuilt from the outcome's code and a running number, as the rows carry no mark
    // of their outcome. With 12 rows in the state the numbers 0 to 39 are tried, with 65 rows 0 to
    // 64.
    const qsizetype count = std::max<qsizetype>(40, state_.rows.size());
    for (qsizetype n = 0; n < count; ++n)
      made.insert(runItemId(record.id, QStringLiteral("quick/") + code(*previous) + u'/' + QString::number(n)));
    // Rows of a run, rows already struck and rows the new outcome reuses are passed over.
    for (const ClinicalEntry& row : state_.rows)
      if (!row.deleted && !row.id.isEmpty() && !row.runId && made.contains(row.id) && !fresh.contains(row.id)) {
        ClinicalEntry struck = row;
        struck.deleted = true;
        writes.append(struck);
      }
  }
  // Strikes and new rows go to the store in one call, so the old outcome's rows are not struck in
  // a separate write.
  writes.append(rows);
  QPointer<VisitWrapupCubit> self(this);
  if (!writes.isEmpty()) {
    const quint64 rowsSeen = entriesSeen_;
    // Copied before the first wait: the reference points into the state, which may change
    // meanwhile.
    const QString recordId = record.id;
    const bool ok = co_await write([this, writes] { return deps_.wrapups->saveEntries(writes); });
    if (!ok || !self) co_return;
    // A signing right after reads the rows as stored, not as the watch last brought them.
    const QList<ClinicalEntry> stored = co_await deps_.wrapups->entriesFor(recordId);
    if (!self) co_return;
    // The counter is compared with its value before the write. If it moved, the watch has
    // delivered a list in between, and that one stays.
    if (!closed_ && rowsSeen == entriesSeen_) update([&](VisitWrapupState& s) { s.rows = stored; });
  }
  co_await change([outcome, previous](const VisitRecord& r) -> std::optional<VisitRecord> {
    VisitRecord next = r;
    // No outcome is stored as an empty code.
    next.quickOutcome = outcome ? code(*outcome) : QString();
    // Two quick outcomes also settle the visit's outcome. Leaving one of them clears it again:
    // from not done to consultation only, the outcome becomes empty. Any other switch leaves the
    // outcome as the dentist set it.
    if (outcome == QuickOutcome::noClinicalWork) next.outcome = VisitOutcome::noClinicalWork;
    else if (outcome == QuickOutcome::notDone) next.outcome = VisitOutcome::notDone;
    else if (previous == QuickOutcome::noClinicalWork || previous == QuickOutcome::notDone) next.outcome.reset();
    return next;
  });
}

namespace {

// A change of one field of the record, written only when it differs.
template <typename Field, typename Value>
VisitWrapupCubit::Transform setField(Field VisitRecord::*field, Value value) {
  return [field, value](const VisitRecord& r) -> std::optional<VisitRecord> {
    // The setters below compare with the state when called; this compares with the record the
    // change is applied to, which may have received the same value in the meantime.
    if (r.*field == value) return std::nullopt;
    VisitRecord next = r;
    next.*field = value;
    return next;
  };
}

}  // namespace

QCoro::Task<> VisitWrapupCubit::setOutcome(std::optional<VisitOutcome> outcome) {
  if (!state_.record || !writableForEdit() || state_.record->outcome == outcome) co_return;
  co_await change(setField(&VisitRecord::outcome, outcome));
}

QCoro::Task<> VisitWrapupCubit::setVisitKind(QString kind) {
  if (!state_.record || !writableForEdit() || state_.record->visitKind == kind) co_return;
  co_await change(setField(&VisitRecord::visitKind, kind));
}

QCoro::Task<> VisitWrapupCubit::setRecall(int months) {
  if (!state_.record || !writableForEdit() || state_.record->recallMonths == months) co_return;
  co_await change(setField(&VisitRecord::recallMonths, std::optional<int>(months)));
}

QCoro::Task<> VisitWrapupCubit::setPostOp(PostOpCheck check) {
  if (!state_.record || !writableForEdit() || state_.record->postOpCheck == check) co_return;
  co_await change(setField(&VisitRecord::postOpCheck, check));
}

QCoro::Task<> VisitWrapupCubit::setNextInterviewMode(NextInterviewMode mode) {
  if (!state_.record || !writableForEdit() || state_.record->nextInterviewMode == mode) co_return;
  co_await change(setField(&VisitRecord::nextInterviewMode, mode));
}

QCoro::Task<> VisitWrapupCubit::setSyncTicked(QString itemId, bool on) {
  // Unticking is stored as "off" instead of removing the choice, so a deliberate no can be told
  // from an item never touched.
  co_await choose(syncSlot(itemId), on ? QStringLiteral("on") : QStringLiteral("off"));
}

QCoro::Task<> VisitWrapupCubit::setMarkVisitDone(bool on) {
  co_await choose(QStringLiteral("visit:done"), on ? QStringLiteral("on") : QStringLiteral("off"));
}

// Needs a loaded record, which is used here without a test; the callers in this part check it
// beforehand.
VisitNote VisitWrapupCubit::newNote(VisitNoteKind kind, const QString& id) const {
  VisitNote note;
  note.id = id;
  note.patientId = state_.record->patientId;
  note.recordId = state_.record->id;
  note.kind = kind;
  note.writtenAt = deps_.now ? deps_.now() : DateTime::now();
  note.createdBy = deps_.userId;
  // As the note store will record it: until its answer arrives, signing
  // reads this copy, and the dentist's own words are not a colleague's.
  note.bySigner = deps_.maySign && deps_.maySign();
  return note;
}

// Needs a loaded record and a user id. An existing own line keeps its id, time and list of
// replaced notes and gets just the new body; otherwise a line is started under an id made from
// record and member, one per pair.
VisitNote VisitWrapupCubit::narrativeLine(const QString& body) const {
  VisitNote line =
      ownLine().value_or(newNote(VisitNoteKind::narrative, narrativeNoteId(state_.record->id, *deps_.userId)));
  line.body = body;
  // Writing text makes the line live, even if it was struck before.
  line.deleted = false;
  return line;
}

// Called before the new text enters the state, so that the line counts as unsaved from the moment
// it is shown.
void VisitWrapupCubit::edited() {
  narrativeDirty_ = true;
  ++edits_;
}

void VisitWrapupCubit::setQuickDetail(const QString& text) {
  // The text belongs to the row of the consultation outcome; under any other quick outcome it is
  // ignored.
  if (!state_.record || !writableForEdit() || state_.record->quick() != QuickOutcome::consultOnly) return;
  quickDetail_ = text;
  // Only the text after the last keystroke of a burst is written.
  quickDetailTimer_ = deps_.timers->start(kNarrativeSave, false, [this] {
    // The timer has fired, so the field is emptied before the save starts. Keystrokes at 0, 300
    // and 600 ms lead to one save, at about 1300 ms.
    quickDetailTimer_.reset();
    startDetached(saveTyped(), kWrapupTag, QStringLiteral("consultation note save"));
  });
}

void VisitWrapupCubit::holdSuggestionText(const QString& nodeId, const QString& text) {
  if (!state_.record || !writableForEdit() || !state_.tree()) return;
  // The newest text per suggestion replaces the one before. No timer runs here, unlike for the
  // consultation note.
  typedValues_.insert(nodeId, text);
}

void VisitWrapupCubit::setNarrative(const QString& text) {
  if (!state_.record || !deps_.userId || !writableForEdit()) return;
  // Text equal to what is already held ends here, so a field that repeats the state's text back
  // starts no save.
  if (ownNarrativeText() == text) return;
  edited();
  const VisitNote line = narrativeLine(text);
  // The page shows the new text at once, ahead of the store.
  update([&](VisitWrapupState& s) { s.notes = withNote(s.notes, line); });
  // Only the text after the last keystroke of a burst is saved.
  narrativeTimer_ = deps_.timers->start(kNarrativeSave, false, [this] {
    narrativeTimer_.reset();
    startDetached(saveNarrative(), kWrapupTag, QStringLiteral("narrative save"));
  });
}

QCoro::Task<> VisitWrapupCubit::adoptLines(QList<VisitNote> notes, QHash<QString, QString> texts) {
  if (!state_.record || !deps_.userId || !writableForEdit()) co_return;
  // The member's own notes and notes of other records are left out. If none remain, the line and
  // its pending save stay untouched.
  QList<VisitNote> picked;
  for (const VisitNote& note : notes)
    if (note.createdBy != deps_.userId && note.recordId == state_.record->id) picked.append(note);
  if (picked.isEmpty()) co_return;
  // The pending autosave is dropped because the save at the end covers it: the text typed so far
  // is the start of the joined text.
  narrativeTimer_.reset();
  QString text = ownNarrativeText().trimmed();
  for (const VisitNote& note : picked) {
    // A text passed for a note, such as a reworded one, takes precedence over the note's own body.
    const QString line = texts.value(note.id, note.body).trimmed();
    if (line.isEmpty()) continue;
    // Joined line by line after the member's own text: "A" with the notes "B" and "C" gives three
    // lines, and blank notes add no empty line.
    text = text.isEmpty() ? line : text + u'\n' + line;
  }
  const std::optional<VisitNote> old = ownLine();
  VisitNote line = narrativeLine(text);
  // Earlier adoptions are carried over and the new ones appended, each id once, so adopting a
  // second note does not release the first.
  line.replaces = old ? old->replaces : QList<QString>();
  for (const VisitNote& note : picked)
    if (!line.replaces.contains(note.id)) line.replaces.append(note.id);
  edited();
  update([&](VisitWrapupState& s) { s.notes = withNote(s.notes, line); });
  // Saved straight away, without the pause that typing gets.
  co_await saveNarrative();
}

QCoro::Task<> VisitWrapupCubit::adoptLine(VisitNote note, std::optional<QString> text) {
  QHash<QString, QString> texts;
  if (text) texts.insert(note.id, *text);
  co_await adoptLines({note}, texts);
}

QCoro::Task<> VisitWrapupCubit::editDigest(QString text) {
  if (!state_.record || !deps_.userId || !writableForEdit()) co_return;
  const QString id = digestNoteId(state_.record->id, *deps_.userId);
  std::optional<VisitNote> note;
  for (const VisitNote& n : state_.notes)
    if (n.id == id) note = n;
  VisitNote digest = note.value_or(newNote(VisitNoteKind::digest, id));
  digest.body = text.trimmed();
  digest.writtenAt = deps_.now ? deps_.now() : DateTime::now();
  // Clearing the text strikes the digest instead of storing a blank one; writing text again under
  // the same id brings it back.
  digest.deleted = digest.body.isEmpty();
  QPointer<VisitWrapupCubit> self(this);
  const bool ok = co_await write([this, digest] { return deps_.notes->saveNote(digest); });
  // Shown only after the store has accepted it, unlike the narrative, so a failed save leaves the
  // earlier digest on the page.
  if (ok && self && !closed_) update([&](VisitWrapupState& s) { s.notes = withNote(s.notes, digest); });
}

QCoro::Task<> VisitWrapupCubit::rebuildDigest() {
  // A plan stage already running is not started a second time.
  if (!writable() || !state_.aiOn || state_.running == WrapupStage::plan) co_return;
  co_await runStage(WrapupStage::plan);
}

QCoro::Task<bool> VisitWrapupCubit::touchSuggestion(QString nodeId, std::optional<QString> value) {
  // The field's text, handed over now, is no longer held.
  if (value && typedValues_.value(nodeId) == *value) typedValues_.remove(nodeId);
  try {
    // Runs in the queue of the record changes, since the step saves a whole record and could
    // otherwise overwrite a change made alongside it. An exception from the queue comes back as
    // false.
    co_return co_await changes_->run<bool>([this, nodeId, value] { return touchStep(nodeId, value); });
  } catch (...) {
  }
  co_return false;
}

QCoro::Task<bool> VisitWrapupCubit::touchStep(QString nodeId, std::optional<QString> value) {
  // Tested when the step's turn comes, not when it was queued; signing may have begun in between.
  if (!state_.record || !state_.facts || !writableForEdit()) co_return false;
  const std::optional<SuggestTree> tree = state_.tree();
  if (!tree) co_return false;
  const VisitRecord& record = *state_.record;
  // Picks are kept per run, so those made on another run's tree do not count here.
  const SuggestPicks picks = record.answers.picksOf(tree->runId());
  const SuggestPicks newPicks = touch(*tree, picks, nodeId, value.value_or(QString()));
  const TreeRecord made = treeRecord(state_.fa(), state_.facts->openProblems, newPicks, record, *tree);
  const QList<ClinicalEntry> writes = treeWrites(state_.rows, tree->runId(), made.rows);
  QPointer<VisitWrapupCubit> self(this);
  const quint64 rowsSeen = entriesSeen_;
  if (!writes.isEmpty()) {
    const bool ok = co_await write([this, writes] { return deps_.wrapups->saveEntries(writes); });
    // The record is tested again because the wait may have seen it go, and it is dereferenced
    // below.
    if (!ok || !self || !state_.record) co_return false;
  }
  const QList<ClinicalEntry> rows = withWrites(state_.rows, writes);
  // The problems are worked out from live rows, with the rows just written included and struck
  // ones left out.
  QList<ClinicalEntry> live;
  for (const ClinicalEntry& row : rows)
    if (!row.deleted) live.append(row);
  // Taken from the state after the rows are stored, so what reached the record during that wait is
  // kept in the copy saved below.
  VisitRecord next = *state_.record;
  // An empty result means the problems stay as they are.
  if (std::optional<QList<DraftProblem>> problems = withTreeProblems(
          treeProblemCandidates(next.id, *tree, state_.facts->openProblems), next.problems, live, made.problems))
    next.problems = std::move(*problems);
  next.answers = next.answers.withPicks(tree->runId(), newPicks);
  const bool ok = co_await write([this, next] { return deps_.wrapups->saveRecord(next); });
  if (ok && self && !closed_)
    update([&](VisitWrapupState& s) {
      s.record = next;
      // The watch's list, when it came meanwhile, holds the store's rows in the store's order.
      if (rowsSeen == entriesSeen_) s.rows = rows;
    });
  co_return ok;
}

}  // namespace qiv
