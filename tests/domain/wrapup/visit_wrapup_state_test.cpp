// The wrap-up's state and its views, over hand-built states: nothing before
// load, the rows each view keeps, red warnings settled only with a reason,
// events a live row accounts for, the tree the dentist ticked, the
// narrative's limit and the outcome's fallback.

#include "domain/wrapup/visit_wrapup_state.h"

#include "domain/interview/next_checks.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/assist_rows.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/suggestion_tree.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace wrapup_state_test {

// Section and ord default to an ordinary row in first place. The record id matches the one in
// loadedState, so rows and record belong together.
ClinicalEntry stateRow(const char* id, const char* kind, EntrySection section = EntrySection::entry, int ord = 0) {
  ClinicalEntry e;
  e.id = QString::fromLatin1(id);
  e.recordId = QStringLiteral("rec-1");
  e.kind = QString::fromLatin1(kind);
  e.section = section;
  e.ord = ord;
  return e;
}

// The smallest state that counts as loaded: a record and facts, no rows, notes or runs. Tooth 18
// is missing and one prescription exists, so a test gets a red warning by adding work on 18, and
// has one event without adding anything. The facts sit behind a shared pointer, so a test that
// needs other facts puts a new object in place.
VisitWrapupState loadedState() {
  VisitWrapupState s;
  s.loading = false;
  VisitRecord record;
  record.id = QStringLiteral("rec-1");
  record.patientId = QStringLiteral("p1");
  record.appointmentId = QStringLiteral("ap-1");
  s.record = record;
  auto facts = std::make_shared<WrapupFacts>();
  facts->fa = false;
  facts->missingTeeth = {18};
  facts->rx = {{.id = QStringLiteral("rx-1"), .drugs = {QStringLiteral("ibuprofen")}}};
  facts->startTime = DateTime::utc(2026, 3, 10, 9, 0);
  facts->visitState = QStringLiteral("in_chair");
  s.facts = facts;
  return s;
}

// The views are called on a default-constructed state, with neither facts nor record, so each of
// them has to cope with their absence instead of reading through an empty pointer.
TEST(VisitWrapupState, BeforeLoadEveryViewIsEmptyNoneOrFalse) {
  const VisitWrapupState s;
  const DateTime now = DateTime::utc(2026, 3, 10, 10, 0);
  EXPECT_TRUE(s.loading);
  EXPECT_TRUE(s.fa()) << "Persian while the facts are not read";
  EXPECT_TRUE(s.live().isEmpty());
  EXPECT_TRUE(s.kept().isEmpty());
  EXPECT_TRUE(s.work().isEmpty());
  EXPECT_TRUE(s.asks().isEmpty());
  EXPECT_TRUE(s.treeRows().isEmpty());
  EXPECT_TRUE(s.questions().isEmpty());
  EXPECT_TRUE(s.warnings().isEmpty());
  EXPECT_TRUE(s.openRed().isEmpty());
  EXPECT_TRUE(s.events().isEmpty());
  EXPECT_TRUE(s.droppedEvents().isEmpty());
  EXPECT_TRUE(s.offeredQuick().isEmpty());
  EXPECT_TRUE(s.syncItems(now, ProcedureCatalog::builtIn()).isEmpty());
  EXPECT_TRUE(s.coveredGroups().empty());
  EXPECT_TRUE(s.checkSuggestions(ProcedureCatalog::builtIn()).empty());
  EXPECT_TRUE(s.workTeeth().isEmpty());
  EXPECT_TRUE(s.picks().isEmpty());
  EXPECT_FALSE(s.outcome());
  EXPECT_FALSE(s.digest());
  EXPECT_FALSE(s.time());
  EXPECT_FALSE(s.tree());
  EXPECT_FALSE(s.narrative().isNotEmpty());
  EXPECT_FALSE(s.outcomeByDefault());
  EXPECT_FALSE(s.markDoneOffered(now));
  EXPECT_FALSE(s.markVisitDone(now));
  EXPECT_FALSE(s.visitDoneAtSigning(now));
  EXPECT_FALSE(s.analysisStale());
  EXPECT_FALSE(s.hasTicks());
  // Without any narrative there is nothing over the limit, so the answer is true, unlike the other
  // yes-or-no views tested here apart from fa.
  EXPECT_TRUE(s.narrativeFits());
  EXPECT_EQ(s.mode(), WrapupMode::plain);
}

