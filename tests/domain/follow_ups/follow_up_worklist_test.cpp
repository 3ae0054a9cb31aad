// The worklist's filter and sections over hand-made follow-ups.

#include "domain/follow_ups/follow_up_worklist.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Noon on purpose: follow-ups are anchored at local midnight, so one due today already lies twelve
// hours in the past. It still has to land in the today section and not in overdue, which holds
// only if whole days are compared.
const DateTime kNow = DateTime::local(2031, 5, 20, 12);

// Builds an open follow-up anchored inDays from 20 May. The day number may run out of the month
// and relies on DateTime::local carrying it over: 14 gives 34 May, which the tests below expect as
// 3 June. The handler role matches the default viewer's, so the owner filter for a role finds it
// unless a test changes it.
FollowUp due(const QString& id, const QString& kind, int inDays, int priority = 0) {
  FollowUp f;
  f.id = id;
  f.kind = kind;
  f.patientId = QStringLiteral("p-") + id;
  f.anchorOn = DateTime::local(2031, 5, 20 + inDays);
  f.createdAt = kNow.subtract(std::chrono::hours(24 * 40));
  f.updatedAt = f.createdAt;
  f.priority = priority;
  f.handlerRole = QStringLiteral("receptionist");
  return f;
}

// The anchor lies 50 days back for each of these, so only closedAt can explain why one finished
// follow-up is listed under done and another is not.
FollowUp finished(const QString& id, int daysAgo) {
  FollowUp f = due(id, QStringLiteral("recall"), -50);
  f.status = QStringLiteral("done");
  f.closedAt = kNow.subtract(std::chrono::hours(24 * daysAgo));
  return f;
}

// The default is an unscoped receptionist with id u1, the id the tests put into assigneeId and
// claimedBy. An empty userId stands for a viewer who is not known as a user.
FollowUpViewer viewer(const QString& userId = QStringLiteral("u1"), UserRole role = UserRole::receptionist) {
  FollowUpViewer v;
  v.role = role;
  v.userId = userId;
  v.isScoped = false;
  return v;
}

// Keeps the order inside each section, so comparing the lists also checks the sorting. A section
// without follow-ups gets no entry here; reading it with [] then yields an empty list, which
// equals an empty expectation.
QMap<FollowUpSection, QStringList> idsOf(const FollowUpSections& built) {
  QMap<FollowUpSection, QStringList> out;
  for (auto it = built.sections.cbegin(); it != built.sections.cend(); ++it)
    for (const FollowUp& f : *it) out[it.key()] << f.id;
  return out;
}

// Of the eleven follow-ups, eight reach a section, one is due later, and two (the unknown kind and
// the one closed 40 days ago) appear nowhere. The look-ahead depends on the kind: a recall 14 days
// off is upcoming while a missed visit 8 days off is not.
TEST(FollowUpWorklistTest, SectionsAreSortedAndWhatNoSectionTakesIsNotCountedAsHidden) {
  FollowUp waiting = due("w", "treatment", 0);
  waiting.status = QStringLiteral("waiting");
  FollowUp unknown = due("x", "letters", 0);
  const QList<FollowUp> list = {due("late", "recall", -3),
                                due("late-urgent", "missed", -1, 1),
                                due("today-b", "recall", 0),
                                due("today-a", "recall", 0),
                                due("soon", "recall", 14),
                                due("too-far", "missed", 8),
                                waiting,
                                unknown,
                                finished("yesterday", 1),
                                finished("today", 0),
                                finished("long-ago", 40)};
  const FollowUpSections built = buildSections(list, {}, kNow, viewer());
  EXPECT_EQ(built.hiddenByFilter, 0);
  const QMap<FollowUpSection, QStringList> ids = idsOf(built);
  // Priority outranks the day: late-urgent is one day overdue with priority 1 and comes before
  // late, three days overdue with priority 0.
  EXPECT_EQ(ids[FollowUpSection::overdue], QStringList({"late-urgent", "late"}));
  // Same day and priority, passed in as b then a, so the expected order cannot come from the
  // input.
  EXPECT_EQ(ids[FollowUpSection::today], QStringList({"today-a", "today-b"}));
  EXPECT_EQ(ids[FollowUpSection::upcoming], QStringList({"soon"}));
  EXPECT_EQ(ids[FollowUpSection::waiting], QStringList({"w"}));
  // Newest closing first. The one closed exactly at kNow is included.
  EXPECT_EQ(ids[FollowUpSection::done], QStringList({"today", "yesterday"}));
  EXPECT_EQ(built.sections.size(), 5);
  // Open and past the look-ahead: counted as due later, with the first day.
  EXPECT_EQ(built.later, 1) << "too-far; the finished one long ago and the unknown kind are not";
  EXPECT_EQ(built.firstLaterDay, std::optional<DateTime>(DateTime::local(2031, 5, 28)));
}

