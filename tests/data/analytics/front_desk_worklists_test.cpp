/*
 * Checks the lists a front desk works through: lab cases due, unconfirmed visits, the waitlist and
 * leads, expiring coverages, and two insurance reads. Each test seeds rows that sit just inside or
 * just outside a rule, runs the list and compares the ids that come back. Where a list takes an
 * instant it is handed now_, so the outcome does not depend on the day the tests run. Most
 * comparisons pin the order as well as the membership, so a change of sorting fails them too; the
 * insurance claim reads are sorted first and pin membership alone.
 */
#include "operations_fixture.h"

#include "data/analytics/analytics_sql.h"
#include "data/analytics/insurance_expiry_worklist.h"
#include "data/analytics/insurance_receivables_reads.h"
#include "data/analytics/operations_rules.h"

namespace qiv::test {
namespace {

class FrontDeskWorklistsTest : public OperationsFixture {
 protected:
  const DateTime now_ = at(2026, 12, 18, 10, 0);
};

// The week runs through 25 December, the seventh day after now_, and has no lower bound: a case
// due on 10 November is still listed, and comes first.
TEST_F(FrontDeskWorklistsTest, LabCasesDueAreOutAndBackWithinTheWeek) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.patient({"arch", "A", "Archived", "archived"});
    s.patient({"gone", "D", "Deleted", "active", DateTime::utc(2020, 1, 1), {}, {}, {}, true});
    s.patient({"np", "N", "Other", "non-patient"});
    s.patient({"demo-1", "Demo", "Patient"});
    // The trailing space does not hide that this case is back, so it is left out although its date
    // is in range.
    s.labCase("l-received", "p1", day(2026, 12, 19), "received ");
    s.labCase("l-progress", "p1", day(2026, 12, 20), "in progress");
    s.labCase("l-day7", "p1", day(2026, 12, 25), "Sent");
    s.labCase("l-day8", "p1", day(2026, 12, 26), "Sent");
    s.labCase("l-late", "p1", day(2026, 11, 10), "Sent");
    // Two cases due on one day, seeded b before a: the expected order shows that ties are broken
    // by id, not by insertion.
    s.labCase("l-same-b", "p1", day(2026, 12, 22), "Sent");
    s.labCase("l-same-a", "p1", day(2026, 12, 22), "Sent");
    // This case and the next three are sent and due in range, so only their patients keep them
    // out: archived, deleted, not a patient, demo.
    s.labCase("l-arch", "arch", day(2026, 12, 20), "Sent");
    s.labCase("l-gone", "gone", day(2026, 12, 20), "Sent");
    s.labCase("l-np", "np", day(2026, 12, 20), "Sent");
    s.labCase("l-demo", "demo-1", day(2026, 12, 20), "Sent");
    s.labCase("l-unknown", "nobody", day(2026, 12, 20), "Seated");
  });
  QStringList ids;
  QStringList names;
  for (const LabCaseDue& l : runTask(service_->labCasesDue(now_))) {
    ids.append(l.labCase.id);
    names.append(l.patientName);
  }
  EXPECT_EQ(ids, (QStringList{"l-late", "l-progress", "l-same-a", "l-same-b", "l-day7"}));
  EXPECT_EQ(names.first(), "Sara Ahmadi");
}

