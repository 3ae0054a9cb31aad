// An analysis and a plan made into the record's rows and draft problems: a
// run never overrides the dentist, an older run makes nothing, flagged items
// become proposals, said items merge into the analysis's own rows, duplicate
// asks retire, and the helpers by which the screens decide what to write.

#include "domain/wrapup/run_rows.h"

#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace run_rows_test {

VisitRecord draftRecord() {
  VisitRecord r;
  r.id = QStringLiteral("rec-1");
  r.patientId = QStringLiteral("p1");
  return r;
}

// `seq` orders the runs of one stage: the tests make a run out of date by adding one with a higher
// seq. The status is done throughout, so these runs count as usable.
VisitWrapupRun stageRunOf(const char* id, WrapupStage stage, int seq, Json output, QList<RunWarning> warnings = {}) {
  VisitWrapupRun r;
  r.id = QString::fromLatin1(id);
  r.recordId = QStringLiteral("rec-1");
  r.stage = stage;
  r.status = QStringLiteral("done");
  r.seq = seq;
  r.output = std::move(output);
  r.warnings = std::move(warnings);
  return r;
}

// Resolves "rx:…" short references of the one prescription of the visit.
std::optional<QString> resolveRx(const QString& ref) {
  // Two full references are known here, so shortRef("rx:", "rx-1") comes back as rx:rx-1, while
  // rx:deadbeef finds no match and its link is dropped.
  return resolvePacketRef(ref, {QStringLiteral("rx:rx-1"), QStringLiteral("film:f-1")});
}

QStringList rowIds(const QList<ClinicalEntry>& rows) {
  QStringList out;
  for (const ClinicalEntry& r : rows) out.append(r.id + (r.deleted ? QStringLiteral(" (retired)") : QString()));
  return out;
}

// Well-formed items stand beside odd ones: an unknown status and block, a number as subject, a
// number as link, and a problem P9 that is not defined. Odd values like these fall back to a
// default or are dropped, whereas a wrong type for a whole list throws.
const Json kAnalysis = {
    {"problems", Json::array({{{"ref", "P1"},
                               {"match", ""},
                               {"title", "pulpitis"},
                               {"status", "monitoring"},
                               {"subject", {{"type", "tooth"}, {"teeth", Json::array({36})}}}},
                              {{"ref", "P2"}, {"title", "odd status"}, {"status", "gone"}, {"subject", 3}}})},
    {"entries",
     Json::array({{{"id", "e1"},
                   {"problem", "P1"},
                   {"kind", "finding"},
                   {"text", "deep caries"},
                   {"quote", "deep caries on 36"},
                   {"links", Json::array({"proc:D3330", "proc:D3330", shortRef("rx:", "rx-1").toStdString(),
                                          shortRef("rx:", "rx-1").toStdString(), "rx:deadbeef", 5})}},
                  {{"id", "e2"}, {"kind", "test"}, {"text", "cold +"}, {"about", "e1"}, {"problem", "P9"}}})},
    {"later", Json::array({{{"id", "l1"}, {"block", "steps"}, {"quote", "root canal next"}},
                           {{"id", "l2"}, {"block", "asks"}, {"quote", "ask about night pain"}},
                           {{"id", "l3"}, {"block", "nowhere"}, {"quote", "misc"}}})}};

