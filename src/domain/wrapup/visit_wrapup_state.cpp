/*
 * Derives what the wrap-up pages draw, and what a signing would change, from the record, rows,
 * runs, notes and facts held in one state. The rows pass through one remembered split into live
 * and kept, which the warnings, outcome, sync plan and check suggestions build on. The analysis
 * run supplies the questions, and its unanswered safety questions flow on into the warnings, while
 * the prepare run chosen by treeRun supplies the tree, its picks and its rows. Views that cannot
 * do without the record or the facts give an empty, none or false result until these are there.
 * Nothing here changes the stored data; the one member written from these const methods is the
 * remembered split.
 */
#include "domain/wrapup/visit_wrapup_state.h"

#include "core/utils/json_as_text.h"
#include "domain/entities/status_codes.h"
#include "domain/interview/next_checks.h"
#include "domain/wrapup/assist_rows.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/quick_outcomes.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/suggestion_tree.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/wrapup_ids.h"

#include <algorithm>

namespace qiv {

namespace {

// The sort must be stable: rows sharing an ord keep their order in `rows`, so the list does not
// reshuffle between calls. Rows a, b, c with ords 2, 1, 1 come out as b, c, a.
QList<ClinicalEntry> byOrd(QList<ClinicalEntry> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ClinicalEntry& a, const ClinicalEntry& b) { return a.ord < b.ord; });
  return rows;
}

std::optional<WarningChoice> choiceOf(const std::optional<VisitRecord>& record, const QString& slot) {
  return record ? record->answers.choiceFor(slot) : std::nullopt;
}

}  // namespace

// The split is reused while `rows` still has the same buffer and size, a check that costs the same
// for any number of rows. A copied state takes the pointer along, so it reuses the split until its
// own rows change. The reference returned lasts only until the next rebuild, which is why live()
// and kept() hand out lists by value.
const VisitWrapupState::RowViews& VisitWrapupState::rowViews() const {
  if (rowViews_ && rowViews_->source.constData() == rows.constData() && rowViews_->source.size() == rows.size())
    return *rowViews_;
  auto views = std::make_shared<RowViews>();
  // Holding the list keeps its buffer allocated, so no other list can turn up at the same address
  // and pass for this one.
  views->source = rows;
  for (const ClinicalEntry& row : rows) {
    if (row.deleted) continue;
    views->live.append(row);
    // Kept is a subset of live: a deleted row was skipped above even if it had been confirmed.
    if (row.isConfirmed()) views->kept.append(row);
  }
  rowViews_ = std::move(views);
  return *rowViews_;
}

QList<ClinicalEntry> VisitWrapupState::live() const { return rowViews().live; }

QList<ClinicalEntry> VisitWrapupState::kept() const { return rowViews().kept; }

// Status is not looked at, so proposed procedures are listed beside confirmed ones. A deleted row
// stays only if it was edited; addenda are left out.
QList<ClinicalEntry> VisitWrapupState::work() const {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& row : rows)
    if (row.section == EntrySection::entry && row.kind == u"procedure" && !row.addendumOf &&
        (!row.deleted || row.edited))
      out.append(row);
  return byOrd(std::move(out));
}

QList<ClinicalEntry> VisitWrapupState::asks() const {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& row : rows)
    if (!row.deleted && row.section == EntrySection::asks && !row.addendumOf && row.status != u"proposed")
      out.append(row);
  return byOrd(std::move(out));
}

// Limited to the run the tree is read from: rows the dentist's answers made under another prepare
// run do not show here.
QList<ClinicalEntry> VisitWrapupState::treeRows() const {
  const VisitWrapupRun* run = treeRun();
  if (!run) return {};
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& row : rows)
    if (!row.deleted && row.runId == run->id && row.source == EntrySource::doctorAnswer) out.append(row);
  return byOrd(std::move(out));
}

std::optional<VisitWrapupRun> VisitWrapupState::latestPrepare() const {
  return latestUsable(runs, WrapupStage::prepare);
}
std::optional<VisitWrapupRun> VisitWrapupState::latestAnalyze() const {
  return latestUsable(runs, WrapupStage::analyze);
}
std::optional<VisitWrapupRun> VisitWrapupState::latestPlan() const { return latestUsable(runs, WrapupStage::plan); }