TEST_F(FrontDeskWorklistsTest, UnconfirmedVisitsOfTheRestOfTodayAndTheNextThreeDays) {
  seed([this](OperationsSeed& s) {
    s.patient({"p1", "Sara", "", "active", DateTime::utc(2020, 1, 1), {}, QStringLiteral(" 0912 ")});
    s.patient({"blank", "Blank", "Phone", "active", DateTime::utc(2020, 1, 1), {}, QStringLiteral("  ")});
    s.patient({"arch", "A", "Archived", "archived"});
    // A visit that starts exactly at now_ is no longer upcoming; the one a minute later, sent, is
    // the first on the list.
    s.visit({"at-now", "p1", now_});
    s.visit({"later", "p1", at(2026, 12, 21, 23, 59)});
    // The last day is 21 December up to its end, so 23:59 is in and this midnight is out.
    s.visit({"day4", "p1", at(2026, 12, 22, 0, 0)});
    SeedVisit checkedIn{"checked-in", "p1", at(2026, 12, 19, 9)};
    checkedIn.visitStatus = "checked_in";
    s.visit(checkedIn);
    // The patient's refusal outweighs the visit's confirmed state, so this visit stays on the
    // list, and the stored decline is reported as declined. The next visit has the same state
    // without a refusal and drops off.
    SeedVisit declined{"declined", "blank", at(2026, 12, 19, 10)};
    declined.confirmation = "decline";
    declined.visitStatus = "confirmed";
    s.visit(declined);
    SeedVisit confirmedFlow{"confirmed-flow", "p1", at(2026, 12, 19, 11)};
    confirmedFlow.visitStatus = "confirmed";
    s.visit(confirmedFlow);
    SeedVisit cancelled{"cancelled", "p1", at(2026, 12, 19, 12)};
    cancelled.status = "Cancelled";
    s.visit(cancelled);
    // Unlike the lab cases, a visit of an archived patient is still listed.
    s.visit({"archived", "arch", at(2026, 12, 20, 9)});
    s.visit({"demo", "demo-9", at(2026, 12, 20, 9)});
    SeedVisit sent{"sent", "p1", at(2026, 12, 18, 10, 1)};
    sent.confirmation = "sent";
    s.visit(sent);
  });
  const auto list = runTask(service_->upcomingUnconfirmed(now_));
  QStringList ids, confirmations;
  for (const UnconfirmedAppointment& u : list) {
    ids.append(u.appointmentId);
    confirmations.append(u.confirmation);
  }
  EXPECT_EQ(ids, (QStringList{"sent", "declined", "archived", "later"}));
  EXPECT_EQ(confirmations, (QStringList{"sent", "declined", "unconfirmed", "unconfirmed"}));
  // Phones are trimmed, and one made of spaces alone comes back as no phone rather than as an
  // empty string.
  EXPECT_EQ(list[0].phone, QStringLiteral("0912"));
  EXPECT_EQ(list[1].phone, std::nullopt);
  EXPECT_EQ(list[2].patientName, "A Archived");
}

