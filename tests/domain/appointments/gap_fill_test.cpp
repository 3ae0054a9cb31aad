/*
 * Checks how candidates for a freed slot are scored and ranked, with waitlist requests and overdue
 * recalls built by two small helpers against one fixed slot.
 */
#include "domain/appointments/gap_fill.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace std::chrono_literals;

const DateTime slot = DateTime::local(2024, 5, 6, 10, 0);

GapFillCandidate waiting(const QString& patient, bool urgent = false,
                         std::optional<DateTime> preferred = std::nullopt) {
  return {.patientId = patient, .source = GapFillSource::waitlist, .urgent = urgent, .preferredDate = preferred};
}
GapFillCandidate overdue(const QString& patient, int days) {
  return {.patientId = patient, .source = GapFillSource::recall, .daysOverdue = days};
}

// The waitlist rows fit 100, plus 200 when urgent, plus 30 less one for each whole day between the
// preferred date and the slot, in either direction. Ten days give 120, 45 days add nothing, and no
// preferred date adds 15.
TEST(GapFillTest, Scores) {
  const struct {
    GapFillCandidate candidate;
    double score;
  } cases[] = {
      {waiting("p"), 115},
      {waiting("p", true), 315},
      {waiting("p", true, slot.subtract(2h)), 330},
      {overdue("p", 40), 20},
      {overdue("p", 400), 90},
      {waiting("p", false, slot.add(10 * 24h)), 120},
      {waiting("p", false, slot.subtract(10 * 24h)), 120},
      {waiting("p", false, slot.add(45 * 24h)), 100},
      {waiting("p", false, slot.add(36h)), 129},  // 36 hours is one whole day
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.candidate.scoreFor(slot), c.score) << c.score;
}

TEST(GapFillTest, RanksOncePerPatientAndKeepsNewcomers) {
  EXPECT_TRUE(rankGapFillCandidates({}, slot).isEmpty());
  // An empty patient id marks a newcomer. Two of them are not merged as one patient, although they
  // share that empty id and the name.
  GapFillCandidate newcomerA = waiting("");
  newcomerA.contactName = "Sara";
  GapFillCandidate newcomerB = newcomerA;
  newcomerB.contactInfo = "0912";
  const auto ranked = rankGapFillCandidates(
      {overdue("p1", 40), waiting("p2"), waiting("p1"), newcomerA, newcomerB, overdue("p3", 400)}, slot);
  ASSERT_EQ(ranked.size(), 5);
  // p1 once, as its waitlist request (115 over 20); equal scores keep their order, patients before newcomers.
  EXPECT_EQ(ranked[0], waiting("p1"));
  // p2 follows p1 at an equal 115, although its request is listed before p1's; the first entry for
  // p1 is its recall.
  EXPECT_EQ(ranked[1], waiting("p2"));
  EXPECT_EQ(ranked[2], newcomerA);
  EXPECT_EQ(ranked[3], newcomerB);
  EXPECT_EQ(ranked[4], overdue("p3", 400));
}

}  // namespace
}  // namespace qiv
