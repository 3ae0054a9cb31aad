/*
 * Builds interviews, turns and items by hand and checks what the report view derives from them:
 * the report's state, whether one is owed, its gaps, the analysis without citations and the lists
 * of today's work. The interview record supplies the end time, flags, build state and current run
 * id, while the turns tell whether the assistant ran, what failed and what came late. The current
 * time is passed in, so the ten-minute limit is tested without waiting.
 */
#include "domain/interview/report_view.h"

#include "domain/interview/interview_records.h"
#include "domain/interview/patient_report.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <functional>

namespace qiv {
namespace report_view_test {

InterviewTurn viewTurn(TurnKind kind, const char* payload, qint64 seq) {
  InterviewTurn t;
  t.kind = kind;
  t.payload = Json::parse(payload);
  t.seq = seq;
  return t;
}

// The checks go from the weakest rule to the strongest. Each new interview is copied from the one
// before, so it still carries what the earlier rules react to.
TEST(ReportViewTest, TheReportStateTakesTheFirstRuleThatApplies) {
  const DateTime ended = DateTime::utc(2025, 1, 1, 10);
  const std::vector<InterviewTurn> assisted = {viewTurn(TurnKind::event, R"({"event":"ai_start"})", 1),
                                               viewTurn(TurnKind::page, R"({"round":1})", 2)};
  const std::vector<InterviewTurn> baseOnly = {viewTurn(TurnKind::page, R"({"origin":"own"})", 1)};
  Interview running;
  // Without an end time the interview is live, even though its turns show an assistant at work.
  EXPECT_EQ(reportStateOf(running, ended, assisted), ReportState::live);
  Interview done;
  done.endedAt = ended;
  EXPECT_EQ(reportStateOf(done, ended, baseOnly), ReportState::baseOnly);
  // The limit is inclusive: at 600 seconds after the end the report is still building, at 601 it
  // is stuck.
  EXPECT_EQ(reportStateOf(done, ended.add(std::chrono::seconds(600)), assisted), ReportState::building);
  EXPECT_EQ(reportStateOf(done, ended.add(std::chrono::seconds(601)), assisted), ReportState::stuck);
  // The flag makes the report stuck at second zero, without the ten-minute wait.
  Interview replaced = done;
  replaced.flags = {QStringLiteral("replaced")};
  EXPECT_EQ(reportStateOf(replaced, ended, assisted), ReportState::stuck);
  Interview built = replaced;
  built.structureState = QStringLiteral("done");
  // The replaced flag is still set, so a finished build wins over it.
  EXPECT_EQ(reportStateOf(built, ended, assisted), ReportState::ready);
  built.structureState = QStringLiteral("failed");
  EXPECT_EQ(reportStateOf(built, ended, assisted), ReportState::stuck);
  EXPECT_EQ(reportStateName(ReportState::baseOnly), "baseOnly");
}

TEST(ReportViewTest, TheAnalysisDropsItsCitations) {
  // The space before the citation goes with it, and so does the one left before the full stop.
  EXPECT_EQ(withoutCites(QStringLiteral("Pain on biting (f3, f7) points to a crack .")),
            "Pain on biting points to a crack.");
  // Capital letters, a range with a dash and the prev: form count as citations too.
  EXPECT_EQ(withoutCites(QStringLiteral("see (F12–c4) and (prev:med.anticoag)")), "see and");
  // Ordinary words in brackets are the text's own and stay.
  EXPECT_EQ(withoutCites(QStringLiteral("left (as told) side")), "left (as told) side");

  EXPECT_EQ(ReportInterpretation::fromJson(std::nullopt), std::nullopt);
  // The problem is empty once its citation is gone, and an analysis with nothing left counts as
  // none.
  EXPECT_EQ(ReportInterpretation::fromJson(Json::parse(R"j({"problem":" (f1) "})j")), std::nullopt);
  // The raw strings use j as delimiter because the text itself contains a bracket followed by a
  // quote, which would end a plain raw string early.
  const auto analysis = ReportInterpretation::fromJson(Json::parse(
      R"j({"problem":"Crack (f1)","qualifiers":["lower left (f2)"," ",3],"ledger":[{"possibility":"Cracked tooth (f1)",)j"
      R"j("for":["f1"," "],"against":["f2"],"would_settle":"bite test (c1)"},"x"],"flags":["f9"]})j"));
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->problem, "Crack");
  // The blank qualifier is dropped, while the number 3 is kept as text.
  EXPECT_EQ(analysis->qualifiers, (QList<QString>{"lower left", "3"}));
  // The entry "x" is not a map and is skipped.
  ASSERT_EQ(analysis->ledger.size(), 1);
  // The fields are given with against (f2) before for (f1), the reverse of the JSON. These lists
  // hold bare citation ids, so they are kept and only the blank one is dropped.
  EXPECT_EQ(analysis->ledger[0], (ReportPossibility{{"f2"}, {"f1"}, "Cracked tooth", "bite test"}));
  EXPECT_EQ(analysis->flags, QList<QString>{"f9"});
}

const char* const kAssistantRan[] = {R"({"event":"ai_start"})", R"({"round":1})"};

// The smallest set of turns that counts as the assistant having run: its start event and a page
// with a round.
std::vector<InterviewTurn> ranTurns() {
  return {viewTurn(TurnKind::event, kAssistantRan[0], 1), viewTurn(TurnKind::page, kAssistantRan[1], 2)};
}

TEST(ReportViewTest, AReportIsOwedOnlyWhenEveryConditionHolds) {
  // The baseline meets every condition. Each case below breaks one of them on a copy, so a failure
  // points to a single rule.
  Interview owing;
  owing.endedAt = DateTime::utc(2025, 1, 1, 10);
  owing.flags = {QStringLiteral("ask_report")};
  EXPECT_TRUE(reportOwed(owing, ranTurns()));

  struct Case {
    const char* name;
    std::function<void(Interview&)> change;
  };
  const Case cases[] = {
      {"still running", [](Interview& i) { i.endedAt.reset(); }},
      {"not asked for", [](Interview& i) { i.flags.clear(); }},
      {"already built", [](Interview& i) { i.structureState = QStringLiteral("failed"); }},
      {"erased", [](Interview& i) { i.flags.insert(QStringLiteral("tombstone")); }},
      {"visit cancelled", [](Interview& i) { i.flags.insert(QStringLiteral("visit_cancelled")); }},
      {"replaced", [](Interview& i) { i.flags.insert(QStringLiteral("replaced")); }},
  };
  for (const Case& c : cases) {
    Interview i = owing;
    c.change(i);
    // The built case uses the state "failed": a build that was tried and failed is no longer owed.
    EXPECT_FALSE(reportOwed(i, ranTurns())) << c.name;
  }
  // The base form alone, after a form-only consent before any assistant page.
  const std::vector<InterviewTurn> formOnly = {viewTurn(TurnKind::event, R"({"event":"ai_start"})", 1),
                                               viewTurn(TurnKind::event, R"({"event":"consent","form_only":true})", 2)};
  // The interview itself still meets every condition here; the turns alone make the answer no.
  EXPECT_FALSE(reportOwed(owing, formOnly));
  EXPECT_EQ(reportStateOf(owing, *owing.endedAt, formOnly), ReportState::baseOnly);
}

TEST(ReportViewTest, TheGapsOfTheCurrentReport) {
  Interview built;
  // Only a structure turn with run id r2 is the current build. Left-out parts are read from it and
  // late turns are counted after it.
  built.structureRunId = QStringLiteral("r2");
  struct Case {
    const char* name;
    std::vector<std::pair<TurnKind, const char*>> turns;
    // Holds the parts left out, the stop with its code and a flag that is true for a failed build,
    // and the number of late turns.
    ReportGaps gaps;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"unavailable",
       {{TurnKind::event, R"({"event":"assistant_unavailable","code":"busy"})"}},
       {{}, ReportStop{"busy", false}, 0}},
      {"refused at round 2 with a later page of round 3 leaves the earlier stop",
       {{TurnKind::event, R"({"event":"assistant_unavailable","code":"busy"})"},
        {TurnKind::event, R"({"event":"ai_refused","code":"policy","round":2})"},
        {TurnKind::page, R"({"round":3})"}},
       {{}, ReportStop{"busy", false}, 0}},
      {"refused at round 2 with pages of round 2 only",
       {{TurnKind::event, R"({"event":"ai_refused","code":"policy","round":2})"}, {TurnKind::page, R"({"round":2})"}},
       {{}, ReportStop{"policy", false}, 0}},
      {"a failed build followed by a build",
       {{TurnKind::event, R"({"event":"structure_failed","code":"x"})"}, {TurnKind::structure, R"({"run_id":"r1"})"}},
       {}},
      {"a failed build, code a number",
       {{TurnKind::structure, R"({"run_id":"r1"})"}, {TurnKind::event, R"({"event":"structure_failed","code":7})"}},
       {{}, ReportStop{"7", true}, 0}},
      {"parts left out and late answers after the current build",
       {{TurnKind::answers, R"({"late":true})"},
        {TurnKind::structure, R"({"run_id":"r2","partial":["visit","nonsense","facts"]})"},
        {TurnKind::answers, R"({"late":true})"},
        {TurnKind::correction, R"({"late":true})"},
        {TurnKind::readback, R"({"late":"true"})"},
        {TurnKind::note, R"({"late":true})"},
        {TurnKind::readback, R"({"late":true})"}},
       {{ReportPart::facts, ReportPart::visit}, std::nullopt, 3}},
      {"a build of another run is not the current one",
       {{TurnKind::structure, R"({"run_id":"r1","partial":["facts"]})"}, {TurnKind::answers, R"({"late":true})"}},
       {}},
  };
  // In the longest case three late turns count: the answers, the correction and the last
  // read-back. The answers before the build, the text "true" and the note do not. The unknown part
  // "nonsense" is dropped, and facts comes before visit whatever order the turn gave.
  for (const Case& c : cases) {
    std::vector<InterviewTurn> turns;
    // Stored out of order: the gaps read them by sequence number.
    for (std::size_t i = c.turns.size(); i-- > 0;)
      turns.push_back(viewTurn(c.turns[i].first, c.turns[i].second, static_cast<qint64>(i) + 1));
    // A page of round 3 cancels the refusal at round 2, but a page of round 2 does not. Likewise
    // any later build cancels a failed one, even a build of another run.
    EXPECT_EQ(reportGapsOf(built, turns), c.gaps) << c.name;
  }
  // Without a current run id nothing counts as built.
  Interview unbuilt;
  const std::vector<InterviewTurn> turns = {viewTurn(TurnKind::structure, R"({"run_id":"r1","partial":["facts"]})", 1),
                                            viewTurn(TurnKind::answers, R"({"late":true})", 2)};
  EXPECT_TRUE(reportGapsOf(unbuilt, turns).isEmpty());
}

