/*
 * Derives what the today page shows from one board and an instant, keeping no state between calls.
 * Visit statuses pass through normalize() before they are compared, so raw spellings on the board
 * never decide a case by themselves. The sorted list from schedule() is what the two line
 * functions expect, and allClear() reads the result of alerts(), so both see the same permitted
 * set.
 */
#include "presentation/features/today/today_view_model.h"

#include "core/utils/clinic_clock.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"

#include <algorithm>

namespace qiv {

// The order of the tests matters: live is also 0 on an empty day, so total has to be asked first.
// With total 4 and live 0 everything fell through; with live 3 and seen 3 the day is complete.
DayHeadline DayPulse::headline() const {
  if (total == 0) return DayHeadline::noneScheduled;
  if (live == 0) return DayHeadline::allFellThrough;
  if (isComplete()) return DayHeadline::complete;
  return DayHeadline::progress;
}

QList<TodayAppointment> TodayView::schedule(const TodayBoard& board) {
  QList<TodayAppointment> sorted = board.appointments;
  // Stable, so visits with the same start keep the board's order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TodayAppointment& a, const TodayAppointment& b) { return a.startTime < b.startTime; });
  return sorted;
}

// A declined visit counts at once, even before its start. Otherwise the limit is 30 minutes after
// the start, inclusive: a 09:00 visit counts from 09:30, not at 09:29.
bool TodayView::isNotArriving(const TodayAppointment& visit, const DateTime& now) {
  const QString status = VisitStatus::normalize(visit.visitStatus);
  if (status != VisitStatus::scheduled && status != VisitStatus::confirmed) return false;
  if (ConfirmationStatus::normalize(visit.confirmationStatus) == u"declined") return true;
  return !now.isBefore(visit.startTime.add(std::chrono::minutes(30)));
}

DayPulse TodayView::pulse(const TodayBoard& board, const DateTime& now) {
  DayPulse p;
  p.total = int(board.appointments.size());
  // Each live visit lands in exactly one of the five counters, so they add up to live. A status no
  // branch knows ends in stillToCome.
  for (const TodayAppointment& v : board.appointments) {
    const QString s = VisitStatus::normalize(v.visitStatus);
    if (s == VisitStatus::noShow || s == VisitStatus::cancelled) continue;
    ++p.live;
    if (s == VisitStatus::completed || s == VisitStatus::checkedOut) ++p.seen;
    else if (s == VisitStatus::inChair) ++p.inChair;
    else if (s == VisitStatus::arrived) ++p.waiting;
    else if (isNotArriving(v, now)) ++p.notArriving;
    else ++p.stillToCome;
  }
  // longestWait starts at zero, so an arrival stamped later than now gives a negative wait and is
  // ignored.
  for (const TodayAppointment& v : board.appointments) {
    if (VisitStatus::normalize(v.visitStatus) != VisitStatus::arrived || !v.arrivedAt) continue;
    const Micros wait = now.difference(*v.arrivedAt);
    if (wait > p.longestWait) p.longestWait = wait;
  }
  return p;
}

// Needs visits in start order. With starts at 9, 10 and 11, at 10:00 sharp the answer is 2, since
// a visit starting now is not after it.
int TodayView::nowLineIndex(const QList<TodayAppointment>& visits, const DateTime& now) {
  for (int i = 0; i < visits.size(); ++i)
    if (visits[i].startTime.isAfter(now)) return i;
  return int(visits.size());
}

// The line is shown only between two visits, never above the first or below the last.
bool TodayView::showsNowLine(const QList<TodayAppointment>& visits, const DateTime& now) {
  if (visits.size() < 2) return false;
  const int i = nowLineIndex(visits, now);
  return i > 0 && i < visits.size();
}

bool TodayView::dayRolledOver(const DateTime& openedOn, const DateTime& now) {
  return ClinicClock::dayOf(openedOn) != ClinicClock::dayOf(now);
}

QList<TodayAlert> TodayView::alerts(const TodayBoard& board, const AllowsLocation& allows) {
  using K = TodayAlertKey;
  QList<TodayAlert> all{
      {K::overdueReminders, board.overdueReminders, QStringLiteral("/reminders"), false, true},
      // Urgent: the waitlist's urgent requests and the patients whose interview answers are urgent now.
      {K::urgentRequests, board.urgentRequests + board.urgentInterviews,
       board.urgentInterviews > 0 ? QStringLiteral("/alerts") : QStringLiteral("/waitlist"), false, true},
      {K::remindersDueToday, board.remindersDueToday, QStringLiteral("/reminders"), false, false},
      {K::unconfirmedSoon, board.unconfirmedSoon, QStringLiteral("/confirmations"), false, false},
  };
  if (board.followUps) all.append({K::followUpsDue, board.followUps->due, QStringLiteral("/follow-ups"), false, false});
  all.append({
      {K::recallsDue, board.recallsDue, QStringLiteral("/recalls"), false, false},
      {K::insuranceExpiring, board.insuranceExpiring, QStringLiteral("/patients/:id/insurance"), true, false},
      {K::waitingRequests, board.waitingRequests, QStringLiteral("/waitlist"), false, false},
      {K::labCasesDue, board.labCasesDue, QStringLiteral("/lab-cases-due"), false, false},
      {K::lowStockItems, board.lowStockItems, QStringLiteral("/inventory"), false, false},
      {K::birthdaysSoon, board.birthdaysSoon, QStringLiteral("/birthdays"), false, false},
  });
  QList<TodayAlert> kept;
  // An empty allows function keeps every alert.
  for (const TodayAlert& a : all)
    if (!allows || allows(a.route)) kept.append(a);
  // Urgency counts only with something to do: an urgent alert at 0 ranks 2, below a plain one with
  // 3, which ranks 1.
  const auto rank = [](const TodayAlert& a) { return a.count <= 0 ? 2 : (a.urgent ? 0 : 1); };
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const TodayAlert& a, const TodayAlert& b) { return rank(a) < rank(b); });
  return kept;
}

bool TodayView::allClear(const TodayBoard& board, const AllowsLocation& allows) {
  const QList<TodayAlert> list = alerts(board, allows);
  return std::all_of(list.begin(), list.end(), [](const TodayAlert& a) { return a.count == 0; });
}

}  // namespace qiv