// The views that read the visit's facts and record wait for both: rows and
// runs already read show nothing until the facts come, and then each fills.
TEST(VisitWrapupState, ViewsOfTheFactsWaitForTheFactsAndTheRecord) {
  VisitWrapupState loaded = loadedState();
  ClinicalEntry onMissing = stateRow("work-18", "procedure");
  onMissing.subject.type = SubjectType::tooth;
  onMissing.subject.teeth = {18};
  loaded.rows = {onMissing};
  // The copy keeps the row on tooth 18 and loses only the facts and the record, so an empty view
  // is due to those and not to missing rows.
  VisitWrapupState waiting = loaded;
  waiting.loading = true;
  waiting.facts.reset();
  waiting.record.reset();
  EXPECT_TRUE(waiting.warnings().isEmpty());
  EXPECT_TRUE(waiting.openRed().isEmpty());
  EXPECT_TRUE(waiting.events().isEmpty());
  EXPECT_TRUE(waiting.offeredQuick().isEmpty());

  // Work on a tooth the chart says is missing is a red warning; the visit's
  // prescription is an event.
  ASSERT_EQ(loaded.warnings().size(), 1);
  EXPECT_EQ(loaded.warnings()[0].level, WarningLevel::red);
  EXPECT_EQ(loaded.openRed().size(), 1);
  EXPECT_FALSE(loaded.events().isEmpty());
}

TEST(VisitWrapupState, RowViewsKeepWhatEachPageShows) {
  VisitWrapupState s = loadedState();
  // Listed first with the highest ord, so the work view has to sort to put it behind "p-live".
  ClinicalEntry struckEdited = stateRow("p-edited", "procedure", EntrySection::entry, 3);
  struckEdited.deleted = true;
  struckEdited.edited = true;
  ClinicalEntry struck = stateRow("p-struck", "procedure", EntrySection::entry, 1);
  struck.deleted = true;
  ClinicalEntry live = stateRow("p-live", "procedure", EntrySection::entry, 2);
  // Its ord of 0 would put it at the head of the work view. It is live and kept, but an addendum
  // belongs to the row it amends and is no work of its own.
  ClinicalEntry addendum = stateRow("p-addendum", "procedure", EntrySection::entry, 0);
  addendum.addendumOf = QStringLiteral("p-live");
  ClinicalEntry proposedAsk = stateRow("ask-proposed", "question", EntrySection::asks, 1);
  proposedAsk.status = QStringLiteral("proposed");
  ClinicalEntry ask = stateRow("ask", "question", EntrySection::asks, 0);
  s.rows = {struckEdited, struck, live, addendum, proposedAsk, ask};
  const auto ids = [](const QList<ClinicalEntry>& rows) {
    QStringList out;
    for (const ClinicalEntry& r : rows) out.append(r.id);
    return out;
  };
  // live drops just the struck rows and keeps the stored order: "ask-proposed" with ord 1 still
  // stands before "ask" with ord 0. kept additionally drops the proposed row.
  EXPECT_EQ(ids(s.live()), (QStringList{"p-live", "p-addendum", "ask-proposed", "ask"}));
  EXPECT_EQ(ids(s.kept()), (QStringList{"p-live", "p-addendum", "ask"}));
  EXPECT_EQ(ids(s.work()), (QStringList{"p-live", "p-edited"})) << "by ord; a struck row only when edited first";
  EXPECT_EQ(ids(s.asks()), QStringList{QStringLiteral("ask")});
}

