// The end of a visit's pure decisions: which status changes end a visit, the
// next plan visit, another visit still coming, and the offers for the facts
// and the member's rights.

#include "domain/follow_ups/end_of_visit_offers.h"

#include "core/utils/clinic_clock.h"
#include "domain/charting/plan_ports.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using O = EndOfVisitOffer;

// Both ends of the change matter: the new status must be completed or checked_out and the old one
// must be neither. Going from completed to checked_out is thus not a second ending, which would
// otherwise raise the offers twice for one visit.
TEST(EndOfVisitOffers, OnlyAChangeIntoACompletedStateEndsAVisit) {
  struct Case {
    const char* from;
    const char* to;
    bool ends;
  };
  for (const Case c :
       {Case{"completed", "checked_out", false}, Case{"in_chair", "completed", true},
        Case{"arrived", "checked_out", true}, Case{"scheduled", "completed", true}, Case{"in_chair", "no_show", false},
        Case{"arrived", "cancelled", false}, Case{"checked_out", "in_chair", false}})
    EXPECT_EQ(endsVisit(QString::fromUtf8(c.from), QString::fromUtf8(c.to)), c.ends) << c.from << " -> " << c.to;
}

// Acceptance defaults to "Accepted", so a test line spells it out just where it departs from that.
TreatmentPlanItem line(int visit, const char* status, const char* acceptance = "Accepted") {
  TreatmentPlanItem item;
  item.visitNumber = visit;
  item.status = QString::fromUtf8(status);
  item.acceptance = QString::fromUtf8(acceptance);
  return item;
}

TEST(EndOfVisitOffers, TheNextPlanVisitSkipsDoneAndDeclinedLines) {
  Appointment visit;
  visit.id = QStringLiteral("a1");
  visit.planId = QStringLiteral("plan");
  visit.visitNumber = 1;
  std::vector<TreatmentPlanItem> lines{line(1, "Completed"), line(2, "Planned", "Declined"), line(3, "Planned"),
                                       line(4, "Planned")};
  EXPECT_EQ(nextPlanVisitOf(visit, lines), 3);
  lines[2].acceptance = QStringLiteral("Declined");
  EXPECT_EQ(nextPlanVisitOf(visit, lines), 4);
  lines[3].status = QStringLiteral("Completed");
  EXPECT_EQ(nextPlanVisitOf(visit, lines), std::nullopt);
  // Work started counts as accepted whatever the stored acceptance says.
  lines[2].status = QStringLiteral("In-Progress");
  // The lines carry over from the steps above: 3 is still marked declined and 4 is completed.
  // Starting the work on 3 is what brings it back.
  EXPECT_EQ(nextPlanVisitOf(visit, lines), 3);
  // Without a number the visit is the plan's first; without a plan there is none.
  visit.visitNumber.reset();
  EXPECT_EQ(nextPlanVisitOf(visit, {line(1, "Planned"), line(2, "Planned", "Undecided")}), 2);
  visit.planId.reset();
  EXPECT_EQ(nextPlanVisitOf(visit, lines), std::nullopt);
}

TEST(EndOfVisitOffers, AnotherVisitCountsWhenItLiesOnALaterDayAndIsStillComing) {
  // Now is fixed at 11:00, so the 16:00 visit below lies ahead in time but on the same day, which
  // separates a test by day from a test by hour.
  const DateTime now = ClinicClock::instant(DateTime::local(2031, 5, 20, 11, 0));
  auto visit = [](const char* id, const DateTime& start, const char* status, const char* confirmation) {
    Appointment a;
    a.id = QString::fromUtf8(id);
    a.startTime = ClinicClock::instant(start);
    a.visitStatus = QString::fromUtf8(status);
    a.confirmationStatus = QString::fromUtf8(confirmation);
    return a;
  };
  const Appointment ending = visit("end", DateTime::local(2031, 5, 20, 10), "completed", "confirmed");
  const Appointment laterToday = visit("today", DateTime::local(2031, 5, 20, 16), "scheduled", "confirmed");
  const Appointment tomorrow = visit("tomorrow", DateTime::local(2031, 5, 21, 9), "scheduled", "unconfirmed");
  // Both copies keep tomorrow's start, so the declined confirmation or the cancelled status is the
  // sole reason they do not count. The unconfirmed original does count.
  Appointment declined = tomorrow;
  declined.confirmationStatus = QStringLiteral("declined");
  Appointment cancelled = tomorrow;
  cancelled.visitStatus = QStringLiteral("cancelled");
  EXPECT_FALSE(hasUpcomingVisit({ending, laterToday}, ending.id, now)) << "a second visit the same day";
  EXPECT_TRUE(hasUpcomingVisit({ending, laterToday, tomorrow}, ending.id, now));
  EXPECT_FALSE(hasUpcomingVisit({ending, declined, cancelled}, ending.id, now));
  Appointment endingTomorrow = tomorrow;
  endingTomorrow.id = ending.id;
  EXPECT_FALSE(hasUpcomingVisit({endingTomorrow}, ending.id, now)) << "the ending visit itself never counts";
}

TEST(EndOfVisitOffers, TheOffersFollowTheFactsAndTheRights) {
  // These facts allow an offer of each kind tested here except book and recall, so what is missing
  // from a result below comes from a changed fact or a withheld right.
  EndOfVisitFacts facts;
  facts.nextPlanVisit = 2;
  facts.balance = 120;
  facts.hasCareSheet = true;
  EXPECT_EQ(endOfVisitOffers(facts, true, true, true, true),
            (QList<O>{O::bookNext, O::pay, O::careSheet, O::followUp}));
  EndOfVisitFacts upcoming = facts;
  upcoming.hasUpcoming = true;
  // A visit still to come takes away bookNext and leaves the other offers and their order alone.
  EXPECT_EQ(endOfVisitOffers(upcoming, true, true, true, true), (QList<O>{O::pay, O::careSheet, O::followUp}));
  EndOfVisitFacts noPlan = facts;
  noPlan.nextPlanVisit.reset();
  // With no next plan visit, book takes the place of bookNext and recall joins it, both under the
  // first right. The balance of 120 and the care sheet remain in the facts but bring nothing
  // without their rights.
  EXPECT_EQ(endOfVisitOffers(noPlan, true, false, false, false), (QList<O>{O::book, O::recall}));
  EXPECT_TRUE(endOfVisitOffers(facts, false, false, false, false).isEmpty());
  // A balance of half a hundredth or less is treated as nothing owed, while 0.01 is offered for
  // payment. Not-a-number must be tried as well, because comparisons such as greater-than are
  // false for it and a negated test would let it through.
  for (const double balance : {0.004, 0.005, std::nan("")}) {
    EndOfVisitFacts owed = noPlan;
    owed.balance = balance;
    EXPECT_FALSE(endOfVisitOffers(owed, false, false, false, true).contains(O::pay)) << balance;
  }
  noPlan.balance = 0.01;
  EXPECT_EQ(endOfVisitOffers(noPlan, false, false, false, true), QList<O>{O::pay});
}

}  // namespace
}  // namespace qiv::test
