// The prepare stage's tree of suggestions: which runs give a tree, how the
// dentist's touches keep the picks consistent, which picks still count, and
// the rows, problems and writes the live picks make without ever overwriting
// what the dentist edited.

#include "domain/wrapup/suggestion_tree.h"

#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace suggestion_tree_test {

// Each field is written even when it is empty, so a test can only get a malformed node by spelling
// out the JSON by hand. An empty parent makes the node a root of its group.
Json node(const char* id, const char* group, const char* kind, const char* label, const char* parent = "",
          const char* key = "", Json teeth = Json::array()) {
  return {{"id", id},         {"group", group}, {"kind", kind},  {"label", label},
          {"parent", parent}, {"key", key},     {"teeth", teeth}};
}

// The id and record id set here come back in the row ids that the tests expect, so changing them
// means changing those checks too. The contract keeps its default, which the tree accepts.
VisitWrapupRun prepareRun(Json output, const char* status = "done") {
  VisitWrapupRun r;
  r.id = QStringLiteral("prep-1");
  r.recordId = QStringLiteral("rec-1");
  r.stage = WrapupStage::prepare;
  r.status = QString::fromLatin1(status);
  r.seq = 1;
  r.output = std::move(output);
  return r;
}

// Sound and broken entries are mixed on purpose: a blank brief text, a number among the cites, an
// unknown group, a child of that dropped node, and a node whose id is a number and which has no
// label. Counts and order in the tests depend on this list, so a new node or brief entry can shift
// them.
const Json kTree = {
    {"brief", Json::array({{{"text", " night pain "}, {"topic", "pain"}, {"cites", Json::array({"iv:1", 3})}},
                           {{"text", "  "}},
                           {{"text", "earlier visit"}, {"cites", Json::array({"dig:1"})}},
                           {{"text", "record"}}})},
    {"nodes", Json::array({
                  node("ex", "exam", "check", "Cold test", "", "", Json::array({36})),
                  node("ex-v", "exam", "value", "result", "ex"),
                  node("dx-a", "diagnosis", "choice", "Pulpitis", "", "dx:pulpitis", Json::array({36})),
                  node("dx-b", "diagnosis", "choice", "Caries", "", "", Json::array({46})),
                  node("wk", "work", "check", "Pulpotomy", "", "proc:D3220"),
                  node("nx", "next", "check", "Root canal", "", "proc:D3330"),
                  node("nx-c", "next", "check", "Recheck", ""),
                  node("pt", "patient", "check", "Bleeding gums"),
                  node("bad", "oddgroup", "check", "dropped"),
                  node("under-bad", "exam", "check", "child of a dropped node", "bad"),
                  {{"id", 7}, {"group", "exam"}, {"kind", "check"}},
              })}};

// Dereferences the optional without a check, so it is only for an output that does give a tree; a
// refused run has to be tested through SuggestTree::of itself.
SuggestTree treeOf(const Json& output = kTree) { return *SuggestTree::of(prepareRun(output)); }

VisitRecord treeRecordOf() {
  VisitRecord r;
  r.id = QStringLiteral("rec-1");
  r.patientId = QStringLiteral("p1");
  return r;
}

// Keeps the container's own iteration order, so the lists compared against it must be in that
// order and not in the order of the touches.
QStringList keysOf(const SuggestPicks& picks) {
  QStringList out;
  for (const auto& [k, v] : picks) out.append(k);
  return out;
}