WrapupMode VisitWrapupState::mode() const { return wrapupMode(runs, notes); }

QList<Json> VisitWrapupState::questions() const {
  QList<Json> out;
  const VisitWrapupRun* analysis = latestUsableIn(runs, WrapupStage::analyze);
  if (!analysis || !analysis->output.is_object()) return out;
  const auto list = analysis->output.find("questions");
  if (list == analysis->output.end() || !list->is_array()) return out;
  // Entries that are not objects are skipped, because warnings() reads fields of each question by
  // key, which JSON allows on objects alone.
  for (const Json& q : *list)
    if (q.is_object()) out.append(q);
  return out;
}

// Runs the code checks over the kept rows only, so a proposed row raises no warning until it is
// confirmed.
QList<WrapupWarning> VisitWrapupState::warnings() const {
  if (!facts || !record) return {};
  QList<SafetyQuestion> unanswered;
  if (const VisitWrapupRun* analysis = latestUsableIn(runs, WrapupStage::analyze)) {
    for (const Json& q : questions()) {
      if (jsonAsText(q.value("severity", Json())) != u"safety") continue;
      const QString id = jsonAsText(q.value("id", Json()));
      // An answer is looked up by run and question together. When a newer analysis asks a question
      // with the same id again, the answer given under the earlier run does not count, and the
      // question is unanswered again.
      if (record->answers.answerTo(analysis->id, id)) continue;
      unanswered.append({jsonAsText(q.value("ask", Json())), id});
    }
  }
  return codeChecks(facts->fa, *facts, kept(), record->problems, unanswered);
}

QList<WrapupWarning> VisitWrapupState::openRed() const {
  QList<WrapupWarning> out;
  for (const WrapupWarning& w : warnings()) {
    if (w.level != WarningLevel::red) continue;
    if (!redSettled(choiceOf(record, w.id))) out.append(w);
  }
  return out;
}

namespace {

// Sorts each event no live row accounts for into kept or dropped; a caller passes null for the
// list it does not want. An event is accounted for when its id is in `linked`: a live row linking
// to "rx:7" hides the event "rx:7" from both lists. Deleted rows add nothing, so striking a row
// brings its event back.
void splitEvents(const VisitWrapupState& s, QList<VisitEvent>* kept, QList<VisitEvent>* dropped) {
  if (!s.facts || !s.record) return;
  QSet<QString> linked;
  for (const ClinicalEntry& row : s.live())
    for (const QString& link : row.links) linked.insert(link);
  // What the record's own signing wrote for its rows (the completed line,
  // the prescription draft, ...) is those rows, not more of the visit's work:
  // read back as events, a reopened signed record listed each twice, and a
  // signing tried again filed them as rows of their own.
  const QString recordId = s.record->id;
  // The consent id depends on the record alone, so it is added once; the ids below are made per
  // row.
  linked.insert(QStringLiteral("consent:") + signedConsentId(recordId));
  for (const ClinicalEntry& row : s.live()) {
    linked.insert(QStringLiteral("plan:") + signedLineId(recordId, row.id));
    linked.insert(QStringLiteral("rx:") + signedRxId(recordId, row.id));
    linked.insert(QStringLiteral("lab:") + signedLabCaseId(recordId, row.id));
    // Findings have an id per tooth: a row on teeth 11 and 12 accounts for two chart events.
    for (int tooth : row.subject.teeth)
      linked.insert(QStringLiteral("chart:") + signedFindingId(recordId, row.id, tooth));
  }
  for (const VisitEvent& event : visitEvents(*s.facts)) {
    if (linked.contains(event.id)) continue;
    const std::optional<WarningChoice> choice = s.record->answers.choiceFor(eventSlot(event.id));
    const bool dismissed = choice && choice->choice == u"dismiss";
    if (dismissed && dropped) dropped->append(event);
    if (!dismissed && kept) kept->append(event);
  }
}

}  // namespace

QList<VisitEvent> VisitWrapupState::events() const {
  QList<VisitEvent> out;
  splitEvents(*this, &out, nullptr);
  return out;
}

QList<VisitEvent> VisitWrapupState::droppedEvents() const {
  QList<VisitEvent> out;
  splitEvents(*this, nullptr, &out);
  return out;
}