TEST(AnalyzeRows, AnAnalysisBecomesRowsAndProblemsWithFlaggedItemsProposed) {
  const VisitRecord record = draftRecord();
  const VisitWrapupRun run = stageRunOf("a1", WrapupStage::analyze, 1, kAnalysis, {{"quote_not_found", "e2", ""}});
  // The arguments are the existing rows, the ids of the open problems, the record, the resolver,
  // the run, and the list of runs it is measured against.
  const Materialized m = materializeAnalyze({}, {}, record, resolveRx, run, {run});
  ASSERT_TRUE(m.problems);
  ASSERT_EQ(m.problems->size(), 2);
  EXPECT_EQ((*m.problems)[0].id, runProblemId("a1", "P1"));
  EXPECT_EQ((*m.problems)[0].status, ProblemStatus::monitoring);
  EXPECT_EQ((*m.problems)[0].subject.teeth, (QList<int>{36}));
  EXPECT_EQ((*m.problems)[1].status, ProblemStatus::active);
  EXPECT_EQ((*m.problems)[1].subject.type, SubjectType::patient) << "a subject that is no object";

  ASSERT_EQ(m.rows.size(), 5);
  const ClinicalEntry& e1 = m.rows[0];
  EXPECT_EQ(e1.id, runItemId("a1", "e1"));
  EXPECT_EQ(e1.source, EntrySource::doctorSaid);
  EXPECT_EQ(e1.status, QStringLiteral("confirmed"));
  // Ids inside the output are local to the run. The row gets the combined id instead, P1 becoming
  // runProblemId("a1", "P1"), and `about` is translated in the same way.
  EXPECT_EQ(e1.problemId, runProblemId("a1", "P1"));
  EXPECT_EQ(e1.links, (QList<QString>{"proc:D3330", "proc:D3330", "rx:rx-1"}))
      << "a proc: link twice, a resolved one once, an unresolved and a number dropped";
  const ClinicalEntry& e2 = m.rows[1];
  EXPECT_EQ(e2.source, EntrySource::wrapupAi);
  EXPECT_EQ(e2.status, QStringLiteral("proposed"));
  EXPECT_EQ(e2.about, runItemId("a1", "e1"));
  EXPECT_FALSE(e2.problemId) << "a problem the run does not name";
  EXPECT_EQ(e2.ord, 1);
  EXPECT_EQ(m.rows[2].section, EntrySection::steps);
  EXPECT_EQ(m.rows[2].kind, QStringLiteral("treatment"));
  EXPECT_EQ(m.rows[2].text, QStringLiteral("root canal next"));
  EXPECT_EQ(m.rows[2].quote, m.rows[2].text);
  EXPECT_EQ(m.rows[3].status, QStringLiteral("proposed")) << "an ask waits for the dentist";
  EXPECT_EQ(m.rows[4].section, EntrySection::entry) << "an unknown block";
  EXPECT_EQ(m.rows[4].ord, 2);
}

TEST(AnalyzeRows, ARunNeverOverridesTheDentistAndRetiresWhatAnEarlierAnalysisMadeAlone) {
  const VisitRecord record = draftRecord();
  const VisitWrapupRun older = stageRunOf("a0", WrapupStage::analyze, 1, Json::object());
  const VisitWrapupRun run = stageRunOf("a1", WrapupStage::analyze, 2, kAnalysis);
  // Carries the very id that a1 would give e1. The edited flag makes the run skip that item, so
  // the dentist's text is not written over.
  ClinicalEntry edited;
  edited.id = runItemId("a1", "e1");
  edited.runId = QStringLiteral("a1");
  edited.edited = true;
  edited.text = QStringLiteral("the dentist's words");
  ClinicalEntry stale;
  stale.id = QStringLiteral("old-row");
  stale.runId = QStringLiteral("a0");
  stale.source = EntrySource::doctorSaid;
  // Differs from stale in id, source and problem. A confirmed wrapupAi row is pinned, so it
  // outlives the analysis that made it, while the unedited doctorSaid row is retired.
  ClinicalEntry confirmedAi = stale;
  confirmedAi.id = QStringLiteral("old-confirmed-ai");
  confirmedAi.source = EntrySource::wrapupAi;
  confirmedAi.problemId = QStringLiteral("dp-kept");
  // Stands for a later item this run has already made. A plan updates such rows in place, so
  // making it again would put the analysis's wording back.
  ClinicalEntry later;
  later.id = runItemId("a1", "later/l1");
  later.runId = QStringLiteral("a1");
  const QList<ClinicalEntry> rows = {edited, stale, confirmedAi, later};
  VisitRecord withDraft = record;
  // The output of a1 does not mention dp-kept. It survives because confirmedAi refers to it, and
  // it comes after the run's own problems.
  withDraft.problems = {{.id = QStringLiteral("dp-kept"), .title = QStringLiteral("kept")}};

  const Materialized m = materializeAnalyze(rows, {}, withDraft, resolveRx, run, {older, run});
  EXPECT_EQ(rowIds(m.rows), (QStringList{runItemId("a1", "e2"), runItemId("a1", "later/l2"),
                                         runItemId("a1", "later/l3"), QStringLiteral("old-row (retired)")}))
      << "the edited row's entry and the existing later row are not made again; a confirmed AI row stays";
  ASSERT_TRUE(m.problems);
  EXPECT_EQ(m.problems->last().id, QStringLiteral("dp-kept")) << "the problem of a pinned row stays";

  // An analysis older than the newest usable one makes nothing.
  const VisitWrapupRun newer = stageRunOf("a2", WrapupStage::analyze, 3, Json::object());
  // An empty output in a2 is enough: seq 3 makes it the newest, so a1 yields a default
  // Materialized, which retires nothing either.
  EXPECT_EQ(materializeAnalyze(rows, {}, withDraft, resolveRx, run, {older, run, newer}), Materialized{});
}

