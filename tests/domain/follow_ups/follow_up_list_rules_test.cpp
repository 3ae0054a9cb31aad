/*
 * Pins the rules that put follow-ups into list sections, hide or show them, count the due ones,
 * sort them, gather their contacts and turn call outcomes into effects. Rows come from listed(),
 * which places the anchor a number of days from the 15th of June, and the time-dependent rules
 * receive kListNow as an argument, so results do not hang on the real clock. The due counts build
 * on the visibility, section and member rules, so those are checked first within their tests.
 */
#include "domain/follow_ups/follow_up_list_rules.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace FollowUpListRules;

// Noon of the clinic's day: the device zone is the clinic's in these tests.
const DateTime kListNow = DateTime::local(2025, 6, 15, 12);

DateTime listDay(int offset) { return DateTime::local(2025, 6, 15).add(std::chrono::hours(24 * offset)); }

FollowUp listed(const char* id, const char* kind, int anchorOffset, const char* status = "open") {
  FollowUp f;
  f.id = QString::fromLatin1(id);
  f.kind = QString::fromLatin1(kind);
  f.status = QString::fromLatin1(status);
  f.patientId = QStringLiteral("p1");
  // Whole 24-hour steps can land off midnight where the zone changes its clock in between, so the
  // next line rebuilds local midnight from the calendar parts.
  f.anchorOn = DateTime::local(2025, 6, 15).add(std::chrono::hours(24 * anchorOffset));
  f.anchorOn = DateTime::local(f.anchorOn.year(), f.anchorOn.month(), f.anchorOn.day());
  f.updatedAt = kListNow;
  return f;
}

TEST(FollowUpListRulesTest, SectionsByStatusDueDayAndLookAhead) {
  struct Case {
    const char* name;
    FollowUp followUp;
    std::optional<FollowUpSection> section;
  };
  FollowUp closed30 = listed("a", "recall", -40, "done");
  // Age is counted in calendar days, not elapsed hours. This one closed at midnight on the 16th of
  // May, 30 days back, and is still listed.
  closed30.closedAt = listDay(-30);
  FollowUp closed31 = listed("a", "recall", -40, "closed");
  // 23:00 on the 15th of May is only 30 days and 13 hours before noon of the 15th of June, yet 31
  // calendar days back, so the row drops out.
  closed31.closedAt = listDay(-31).add(std::chrono::hours(23));
  FollowUp closedNoStamp = listed("a", "recall", -40, "expired");
  // listed() stamps updatedAt with now, so it has to be moved back for the fallback to show: with
  // no closedAt, this stamp decides the age.
  closedNoStamp.updatedAt = listDay(-31);
  FollowUp snoozedAhead = listed("a", "missed", -1);
  // The anchor was yesterday, but the snooze moves the due day to tomorrow, which is inside the
  // look-ahead.
  snoozedAhead.snoozedUntil = listDay(1);
  FollowUp snoozedBefore = listed("a", "missed", -1);
  // A snooze that has already run out does not hold the row back: it is overdue again.
  snoozedBefore.snoozedUntil = listDay(-2);
  // Recalls look 14 days ahead and the other kind tried here 7; one day further gives no section.
  // A waiting row keeps its section however old its anchor is.
  const Case cases[] = {
      {"closed 30 days ago", closed30, FollowUpSection::done},
      {"closed 31 days ago", closed31, std::nullopt},
      {"terminal without closedAt uses updatedAt", closedNoStamp, std::nullopt},
      {"waiting last month", listed("a", "treatment", -30, "waiting"), FollowUpSection::waiting},
      {"yesterday", listed("a", "missed", -1), FollowUpSection::overdue},
      {"today", listed("a", "missed", 0), FollowUpSection::today},
      {"recall in 14 days", listed("a", "recall", 14), FollowUpSection::upcoming},
      {"recall in 15 days", listed("a", "recall", 15), std::nullopt},
      {"other kind in 7 days", listed("a", "post_op", 7), FollowUpSection::upcoming},
      {"other kind in 8 days", listed("a", "post_op", 8), std::nullopt},
      {"snoozed past the anchor", snoozedAhead, FollowUpSection::upcoming},
      {"snoozed before the anchor", snoozedBefore, FollowUpSection::overdue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sectionOf(c.followUp, kListNow), c.section);
  }
  // Days overdue stop at zero for today and for future anchors. A waiting row counts as zero too,
  // even 30 days past its anchor, and is not due.
  EXPECT_EQ(daysOverdue(listed("a", "missed", -3), kListNow), 3);
  EXPECT_EQ(daysOverdue(listed("a", "missed", 0), kListNow), 0);
  EXPECT_EQ(daysOverdue(listed("a", "missed", 2), kListNow), 0);
  EXPECT_EQ(daysOverdue(listed("a", "missed", -30, "waiting"), kListNow), 0);
  EXPECT_FALSE(isDueNow(listed("a", "missed", -30, "waiting"), kListNow));
}

