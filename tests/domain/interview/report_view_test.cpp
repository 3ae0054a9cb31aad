#include "domain/interview/report_view.h"

#include "domain/interview/interview_records.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace report_view_test {

InterviewTurn viewTurn(TurnKind kind, const char* payload, qint64 seq) {
  InterviewTurn t;
  t.kind = kind;
  t.payload = Json::parse(payload);
  t.seq = seq;
  return t;
}

TEST(ReportViewTest, TheReportStateTakesTheFirstRuleThatApplies) {
  const DateTime ended = DateTime::utc(2025, 1, 1, 10);
  const std::vector<InterviewTurn> assisted = {viewTurn(TurnKind::event, R"({"event":"ai_start"})", 1),
                                               viewTurn(TurnKind::page, R"({"round":1})", 2)};
  const std::vector<InterviewTurn> baseOnly = {viewTurn(TurnKind::page, R"({"origin":"own"})", 1)};
  Interview running;
  EXPECT_EQ(reportStateOf(running, ended, assisted), ReportState::live);
  Interview done;
  done.endedAt = ended;
  EXPECT_EQ(reportStateOf(done, ended, baseOnly), ReportState::baseOnly);
  EXPECT_EQ(reportStateOf(done, ended.add(std::chrono::seconds(600)), assisted), ReportState::building);
  EXPECT_EQ(reportStateOf(done, ended.add(std::chrono::seconds(601)), assisted), ReportState::stuck);
  Interview replaced = done;
  replaced.flags = {QStringLiteral("replaced")};
  EXPECT_EQ(reportStateOf(replaced, ended, assisted), ReportState::stuck);
  Interview built = replaced;
  built.structureState = QStringLiteral("done");
  EXPECT_EQ(reportStateOf(built, ended, assisted), ReportState::ready);
  built.structureState = QStringLiteral("failed");
  EXPECT_EQ(reportStateOf(built, ended, assisted), ReportState::stuck);
  EXPECT_EQ(reportStateName(ReportState::baseOnly), "baseOnly");
}

TEST(ReportViewTest, TheAnalysisDropsItsCitations) {
  EXPECT_EQ(withoutCites(QStringLiteral("Pain on biting (f3, f7) points to a crack .")),
            "Pain on biting points to a crack.");
  EXPECT_EQ(withoutCites(QStringLiteral("see (F12–c4) and (prev:med.anticoag)")), "see and");
  EXPECT_EQ(withoutCites(QStringLiteral("left (as told) side")), "left (as told) side");

  EXPECT_EQ(ReportInterpretation::fromJson(std::nullopt), std::nullopt);
  EXPECT_EQ(ReportInterpretation::fromJson(Json::parse(R"j({"problem":" (f1) "})j")), std::nullopt);
  const auto analysis = ReportInterpretation::fromJson(Json::parse(
      R"j({"problem":"Crack (f1)","qualifiers":["lower left (f2)"," ",3],"ledger":[{"possibility":"Cracked tooth (f1)",)j"
      R"j("for":["f1"," "],"against":["f2"],"would_settle":"bite test (c1)"},"x"],"flags":["f9"]})j"));
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->problem, "Crack");
  EXPECT_EQ(analysis->qualifiers, (QList<QString>{"lower left", "3"}));
  ASSERT_EQ(analysis->ledger.size(), 1);
  EXPECT_EQ(analysis->ledger[0], (ReportPossibility{{"f2"}, {"f1"}, "Cracked tooth", "bite test"}));
  EXPECT_EQ(analysis->flags, QList<QString>{"f9"});
}

}  // namespace report_view_test
}  // namespace qiv