TEST(AnalyzeRows, AMatchResolvesToAnOpenProblemOrANewDraftAndAnEditedDraftIsKept) {
  VisitRecord record = draftRecord();
  record.problems = {{.id = QStringLiteral("dp-new"), .title = QStringLiteral("new one")},
                     {.id = QStringLiteral("dp-edit"), .title = QStringLiteral("mine"), .edited = true}};
  // Each match is a short reference. open-1 is resolved through the list of open problem ids
  // passed below, dp-new and dp-edit through the record's own drafts.
  const Json out = {
      {"problems",
       Json::array({{{"ref", "A"}, {"match", shortRef("prob:", "open-1").toStdString()}, {"title", "t1"}},
                    {{"ref", "B"}, {"match", shortRef("prob:", "dp-new").toStdString()}, {"title", "t2"}},
                    {{"ref", "C"}, {"match", shortRef("prob:", "dp-edit").toStdString()}, {"title", "t3"}}})}};
  const VisitWrapupRun run = stageRunOf("a1", WrapupStage::analyze, 1, out);
  const Materialized m = materializeAnalyze({}, {QStringLiteral("open-1")}, record, {}, run, {run});
  ASSERT_TRUE(m.problems);
  ASSERT_EQ(m.problems->size(), 3);
  EXPECT_EQ((*m.problems)[0].id, QStringLiteral("dp-edit")) << "edited drafts lead";
  EXPECT_EQ((*m.problems)[0].title, QStringLiteral("mine"));
  EXPECT_EQ((*m.problems)[1].id, QStringLiteral("open-1"));
  EXPECT_EQ((*m.problems)[1].match, QStringLiteral("open-1"));
  // The draft keeps its id instead of getting one from the run, so rows that point to dp-new still
  // find it. Its match stays empty because it is not among the open problems.
  EXPECT_EQ((*m.problems)[2].id, QStringLiteral("dp-new"));
  EXPECT_EQ((*m.problems)[2].match, QString()) << "a new draft problem stays new";
  // Not a list where one must be: the run fails each time.
  const VisitWrapupRun broken = stageRunOf("a2", WrapupStage::analyze, 2, Json{{"entries", "oops"}});
  EXPECT_THROW(materializeAnalyze({}, {}, record, {}, broken, {broken}), JsonShapeError);
}