TEST(SuggestTree, OnlyAUsablePrepareRunGivesATreeAndItsNodesAreReadAsTheyMayBe) {
  // Each refused run differs from the good one in a single point, here the stage, then the status,
  // then the contract, so a failure tells which check let it through.
  VisitWrapupRun plan = prepareRun(kTree);
  plan.stage = WrapupStage::plan;
  EXPECT_FALSE(SuggestTree::of(plan));
  EXPECT_FALSE(SuggestTree::of(prepareRun(kTree, "failed")));
  VisitWrapupRun newer = prepareRun(kTree);
  newer.contract = QStringLiteral("wrapup.prepare/3");
  EXPECT_FALSE(SuggestTree::of(newer));
  EXPECT_FALSE(SuggestTree::of(std::nullopt));

  const SuggestTree tree = treeOf();
  // Four entries go in and the one of blanks is dropped, which leaves three. The assert stops the
  // test here because the next lines index into the list.
  ASSERT_EQ(tree.brief().size(), 3);
  EXPECT_EQ(tree.brief()[0].text, QStringLiteral("night pain"));
  // The cites were "iv:1" and the number 3; only the string is kept, and the number does not spoil
  // the entry.
  EXPECT_EQ(tree.brief()[0].cites, (QList<QString>{"iv:1"}));
  // The source follows from the prefix of the cite: "iv:" gives patient and "dig:" gives earlier,
  // while an entry with no cites falls back to record.
  EXPECT_EQ(briefSourceOf(tree.brief()[0].cites), BriefSource::patient);
  EXPECT_EQ(briefSourceOf(tree.brief()[1].cites), BriefSource::earlier);
  EXPECT_EQ(briefSourceOf(tree.brief()[2].cites), BriefSource::record);
  EXPECT_EQ(briefSourceOf({QStringLiteral("note:1")}), BriefSource::written);
  EXPECT_EQ(briefSourceOf({QStringLiteral("req:1")}), BriefSource::assistant);
  EXPECT_FALSE(tree.byId(QStringLiteral("bad"))) << "an unknown group";
  // The question about the patient gets its three answers and the problem's "what".
  QStringList ids;
  for (const SuggestNode& n : tree.nodes()) ids.append(n.id);
  // The order matters: the three answers come straight after their question, then the "what" that
  // hangs under "problem". The child of the dropped node is kept, but goes behind everything else.
  EXPECT_EQ(ids.mid(ids.indexOf(QStringLiteral("pt"))),
            (QStringList{"pt", "pt~ok", "pt~problem", "pt~skip", "pt~problem~what", "under-bad"}));
  // This id is not in the run's output; the tree made the node itself, and local tells the two
  // apart.
  EXPECT_TRUE(tree.byId(QStringLiteral("pt~ok"))->local);
  // An empty parent asks for the roots of the group, here "nx" and "nx-c".
  EXPECT_EQ(tree.childrenOf({}, SuggestGroup::next).size(), 2);
}

TEST(SuggestTree, TouchesKeepThePicksConsistent) {
  const SuggestTree tree = treeOf();
  // touch returns the new picks, so a result must be assigned before the next touch can build on
  // it.
  SuggestPicks picks = touch(tree, {}, QStringLiteral("ex"));
  picks = touch(tree, picks, QStringLiteral("other:exam"), QStringLiteral("  swelling "));
  EXPECT_EQ(picks, (SuggestPicks{{"ex", ""}, {"other:exam", "swelling"}}));
  // None of a group clears its picks and its other text; again clears none; a node clears none.
  picks = touch(tree, picks, QStringLiteral("none:exam"));
  EXPECT_EQ(picks, (SuggestPicks{{"none:exam", ""}}));
  // The result is not assigned, so the next check starts again from the picks that hold
  // "none:exam".
  EXPECT_TRUE(touch(tree, picks, QStringLiteral("none:exam")).isEmpty());
  EXPECT_EQ(touch(tree, picks, QStringLiteral("ex")), (SuggestPicks{{"ex", ""}}));
  // A second choice replaces the first; the same choice again clears it.
  picks = touch(tree, {}, QStringLiteral("dx-a"));
  // Both are roots of kind "choice" in the same group, which is why picking "dx-b" pushes out
  // "dx-a".
  picks = touch(tree, picks, QStringLiteral("dx-b"));
  EXPECT_EQ(keysOf(picks), QStringList{QStringLiteral("dx-b")});
  EXPECT_TRUE(touch(tree, picks, QStringLiteral("dx-b")).isEmpty());
  // A value typed as blanks removes it; an unknown key changes nothing.
  picks = touch(tree, {{"ex", ""}}, QStringLiteral("ex-v"), QStringLiteral("positive"));
  EXPECT_EQ(picks, (SuggestPicks{{"ex", ""}, {"ex-v", "positive"}}));
  EXPECT_EQ(touch(tree, picks, QStringLiteral("ex-v"), QStringLiteral("   ")), (SuggestPicks{{"ex", ""}}));
  EXPECT_EQ(touch(tree, picks, QStringLiteral("nowhere")), picks);
}