std::optional<VisitOutcome> VisitWrapupState::outcomeDefault() const {
  if (!record) return std::nullopt;
  return defaultOutcome(kept(), record->quickOutcome, facts.get(), record->visitKind);
}

// The stored outcome wins, then the default worked out from the rows and facts, then done. It is
// therefore none only while there is no record.
std::optional<VisitOutcome> VisitWrapupState::outcome() const {
  if (!record) return std::nullopt;
  if (record->outcome) return record->outcome;
  return outcomeDefault().value_or(VisitOutcome::done);
}

// True exactly when outcome() had to fall through to its last choice, done.
bool VisitWrapupState::outcomeByDefault() const { return record && !record->outcome && !outcomeDefault(); }

QList<QString> VisitWrapupState::offeredQuick() const {
  if (!record || !facts) return {};
  return offeredQuickOutcomes(catalog, record->visitKind, *facts);
}

bool VisitWrapupState::markDoneOffered(const DateTime& now) const {
  return record && facts && record->appointmentId && facts->visitBegunAt(now) &&
         !VisitStatus::countsAsCompleted(facts->visitState);
}

// A stored tick decides either way: a stored false keeps the visit unmarked even where the default
// would mark it.
bool VisitWrapupState::markVisitDone(const DateTime& now) const {
  if (!markDoneOffered(now)) return false;
  if (const std::optional<bool> tick = storedTick(record->answers, QStringLiteral("visit:done"))) return *tick;
  return markDoneByDefault(*facts, kept());
}

// Also true for a visit already completed before the signing. markVisitDone is false there, since
// marking is no longer offered, so the visit's own state has to be asked too.
bool VisitWrapupState::visitDoneAtSigning(const DateTime& now) const {
  if (!record || !facts || !record->appointmentId) return false;
  return markVisitDone(now) || VisitStatus::countsAsCompleted(facts->visitState);
}

QList<SyncItem> VisitWrapupState::syncItems(const DateTime& now, const ProcedureCatalog& procedures) const {
  if (!record || !facts) return {};
  return planRecordSync(catalog, earlierStarted, fa(), *facts, kept(), record->problems, procedures,
                        visitDoneAtSigning(now));
}

// Each ticked item adds one: 2 planned steps and 3 sync items, one of them unticked, give 2 + 2 =
// 4.
int VisitWrapupState::changesAtSigning(const DateTime& now, const ProcedureCatalog& procedures) const {
  if (!record || !facts) return 0;
  int n = int(stepsPlannedAtSigning(kept()).size());
  for (const SyncItem& item : syncItems(now, procedures)) n += syncTicked(item, record->answers);
  return n;
}

std::optional<VisitDigest> VisitWrapupState::digest() const {
  if (!record) return std::nullopt;
  // The complaint is why the patient came, never whatever the interview
  // happened to record first (a safety answer often comes before it).
  return visitDigest(fa(), notes, *record, rows, runs, facts ? facts->complaint : QString());
}

VisitNarrative VisitWrapupState::narrative() const {
  return record ? visitNarrative(*record, notes) : VisitNarrative();
}

// The limit holds for each narrative note by itself, not for their sum, and counts UTF-16 units: a
// body of 30000 fits, one of 30001 does not.
bool VisitWrapupState::narrativeFits() const {
  for (const VisitNote& note : liveNotes(notes))
    if (isNarrativeNote(note) && note.body.size() > kNarrativeNoteChars) return false;
  return true;
}

std::optional<DateTime> VisitWrapupState::time() const {
  if (!record) return std::nullopt;
  return recordTime(*record, facts ? facts->startTime : std::nullopt);
}

// Compares the basis stored in the answers with one computed now from the narrative and facts.
// Without a stored basis there is nothing to compare, so the analysis counts as current; a signed
// record's analysis is never stale.
bool VisitWrapupState::analysisStale() const {
  if (!record || !facts || record->isSigned() || !latestUsableIn(runs, WrapupStage::analyze)) return false;
  const std::optional<WarningChoice> basis = record->answers.choiceFor(QStringLiteral("analysis:basis"));
  if (!basis || basis->choice.isEmpty()) return false;
  return basis->choice != analysisBasis(narrative().text(), *facts);
}

