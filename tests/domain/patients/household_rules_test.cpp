/*
 * Exercises the rules that decide what a change of family, head or patient status brings with it.
 * Small builders make patients, policies, visits and reminders whose ids show up in the results,
 * so an expectation names exactly which records were picked. The first tests cover family
 * policies, member order and money. The later ones follow a status change from its impact, through
 * the follow-ups that may be cancelled and the handover of the head, to the plan that undoes it.
 * The current time is passed in as a value, so the results do not depend on the clock.
 */
#include "domain/entities/status_codes.h"
#include "domain/patients/family_coverage.h"
#include "domain/patients/patient_status_change.h"

#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The blanks around the last name are deliberate: they show in the covered names further down how
// a full name is trimmed. Members belong to family "f" unless a test passes another value, and
// std::nullopt makes a patient without a family.
Patient householdMember(const QString& id, const QString& status = PatientStatus::active,
                        std::optional<QString> family = QStringLiteral("f")) {
  Patient p;
  p.id = id;
  p.firstName = id.toUpper();
  p.lastName = QStringLiteral(" Zand ");
  p.status = status;
  p.familyId = family;
  return p;
}

// The payer name carries the policy id, so an expected list such as "Payer c1" tells which policy
// was chosen.
PatientCoverage coverage(const QString& id, const QString& holder, bool family, bool active = true) {
  PatientCoverage c;
  c.id = id;
  c.patientId = holder;
  c.payerNameEn = QStringLiteral("Payer ") + id;
  c.payerNameFa = QStringLiteral("  ");
  c.coversFamily = family;
  c.active = active;
  return c;
}

// Visits share one day, one patient and, by default, one chair, so whether two of them collide
// depends on the hours alone.
Appointment visit(const QString& id, int startHour, int endHour, const QString& chair = QStringLiteral("A"),
                  const QString& status = VisitStatus::scheduled) {
  Appointment a;
  a.id = id;
  a.patientId = QStringLiteral("p");
  a.startTime = DateTime::utc(2026, 5, 1, startHour, 0);
  a.endTime = DateTime::utc(2026, 5, 1, endHour, 0);
  a.operatoryId = chair;
  a.visitStatus = status;
  return a;
}

// The related id may name a visit or a policy; the tests below use it both ways.
Reminder reminder(const QString& id, const QString& status = QStringLiteral("pending"),
                  std::optional<QString> related = std::nullopt) {
  Reminder r;
  r.id = id;
  r.status = status;
  r.relatedId = related;
  return r;
}

