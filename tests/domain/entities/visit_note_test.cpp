/*
 * Covers how visit notes and wrap-up runs read their stored JSON texts and codes, with stress on
 * what is dropped, what is cut and what empties the whole result. Damaged text gives empty lists
 * or an empty object, so a caller gets a usable value in these cases. Codes for kinds and stages
 * are matched exactly and have no fallback, unlike a run's contract, which may be blank.
 */
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_wrapup_run.h"
#include "utf8_text.h"

#include <gtest/gtest.h>
#include <limits>

namespace qiv {
namespace {

TEST(VisitNote, DecodesListColumnsWithoutCheckingTeeth) {
  // Fractions are cut toward zero (99.5 to 99, -3.7 to -3), duplicates and order are kept, and the
  // text "12" and null are dropped. A negative number passes, since no tooth range is applied
  // here.
  EXPECT_EQ(VisitNote::decodeTeeth(q(R"([11, 11, 99.5, "12", -3.7, null])")), (QList<int>{11, 11, 99, -3}));
  EXPECT_EQ(VisitNote::decodeIds(q(R"(["", 4, "n-1", null])")), QList<QString>{q("n-1")});
  for (const char* bad : {"", "[", R"({"a":1})", "12"}) {
    EXPECT_TRUE(VisitNote::decodeTeeth(q(bad)).isEmpty()) << bad;
    EXPECT_TRUE(VisitNote::decodeIds(q(bad)).isEmpty()) << bad;
  }
}

// A number that no integer holds is never cast: it is left out, and a text
// holding one does not fit (its pulled row is skipped).
TEST(VisitNote, TeethPastTheIntegersAreLeftOutNeverCast) {
  struct TeethCase {
    const char* text;
    QList<int> teeth;
    bool fits;
  };
  // The limit applies after the fraction is cut: 2147483647.9 becomes the largest int and fits,
  // while 2147483648 does not. A quoted "1e30" is text, not a number, so it is dropped without
  // spoiling the fit, and unreadable text fits as well.
  const TeethCase cases[] = {
      {"[11, 1e30]", {11}, false},
      {"[-1e300, 21]", {21}, false},
      {"[2147483648, 31]", {31}, false},
      {"[9223372036854775807]", {}, false},
      {"[2147483647.9, -2147483648]", {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}, true},
      {R"([11, "1e30", null])", {11}, true},
      {"not json", {}, true},
  };
  for (const TeethCase& c : cases) {
    EXPECT_EQ(VisitNote::decodeTeeth(q(c.text)), c.teeth) << c.text;
    EXPECT_EQ(VisitNote::teethFit(q(c.text)), c.fits) << c.text;
  }
}

TEST(VisitNote, KindHasNoFallbackAndTapNeedsAnAnswerKey) {
  EXPECT_EQ(tryFromCode<VisitNoteKind>(q("digest")), VisitNoteKind::digest);
  for (const char* c : {"", "Digest", "note"}) EXPECT_EQ(tryFromCode<VisitNoteKind>(q(c)), std::nullopt) << c;
  VisitNote n;
  EXPECT_FALSE(n.isTap());
  n.answerKey = q("pain_none");
  EXPECT_TRUE(n.isTap());
}

TEST(VisitWrapupRun, StagesContractsAndUsableRuns) {
  EXPECT_EQ(stageContract(WrapupStage::prepare), q("wrapup.prepare/2"));
  EXPECT_EQ(stageContract(WrapupStage::analyze), q("wrapup.analyze/1"));
  EXPECT_EQ(stageContract(WrapupStage::plan), q("wrapup.plan/1"));
  EXPECT_EQ(stageContract(WrapupStage::assist), q("wrapup.assist/1"));
  for (const char* c : {"", "Plan", "review"}) EXPECT_EQ(tryFromCode<WrapupStage>(q(c)), std::nullopt) << c;
  EXPECT_EQ(enumText(WrapupStage::assist), q("WrapupStage.assist"));

  struct Case {
    WrapupStage stage;
    const char* contract;
    bool known;
  };
  // A plan run is accepted with contract 2 as well as the 1 that stageContract gives, but prepare
  // rejects 1 because its contract is 2. A blank contract is accepted, and one belonging to
  // another stage is not.
  const Case cases[] = {
      {WrapupStage::plan, "wrapup.plan/2", true},        {WrapupStage::plan, "wrapup.plan/1", true},
      {WrapupStage::analyze, "wrapup.plan/2", false},    {WrapupStage::analyze, "", true},
      {WrapupStage::prepare, "wrapup.prepare/1", false}, {WrapupStage::assist, "wrapup.assist/1", true},
  };
  for (const Case& c : cases) {
    VisitWrapupRun run;
    run.stage = c.stage;
    run.contract = q(c.contract);
    EXPECT_EQ(run.contractKnown(), c.known) << c.contract;
  }
  for (const char* s : {"done", "partial"}) EXPECT_TRUE(RunStatus::usable(q(s))) << s;
  for (const char* s : {"", "failed", "Done"}) EXPECT_FALSE(RunStatus::usable(q(s))) << s;
  EXPECT_FALSE(RunStatus::usable(std::nullopt));
}

TEST(VisitWrapupRun, DecodesOutputAndWarnings) {
  // The exact dump shows that b stays ahead of a, so key order survives decoding.
  EXPECT_EQ(VisitWrapupRun::decodeOutput(q(R"({"b":1,"a":[true]})")).dump(), R"({"b":1,"a":[true]})");
  for (const char* bad : {"", "[1]", "{", "null"})
    EXPECT_EQ(VisitWrapupRun::decodeOutput(q(bad)), Json::object()) << bad;

  // The entry without a code and the bare 7 are skipped, while a null detail reads as empty.
  EXPECT_EQ(RunWarning::decodeList(q(R"([{"item":"x"},{"code":"low_conf","item":"e1"},7,{"code":"x","detail":null}])")),
            (QList<RunWarning>{{q("low_conf"), q("e1"), {}}, {q("x"), {}, {}}}));
  // A field of the wrong type empties the whole list, so even the valid first entry "a" is lost.
  for (const char* bad : {R"([{"code":"a"},{"code":"b","item":3}])", R"([{"code":"a","detail":{}}])", "{}", "[", ""})
    EXPECT_TRUE(RunWarning::decodeList(q(bad)).isEmpty()) << bad;
}

}  // namespace
}  // namespace qiv