// A run with stored picks beats a newer one without: if run 1 has picks and run 3 has none, run 1
// is returned, so a fresh prepare does not swap the tree under the dentist's ticks. Picks naming a
// run that is gone or unusable have no effect. The pointer leads into `runs` and must not outlive
// a change to it.
const VisitWrapupRun* VisitWrapupState::treeRun() const {
  QSet<QString> picked;
  if (record)
    for (const TreePick& p : record->answers.tree) picked.insert(p.run);
  const VisitWrapupRun* ticked = nullptr;
  const VisitWrapupRun* newest = nullptr;
  for (const VisitWrapupRun& run : runs) {
    if (run.stage != WrapupStage::prepare || !run.isUsable() || !run.contractKnown()) continue;
    if (!newest || run.seq > newest->seq) newest = &run;
    if (picked.contains(run.id) && (!ticked || run.seq > ticked->seq)) ticked = &run;
  }
  return ticked ? ticked : newest;
}

std::optional<SuggestTree> VisitWrapupState::tree() const { return SuggestTree::of(treeRun()); }

NodePicks VisitWrapupState::picks() const {
  const VisitWrapupRun* run = treeRun();
  if (!run || !record) return {};
  return record->answers.picksOf(run->id);
}

bool VisitWrapupState::hasTicks() const {
  const VisitWrapupRun* run = treeRun();
  if (!run || !record) return false;
  const std::optional<SuggestTree> t = SuggestTree::of(run);
  return t && !livePicks(*t, record->answers.picksOf(run->id)).isEmpty();
}

// Rows of the tree's own run are left out, or accepting a suggestion would make its group look
// covered from elsewhere. A kept diagnosis from any other origin covers the diagnosis group. Work
// and prescriptions are also covered by what the facts already hold, without a row.
std::set<SuggestGroup> VisitWrapupState::coveredGroups() const {
  const VisitWrapupRun* run = treeRun();
  QList<ClinicalEntry> own;
  for (const ClinicalEntry& row : kept())
    if (!run || row.runId != run->id) own.append(row);
  const auto anyKind = [&](std::initializer_list<const char*> kinds) {
    return std::any_of(own.begin(), own.end(), [&](const ClinicalEntry& r) {
      if (r.section != EntrySection::entry) return false;
      for (const char* k : kinds)
        if (r.kind == QLatin1String(k)) return true;
      return false;
    });
  };
  std::set<SuggestGroup> out;
  if (anyKind({"finding", "test"})) out.insert(SuggestGroup::exam);
  if (anyKind({"diagnosis"})) out.insert(SuggestGroup::diagnosis);
  if (anyKind({"procedure"}) || (facts && !facts->doneToday.isEmpty())) out.insert(SuggestGroup::work);
  if (anyKind({"prescription"}) || (facts && !facts->rx.isEmpty())) out.insert(SuggestGroup::prescription);
  if (std::any_of(own.begin(), own.end(), [](const ClinicalEntry& r) { return r.section == EntrySection::steps; }))
    out.insert(SuggestGroup::next);
  return out;
}

const NextChecksBook* VisitWrapupState::checksBook() const {
  return catalog.nextChecks && catalog.nextChecks->file.usable() ? catalog.nextChecks.get() : nullptr;
}

std::vector<CheckPick> VisitWrapupState::checkSuggestions(const ProcedureCatalog& procedures) const {
  const NextChecksBook* book = checksBook();
  if (!book || !facts) return {};
  const QList<ClinicalEntry> keptRows = kept();
  std::set<QString> asked;
  // Gathers the checks already asked for, by id: "check:abc" is stored as "abc", the prefix being
  // 6 characters. Only the first such link of a row counts.
  for (const ClinicalEntry& row : asks())
    for (const QString& link : row.links)
      if (link.startsWith(u"check:")) {
        asked.insert(link.mid(6));
        break;
      }
  return book->suggestedChecks(!facts->rx.isEmpty(), asked, todaysCheckWork(catalog, *facts, keptRows, procedures));
}

// The set drops repeats and sorts: pieces on teeth 12, 11 and 12 give 11, 12.
QList<int> VisitWrapupState::workTeeth() const {
  if (!facts) return {};
  std::set<int> teeth;
  for (const WorkPiece& piece : todaysWork(*facts, kept()))
    for (int t : piece.teeth) teeth.insert(t);
  return QList<int>(teeth.begin(), teeth.end());
}

}  // namespace qiv