TEST(FollowUpListRulesTest, VisibilityKindsPatientsAndScope) {
  // A missing provider compares unequal to "d1", so this scope refuses it.
  const ProviderScope onlyD1 = [](const std::optional<QString>& p) { return p == u"d1"; };
  FollowUp recall = listed("a", "recall", 0);
  recall.providerId = QStringLiteral("d2");
  FollowUp postOp = listed("b", "post_op", 0);
  postOp.providerId = QStringLiteral("d2");
  FollowUp unclosed = listed("c", "visits_unclosed", 0);
  // A day of unclosed visits belongs to no single patient, so this kind may lack one; a missed
  // visit without a patient stays hidden.
  unclosed.patientId.reset();
  FollowUp missedNoPatient = listed("d", "missed", 0);
  missedNoPatient.patientId.reset();
  // Kinds match by exact case: "Recall" is an unknown kind and is hidden even with the provider
  // limit off.
  EXPECT_FALSE(visible(listed("e", "Recall", 0), onlyD1, false));
  EXPECT_TRUE(visible(unclosed, onlyD1, true));
  EXPECT_FALSE(visible(missedNoPatient, onlyD1, false));
  // The last argument switches the provider limit on. Recalls and unclosed days ignore the limit,
  // while a post-op of d2 is hidden from a member limited to d1.
  EXPECT_TRUE(visible(recall, onlyD1, true));
  EXPECT_FALSE(visible(postOp, onlyD1, true));
  EXPECT_TRUE(visible(postOp, onlyD1, false));
  postOp.providerId = QStringLiteral("d1");
  EXPECT_TRUE(visible(postOp, onlyD1, true));
  // Under the limit a post-op without a provider is refused even when the scope accepts
  // everything, so the predicate alone does not decide.
  postOp.providerId.reset();
  EXPECT_FALSE(visible(
      postOp, [](const std::optional<QString>&) { return true; }, true));

  FollowUp waitingOther = listed("f", "treatment", 3, "waiting");
  waitingOther.patientId = QStringLiteral("p2");
  FollowUp doneOther = listed("g", "treatment", -3, "done");
  doneOther.patientId = QStringLiteral("p3");
  const QList<FollowUp> list = {recall, unclosed, waitingOther, doneOther, listed("h", "Recall", 0)};
  // p1 comes in through the recall and p2 through the waiting row; p3's row is done. Due today are
  // the recall and the unclosed day, which makes 2: waiting, done and unknown kinds do not count.
  EXPECT_EQ(patientsWithFollowUps(list, onlyD1, false), (QSet<QString>{"p1", "p2"}));
  EXPECT_EQ(followUpsDue(list, kListNow, onlyD1, false), 2);
}

TEST(FollowUpListRulesTest, MembersByAssigneeClaimAndHandlerRole) {
  FollowUp f = listed("a", "recall", 0);
  const auto me = std::optional<QString>(QStringLiteral("u1"));
  f.claimedBy = QStringLiteral("u1");
  // A claim holds for less than 120 minutes. At 119 it outranks the assignee u2; at exactly 120 it
  // has lapsed and the assignee decides again.
  f.claimedAt = kListNow.subtract(std::chrono::minutes(119));
  f.assigneeId = QStringLiteral("u2");
  EXPECT_TRUE(isForMember(f, kListNow, UserRole::dentist, me));
  f.claimedAt = kListNow.subtract(std::chrono::minutes(120));
  EXPECT_FALSE(isForMember(f, kListNow, UserRole::receptionist, me));
  f.assigneeId.reset();
  // With no live claim and no assignee the role decides, and a recall falls to the receptionist by
  // default.
  EXPECT_TRUE(isForMember(f, kListNow, UserRole::receptionist, me));
  f.handlerRole = QStringLiteral("assistant");
  EXPECT_TRUE(isForMember(f, kListNow, UserRole::assistant, std::nullopt));
  EXPECT_FALSE(isForMember(f, kListNow, UserRole::receptionist, me));
  // An unknown handler role falls back to the default of the kind instead of leaving the row with
  // nobody.
  f.handlerRole = QStringLiteral("janitor");
  EXPECT_TRUE(isForMember(f, kListNow, UserRole::receptionist, me));
  FollowUp postOp = listed("b", "post_op", 0);
  EXPECT_TRUE(isForMember(postOp, kListNow, UserRole::dentist, std::nullopt));
  EXPECT_FALSE(isForMember(postOp, kListNow, UserRole::none, std::nullopt));
  // An assignee replaces the role: u1 gets the post-op as a receptionist, and u3 loses it despite
  // being a dentist.
  postOp.assigneeId = QStringLiteral("u1");
  EXPECT_TRUE(isForMember(postOp, kListNow, UserRole::receptionist, me));
  EXPECT_FALSE(isForMember(postOp, kListNow, UserRole::dentist, QStringLiteral("u3")));

  const ProviderScope all = [](const std::optional<QString>&) { return true; };
  const QList<FollowUp> list = {postOp, listed("c", "post_op", -1), listed("d", "post_op", 4)};
  // For u3 the row of yesterday counts through the dentist role; the first is assigned to u1 and
  // the third is four days off. For u1 the assigned row is added, giving 2.
  EXPECT_EQ(followUpsDueForMember(list, kListNow, UserRole::dentist, all, false, QStringLiteral("u3")), 1);
  EXPECT_EQ(followUpsDueForMember(list, kListNow, UserRole::dentist, all, false, me), 2);
}

