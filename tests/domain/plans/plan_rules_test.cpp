#include "domain/plans/plan_rules.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

Money money(double amount) { return Money::fromReal(amount); }

TreatmentPlanItem line(double fee, const char* status, const char* acceptance, int visit = 1, int order = 0,
                       const char* id = "") {
  TreatmentPlanItem i;
  i.id = QString::fromLatin1(id);
  i.fee = Money::fromReal(fee);
  i.status = QString::fromLatin1(status);
  i.acceptance = QString::fromLatin1(acceptance);
  i.visitNumber = visit;
  i.sequenceOrder = order;
  return i;
}

TEST(PlanRulesTest, ADecisionReadsExactlyAndWorkBegunCountsAsAccepted) {
  struct Case {
    const char* status;
    const char* acceptance;
    const char* resolved;
  };
  const Case cases[] = {{"Planned", "Accepted", "Accepted"},    {"Planned", "Declined", "Declined"},
                        {"Planned", "Undecided", "Undecided"},  {"Planned", "accepted", "Undecided"},
                        {"Planned", "", "Undecided"},           {"In-Progress", "Declined", "Accepted"},
                        {"Completed", "Undecided", "Accepted"}, {"Completed", "Declined", "Accepted"},
                        {"completed", "Declined", "Declined"}};
  for (const Case& c : cases)
    EXPECT_EQ(resolveItemAcceptance(line(1, c.status, c.acceptance)), QString::fromLatin1(c.resolved))
        << c.status << " / " << c.acceptance;
}

TEST(PlanRulesTest, ValueAndDecisionSumsCountStartedLinesAsAccepted) {
  const QList<TreatmentPlanItem> lines{line(100, "Planned", "Accepted"),   line(400, "Planned", "Declined"),
                                       line(250, "Completed", "Declined"), line(80, "In-Progress", "Undecided"),
                                       line(50, "Planned", "Undecided"),   line(30, "Planned", "accepted")};
  const PlanValueSummary v = summarizePlanValue(lines);
  EXPECT_EQ(v, (PlanValueSummary{money(910), money(180), money(80), money(250), money(400), 6, 1, 1}));
  EXPECT_EQ(v.estimate(), money(510));
  EXPECT_DOUBLE_EQ(v.progress(), 1.0 / 5);
  const ItemAcceptanceSummary a = summarizeAcceptance(lines);
  EXPECT_EQ(a, (ItemAcceptanceSummary{money(430), money(400), money(80)}));
  EXPECT_DOUBLE_EQ(a.acceptanceRate(), 430.0 / 910);
}

TEST(PlanRulesTest, NothingToCountGivesZeroRates) {
  EXPECT_EQ(summarizePlanValue({}), PlanValueSummary{});
  EXPECT_EQ(summarizeAcceptance({}).acceptanceRate(), 0);
  const PlanValueSummary allDeclined =
      summarizePlanValue({line(100, "Planned", "Declined"), line(200, "Planned", "Declined")});
  EXPECT_EQ(allDeclined.progress(), 0);
  EXPECT_EQ(allDeclined.estimate(), Money());
  EXPECT_EQ(allDeclined.declinedCount, 2);
}

TEST(PlanRulesTest, VisitsAscendAsStoredAndLinesFollowTheirOrder) {
  const QList<TreatmentPlanItem> lines{line(1, "Planned", "", 3, 2, "c"), line(1, "Planned", "", 1, 5, "a"),
                                       line(1, "Planned", "", 3, 1, "d"), line(1, "Planned", "", 1, 5, "b"),
                                       line(1, "Planned", "", 1, 0, "e")};
  const QList<VisitGroup> groups = groupItemsByVisit(lines);
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].visitNumber, 1);
  EXPECT_EQ(groups[1].visitNumber, 3);  // not renumbered
  QStringList first, second;
  for (const auto& i : groups[0].items) first << i.id;
  for (const auto& i : groups[1].items) second << i.id;
  // Equal orders keep the order they were given in.
  EXPECT_EQ(first, (QStringList{"e", "a", "b"}));
  EXPECT_EQ(second, (QStringList{"d", "c"}));
  EXPECT_TRUE(groupItemsByVisit({}).isEmpty());
}

}  // namespace
}  // namespace qiv