// A manual follow-up added for its default day, two weeks on, is due later;
// the filter counts it only when it would show it, and the first day is the
// earliest of those it counts.
TEST(FollowUpWorklistTest, OpenFollowUpsPastTheLookAheadAreCountedAsDueLater) {
  // 20 May plus 14 days is 3 June, the first day expected when only the viewer's own follow-ups
  // count.
  FollowUp mine = due("mine", "manual", 14);
  mine.assigneeId = QStringLiteral("u1");
  FollowUp put = due("put", "missed", 2);
  // The anchor of 22 May would be near, but the snooze date takes its place: the follow-up counts
  // as later, with 9 June as its day.
  put.snoozedUntil = DateTime::local(2031, 6, 9);
  const QList<FollowUp> list = {mine, due("theirs", "manual", 9), put, due("week", "manual", 7)};
  struct Case {
    FollowUpFilter filter;
    int later;
    DateTime first;
  };
  // Unfiltered, the later days are 3 June, 29 May and 9 June, so the count is 3 and the first is
  // 29 May. The manual one exactly 7 days off is still upcoming and not counted.
  const Case cases[] = {
      {{}, 3, DateTime::local(2031, 5, 29)},
      {FollowUpFilter{.owner = FollowUpOwner::mine}, 1, DateTime::local(2031, 6, 3)},
      {FollowUpFilter{.kinds = {"missed"}}, 1, DateTime::local(2031, 6, 9)},
  };
  for (const Case& c : cases) {
    const FollowUpSections built = buildSections(list, c.filter, kNow, viewer());
    EXPECT_EQ(built.later, c.later);
    EXPECT_EQ(built.firstLaterDay, std::optional<DateTime>(c.first));
    // The follow-up named week has no assignee and is manual, so both narrowing filters drop it
    // and upcoming is empty.
    EXPECT_EQ(idsOf(built)[FollowUpSection::upcoming], c.filter.isDefault() ? QStringList{"week"} : QStringList{});
  }
}

TEST(FollowUpWorklistTest, TheFilterHidesAndCountsWhatItLeavesOut) {
  FollowUp mine = due("mine", "treatment", 0);
  mine.assigneeId = QStringLiteral("u1");
  FollowUp claimed = due("claimed", "recall", 0);
  claimed.claimedBy = QStringLiteral("u1");
  // One minute inside and one minute outside two hours. The claim of 119 minutes still makes the
  // follow-up the viewer's; the one of 121 minutes no longer does, though claimedBy is the same.
  claimed.claimedAt = kNow.subtract(std::chrono::minutes(119));
  FollowUp lapsed = due("lapsed", "recall", 0);
  lapsed.claimedBy = QStringLiteral("u1");
  lapsed.claimedAt = kNow.subtract(std::chrono::minutes(121));
  // Differs from the others in role and provider, so it alone answers to the provider and dentist
  // filters. Its priority of 1 is enough for the urgent filter.
  FollowUp dentists = due("dentists", "post_op", 0, 1);
  dentists.handlerRole = QStringLiteral("dentist");
  dentists.providerId = QStringLiteral("d1");
  FollowUp urgent = due("urgent", "missed", 0, 2);
  const QList<FollowUp> list = {mine, claimed, lapsed, dentists, urgent};
  // The expected order is priority 2, then 1, then the rest by id. Mine means assigned to the
  // viewer or held by a live claim. A claim does not assign, so claimed also shows up as
  // unassigned. With no user id, mine matches nothing, even though four of the follow-ups have no
  // assignee set.
  struct Case {
    const char* name;
    FollowUpFilter filter;
    FollowUpViewer viewer;
    QStringList shown;
  } cases[] = {
      {"every kind", {}, viewer(), {"urgent", "dentists", "claimed", "lapsed", "mine"}},
      {"recall and missed", {.kinds = {"recall", "missed"}}, viewer(), {"urgent", "claimed", "lapsed"}},
      {"urgent only", {.urgentOnly = true}, viewer(), {"urgent", "dentists"}},
      {"a provider", {.providerId = QStringLiteral("d1")}, viewer(), {"dentists"}},
      {"mine", {.owner = FollowUpOwner::mine}, viewer(), {"claimed", "mine"}},
      {"mine without a user", {.owner = FollowUpOwner::mine}, viewer(QString()), {}},
      {"my role", {.owner = FollowUpOwner::myRole}, viewer(), {"urgent", "claimed", "lapsed", "mine"}},
      {"a dentist's role", {.owner = FollowUpOwner::myRole}, viewer("u9", UserRole::dentist), {"dentists"}},
      {"unassigned", {.owner = FollowUpOwner::unassigned}, viewer(), {"urgent", "dentists", "claimed", "lapsed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FollowUpSections built = buildSections(list, c.filter, kNow, c.viewer);
    EXPECT_EQ(idsOf(built)[FollowUpSection::today], c.shown);
    // Every follow-up here is due today, so whatever is not shown was hidden by the filter: recall
    // and missed shows 3 of 5 and must report 2 hidden.
    EXPECT_EQ(built.hiddenByFilter, list.size() - c.shown.size());
  }
  EXPECT_TRUE(FollowUpFilter{}.isDefault());
  EXPECT_FALSE((FollowUpFilter{.urgentOnly = true}).isDefault());
  EXPECT_EQ(FollowUpFilter::ownerFromQuery("role"), FollowUpOwner::myRole);
  EXPECT_EQ(FollowUpFilter::ownerFromQuery("mine"), FollowUpOwner::mine);
  EXPECT_EQ(FollowUpFilter::ownerFromQuery("unassigned"), FollowUpOwner::unassigned);
  // Text that names no known owner falls back to all, so an odd query value widens the list
  // instead of emptying it.
  EXPECT_EQ(FollowUpFilter::ownerFromQuery("anyone"), FollowUpOwner::all);
}

}  // namespace
}  // namespace qiv::test