// Starts each test from a finished analysis a1, with its five rows and its problems in place, so
// that a test need supply little more than a plan's output. A change to kAnalysis can shift the
// ids, ords and counts expected here.
class PlanRows : public ::testing::Test {
 protected:
  void SetUp() override {
    analysis_ = stageRunOf("a1", WrapupStage::analyze, 1, kAnalysis);
    const Materialized analysed = materializeAnalyze({}, {}, record_, resolveRx, analysis_, {analysis_});
    rows_ = analysed.rows;
    record_.problems = *analysed.problems;
  }
  // Sets based_on to a1 whatever the output says, because a plan built on another analysis makes
  // nothing. The id pl1 is reused and rows_ stays unchanged, so two calls in one test do not build
  // on each other.
  Materialized plan(Json output, QList<RunWarning> warnings = {}, QList<ClinicalEntry> extra = {}) {
    output["based_on"] = "a1";
    plan_ = stageRunOf("pl1", WrapupStage::plan, 1, std::move(output), std::move(warnings));
    return materializePlan(rows_ + extra, record_, resolveRx, plan_, {analysis_, plan_});
  }
  VisitRecord record_ = draftRecord();
  VisitWrapupRun analysis_;
  VisitWrapupRun plan_;
  QList<ClinicalEntry> rows_;
};

TEST_F(PlanRows, ASaidStepUpdatesTheAnalysisRowInPlaceAndNewRowsCountFromAHundredPerSection) {
  // s1 is said and cites l1, so it is merged into the row later/l1. s2 is suggested, and c2 is
  // said but cites nothing, so both become new rows.
  const Json output = {{"steps", Json::array({{{"id", "s1"},
                                               {"origin", "said"},
                                               {"cites", Json::array({"l1"})},
                                               {"teeth", Json::array({36})},
                                               {"links", Json::array({"proc:D3330"})},
                                               {"text", "root canal 36"},
                                               {"in_days", 7.9}},
                                              {{"id", "s2"}, {"origin", "suggested"}, {"text", "crown"}}})},
                       {"care", Json::array({{{"id", "c1"}, {"origin", "answer"}, {"text", "soft food"}},
                                             {{"id", "c2"}, {"origin", "said"}, {"text", "no cites"}}})}};
  const Materialized m = plan(output);
  ASSERT_EQ(m.rows.size(), 4);
  const ClinicalEntry& said = m.rows[0];
  EXPECT_EQ(said.id, runItemId("a1", "later/l1")) << "the analysis's own row";
  EXPECT_EQ(said.ord, 0) << "its place kept";
  EXPECT_EQ(said.text, QStringLiteral("root canal 36"));
  EXPECT_EQ(said.subject.teeth, (QList<int>{36}));
  EXPECT_EQ(said.links, (QList<QString>{"proc:D3330"}));
  // in_days is cut to whole days, not rounded: 7.9 gives 7.
  EXPECT_EQ(said.inDays, 7);
  EXPECT_EQ(said.cites, (QList<QString>{"l1"}));
  EXPECT_EQ(m.rows[1].id, runItemId("pl1", "steps/s2"));
  // New rows start at 100, which places them after the analysis's rows of the same section: l1
  // keeps 0 and s2 gets 100.
  EXPECT_EQ(m.rows[1].ord, 100);
  EXPECT_EQ(m.rows[1].source, EntrySource::wrapupAi);
  EXPECT_EQ(m.rows[1].status, QStringLiteral("proposed"));
  EXPECT_EQ(m.rows[2].ord, 100) << "each section counts from 100";
  EXPECT_EQ(m.rows[2].source, EntrySource::doctorAnswer);
  EXPECT_EQ(m.rows[3].ord, 101);
  EXPECT_EQ(m.rows[3].source, EntrySource::doctorSaid);
  EXPECT_FALSE(m.problems);

  // A flagged said item is no merge but a proposal of its own.
  const Materialized flagged = plan(output, {{"negation_mismatch", "s1", ""}});
  // The warning names s1, so its text does not go over the analysis's row l1. It gets an id of the
  // plan's own instead and waits as a proposal.
  EXPECT_EQ(flagged.rows[0].id, runItemId("pl1", "steps/s1"));
  EXPECT_EQ(flagged.rows[0].status, QStringLiteral("proposed"));
}