// The names and phones of a worklist are read for its own patients, in
// slices: more patients than one slice binds, each with their own name and
// phone; a deleted patient keeps the row without either, as before.
TEST_F(FrontDeskWorklistsTest, UnconfirmedVisitsOfMorePatientsThanOneSliceKeepTheirNamesAndPhones) {
  // Two full slices and a third of 7, so both the joins between slices and a part-filled last one
  // are exercised.
  constexpr int kPatients = 2 * int(analytics_sql::kIdsPerQuery) + 7;
  seed([](OperationsSeed& s) {
    for (int i = 0; i < kPatients; ++i) {
      // Padded to four digits, so that ids sort as text in the same order as their numbers.
      const QString id = QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0'));
      s.patient({id,
                 QStringLiteral("First%1").arg(i),
                 QStringLiteral("Last%1").arg(i),
                 "active",
                 DateTime::utc(2020, 1, 1),
                 {},
                 QStringLiteral("0912%1").arg(i),
                 {},
                 i == 5});
      // Visits start a minute apart, which makes the list's order the order of i. From 19 December
      // 08:00 to the window's end lie 64 hours, or 3840 minutes; a larger kPatients would push the
      // last visits out of the window.
      s.visit({QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0')), id,
               at(2026, 12, 19, 8).add(std::chrono::minutes(i))});
    }
    // Not on the list: no visit in the window.
    s.patient({"quiet", "Q", "Quiet", "active", DateTime::utc(2020, 1, 1), {}, QStringLiteral("0999")});
  });
  const auto list = runTask(service_->upcomingUnconfirmed(now_));
  // Stops the test on a short list, since the loop below indexes up to kPatients.
  ASSERT_EQ(list.size(), size_t(kPatients));
  for (int i = 0; i < kPatients; ++i) {
    SCOPED_TRACE(i);
    const UnconfirmedAppointment& u = list[size_t(i)];
    EXPECT_EQ(u.patientId, QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')));
    // Patient 5 is the deleted one: the visit keeps its place and patient id, with an empty name
    // and no phone.
    EXPECT_EQ(u.patientName, i == 5 ? QString() : QStringLiteral("First%1 Last%1").arg(i));
    EXPECT_EQ(u.phone, i == 5 ? std::nullopt : std::optional<QString>(QStringLiteral("0912%1").arg(i)));
  }
}

TEST_F(FrontDeskWorklistsTest, WaitlistAndLeads) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.patient({"arch", "A", "Archived", "archived"});
    s.patient({"gone", "Gone", "Patient", "active", DateTime::utc(2020, 1, 1), {}, {}, {}, true});
    // Urgent goes first even without a date; the others follow by their preferred day.
    s.request("r-urgent-nodate", "p1", "urgent");
    s.request("r-deleted", "gone", "urgent");
    s.request("r-tomorrow", "", "normal", "staff", "Ali", "Pain", day(2026, 12, 19));
    s.request("r-archived", "arch");
    // No such patient is stored and no name was given, so the patient id itself is shown. A
    // deleted or archived patient's request is dropped instead.
    s.request("r-missing", "ghost", "normal", "staff", {}, {}, day(2026, 12, 25));
    s.request("r-public-reason", "", "normal", "public", {}, "Cleaning", day(2026, 12, 30));
    s.request("r-public-patient", "p1", "normal", "public", {}, {}, day(2026, 12, 20));
    // Urgent with a capital is not taken as urgent: the request is placed by its date, fourth, and
    // the leads below report it as not urgent.
    s.request("r-capital", "", "Urgent", "public", "Mina", "Check", day(2026, 12, 21));
    s.request("r-booked", "", "urgent", "public", "Done", "x", std::nullopt, "booked");
  });
  QStringList ids, names;
  for (const WaitlistEntry& e : runTask(service_->waitlist())) {
    ids.append(e.requestId);
    names.append(e.displayName);
  }
  EXPECT_EQ(ids, (QStringList{"r-urgent-nodate", "r-tomorrow", "r-public-patient", "r-capital", "r-missing",
                              "r-public-reason"}));
  // A patient's own name comes first, then the name given with the request, then the reason, as in
  // Cleaning.
  EXPECT_EQ(names, (QStringList{"Sara Ahmadi", "Ali", "Sara Ahmadi", "Mina", "ghost", "Cleaning"}));
  QStringList leads;
  // Leads are public requests with no patient attached, so r-public-patient is on the waitlist but
  // not here.
  for (const WaitlistEntry& e : runTask(service_->leads())) {
    leads.append(e.requestId);
    EXPECT_TRUE(e.fromPublic);
    EXPECT_FALSE(e.urgent);
  }
  EXPECT_EQ(leads, (QStringList{"r-capital", "r-public-reason"}));
}