TEST(VisitWrapupState, ARedWarningIsSettledOnlyByProceedingWithAReason) {
  VisitWrapupState s = loadedState();
  ClinicalEntry onMissing = stateRow("work-18", "procedure");
  onMissing.subject.type = SubjectType::tooth;
  onMissing.subject.teeth = {18};
  s.rows = {onMissing};
  ASSERT_EQ(s.openRed().size(), 1);
  // The warning's id is also the key under which the dentist's answer to it is stored.
  const QString key = s.openRed()[0].id;
  // The cases fail for different reasons: proceeding with a blank reason, then giving a reason
  // with a choice other than proceeding. Only the third has both, and the blanks around its reason
  // do no harm.
  for (const auto& [choice, reason, open] : {std::tuple{"proceed", "   ", true}, std::tuple{"fix", "why", true},
                                             std::tuple{"proceed", " extraction socket ", false}}) {
    // Starts from empty answers in each round, so a choice from the round before cannot settle the
    // warning.
    s.record->answers = WrapupAnswers{}.withChoice({key, QString::fromLatin1(choice), QString::fromLatin1(reason)});
    EXPECT_EQ(s.openRed().size(), open ? 1 : 0) << choice << "|" << reason;
    EXPECT_EQ(s.warnings().size(), 1) << "the warning itself stays";
  }
}

