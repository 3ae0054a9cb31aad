/*
 * Checks which chip, if any, a visit shows for its wrap-up. The answer depends on the record, the
 * viewer's duty, the visit's kind and state, and whether its start has passed. A table runs each
 * combination against one fixed clock time, so no case depends on when the test runs.
 */
#include "domain/wrapup/wrapup_chip.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using S = WrapupChipState;

VisitRecord chipRecord(const char* status, bool deleted = false) {
  VisitRecord r;
  r.id = QStringLiteral("vr");
  r.status = QString::fromLatin1(status);
  r.deleted = deleted;
  return r;
}

// One case per line of the rule, and the edges where two lines meet.
TEST(WrapupChipTest, TheChipFollowsTheRecordTheDutyTheKindAndWhetherTheVisitBegan) {
  const DateTime now = DateTime::local(2025, 3, 1, 11, 0);
  const DateTime earlier = now.subtract(std::chrono::minutes(30));
  const DateTime later = now.add(std::chrono::minutes(30));
  // The second flag tells owing the wrap-up from merely being involved: a finished visit without a
  // record reads as missing only when it is set.
  const WrapupDuty owed{true, true}, involved{true, false}, none{false, false};
  struct Case {
    const char* what;
    const char* kind;
    WrapupDuty duty;
    bool event;
    std::optional<VisitRecord> record;
    DateTime start;
    const char* state;
    // No value means that no chip is shown.
    std::optional<S> expected;
  };
  // A signed record shows even to someone without duty, and a deleted record counts as none.
  // Cancelled and no-show visits show nothing, even with a draft. For the kind "other" the event
  // flag decides: a completed, owed visit without a record is missing with it, but without it
  // falls back to the begun test and gives start. That test passes once the start time is behind
  // now, or earlier if the patient has arrived.
  const Case cases[] = {
      {"signed, seen by one without duty", "exam", none, false, chipRecord("signed"), later, "scheduled", S::signed_},
      {"signed but deleted is no record", "exam", none, false, chipRecord("signed", true), earlier, "completed",
       std::nullopt},
      {"no duty, nothing signed", "exam", none, false, std::nullopt, earlier, "completed", std::nullopt},
      {"owed, completed, no record", "exam", owed, false, std::nullopt, earlier, "completed", S::missing},
      {"owed, checked out, draft", "treatment", owed, true, chipRecord("draft"), earlier, "checked_out", S::draft},
      {"owed, completed, deleted draft", "exam", owed, false, chipRecord("draft", true), earlier, "completed",
       S::missing},
      {"owed, other kind without event: begun test", "other", owed, false, std::nullopt, earlier, "completed",
       S::start},
      {"owed, other kind of a plan", "other", owed, true, std::nullopt, earlier, "completed", S::missing},
      {"involved, not yet begun", "exam", involved, false, std::nullopt, later, "scheduled", std::nullopt},
      {"involved, arrived early", "exam", involved, false, std::nullopt, later, "arrived", S::start},
      {"involved, start passed", "exam", involved, false, std::nullopt, earlier, "scheduled", S::start},
      {"involved, start passed, draft", "exam", involved, false, chipRecord("draft"), earlier, "in_chair", S::draft},
      {"involved, deleted draft begun", "exam", involved, false, chipRecord("draft", true), earlier, "arrived",
       S::start},
      {"owed but cancelled", "exam", owed, false, std::nullopt, earlier, "cancelled", std::nullopt},
      {"owed but missed", "exam", owed, false, chipRecord("draft"), earlier, "no_show", std::nullopt},
      {"owed, in the chair: not completed yet", "exam", owed, false, std::nullopt, earlier, "in_chair", S::start},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wrapupChipState(QString::fromLatin1(c.kind), c.duty, c.event, now, c.record, c.start,
                              QString::fromLatin1(c.state)),
              c.expected)
        << c.what;
}

}  // namespace
}  // namespace qiv