TEST_F(PlanRows, APlanOfAnotherAnalysisOrAnOlderPlanMakesNothing) {
  Json output = {{"steps", Json::array({{{"id", "s1"}, {"text", "x"}}})}};
  plan_ = stageRunOf("pl1", WrapupStage::plan, 1, Json{{"based_on", "a0"}, {"steps", output["steps"]}});
  EXPECT_EQ(materializePlan(rows_, record_, resolveRx, plan_, {analysis_, plan_}), Materialized{});
  const VisitWrapupRun newer = stageRunOf("pl2", WrapupStage::plan, 2, Json{{"based_on", "a1"}});
  // With based_on now matching a1, the newer plan pl2 is what makes the next result empty.
  plan_.output["based_on"] = "a1";
  EXPECT_EQ(materializePlan(rows_, record_, resolveRx, plan_, {analysis_, plan_, newer}), Materialized{});
  plan_.output["steps"][0]["in_days"] = "soon";
  // Without pl2 in the list the plan is built again, and a text in in_days is an error, unlike a
  // fraction such as 7.9, which is accepted.
  EXPECT_THROW(materializePlan(rows_, record_, resolveRx, plan_, {analysis_, plan_}), JsonShapeError);
}

TEST_F(PlanRows, DuplicateAsksRetireAsTheWarningsNameThem) {
  // Two more asks in the analysis.
  Json analysis = kAnalysis;
  analysis["later"].push_back({{"id", "l4"}, {"block", "asks"}, {"quote", "ask about sleep"}});
  analysis["later"].push_back({{"id", "l5"}, {"block", "asks"}, {"quote", "ask about diet"}});
  // Keeps the id a1, so the plan helper's based_on still fits. The rows have to be made again, or
  // l4 and l5 would have no rows to test.
  analysis_ = stageRunOf("a1", WrapupStage::analyze, 1, analysis);
  rows_ = materializeAnalyze({}, {}, record_, resolveRx, analysis_, {analysis_}).rows;
  const QString l2 = runItemId("a1", "later/l2"), l4 = runItemId("a1", "later/l4"), l5 = runItemId("a1", "later/l5");
  // l5 is reported as unplaced, so it is spared even when a warning names it.
  const Json unplacedL5 = {{"unplaced", Json::array({"l5"})}};

  // An empty detail stands for the asks that are not unplaced, here l2 and l4. Ids in a detail may
  // be separated by commas or by spaces.
  const struct {
    const char* detail;
    bool overLimit;
    QStringList retired;
  } cases[] = {
      {"l2, l4 l5", false, {l2 + " (retired)", l4 + " (retired)"}},  // l5 stays: unplaced
      {"l4", false, {l4 + " (retired)"}},
      {"", false, {l2 + " (retired)", l4 + " (retired)"}},
      {"", true, {}},  // a blocking warning and no named item: none
  };
  for (const auto& c : cases) {
    QList<RunWarning> warnings = {{"duplicate_open_ask", "", QString::fromLatin1(c.detail)}};
    if (c.overLimit) warnings.append({"over_limit", "asks", ""});
    EXPECT_EQ(rowIds(plan(unplacedL5, warnings).rows), c.retired) << c.detail << c.overLimit;
  }
  // Without "unplaced" as a list nothing is retired.
  EXPECT_TRUE(plan(Json::object(), {{"duplicate_open_ask", "", "l2"}}).rows.isEmpty());
}