// What the record's own signing wrote for a row of it (a line, a script, a
// lab case, a charted finding, its consent), and the finding a completed
// line put on the chart, are no events of their own: read back once signed,
// each would list its row twice, and a signing tried again would file it as
// a row. The same things of another record, or of a row struck, are events.
TEST(VisitWrapupState, WhatTheRecordsOwnSigningWroteIsNoEventOfItsOwn) {
  // One case adds one thing to the facts and says whether it is an event while the row is live.
  // The ids are handed to add so that it can derive the same id that signing would give for that
  // record and row.
  struct Case {
    const char* name;
    std::function<void(WrapupFacts&, const QString& recordId, const QString& rowId)> add;
    bool listed;
    bool ownsRow = true;  // the row's own write: listed once the row is struck
  };
  // A completed line on tooth 16, the tooth of the row under test. Only the id varies, so the id
  // is what decides whether the line counts as the record's own.
  const auto line = [](const QString& id) {
    WrapupPlanLine l;
    l.id = id;
    l.name = QStringLiteral("Composite");
    l.status = QStringLiteral("Completed");
    l.tooth = 16;
    return l;
  };
  const std::vector<Case> cases = {
      {"the line it completed",
       [&](WrapupFacts& f, const QString& record, const QString& row) {
         // The id is derived from both record and row, which is how the line is recognised as this
         // row's without any link being stored on the row.
         f.doneToday = {line(signedLineId(record, row))};
       },
       false},
      {"its prescription draft",
       [](WrapupFacts& f, const QString& record, const QString& row) {
         f.rx = {{.id = signedRxId(record, row), .drugs = {QStringLiteral("Ibuprofen")}}};
       },
       false},
      {"its lab case",
       [](WrapupFacts& f, const QString& record, const QString& row) {
         f.labs = {{signedLabCaseId(record, row), QStringLiteral("Lab: Arya (Sent)"), false}};
       },
       false},
      {"the finding it charted on the row's tooth",
       [](WrapupFacts& f, const QString& record, const QString& row) {
         // The tooth is part of the derived id, so the number given to signedFindingId has to
         // agree with the row's tooth, 16.
         f.chart = {{signedFindingId(record, row, 16), 16, QStringLiteral("Caries"), QStringLiteral("EXISTING"), {}}};
       },
       false},
      {"its consent",
       [](WrapupFacts& f, const QString& record, const QString&) {
         f.consents = {{signedConsentId(record), QStringLiteral("Treatment consent"), false}};
       },
       false, false},  // the record's one consent, whichever row asked for it
      {"the finding a completed line put on the chart",
       [](WrapupFacts& f, const QString&, const QString&) {
         // The finding is tied to a line by its last member, "line-done", and that is why it is no
         // event. It does not depend on the row, so striking the row does not bring it back.
         f.chart = {{QStringLiteral("f-done"), 16, QStringLiteral("Composite"), QStringLiteral("COMPLETED"),
                     QStringLiteral("line-done")}};
       },
       false, false},
      {"a line another record's signing completed",
       [&](WrapupFacts& f, const QString&, const QString& row) {
         // Same row id but another record: the derived id differs, and the line is listed even
         // though it looks the same otherwise.
         f.doneToday = {line(signedLineId(QStringLiteral("rec-other"), row))};
       },
       true},
      {"a finding charted on the chart itself",
       [](WrapupFacts& f, const QString&, const QString&) {
         f.chart = {{QStringLiteral("f-own"), 16, QStringLiteral("Caries"), QStringLiteral("EXISTING"), {}}};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisitWrapupState s = loadedState();
    // Works on a copy, since the facts are shared through a pointer.
    auto facts = std::make_shared<WrapupFacts>(*s.facts);
    // The prescription from loadedState would be an event in its own right and raise each count by
    // one.
    facts->rx.clear();
    c.add(*facts, s.record->id, QStringLiteral("work-16"));
    s.facts = facts;
    ClinicalEntry work = stateRow("work-16", "procedure");
    work.subject.type = SubjectType::tooth;
    work.subject.teeth = {16};
    s.rows = {work};
    EXPECT_EQ(s.events().size(), c.listed ? 1 : 0);
    s.rows[0].deleted = true;
    // Once the row is struck, five of the cases rest on what it owned: the line, the prescription,
    // the lab case and the charted finding become events. The consent and the finding of the
    // completed line stay at 0, while the two listed cases stay at 1.
    EXPECT_EQ(s.events().size(), c.listed || c.ownsRow ? 1 : 0) << "struck, the row owns nothing";
  }
}

TEST(VisitWrapupState, AnEventALiveRowAccountsForIsNotListedAndADismissedOneIsDropped) {
  VisitWrapupState s = loadedState();
  // visitEvents gives the raw list from the facts alone; the state's events view then takes out
  // what rows or answers already deal with. At this point there are neither, so the sizes agree.
  const QList<VisitEvent> all = visitEvents(*s.facts);
  ASSERT_FALSE(all.isEmpty());
  const QString rxEvent = all[0].id;
  EXPECT_EQ(s.events().size(), all.size());
  ClinicalEntry covering = stateRow("rx-row", "prescription");
  // The link to the event's id is what makes the row account for it.
  covering.links = {rxEvent};
  s.rows = {covering};
  EXPECT_TRUE(s.events().isEmpty());
  s.rows[0].deleted = true;
  EXPECT_EQ(s.events().size(), 1) << "a struck row accounts for nothing";
  // The dismissal is stored under the event's slot, not its bare id. The event is not lost by it:
  // it moves from events to droppedEvents, where it can still be found.
  s.record->answers = WrapupAnswers{}.withChoice({eventSlot(rxEvent), QStringLiteral("dismiss"), {}});
  EXPECT_TRUE(s.events().isEmpty());
  EXPECT_EQ(s.droppedEvents().size(), 1);
}

// A finished prepare run with a single node, "n1", which is the node the picks refer to. Both runs
// hold the same node id, so only the run id stored with the picks says which tree was ticked.
VisitWrapupRun prepareRunOf(const char* id, int seq) {
  VisitWrapupRun r;
  r.id = QString::fromLatin1(id);
  r.recordId = QStringLiteral("rec-1");
  r.stage = WrapupStage::prepare;
  r.status = QStringLiteral("done");
  r.seq = seq;
  r.output = {{"nodes", Json::array({{{"id", "n1"}, {"group", "exam"}, {"kind", "check"}, {"label", "Cold"}}})}};
  return r;
}

TEST(VisitWrapupState, TheTreeTheDentistTickedStaysUntilNoPickPointsToAUsableRun) {
  VisitWrapupState s = loadedState();
  s.runs = {prepareRunOf("old", 1), prepareRunOf("new", 2)};
  // Without picks the later run, seq 2, supplies the tree.
  EXPECT_EQ(s.tree()->runId(), QStringLiteral("new"));
  // Ticking "n1" in the old run pins that run's tree, even though a newer one exists; otherwise
  // the tree would change under the dentist's ticks.
  s.record->answers = s.record->answers.withPicks(QStringLiteral("old"), {{QStringLiteral("n1"), QString()}});
  EXPECT_EQ(s.tree()->runId(), QStringLiteral("old"));
  EXPECT_TRUE(s.hasTicks());
  EXPECT_EQ(s.picks().size(), 1);
  // The picks are still stored, but the run they point to has failed. The tree falls back to the
  // newer run, and the old picks do not count as ticks there, although that run has a node "n1"
  // too.
  s.runs[0].status = QStringLiteral("failed");
  EXPECT_EQ(s.tree()->runId(), QStringLiteral("new"));
  EXPECT_FALSE(s.hasTicks());
}

TEST(VisitWrapupState, TheNarrativeLimitTheOutcomesFallbackAndTheGroupsCovered) {
  VisitWrapupState s = loadedState();
  VisitNote note;
  note.id = QStringLiteral("n1");
  note.recordId = QStringLiteral("rec-1");
  note.kind = VisitNoteKind::narrative;
  // Exactly at the limit still fits; the single letter added next is the first that does not.
  note.body = QString(kNarrativeNoteChars, u'a');
  s.notes = {note};
  EXPECT_TRUE(s.narrativeFits());
  s.notes[0].body += u'a';
  EXPECT_FALSE(s.narrativeFits());
  s.notes[0].kind = VisitNoteKind::digest;
  EXPECT_TRUE(s.narrativeFits()) << "only narrative notes are limited";

  // Work was planned and nothing is kept: no default, the outcome shown is done.
  auto planned = std::make_shared<WrapupFacts>(*s.facts);
  WrapupPlanLine line;
  line.id = QStringLiteral("pl-1");
  line.code = QStringLiteral("D2391");
  line.name = QStringLiteral("Filling");
  line.status = QStringLiteral("Planned");
  planned->plannedToday = {line};
  s.facts = planned;
  // outcomeDefault and outcome differ here: the first has nothing to derive a default from, while
  // the second still needs a value to show and falls back to done. outcomeByDefault tells that
  // nobody chose it.
  EXPECT_FALSE(s.outcomeDefault());
  EXPECT_EQ(s.outcome(), VisitOutcome::done);
  EXPECT_TRUE(s.outcomeByDefault());
  // An outcome stored on the record beats the fallback, and the value is no longer reported as a
  // default.
  s.record->outcome = VisitOutcome::partial;
  EXPECT_EQ(s.outcome(), VisitOutcome::partial);
  EXPECT_FALSE(s.outcomeByDefault());

  // A prescription of the visit covers the group; a step covers next.
  EXPECT_EQ(s.coveredGroups(), (std::set<SuggestGroup>{SuggestGroup::prescription}));
  // The finding covers exam and the step covers next. The prescription group stays covered without
  // any prescription row, because it comes from the facts.
  s.rows = {stateRow("f", "finding"), stateRow("s", "treatment", EntrySection::steps)};
  EXPECT_EQ(s.coveredGroups(),
            (std::set<SuggestGroup>{SuggestGroup::exam, SuggestGroup::prescription, SuggestGroup::next}));
  // The visit had begun; the mark-done tick is offered and stored off wins.
  const DateTime later = DateTime::utc(2026, 3, 10, 9, 30);
  EXPECT_TRUE(s.markDoneOffered(later));
  // The stored "off" must hold in both places, the tick as shown and the decision taken at
  // signing; if they differed, a visit the dentist left open could be closed by signing.
  s.record->answers = WrapupAnswers{}.withChoice({QStringLiteral("visit:done"), QStringLiteral("off"), {}});
  EXPECT_FALSE(s.markVisitDone(later));
  EXPECT_FALSE(s.visitDoneAtSigning(later));
}

}  // namespace wrapup_state_test
}  // namespace qiv