// The defaults let a test set only what its rule looks at; the chair items below share one attr
// and one weight.
InterviewItem viewItem(const char* id, ItemStatus status, std::optional<QString> novelty = std::nullopt,
                       const char* attr = "pain.biting", qint64 weight = 1) {
  InterviewItem item;
  item.id = QString::fromLatin1(id);
  item.status = status;
  item.novelty = novelty;
  item.attr = QString::fromLatin1(attr);
  item.weight = weight;
  return item;
}

std::vector<QString> viewIdsOf(const std::vector<InterviewItem>& items) {
  std::vector<QString> ids;
  for (const InterviewItem& item : items) ids.push_back(item.id);
  return ids;
}

TEST(ReportViewTest, TodaysWorkFromTheRows) {
  const std::vector<InterviewItem> items = {
      viewItem("confirmed", ItemStatus::confirmed, "new", "pain.biting", 5),
      viewItem("corrected", ItemStatus::corrected, "changed", "med.current", 1),
      viewItem("rejected", ItemStatus::rejected, "new", "cond.diabetes", 9),
      viewItem("resolved", ItemStatus::resolved, "resolved", "habit.tobacco", 2),
      viewItem("old", ItemStatus::unreviewed, std::nullopt, "allergy.latex", 3),
      viewItem("safetyByCategory", ItemStatus::unreviewed, "new", "x.y", 2),
  };
  // The item's attr x.y stays as it was, so its place at the head of the list is owed to the
  // category.
  std::vector<InterviewItem> withCategory = items;
  withCategory[5].category = QStringLiteral("pregnancy");
  // The status alone decides: the confirmed item is marked new and the old one is unreviewed, and
  // neither is stale.
  EXPECT_EQ(staleCitations(items), (std::set<QString>{"corrected", "rejected", "resolved"}));
  // Safety first, heavier first within a rank; rejected rows and rows with
  // nothing new drop out.
  EXPECT_EQ(viewIdsOf(sinceLastTime(withCategory)),
            (std::vector<QString>{"safetyByCategory", "corrected", "confirmed", "resolved"}));

  std::vector<InterviewItem> chair = {
      viewItem("inPerson", ItemStatus::unreviewed), viewItem("declined", ItemStatus::unreviewed),
      viewItem("reviewed", ItemStatus::confirmed), viewItem("question", ItemStatus::unreviewed),
      viewItem("unknown", ItemStatus::unreviewed)};
  chair[0].polarity = Polarity::inPerson;
  chair[1].polarity = Polarity::declined;
  chair[2].polarity = Polarity::inPerson;
  chair[3].polarity = Polarity::inPerson;
  chair[3].kind = InterviewItemKind::question;
  chair[4].polarity = Polarity::unknown;
  // The dropped items fail one test each: one is already confirmed, one is a question and one has
  // an unknown polarity. The others keep their given order.
  EXPECT_EQ(viewIdsOf(onlyYouCanAsk(chair)), (std::vector<QString>{"inPerson", "declined"}));
}