TEST(SuggestTree, APickUnderAnUntickedParentStaysStoredButCountsNoMore) {
  const SuggestTree tree = treeOf();
  // "none:nothing" names no group and "stray" no node, so neither is live, while "none:work" names
  // a real group and stays.
  const SuggestPicks picks = {{"ex", ""}, {"ex-v", "positive"}, {"none:work", ""}, {"none:nothing", ""}, {"stray", ""}};
  EXPECT_EQ(keysOf(livePicks(tree, picks)), (QStringList{"ex", "ex-v", "none:work"}));
  SuggestPicks unticked = touch(tree, picks, QStringLiteral("ex"));
  EXPECT_EQ(keysOf(unticked).count(QStringLiteral("ex-v")), 1) << "kept in the stored picks";
  EXPECT_FALSE(keysOf(livePicks(tree, unticked)).contains(QStringLiteral("ex-v")));
  // Ticking the parent again brings the stored "positive" back to life, so the dentist need not
  // type it again. Deleting the child on untick would break this.
  EXPECT_TRUE(keysOf(livePicks(tree, touch(tree, unticked, QStringLiteral("ex")))).contains(QStringLiteral("ex-v")));
  // The "what" of a patient question counts only while "problem" is chosen.
  const SuggestPicks patient = {{"pt~ok", ""}, {"pt~problem~what", "when brushing"}};
  // "pt" itself is not among the picks and "pt~ok" still counts, so a patient question needs no
  // tick of its own for its answers to be live.
  EXPECT_EQ(keysOf(livePicks(tree, patient)), QStringList{QStringLiteral("pt~ok")});
}

TEST(SuggestTree, LivePicksMakeRowsAndProblems) {
  const SuggestTree tree = treeOf();
  const VisitRecord record = treeRecordOf();
  // This open problem is on tooth 46 and the picked "dx-a" on 36, so the first build must not
  // match it; the second build picks "dx-b" on 46 and must.
  ClinicalProblem open;
  open.id = QStringLiteral("open-46");
  open.title = QStringLiteral("caries 46");
  open.subject.teeth = {46};
  // Nine picks give seven rows: "ex-v" is folded into the text of "ex", and the "what" into the
  // row of its question.
  const SuggestPicks picks = {{"ex", ""},
                              {"ex-v", "positive"},
                              {"dx-a", ""},
                              {"wk", ""},
                              {"nx", ""},
                              {"nx-c", ""},
                              {"pt~problem", ""},
                              {"pt~problem~what", " when brushing "},
                              {"other:work", "polish"}};
  const TreeRecord built = treeRecord(false, {open}, picks, record, tree);
  ASSERT_EQ(built.problems.size(), 1);
  EXPECT_EQ(built.problems[0].title, QStringLiteral("Pulpitis 36"));
  EXPECT_EQ(built.problems[0].match, QString());
  EXPECT_EQ(built.problems[0].subject.teeth, (QList<int>{36}));

  QStringList texts;
  // Kind and text are joined so one comparison covers both, and the order of the rows too. The two
  // "next" nodes differ by key: "proc:D3330" makes a treatment, no key makes a check.
  for (const ClinicalEntry& r : built.rows) texts.append(r.kind + u'|' + r.text);
  EXPECT_EQ(texts, (QStringList{"finding|Cold test — result: positive", "diagnosis|Pulpitis", "procedure|Pulpotomy",
                                "treatment|Root canal", "check|Recheck", "finding|Bleeding gums — when brushing",
                                "procedure|polish"}));
  const ClinicalEntry& exam = built.rows[0];
  // The id is built from record, run and node, so building again from the same pick gives the same
  // id, and a stored row can be found again.
  EXPECT_EQ(exam.id, treeRowId(record.id, QStringLiteral("prep-1"), QStringLiteral("ex")));
  EXPECT_EQ(exam.subject.teeth, (QList<int>{36}));
  EXPECT_EQ(exam.problemId, built.problems[0].id) << "the only problem sharing its tooth";
  // Rows are numbered from 500 in their order, so the seventh row below has 506.
  EXPECT_EQ(exam.ord, 500);
  EXPECT_EQ(exam.cites, (QList<QString>{"ex"}));
  EXPECT_EQ(exam.source, EntrySource::doctorAnswer);
  // The "dx:pulpitis" key is split into a name and a value, whereas a "proc:" key goes whole into
  // the links of its row.
  EXPECT_EQ(built.rows[1].attrs, (QList<EntryAttr>{{"dx", "pulpitis"}})) << "the key's own row";
  EXPECT_EQ(built.rows[2].links, (QList<QString>{"proc:D3220"}));
  EXPECT_EQ(built.rows[2].progress, QStringLiteral("done"));
  EXPECT_EQ(built.rows[3].section, EntrySection::steps);
  EXPECT_EQ(built.rows[4].section, EntrySection::steps);
  EXPECT_EQ(built.rows[5].polarity, QStringLiteral("present"));
  EXPECT_EQ(built.rows[6].ord, 506);
  EXPECT_FALSE(built.rows[6].problemId) << "an other text has no problem";
  EXPECT_EQ(built.rows[6].subject.type, SubjectType::patient);

  // A diagnosis on a tooth with an open problem reuses it.
  const TreeRecord reused = treeRecord(true, {open}, {{"dx-b", ""}}, record, tree);
  ASSERT_EQ(reused.problems.size(), 1);
  EXPECT_EQ(reused.problems[0].id, QStringLiteral("open-46"));
  EXPECT_EQ(reused.problems[0].match, QStringLiteral("open-46"));
  // The open problem keeps its own title; a new one would have been built from label and tooth as
  // "Caries 46".
  EXPECT_EQ(reused.problems[0].title, QStringLiteral("caries 46"));
}