TEST(FollowUpListRulesTest, OrderContactsAndCallEffects) {
  // Sorting goes by higher priority, then earlier day, then id. The ids here run against the
  // expected order, so the id cannot be what decides.
  FollowUp high = listed("z", "recall", 0);
  high.priority = 2;
  const FollowUp low = listed("a", "recall", 0);
  EXPECT_LT(compareFollowUps(high, low), 0);
  EXPECT_GT(compareFollowUps(low, high), 0);
  EXPECT_LT(compareFollowUps(listed("b", "recall", -1), listed("a", "recall", 0)), 0);
  EXPECT_LT(compareFollowUps(listed("a", "recall", 0), listed("b", "recall", 0)), 0);
  EXPECT_EQ(compareFollowUps(low, low), 0);

  FollowUp f = listed("f1", "missed", 0);
  f.epoch = 2;
  auto entry = [](const char* id, int minute, std::optional<int> epoch, const char* direction,
                  const char* followUp = "f1") {
    CommunicationEntry e;
    e.id = QString::fromLatin1(id);
    e.sentAt = DateTime::utc(2025, 6, 14, 10, minute);
    e.followUpId = QString::fromLatin1(followUp);
    e.epoch = epoch;
    if (direction) e.direction = QString::fromLatin1(direction);
    return e;
  };
  const QList<CommunicationEntry> entries = {entry("c1", 1, 2, "out"), entry("c2", 2, 2, nullptr),
                                             entry("c3", 3, 1, "out"), entry("c4", 9, 2, "in"),
                                             entry("c9", 30, 2, "out", "other")};
  // c3 belongs to an earlier cycle and c9 to another follow-up, so neither counts, although c9 is
  // the newest. Of the remaining three, two are counted, and the last contact is c4, an incoming
  // one.
  const FollowUpContacts contacts = contactsOf(f, entries);
  EXPECT_EQ(contacts.count, 2);
  ASSERT_TRUE(contacts.last);
  EXPECT_EQ(contacts.last->id, u"c4");
  // At equal send times b is the last contact although a follows it in the list, so a later
  // position does not win the tie.
  EXPECT_EQ(contactsOf(f, {entry("b", 5, 2, "out"), entry("a", 5, 2, "out")}).last->id, u"b");

  // Reaching the patient finishes a manual or post-op follow-up but changes nothing on a recall.
  const CallEffect nothing;
  EXPECT_EQ(callEffect(CallOutcome::reached, QStringLiteral("recall")), nothing);
  EXPECT_EQ(callEffect(CallOutcome::reached, QStringLiteral("manual")).status, u"done");
  EXPECT_EQ(callEffect(CallOutcome::reached, QStringLiteral("post_op")).status, u"done");
  EXPECT_EQ(callEffect(CallOutcome::noAnswer, QStringLiteral("manual")), nothing);
  EXPECT_TRUE(callEffect(CallOutcome::callBack, QStringLiteral("recall")).snooze);
  EXPECT_EQ(callEffect(CallOutcome::declined, QStringLiteral("recall")).closedReason, u"declined");
  EXPECT_EQ(callEffect(CallOutcome::bookedElsewhere, QStringLiteral("recall")).closedReason, u"booked_elsewhere");
  EXPECT_EQ(callEffect(CallOutcome::notNeeded, QStringLiteral("recall")).status, u"closed");
  EXPECT_EQ(callEffect(CallOutcome::fine, QStringLiteral("post_op")).status, u"done");
  EXPECT_TRUE(callEffect(CallOutcome::problem, QStringLiteral("post_op")).urgent);
}

}  // namespace
}  // namespace qiv
