/*
 * Works out what to offer at the end of a visit, from nothing but the values passed in. On the
 * plan side, endOfVisitLineOf reduces each item to what matters and nextPlanVisitAfter searches
 * the result. endOfVisitOffers calls none of the other functions: it takes their kind of answer
 * ready-made in the facts and weighs it against the rights.
 */
#include "domain/follow_ups/end_of_visit_offers.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "domain/appointments/visit_rules.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/status_codes.h"
#include "domain/follow_ups/follow_up_catalog.h"

#include <cmath>

namespace qiv {

bool endsVisit(const QString& fromStatus, const QString& toStatus) {
  // Going from "completed" to "checked_out" gives false, since the visit had already ended.
  return VisitStatus::countsAsCompleted(toStatus) && !VisitStatus::countsAsCompleted(fromStatus);
}

std::optional<int> nextPlanVisitAfter(int visit, const QList<EndOfVisitPlanLine>& lines) {
  std::optional<int> next;
  // After visit 1, open lines at 4 and then 2 give 4 first and 2 in the end; an open line at visit
  // 1 itself never qualifies.
  for (const EndOfVisitPlanLine& l : lines)
    if (!l.done && !l.declined && l.visit > visit && (!next || l.visit < *next)) next = l.visit;
  return next;
}

EndOfVisitPlanLine endOfVisitLineOf(const TreatmentPlanItem& item) {
  const bool started = item.status == u"In-Progress" || item.status == u"Completed";
  // Any other stored text, empty included, becomes "Undecided", which keeps the line open because
  // only "Declined" closes it here.
  const QString acceptance = started ? QStringLiteral("Accepted")
                             : item.acceptance == u"Accepted" || item.acceptance == u"Declined"
                                 ? item.acceptance
                                 : QStringLiteral("Undecided");
  // Filled by position as declined, done, visit: swapping the two flags would still compile.
  return {acceptance == u"Declined", item.status == u"Completed", item.visitNumber};
}

std::optional<int> nextPlanVisitOf(const Appointment& ending, const std::vector<TreatmentPlanItem>& lines) {
  if (!ending.planId) return std::nullopt;
  QList<EndOfVisitPlanLine> views;
  for (const TreatmentPlanItem& item : lines) views.append(endOfVisitLineOf(item));
  return nextPlanVisitAfter(ending.visitNumber.value_or(1), views);
}

bool hasUpcomingVisit(const QList<Appointment>& appointments, const QString& endingId, const DateTime& now) {
  const DateTime today = ClinicClock::today(now);
  const DateTime startOfToday = ClinicClock::dayStart(today);
  for (const Appointment& a : appointments) {
    if (a.id == endingId) continue;
    // Whole clinic days are compared, so another visit later today does not count as upcoming.
    if (calendarDate(ClinicClock::dayOf(a.startTime)) <= calendarDate(today)) continue;
    if (visitStillComing(a.confirmationStatus, a.startTime, startOfToday, visitStateOf(a.status, a.visitStatus)))
      return true;
  }
  return false;
}

QList<EndOfVisitOffer> endOfVisitOffers(const EndOfVisitFacts& facts, bool canBook, bool canSeeProfile,
                                        bool canFollowUp, bool canSeeLedger) {
  QList<EndOfVisitOffer> out;
  if (canBook && !facts.hasUpcoming) {
    if (facts.nextPlanVisit) out << EndOfVisitOffer::bookNext;
    else out << EndOfVisitOffer::book << EndOfVisitOffer::recall;
  }
  // A balance that is not a number offers no payment.
  if (canSeeLedger && !std::isnan(facts.balance) && facts.balance > 0.005) out << EndOfVisitOffer::pay;
  if (canSeeProfile && facts.hasCareSheet) out << EndOfVisitOffer::careSheet;
  if (canFollowUp) out << EndOfVisitOffer::followUp;
  return out;
}

}  // namespace qiv