// Today is the first of the thirty days, so 16 January is the last one in and 17 January is out. A
// coverage already expired is listed only while somebody it covers has a visit coming.
TEST_F(FrontDeskWorklistsTest, ExpiringCoveragesOfTheNextThirtyDays) {
  seed([](OperationsSeed& s) {
    s.patient({"p29", "Day", "TwentyNine"});
    s.patient({"p30", "Day", "Thirty"});
    s.patient({"ptoday", "Expires", "Today"});
    s.patient({"old-coming", "Old", "Coming"});
    s.patient({"old-idle", "Old", "Idle"});
    s.patient({"gone", "Gone", "Patient", "active", DateTime::utc(2020, 1, 1), {}, {}, {}, true});
    s.patient({"head", "Head", "Holder", "archived", DateTime::utc(2020, 1, 1), {}, {}, QStringLiteral("f1")});
    s.patient({"kid", "Kid", "Member", "active", DateTime::utc(2020, 1, 1), {}, {}, QStringLiteral("f1")});
    s.patient({"dad", "Dad", "NotHead", "active", DateTime::utc(2020, 1, 1), {}, {}, QStringLiteral("f1")});
    s.family("f1", QStringLiteral("head"));
    s.coverage("c29", "p29", "x", day(2027, 1, 16));
    s.coverage("c30", "p30", "x", day(2027, 1, 17));
    s.coverage("ctoday", "ptoday", "x", day(2026, 12, 18));
    s.coverage("c-old-coming", "old-coming", "x", day(2025, 12, 1));
    s.coverage("c-old-idle", "old-idle", "x", day(2025, 12, 1));
    s.coverage("c-gone", "gone", "x", day(2026, 12, 20));
    s.coverage("c-head", "head", "x", day(2026, 12, 10), true);
    // Same date and flag as c-head, and kid is coming here too, but dad is not the head of f1, so
    // the coverage is left out.
    s.coverage("c-dad", "dad", "x", day(2026, 12, 10), true);
    s.visit({"v1", "old-coming", at(2026, 12, 30, 9)});
    SeedVisit declined{"v2", "old-idle", at(2026, 12, 30, 9)};
    // A declined visit does not count as coming, which leaves old-idle's expired coverage off the
    // list.
    declined.confirmation = "declined";
    s.visit(declined);
    s.visit({"v3", "kid", at(2026, 12, 20, 9)});
  });
  InsuranceExpiryWorklist worklist(*db_);
  const auto list = runTask(worklist.list(now_));
  QStringList ids;
  // An exclamation mark stands for expired, so one comparison checks order and state; a coverage
  // that ends today is not expired yet.
  for (const ExpiringCoverage& e : list) ids.append(e.coverage.id + (e.expired ? "!" : ""));
  EXPECT_EQ(ids, (QStringList{"c-old-coming!", "c-head!", "ctoday", "c29"}));
  EXPECT_EQ(list[1].membersComing, (QStringList{"Kid Member"}));
  // Its patient is coming in person, so no other member is named, and the map below has no key for
  // it.
  EXPECT_TRUE(list[0].membersComing.isEmpty());
  EXPECT_EQ(OperationsRules::expiringFamilyMembersComing(list).keys(), (QList<QString>{"c-head"}));
}

// Payments are told apart by id: claim- and its reversal rev-claim- are taken, while pr-1 and the
// capitalised Claim-2 are not. p1 is never stored, so neither read needs the patient's row.
TEST_F(FrontDeskWorklistsTest, ClaimPaymentsAndClaimsWithoutPayer) {
  seed([](OperationsSeed& s) {
    s.ledger("claim-1", "p1", "Payment", 100, DateTime::utc(2026, 12, 1));
    s.ledger("rev-claim-1", "p1", "Payment", -100, DateTime::utc(2026, 12, 2));
    s.ledger("pr-1", "p1", "Payment", 50, DateTime::utc(2026, 12, 1));
    s.ledger("rev-pr-1", "p1", "Payment", -50, DateTime::utc(2026, 12, 1));
    s.ledger("Claim-2", "p1", "Payment", 50, DateTime::utc(2026, 12, 1));
  });
  // A payer of spaces alone counts as missing, just like NULL.
  sql("INSERT INTO insurance_claims (id, patient_id, claim_date, procedures_list, payer_id, clinic_id, updated_at) "
      "VALUES ('k1', 'p1', 0, '[]', '   ', 'clinic-1', 0), ('k2', 'p1', 0, '[]', NULL, 'clinic-1', 0), "
      "('k3', 'p1', 0, '[]', 'payer', 'clinic-1', 0)");
  InsuranceReceivablesReads reads(*db_);
  QStringList payments;
  for (const LedgerEntry& e : runTask(reads.claimPayments())) payments.append(e.id);
  // The order of the rows is not part of what is checked, so it is fixed here before comparing.
  std::sort(payments.begin(), payments.end());
  EXPECT_EQ(payments, (QStringList{"claim-1", "rev-claim-1"}));
  QStringList claims;
  for (const InsuranceClaim& c : runTask(reads.claimsWithoutPayer())) claims.append(c.id);
  std::sort(claims.begin(), claims.end());
  EXPECT_EQ(claims, (QStringList{"k1", "k2"}));
}

}  // namespace
}  // namespace qiv::test
