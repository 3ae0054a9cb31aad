// The engine's replies as the app reads them: defaults, clamps and
// truncation, every kind, and replies that break the member types.

#include "domain/interview/engine_reply.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace std::chrono_literals;

// The literal is parsed before the reader sees it, so a reply refused below is well-formed JSON of
// the wrong shape, not a syntax error.
EngineReply replyOf(const char* json) { return engineReplyFromJson(Json::parse(json)); }

TEST(EngineReplyRead, WorkingDelaysAreDefaultedClampedAndCut) {
  // The delay must land between 1000 and 15000 ms: 200 and -5 are raised to the floor, 60000 is
  // lowered to the ceiling, and a missing retryInMs gives 4000. A fraction is cut, not rounded, so
  // 2500.7 gives 2500.
  const struct {
    const char* json;
    std::chrono::milliseconds delay;
  } cases[] = {
      {R"({"reply":{"step":"working"}})", 4000ms},
      {R"({"reply":{"step":"working","retryInMs":200}})", 1000ms},
      {R"({"reply":{"step":"working","retryInMs":60000}})", 15000ms},
      {R"({"reply":{"step":"working","retryInMs":2500.7}})", 2500ms},
      {R"({"reply":{"step":"working","retryInMs":-5}})", 1000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const EngineReply reply = replyOf(c.json);
    // Asserted before std::get, which throws on the wrong alternative. A failed assert also leaves
    // the test, so later cases do not run.
    ASSERT_TRUE(std::holds_alternative<EngineWorking>(reply));
    EXPECT_EQ(std::get<EngineWorking>(reply).retryIn, c.delay);
  }
}

TEST(EngineReplyRead, PagesTakeTheirRoundChipsAndFallback) {
  const EngineReply plain = replyOf(R"({"reply":{"step":"page","page":{"id":"p1","title":"Pain","questions":[]}}})");
  ASSERT_TRUE(std::holds_alternative<EnginePage>(plain));
  const EnginePage& page = std::get<EnginePage>(plain);
  EXPECT_EQ(page.round, 1);
  EXPECT_EQ(page.page.id, QStringLiteral("p1"));
  EXPECT_EQ(page.chips, EngineChips{});
  EXPECT_FALSE(page.fallback);
  EXPECT_EQ(page.urgency, UrgencyTier::none);

  // Held by value, because std::get on a temporary reply gives a reference that dies with the
  // statement. Round 3.9 is cut to 3. A chip counts only as the JSON value true: the string "true"
  // and the number 1 leave closing and medical undone without breaking the reply.
  const EnginePage full = std::get<EnginePage>(
      replyOf(R"({"reply":{"step":"page","round":3.9,"urgency":"today","fallback":true,"page":{"id":"p"},)"
              R"("chips":{"problem":true,"closing":"true","medical":1}}})"));
  EXPECT_EQ(full.round, 3);
  EXPECT_EQ(full.urgency, UrgencyTier::today);
  EXPECT_TRUE(full.fallback);
  EXPECT_EQ(full.chips.done(), std::vector<PageBlock>{PageBlock::problem});
  // The string "yes" reads as no fallback, not as a malformed reply, unlike a round given as a
  // string.
  EXPECT_FALSE(std::get<EnginePage>(replyOf(R"({"reply":{"step":"page","page":{},"fallback":"yes"}})")).fallback);
  EXPECT_EQ((EngineChips{true, true, true}.done()),
            (std::vector<PageBlock>{PageBlock::problem, PageBlock::medical, PageBlock::closing}));
}

TEST(EngineReplyRead, ReadbackLinesKeepTheirOrderAndDefaults) {
  const EngineReadback readback = std::get<EngineReadback>(
      replyOf(R"({"reply":{"step":"readback","lines":[{"text":5},{"confirmed":true},{"text":"x","extra":1}]}})"));
  ASSERT_EQ(readback.lines.size(), 3u);
  // A number given as text is written out as a string, and the unknown member extra is passed
  // over. A line without text keeps its place with an empty one, so the indexes still match the
  // reply.
  EXPECT_EQ(readback.lines[0], (ReadbackLine{QStringLiteral("5"), false}));
  EXPECT_EQ(readback.lines[1], (ReadbackLine{QString(), true}));
  EXPECT_EQ(readback.lines[2], (ReadbackLine{QStringLiteral("x"), false}));
  EXPECT_TRUE(readback.intro.isEmpty());
  EXPECT_TRUE(readback.askMore.isEmpty());
  const EngineReadback worded =
      std::get<EngineReadback>(replyOf(R"({"reply":{"step":"readback","intro":7,"askMore":"More?"}})"));
  EXPECT_TRUE(worded.lines.empty());
  EXPECT_EQ(worded.intro, QStringLiteral("7"));
  EXPECT_EQ(worded.askMore, QStringLiteral("More?"));
}

TEST(EngineReplyRead, EmergencyReportAndEndedCarryTheUrgency) {
  const EngineEmergency emergency =
      std::get<EngineEmergency>(replyOf(R"({"reply":{"step":"emergency","urgency":"today"}})"));
  EXPECT_EQ(emergency.urgency, UrgencyTier::today);
  EXPECT_FALSE(emergency.firstAid);
  EXPECT_EQ(std::get<EngineEmergency>(replyOf(R"({"reply":{"step":"emergency","firstAid":"Call 115"}})")).firstAid,
            QStringLiteral("Call 115"));

  // A reply with no step, or with one that is not a known word such as 7, reads as ended, and so
  // does an object without a reply. An unknown urgency word or null becomes none; the number 3 is
  // refused further down.
  const struct {
    const char* json;
    UrgencyTier urgency;
  } ended[] = {
      {R"({"reply":{"step":"done","urgency":"emergency"}})", UrgencyTier::emergency},
      {R"({"reply":{}})", UrgencyTier::none},
      {R"({})", UrgencyTier::none},
      {R"({"reply":{"step":7,"urgency":"later","reason":"budget"}})", UrgencyTier::none},
      {R"({"reply":{"urgency":null,"reason":null}})", UrgencyTier::none},
  };
  for (const auto& c : ended) {
    SCOPED_TRACE(c.json);
    const EngineReply reply = replyOf(c.json);
    ASSERT_TRUE(std::holds_alternative<EngineEnded>(reply));
    EXPECT_EQ(engineReplyUrgency(reply), c.urgency);
  }

  const EngineReport report = std::get<EngineReport>(
      replyOf(R"({"reply":{"step":"report","urgency":"emergency","report":{"prep":[" ","eat first ",7],"calm":"ok",)"
              R"("urgentToday":null,"advice":"not a list","close":"bye"}}})"));
  EXPECT_EQ(report.urgency, UrgencyTier::emergency);
  // The blank entry is dropped, the kept one is not trimmed, and 7 becomes "7". A string given for
  // advice leaves that list empty without breaking the reply.
  EXPECT_EQ(report.report.prep, (std::vector<QString>{QStringLiteral("eat first "), QStringLiteral("7")}));
  EXPECT_TRUE(report.report.advice.empty());
  EXPECT_EQ(report.report.calm, QStringLiteral("ok"));
  EXPECT_FALSE(report.report.urgentToday);
  EXPECT_FALSE(report.report.isEmpty());
  // A closing line alone does not make a report: isEmpty() still holds, as it does when the report
  // member is missing.
  EXPECT_TRUE(
      std::get<EngineReport>(replyOf(R"({"reply":{"step":"report","report":{"close":"bye"}}})")).report.isEmpty());
  EXPECT_TRUE(std::get<EngineReport>(replyOf(R"({"reply":{"step":"report"}})")).report.isEmpty());
}

TEST(EngineReplyRead, RepliesThatBreakTheMemberTypesAreMalformed) {
  // Missing and mistyped differ: a missing report or round has a default, but an array or a string
  // in its place throws. The page member has no default, so a page step without it throws too.
  // Round 1e300 is a number, but far beyond what an integer can hold.
  const char* cases[] = {
      R"([])",
      R"({"reply":[]})",
      R"({"reply":"page"})",
      R"({"reply":{"step":"page"}})",
      R"({"reply":{"step":"page","page":[]}})",
      R"({"reply":{"step":"page","page":{"id":"p","questions":{}}}})",
      R"({"reply":{"step":"page","page":{},"round":"2"}})",
      R"({"reply":{"step":"page","page":{},"round":1e300}})",
      R"({"reply":{"step":"page","page":{},"chips":[true]}})",
      R"({"reply":{"step":"readback","lines":{}}})",
      R"({"reply":{"step":"readback","lines":["a line"]}})",
      R"({"reply":{"step":"emergency","firstAid":5}})",
      R"({"reply":{"step":"report","report":[]}})",
      R"({"reply":{"step":"working","retryInMs":"soon"}})",
      R"({"reply":{"step":"done","urgency":3}})",
      R"({"reply":{"step":"done","reason":{}}})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    EXPECT_THROW(replyOf(json), MalformedEngineReply);
  }
}

TEST(PatientReportRead, ReadsForgivinglyAndWritesBack) {
  const PatientReport report = PatientReport::fromJson(
      Json::parse(R"({"urgentToday":"Come today","prep":["a"],"advice":[null,"b"],"questions":[true],"calm":3})"));
  EXPECT_EQ(report.urgentToday, QStringLiteral("Come today"));
  EXPECT_EQ(report.advice, std::vector<QString>{QStringLiteral("b")});
  EXPECT_EQ(report.questions, std::vector<QString>{QStringLiteral("true")});
  EXPECT_EQ(report.calm, QStringLiteral("3"));
  EXPECT_EQ(PatientReport::fromJson(report.toJson()), report);
  // fromJson takes a bare array as an empty report, so the refusal of "report":[] above comes from
  // the reply reader, not from here.
  EXPECT_TRUE(PatientReport::fromJson(Json::array()).isEmpty());
}

}  // namespace
}  // namespace qiv
