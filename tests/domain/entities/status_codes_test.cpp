/*
 * Pins how free-form status texts for visits and teeth are folded to fixed codes, and that the
 * helpers built on those codes accept the same loose spellings. Tables pair each raw text with its
 * code, and the tooth table adds a priority from which being established follows. Missing or
 * unknown text ends in a default code rather than an error. The waiting time is checked apart from
 * these, against a fixed now.
 */
#include "domain/entities/status_codes.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Returns an optional so that an empty literal is a present but empty text, which differs from
// absent; both must be accepted.
std::optional<QString> t(const char* utf8) { return QString::fromUtf8(utf8); }
const std::optional<QString> absent;

TEST(VisitStatus, NormalizeFoldsSpellingsToTheEightCodes) {
  struct Case {
    const char* text;
    const char* code;
  };
  // Letter case, outer spaces and the choice of space, hyphen or underscore do not matter: "
  // Checked-Out " becomes checked_out. Near misses are not guessed at, so "check in" falls to
  // scheduled although "Checked In" is arrived.
  const Case cases[] = {
      {"", "scheduled"},
      {"   ", "scheduled"},
      {"walk-in", "scheduled"},
      {"Confirmed", "confirmed"},
      {"Checked In", "arrived"},
      {"checked-in", "arrived"},
      {"CHECKED_IN", "arrived"},
      {"Seated", "in_chair"},
      {"in-chair", "in_chair"},
      {"complete", "completed"},
      {" Checked-Out ", "checked_out"},
      {"CheckOut", "checked_out"},
      {"No-Show", "no_show"},
      {"no show", "no_show"},
      {"noshow", "no_show"},
      {"canceled", "cancelled"},
      {"check in", "scheduled"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisitStatus::normalize(t(c.text)), QString::fromUtf8(c.code)) << c.text;
  EXPECT_EQ(VisitStatus::normalize(absent), VisitStatus::scheduled);
}

TEST(VisitStatus, FlowAndPredicatesNormaliseFirst) {
  // Scheduled and confirmed both lead to arrived; the absent status gets there because it is first
  // read as scheduled.
  EXPECT_EQ(VisitStatus::next(t("confirmed")), VisitStatus::arrived);
  EXPECT_EQ(VisitStatus::next(absent), VisitStatus::arrived);
  EXPECT_EQ(VisitStatus::next(t("seated")), VisitStatus::completed);
  EXPECT_EQ(VisitStatus::next(t("completed")), VisitStatus::checkedOut);
  for (const char* end : {"checked_out", "no_show", "cancelled"})
    EXPECT_EQ(VisitStatus::next(t(end)), std::nullopt) << end;
  EXPECT_TRUE(VisitStatus::hasArrived(t("seated")));
  EXPECT_FALSE(VisitStatus::hasArrived(t("confirmed")));
  EXPECT_TRUE(VisitStatus::isTerminal(t("noshow")));
  EXPECT_FALSE(VisitStatus::isTerminal(t("in_chair")));
  EXPECT_TRUE(VisitStatus::countsAsCompleted(t("complete")));
  EXPECT_FALSE(VisitStatus::countsAsCompleted(t("in_chair")));
  EXPECT_EQ(VisitStatus::toLegacy(t("in-chair")), QStringLiteral("Seated"));
  EXPECT_EQ(VisitStatus::toLegacy(t("checkout")), QStringLiteral("Checked Out"));
  EXPECT_EQ(VisitStatus::toLegacy(t("whatever")), QStringLiteral("Scheduled"));
  EXPECT_EQ(VisitStatus::label(t("no-show"), true), QStringLiteral("نوبت ازدست‌رفته"));
  EXPECT_EQ(VisitStatus::label(t("odd"), false), QStringLiteral("Scheduled"));
}

TEST(VisitStatus, WaitMinutesTruncatesAndNeverGoesNegative) {
  const DateTime now = DateTime::utc(2024, 5, 1, 9, 30);
  // Whole minutes are cut, not rounded: 90 seconds give 1 and 59 seconds give 0. A start five
  // minutes ahead gives 0 instead of -5, and so does a missing start.
  EXPECT_EQ(waitMinutes(now.subtract(std::chrono::seconds(90)), now), 1);
  EXPECT_EQ(waitMinutes(now.subtract(std::chrono::seconds(59)), now), 0);
  EXPECT_EQ(waitMinutes(now.subtract(std::chrono::minutes(125)), now), 125);
  EXPECT_EQ(waitMinutes(now.add(std::chrono::minutes(5)), now), 0);
  EXPECT_EQ(waitMinutes(std::nullopt, now), 0);
}

TEST(ToothStatus, NormalizeAndPriorities) {
  struct Case {
    const char* text;
    const char* code;
    int priority;
  };
  // Priority 0 is shared by PLANNED, REFERRED and WATCH, the codes that are not established.
  // Unknown text reads as EXISTING and so has priority 1, which makes it count as established.
  const Case cases[] = {
      {"", "EXISTING", 1},
      {"existing", "EXISTING", 1},
      {"bogus", "EXISTING", 1},
      {"diagnosed", "PLANNED", 0},
      {"Proposed", "PLANNED", 0},
      {"In progress", "IN_PROGRESS", 2},
      {"In-Progress", "IN_PROGRESS", 2},
      {"inprogress", "IN_PROGRESS", 2},
      {"accepted", "IN_PROGRESS", 2},
      {"done", "COMPLETED", 3},
      {" Complete ", "COMPLETED", 3},
      {"referred", "REFERRED", 0},
      {"watch", "WATCH", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToothStatus::normalize(t(c.text)), QString::fromUtf8(c.code)) << c.text;
    EXPECT_EQ(ToothStatus::establishedPriority(t(c.text)), c.priority) << c.text;
    EXPECT_EQ(ToothStatus::isEstablished(t(c.text)), c.priority > 0) << c.text;
  }
  EXPECT_EQ(ToothStatus::normalize(absent), ToothStatus::existing);
  EXPECT_EQ(ToothStatus::label(t("accepted"), true), QStringLiteral("در حال انجام"));
  EXPECT_EQ(ToothStatus::label(t("weird"), false), QStringLiteral("Existing"));
}

}  // namespace
}  // namespace qiv