TEST(SuggestTree, WritesNeverOverwriteAnEditedRowAndProblemsFollowThePicks) {
  const SuggestTree tree = treeOf();
  const VisitRecord record = treeRecordOf();
  // Gives two rows, the diagnosis first and the procedure second; the indexes into stored below
  // rely on that order.
  const TreeRecord first = treeRecord(false, {}, {{"dx-a", ""}, {"wk", ""}}, record, tree);
  QList<ClinicalEntry> stored = first.rows;
  EXPECT_TRUE(treeWrites(stored, tree.runId(), first.rows).isEmpty()) << "nothing changed";
  stored[1].edited = true;
  stored[1].text = QStringLiteral("my words");
  // Unticking both: the untouched row retires, the edited one stays.
  const TreeRecord none = treeRecord(false, {}, {}, record, tree);
  const QList<ClinicalEntry> writes = treeWrites(stored, tree.runId(), none.rows);
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].id, stored[0].id);
  // Retiring a row is itself a write, of the same id with deleted set.
  EXPECT_TRUE(writes[0].deleted);
  // A tree row the dentist edited is not written over either.
  const QList<ClinicalEntry> overEdited = treeWrites(stored, tree.runId(), {first.rows[1]});
  ASSERT_EQ(overEdited.size(), 1) << "only the retirement of the other";
  EXPECT_EQ(overEdited[0].id, stored[0].id);

  // No picks are passed, so both diagnosis nodes count, picked or not.
  const QStringList candidates = treeProblemCandidates(record.id, tree, {});
  EXPECT_EQ(candidates.size(), 2);
  const auto added = withTreeProblems(candidates, {}, {}, first.problems);
  // An empty optional means there is nothing to change. That is different from an optional holding
  // an empty list, which says that the last problem has gone.
  ASSERT_TRUE(added);
  EXPECT_EQ(added->size(), 1);
  EXPECT_FALSE(withTreeProblems(candidates, *added, {}, first.problems)) << "no change";
  // Unticked: dropped, unless edited or a live row still points at it.
  const auto dropped = withTreeProblems(candidates, *added, {}, {});
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(dropped->isEmpty());
  ClinicalEntry pointing;
  pointing.problemId = added->first().id;
  EXPECT_FALSE(withTreeProblems(candidates, *added, {pointing}, {}));
  QList<DraftProblem> edited = *added;
  edited[0].edited = true;
  EXPECT_FALSE(withTreeProblems(candidates, edited, {}, {}));
}

}  // namespace suggestion_tree_test
}  // namespace qiv