TEST(ReportViewTest, TodaysWorkFromTheTurns) {
  const std::vector<InterviewTurn> turns = {
      viewTurn(TurnKind::event, R"({"event":"urgency","cut":[{"title":" Teeth "},"x",{"title":""},{"title":"Gums"}]})",
               1),
      viewTurn(TurnKind::event, R"({"event":"urgency","cut":[{"title":"Teeth"}]})", 2),
      viewTurn(TurnKind::event, R"({"event":"ai_start","cut":[{"title":"Not cut"}]})", 3),
      viewTurn(TurnKind::readback, R"({"phase":"shown","owed_left":[{"attr":"old"}]})", 4),
      viewTurn(TurnKind::readback, R"({"phase":"shown","owed_left":[{"attr":"med.current","text":"Medicines"},7]})", 5),
      viewTurn(TurnKind::readback, R"({"phase":"answered","owed_left":[{"attr":"late"}]})", 6),
  };
  // Titles are trimmed and listed once, in order of first appearance. The entry that is no map,
  // the blank title and the cut on an event other than urgency are left out.
  EXPECT_EQ(formCutPages(turns), (QList<QString>{"Teeth", "Gums"}));
  // The last shown read-back replaces the earlier one, and the answered one at sequence 6 is
  // ignored. An entry that is no map, here 7, becomes the attr with an empty text.
  EXPECT_EQ(notAsked(turns), (std::vector<NotAskedEntry>{{"med.current", "Medicines"}, {"7", ""}}));
  EXPECT_TRUE(notAsked({turns[0]}).empty());

  Interview interview;
  // An interview without a stored report gives no value, which is distinct from a report that has
  // nothing in it.
  EXPECT_EQ(patientReportOf(interview), std::nullopt);
  interview.patientReport = Json::parse(R"({"advice":["Rest"]})");
  ASSERT_TRUE(patientReportOf(interview));
  EXPECT_EQ(patientReportOf(interview)->advice, std::vector<QString>{"Rest"});
}

}  // namespace report_view_test
}  // namespace qiv