TEST_F(PlanRows, RowsOfAnEarlierPlanThisOneNoLongerMakesAreRetired) {
  ClinicalEntry earlier;
  earlier.id = QStringLiteral("earlier-plan-row");
  earlier.runId = QStringLiteral("pl0");
  earlier.source = EntrySource::doctorSaid;
  // Seq 0 puts pl0 before pl1. The row belongs to pl0 by its runId, and since pl1 has no sections
  // and does not make that row, it is retired.
  const VisitWrapupRun pl0 = stageRunOf("pl0", WrapupStage::plan, 0, Json::object());
  plan_ = stageRunOf("pl1", WrapupStage::plan, 1, Json{{"based_on", "a1"}});
  const Materialized m =
      materializePlan(rows_ + QList<ClinicalEntry>{earlier}, record_, resolveRx, plan_, {analysis_, pl0, plan_});
  EXPECT_EQ(rowIds(m.rows), QStringList{QStringLiteral("earlier-plan-row (retired)")})
      << "the analysis's rows are not a plan's to retire";
}

TEST(RunRowHelpers, PinnedRowsSameEntryAndWithWrites) {
  // A row is pinned when it was edited, when it has no run, when its source is one such as
  // doctorAnswer or template_, or when it is a wrapupAi row that has been confirmed. Being
  // confirmed does not pin a doctorSaid or dentalAi row, so a later run may retire it.
  const struct {
    EntrySource source;
    const char* status;
    bool edited;
    bool hasRun;
    bool pinned;
  } cases[] = {
      {EntrySource::doctorSaid, "confirmed", false, true, false},
      {EntrySource::dentalAi, "confirmed", false, true, false},
      {EntrySource::wrapupAi, "proposed", false, true, false},
      {EntrySource::wrapupAi, "confirmed", false, true, true},
      {EntrySource::doctorSaid, "confirmed", true, true, true},
      {EntrySource::doctorSaid, "confirmed", false, false, true},
      {EntrySource::doctorAnswer, "proposed", false, true, true},
      {EntrySource::doctorManual, "proposed", false, true, true},
      {EntrySource::template_, "proposed", false, true, true},
      {EntrySource::record, "proposed", false, true, true},
  };
  for (const auto& c : cases) {
    ClinicalEntry row;
    row.source = c.source;
    row.status = QString::fromLatin1(c.status);
    row.edited = c.edited;
    if (c.hasRun) row.runId = QStringLiteral("r");
    EXPECT_EQ(isPinned(row), c.pinned) << code(c.source).toStdString() << c.status << c.edited << c.hasRun;
  }

  ClinicalEntry a;
  a.id = QStringLiteral("a");
  a.text = QStringLiteral("x");
  // The patient, the record and the addendum kind are left out of the comparison, so a difference
  // in these alone does not make the entry a changed one.
  ClinicalEntry moved = a;
  moved.patientId = QStringLiteral("other");
  moved.recordId = QStringLiteral("other");
  moved.addendumKind = AddendumKind::correction;
  EXPECT_TRUE(sameEntry(a, moved));
  EXPECT_FALSE(sameEntry(std::nullopt, a));
  ClinicalEntry changed = a;
  changed.attrs = {{QStringLiteral("k"), QStringLiteral("v")}};
  EXPECT_FALSE(sameEntry(a, changed));
  changed = a;
  changed.ord = 3;
  EXPECT_FALSE(sameEntry(a, changed));

  // withWrites replaces by id and appends what is new: a, b with the writes b2, c gives a, b2, c,
  // and the replaced row keeps its place.
  ClinicalEntry b = a, b2 = a, c = a;
  b.id = b2.id = QStringLiteral("b");
  b2.text = QStringLiteral("b2");
  c.id = QStringLiteral("c");
  const QList<ClinicalEntry> merged = withWrites({a, b}, {b2, c});
  ASSERT_EQ(merged.size(), 3);
  EXPECT_EQ(merged[1].text, QStringLiteral("b2"));
  EXPECT_EQ(merged[2].id, QStringLiteral("c"));
}

}  // namespace run_rows_test
}  // namespace qiv
