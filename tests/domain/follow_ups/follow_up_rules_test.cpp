#include "domain/follow_ups/follow_up_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace FollowUpRules;

// Noon of the clinic's day: the device zone is the clinic's in these tests.
const DateTime kRulesNow = DateTime::local(2025, 6, 15, 12);

FuVisit unclosedVisit(const char* id, int daysAgo, const char* status, int hour = 10) {
  FuVisit v;
  v.id = QString::fromLatin1(id);
  v.patientId = QStringLiteral("p-") + v.id;
  const QDate day = QDate(2025, 6, 15).addDays(-daysAgo);
  v.start = DateTime::local(day.year(), day.month(), day.day(), hour);
  v.status = QString::fromLatin1(status);
  return v;
}

TEST(FollowUpRulesTest, DaysWithVisitsLeftOpenRaiseOneFollowUpEach) {
  const QList<FuVisit> visits = {
      unclosedVisit("a", 1, "scheduled"),  unclosedVisit("b", 1, "in_chair", 16), unclosedVisit("c", 1, "completed"),
      unclosedVisit("d", 15, "scheduled"), unclosedVisit("e", 14, "arrived"),     unclosedVisit("f", 0, "scheduled"),
      unclosedVisit("g", 3, "no_show"),    unclosedVisit("h", 3, "canceled"),     unclosedVisit("i", 3, "checked_out"),
  };
  const QList<FollowUpDraft> drafts = unclosedDrafts(visits, kRulesNow);
  ASSERT_EQ(drafts.size(), 2);
  EXPECT_EQ(drafts[0].id, u"visits_unclosed:2025-06-01");  // 14 days ago still counts
  EXPECT_EQ(drafts[1].id, u"visits_unclosed:2025-06-14");
  const FollowUpDraft& yesterday = drafts[1];
  EXPECT_EQ(yesterday.kind, FollowUpKind::visitsUnclosed);
  EXPECT_EQ(yesterday.status, u"open");
  EXPECT_EQ(yesterday.anchor, DateTime::local(2025, 6, 15));
  EXPECT_EQ(yesterday.sourceId, u"2025-06-14");
  EXPECT_EQ(yesterday.patientId, std::nullopt);
  EXPECT_EQ(yesterday.priority, 0);
  EXPECT_EQ(canonicalReason(yesterday.reason), u"{\"count\":2,\"day\":\"2025-06-14\"}");
  EXPECT_TRUE(unclosedDrafts({}, kRulesNow).isEmpty());
}

TEST(FollowUpRulesTest, AStoredDayNoLongerRaisedIsDoneOrExpired) {
  struct Case {
    const char* source;
    const char* status;
  } cases[] = {{"2025-06-14", "done"}, {"2025-06-01", "done"}, {"2025-05-31", "expired"}, {"someday", "done"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    FuStoredCase stored;
    stored.id = QStringLiteral("visits_unclosed:") + QString::fromLatin1(c.source);
    stored.kind = FollowUpKind::visitsUnclosed;
    stored.status = QStringLiteral("open");
    stored.sourceId = QString::fromLatin1(c.source);
    stored.reason = Json{{"count", 3}};
    const auto verdict = resolveUnclosedOrphan(stored, kRulesNow);
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->status, QString::fromLatin1(c.status));
    EXPECT_EQ(verdict->id, stored.id);
    EXPECT_EQ(verdict->anchor, DateTime::local(2025, 6, 15));
    EXPECT_EQ(verdict->reason, stored.reason);
    EXPECT_EQ(verdict->closedReason, std::nullopt);
  }
  FuStoredCase other;
  other.kind = FollowUpKind::recall;
  EXPECT_EQ(resolveUnclosedOrphan(other, kRulesNow), std::nullopt);
}

}  // namespace
}  // namespace qiv