TEST(FamilyCoverChangesTest, OnlyTheHeadsPoliciesCoverTheOthers) {
  // Member "n" holds a family policy from the start, but it has no effect until "n" becomes head.
  const QHash<QString, QStringList> policies{{QStringLiteral("h"), {QStringLiteral("Tamin")}},
                                             {QStringLiteral("n"), {QStringLiteral("Dana")}}};
  const QStringList abc{QStringLiteral("h"), QStringLiteral("n"), QStringLiteral("c")};
  struct Case {
    const char* name;
    QStringList after, before;
    std::optional<QString> newHead, oldHead;
    QList<FamilyCoverChange> expected;
  };
  // The leading flag of a change is true for cover gained and false for cover lost, and losses
  // come before gains. When the head passes from "h" to "n", "n" and "c" lose Tamin, then "h" and
  // "c" gain Dana. The holder is not listed under their own policy. With no head left, "n" and "c"
  // lose cover although they stay in the family.
  const Case cases[] = {
      {"joining under a covering head",
       abc + QStringList{QStringLiteral("x")},
       abc,
       QStringLiteral("h"),
       QStringLiteral("h"),
       {{true, QStringLiteral("h"), {QStringLiteral("Tamin")}, {QStringLiteral("x")}}}},
      {"leaving a covering head",
       {QStringLiteral("h"), QStringLiteral("n")},
       abc,
       QStringLiteral("h"),
       QStringLiteral("h"),
       {{false, QStringLiteral("h"), {QStringLiteral("Tamin")}, {QStringLiteral("c")}}}},
      {"a new head: everyone else loses and gains",
       abc,
       abc,
       QStringLiteral("n"),
       QStringLiteral("h"),
       {{false, QStringLiteral("h"), {QStringLiteral("Tamin")}, {QStringLiteral("n"), QStringLiteral("c")}},
        {true, QStringLiteral("n"), {QStringLiteral("Dana")}, {QStringLiteral("h"), QStringLiteral("c")}}}},
      {"no head left",
       {QStringLiteral("n"), QStringLiteral("c")},
       abc,
       std::nullopt,
       QStringLiteral("h"),
       {{false, QStringLiteral("h"), {QStringLiteral("Tamin")}, {QStringLiteral("n"), QStringLiteral("c")}}}},
      {"a head who is not a member counts as none",
       abc + QStringList{QStringLiteral("x")},
       abc,
       QStringLiteral("ghost"),
       QStringLiteral("ghost"),
       {}},
      {"a head without family policies",
       abc + QStringList{QStringLiteral("x")},
       abc,
       QStringLiteral("c"),
       QStringLiteral("c"),
       {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(familyCoverChanges(c.after, c.before, policies, c.newHead, c.oldHead), c.expected) << c.name;
}

TEST(FamilyRulesTest, MemberOrderBalanceAndPicker) {
  // Two members are archived, one of them the head, to show which rule is stronger. The head comes
  // first even when archived. The others keep their given order, with the archived ones after the
  // active ones. Without a head, "h" falls back among the archived.
  const QList<Patient> members{
      householdMember(QStringLiteral("a"), PatientStatus::archived), householdMember(QStringLiteral("b")),
      householdMember(QStringLiteral("h"), PatientStatus::archived), householdMember(QStringLiteral("c"))};
  QStringList order;
  for (const Patient& p : familyMemberOrder(members, QStringLiteral("h"))) order.append(p.id);
  EXPECT_EQ(order, (QStringList{"h", "b", "c", "a"}));
  order.clear();
  for (const Patient& p : familyMemberOrder(members, std::nullopt)) order.append(p.id);
  EXPECT_EQ(order, (QStringList{"b", "c", "a", "h"}));

  // Debts and credits never offset; half a cent is settled; an archived member with money is flagged.
  QHash<QString, StatementTotals> totals{{QStringLiteral("b"), {100_money, 30_money}},
                                         {QStringLiteral("c"), {-40_money, 0_money}},
                                         {QStringLiteral("a"), {0.004_money, 0_money}}};
  // The amounts are due, awaited from insurers and credit. Member "b" owes 100 less the 30
  // awaited, which is 70, and the 40 credit of "c" stays apart. The head has no totals yet and
  // adds nothing.
  EXPECT_EQ(FamilyBalance::of(members, totals), (FamilyBalance{70_money, 30_money, 40_money, false}));
  // The head's awaited 50 exceeds the balance of 20, so nothing is due and the 70 stays. The
  // awaited sum still grows from 30 to 80, and the open 20 of an archived member raises the flag.
  totals[QStringLiteral("h")] = {20_money, 50_money};
  EXPECT_EQ(FamilyBalance::of(members, totals), (FamilyBalance{70_money, 80_money, 40_money, true}));
  EXPECT_EQ((StatementTotals{20_money, 50_money}).due(), 0_money);
  EXPECT_EQ((StatementTotals{-12.5_money, 0_money}).credit(), 12.5_money);

  QList<Patient> found;
  // Twenty-five patients without a family go past the limit of 20. The one already in "f" is
  // filtered out, and the mere presence of such a match does not set allAlreadyIn.
  for (int i = 0; i < 25; ++i) found.append(householdMember(QString::number(i), PatientStatus::active, std::nullopt));
  found.append(householdMember(QStringLiteral("in")));
  const FamilyPickerResults many = familyPickerResults(found, QStringLiteral("f"));
  EXPECT_EQ(many.items.size(), 20);
  EXPECT_TRUE(many.truncated);
  EXPECT_FALSE(many.allAlreadyIn);
  const FamilyPickerResults mine = familyPickerResults({householdMember(QStringLiteral("in"))}, QStringLiteral("f"));
  // An empty list has two causes that must stay apart: the matches were found but belong to the
  // family already, or, as in the next call, nothing was found.
  EXPECT_TRUE(mine.items.isEmpty() && mine.allAlreadyIn && !mine.truncated);
  EXPECT_FALSE(familyPickerResults({}, QStringLiteral("f")).allAlreadyIn);
}

TEST(StatementTotalsTest, AwaitedSharesOfSubmittedClaimsOnly) {
  InsuranceClaim sent;
  sent.patientId = QStringLiteral("p");
  sent.status = QStringLiteral("sent");
  sent.insurerShare = 120;
  // The three copies differ from the sent claim in one point each, so 120 can come from that claim
  // alone: a draft, another patient's claim and a negative share add nothing.
  InsuranceClaim draft = sent;
  draft.status = QStringLiteral("Draft");
  InsuranceClaim other = sent;
  other.patientId = QStringLiteral("q");
  InsuranceClaim odd = sent;
  odd.insurerShare = -5;
  LedgerEntry charge;
  charge.patientId = QStringLiteral("p");
  charge.type = QStringLiteral("Charge");
  charge.amount = 300_money;
  LedgerEntry paid = charge;
  paid.type = QStringLiteral("Payment");
  // Less than half a cent, so the balance stays at 300. What is due is then 300 less the awaited
  // 120, which is 180.
  paid.amount = 0.004_money;
  const StatementTotals t = StatementTotals::of({charge, paid}, {sent, draft, other, odd}, QStringLiteral("p"));
  EXPECT_EQ(t.balance, 300_money);
  EXPECT_EQ(t.awaitingInsurance, 120_money);
  EXPECT_EQ(t.due(), 180_money);
}

TEST(StatusChangeRulesTest, ImpactAndWhatMayBeCancelled) {
  // Half past ten falls inside the 10 to 11 visit and after the end of the 9 to 10 one. A visit
  // counts as upcoming by its end, not its start.
  const DateTime now = DateTime::utc(2026, 5, 1, 10, 30);
  const QList<Appointment> visits{visit(QStringLiteral("later"), 14, 15),
                                  visit(QStringLiteral("under way"), 10, 11, QStringLiteral("A"), VisitStatus::inChair),
                                  visit(QStringLiteral("ended"), 9, 10),
                                  visit(QStringLiteral("off"), 12, 13, QStringLiteral("A"), VisitStatus::cancelled)};
  const QList<Reminder> reminders{reminder(QStringLiteral("r1"), QStringLiteral("pending"), QStringLiteral("later")),
                                  reminder(QStringLiteral("r2")),
                                  reminder(QStringLiteral("r3"), QStringLiteral("done"))};
  // Going inactive raises no question, even with open visits, pending reminders and a balance of
  // 5.
  EXPECT_EQ(statusChangeImpact(visits, now, reminders, QStringLiteral("inactive"), 5), std::nullopt);
  const auto impact = statusChangeImpact(visits, now, reminders, QStringLiteral("non-patient"), std::nullopt);
  ASSERT_TRUE(impact);
  QStringList ids;
  for (const Appointment& a : impact->upcoming) ids.append(a.id);
  // The result is sorted by start: "under way" comes before "later" although it was given second.
  // The ended and the cancelled visit are gone.
  EXPECT_EQ(ids, (QStringList{"under way", "later"}));
  EXPECT_EQ(impact->reminders.size(), 2);
  EXPECT_EQ(impact->balance, std::nullopt);

  EXPECT_EQ(cancellableFollowUps(*impact, true), (StatusFollowUps{impact->reminders, impact->upcoming}));
  // When visits may not be cancelled, a reminder tied to one has to stay with it. Reminder "r1"
  // belongs to the visit "later", so "r2" alone is left to cancel.
  const StatusFollowUps narrow = cancellableFollowUps(*impact, false);
  EXPECT_TRUE(narrow.visits.isEmpty());
  ASSERT_EQ(narrow.reminders.size(), 1);
  EXPECT_EQ(narrow.reminders[0].id, QStringLiteral("r2"));
}

TEST(StatusChangeRulesTest, HouseholdQuestionsOnlyForTheHead) {
  const Patient head = householdMember(QStringLiteral("h"));
  const QList<Patient> members{head, householdMember(QStringLiteral("a"), PatientStatus::archived),
                               householdMember(QStringLiteral("n"), PatientStatus::nonPatient)};
  // Four policies, two of which reach the handover: "c2" does not cover the family and "c4"
  // belongs to an archived member.
  const QList<PatientCoverage> coverages{coverage(QStringLiteral("c1"), QStringLiteral("h"), true),
                                         coverage(QStringLiteral("c2"), QStringLiteral("h"), false),
                                         coverage(QStringLiteral("c3"), QStringLiteral("n"), true),
                                         coverage(QStringLiteral("c4"), QStringLiteral("a"), true)};
  const auto handover = headHandoverFor(coverages, true, QStringLiteral("f"), QStringLiteral("h"), members, head);
  ASSERT_TRUE(handover);
  // A non-patient can take over as head. The archived member and the leaving head cannot, which
  // leaves "n".
  ASSERT_EQ(handover->candidates.size(), 1);
  EXPECT_EQ(handover->candidates[0].id, QStringLiteral("n"));
  // A blank Persian payer name falls back to the English one; an archived member's policy is not asked about.
  EXPECT_EQ(handover->familyPolicies.value(QStringLiteral("h")), QStringList{QStringLiteral("Payer c1")});
  EXPECT_EQ(handover->familyPolicies.value(QStringLiteral("n")), QStringList{QStringLiteral("Payer c3")});
  EXPECT_FALSE(handover->familyPolicies.contains(QStringLiteral("a")));
  // Here the family's head is "n" while the patient changing status is "h", so there is nothing to
  // hand over.
  EXPECT_EQ(headHandoverFor(coverages, false, QStringLiteral("f"), QStringLiteral("n"), members, head), std::nullopt);

  const FamilyRenewals renewals =
      familyRenewalPolicies(coverages.mid(0, 2), false, QStringLiteral("h"), QStringLiteral("h"), members);
  // The name is joined with a space and trimmed at the ends, so the blank inside the last name
  // leaves two spaces. The head and the archived member are not counted as covered.
  EXPECT_EQ(renewals.coveredNames, QStringList{QStringLiteral("N  Zand")});
  EXPECT_EQ(renewals.policyIds, QStringList{QStringLiteral("c1")});
  EXPECT_TRUE(familyRenewalPolicies(coverages, false, QString(), QStringLiteral("h"), members).isEmpty());

  const StatusFollowUps followUps{
      {reminder(QStringLiteral("r1"), QStringLiteral("pending"), QStringLiteral("c1")), reminder(QStringLiteral("r2"))},
      {visit(QStringLiteral("v"), 14, 15)}};
  // A reminder counts as a family renewal when its related id is among the policy ids. "r1" points
  // to "c1" and moves over; "r2" and the visit remain ordinary follow-ups.
  const auto [renewalReminders, rest] = splitFamilyRenewals(followUps, renewals.policyIds);
  ASSERT_EQ(renewalReminders.size(), 1);
  EXPECT_EQ(rest.reminders.size(), 1);
  EXPECT_EQ(rest.visits.size(), 1);
  // Names are given for policies that have a reminder in the list, so an empty list yields no
  // names even though "c1" is a family policy.
  EXPECT_EQ(familyRenewalNames(renewals, renewalReminders), QStringList{QStringLiteral("Payer c1")});
  EXPECT_TRUE(familyRenewalNames(renewals, {}).isEmpty());
}

TEST(StatusUndoRulesTest, WhatChangedSinceWins) {
  const DateTime now = DateTime::utc(2026, 5, 1, 8, 0);
  const Appointment kept = visit(QStringLiteral("kept"), 10, 11);
  const Appointment taken = visit(QStringLiteral("taken"), 12, 13);
  // Two visits without a chair that overlap from 14 to 15 still count as sharing one. A visit
  // never collides with itself, although it is in the list it is compared with.
  const Appointment noChair1 = visit(QStringLiteral("x"), 14, 15, QString());
  const Appointment noChair2 = visit(QStringLiteral("y"), 14, 16, QString());
  EXPECT_EQ(chairSharers(noChair1, {noChair1, noChair2}), QSet<QString>{QStringLiteral("y")});
  // One visit ends at 11 and the other starts at 11: touching ends are no overlap.
  EXPECT_TRUE(chairSharers(kept, {kept, visit(QStringLiteral("touch"), 11, 12)}).isEmpty());

  Appointment keptNow = kept, takenNow = taken;
  keptNow.visitStatus = takenNow.visitStatus = VisitStatus::cancelled;
  // Another patient was booked into the freed chair at an overlapping time.
  const Appointment intruder = visit(QStringLiteral("intruder"), 12, 14);
  const QList<Reminder> dismissed{reminder(QStringLiteral("rk"), QStringLiteral("pending"), QStringLiteral("kept")),
                                  reminder(QStringLiteral("rt"), QStringLiteral("pending"), QStringLiteral("taken")),
                                  reminder(QStringLiteral("rs"))};
  QList<Reminder> current;
  // The loop variable is a copy, so the comma expression changes and stores the copy while
  // `dismissed` keeps "pending". The plan needs both states: how the reminders were before and how
  // they are now.
  for (Reminder r : dismissed) current.append((r.status = QStringLiteral("dismissed"), r));
  current[2].status = QStringLiteral("done");  // sent since
  const StatusUndoPlan plan = statusUndoPlan({kept, taken}, dismissed, now, PatientStatus::archived, current, {},
                                             QStringLiteral("archived"), {keptNow, takenNow, intruder});
  // "kept" finds its chair free and comes back. "taken" ran from 12 to 13 and now collides with
  // the 12 to 14 visit, so it stays cancelled.
  ASSERT_EQ(plan.visits.size(), 1);
  EXPECT_EQ(plan.visits[0], kept);
  EXPECT_TRUE(plan.restoreStatus);
  // Reminder "rk" returns with its visit, "rt" stays dismissed because its visit does, and "rs" is
  // no longer in the dismissed state. The plan holds the earlier record, so the status is
  // "pending" again.
  ASSERT_EQ(plan.reminders.size(), 1);
  EXPECT_EQ(plan.reminders[0].id, QStringLiteral("rk"));
  EXPECT_EQ(plan.reminders[0].status, QStringLiteral("pending"));

  // The status changed again since: it stays; a visit already ended stays cancelled.
  const StatusUndoPlan later = statusUndoPlan({kept}, {}, DateTime::utc(2026, 5, 1, 12, 0), PatientStatus::archived, {},
                                              {}, QStringLiteral("active"), {keptNow});
  EXPECT_FALSE(later.restoreStatus);
  EXPECT_TRUE(later.visits.isEmpty());

  // Undoing is possible while the head is still the one this change set. If "o" has taken over
  // since, that later choice stands, and a change from "n" to "n" leaves nothing to undo.
  const FamilyHeadChange change{QStringLiteral("f"), QStringLiteral("h"), QStringLiteral("n")};
  EXPECT_TRUE(headUndoApplies(change, QStringLiteral("n")));
  EXPECT_FALSE(headUndoApplies(change, QStringLiteral("o")));
  EXPECT_FALSE(headUndoApplies({QStringLiteral("f"), QStringLiteral("n"), QStringLiteral("n")}, QStringLiteral("n")));
}

}  // namespace
}  // namespace qiv
