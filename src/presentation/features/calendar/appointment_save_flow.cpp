/*
 * Turns the booking form's values into a save request, or into nothing when a check stops the
 * save. checkThenSave drives it: visitTimes settles start and end, occurrenceStarts spreads the
 * start over a series, BookingRules::findIssues looks for trouble on those dates, and only then is
 * the request filled. Questions and messages go out through the callbacks in
 * AppointmentSaveServices, so no widget is touched here. Nothing is kept between calls, and the
 * page is asked again whether it is still shown before the flow goes on from a wait.
 */
#include "presentation/features/calendar/appointment_save_flow.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "domain/appointments/recurrence.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "presentation/features/schedule/schedule_week.h"

namespace qiv {

DateTime AppointmentSaveFlow::combine(const DateTime& day, const QTime& time) {
  // Straight from the date and the time of day: a clinic time the device's
  // clocks skip is kept as typed.
  return ClinicClock::instantAt(QDate(day.year(), day.month(), day.day()), QTime(time.hour(), time.minute()));
}

// The pair is not validated: a new booking from 10:00 to 09:00 comes back with its end before its
// start, and checkThenSave has to refuse it.
std::pair<DateTime, DateTime> AppointmentSaveFlow::visitTimes(const AppointmentFormSnapshot& form) {
  if (const std::optional<Appointment>& opened = form.existing) {
    // The times as the editor opened them keep the stored instants: a status
    // change, a cancel or a new note never moves a visit (its seconds, or an
    // end past midnight) nor is refused by its times.
    if (form.date == ClinicClock::dayOf(opened->startTime) &&
        form.startTime == ClinicClock::timeOf(opened->startTime) &&
        form.endTime == ClinicClock::timeOf(opened->endTime))
      return {opened->startTime, opened->endTime};
  }
  const DateTime start = combine(form.date, form.startTime);
  DateTime end = combine(form.date, form.endTime);
  // A visit that already ran past midnight keeps its end on the next day when
  // its times are changed; any other visit ends on the day it starts, at the
  // latest at its midnight.
  const bool atMidnight = form.endTime == QTime(0, 0) && form.startTime != QTime(0, 0);
  // 23:00 to 00:00 ends at the next day's midnight, 60 minutes later. A stored visit from 23:30 to
  // 00:30 whose end becomes 01:00 ends at 01:00 the next day. A new booking from 00:00 to 00:00
  // stays at zero length and is refused later.
  if (!end.isAfter(start) && (atMidnight || mayEndNextDay(form.existing)))
    end = combine(ScheduleWeek::addDays(form.date, 1), form.endTime);
  return {start, end};
}

// A visit that ends exactly at midnight counts too, because that instant belongs to the next day.
// A new booking gives false.
bool AppointmentSaveFlow::mayEndNextDay(const std::optional<Appointment>& existing) {
  return existing && ClinicClock::dayOf(existing->endTime).isAfter(ClinicClock::dayOf(existing->startTime));
}

QString AppointmentSaveFlow::pastMidnightReason(bool fa, const QTime& start, int minutes) {
  const QString length = MoneyContext(fa).localDigits(QString::number(minutes));
  const QString from = bookingTimeOfDayText(start, fa);
  return fa ? QStringLiteral(
                  "%1 دقیقه از ساعت %2 از نیمه‌شب می‌گذرد: نوبت در همان روزی که شروع می‌شود تمام "
                  "می‌شود. مدت کوتاه‌تر یا ساعت شروع زودتری انتخاب کنید.")
                  .arg(length, from)
            : QStringLiteral(
                  "%1 minutes from %2 would run past midnight: a visit ends on the day it starts. "
                  "Choose a shorter length or an earlier start.")
                  .arg(length, from);
}

QList<DateTime> AppointmentSaveFlow::occurrenceStarts(const AppointmentFormSnapshot& form) {
  const DateTime start = visitTimes(form).first;
  if (!form.frequency || form.existing) return {start};
  return seriesOccurrences(form.count, form.frequency, form.interval, form.fa, start);
}

QString AppointmentSaveFlow::roleNotice(bool fa) {
  return fa ? QStringLiteral(
                  "نقش شما می‌تواند برنامهٔ زمانی را ببیند اما نمی‌تواند آن را تغییر دهد. برای رزرو، "
                  "جابه‌جایی یا لغو نوبت از مالک یا مدیر بخواهید.")
            : QStringLiteral(
                  "Your role can see the schedule but not change it. Ask an owner or manager to book, "
                  "move or cancel.");
}

QCoro::Task<std::optional<SaveAppointment>> AppointmentSaveFlow::checkThenSave(AppointmentFormSnapshot form,
                                                                               AppointmentSaveServices s) {
  const bool fa = form.fa;
  // Captures s by reference, which holds across the waits because the coroutine took its
  // parameters by value. A missing stillShown counts as shown.
  const auto shown = [&s] { return !s.stillShown || s.stillShown(); };
  // Must come first: the query and the request below dereference patientId without another test.
  if (!form.patientId || form.patientId->isEmpty()) {
    s.notice(fa ? QStringLiteral("لطفاً یک بیمار انتخاب کنید.") : QStringLiteral("Please select a patient."), false);
    co_return std::nullopt;
  }
  const auto [start, end] = visitTimes(form);
  // A length chosen past midnight is refused with what was chosen, never cut
  // to the day's last minute.
  if (!end.isAfter(start) && form.lengthMinutes > 0 &&
      form.startTime.hour() * 60 + form.startTime.minute() + form.lengthMinutes > 24 * 60) {
    // 23:30 with 60 minutes gives 1410 + 60 = 1470, more than 1440, so the message names the
    // length. 23:00 with 60 gives exactly 1440 and is not refused here.
    s.notice(pastMidnightReason(fa, form.startTime, form.lengthMinutes), true);
    co_return std::nullopt;
  }
  if (!end.isAfter(start)) {
    s.notice(
        fa ? QStringLiteral(
                 "ساعت پایان باید بعد از ساعت شروع باشد: نوبت در همان روزی که شروع می‌شود "
                 "تمام می‌شود.")
           : QStringLiteral("The end time must be after the start time: a visit ends on the day it starts."),
        true);
    co_return std::nullopt;
  }
  const DateTime now = s.now();
  // An edit that keeps its start is not asked about the past, so a note can still be added to
  // yesterday's visit.
  const bool moved = !form.existing || !form.existing->startTime.isAtSameMomentAs(start);
  if (moved && BookingRules::isInPast(start, now)) {
    const bool yes = co_await s.confirmPast(start);
    if (!yes || !shown()) co_return std::nullopt;
  }
  const QList<DateTime> starts = occurrenceStarts(form);
  // The difference counts microseconds, and the division drops spare seconds: 2,730,000,000 gives
  // 45 minutes.
  const int length = int(end.difference(start).count() / 60'000'000);
  // Moving a visit from 10:00 to 11:00 on the same day does not raise the closed-day question
  // again.
  const bool closedDays = !form.existing || ClinicClock::dayOf(start) != ClinicClock::dayOf(form.existing->startTime);

  BookingRules::IssueQuery query;
  query.checkClosedDays = closedDays;
  query.loadVisits = s.loadVisits;
  // Leaves the edited visit out of the search, as its own stored times would otherwise overlap the
  // new ones.
  query.excludeId = form.existing ? form.existing->id : QString();
  query.lengthMinutes = length;
  query.now = now;
  query.operatoryId = form.operatoryId;
  query.patientId = *form.patientId;
  query.providerId = form.providerId;
  query.starts = starts;
  query.status = form.status;
  query.worksOn = s.worksOn;
  if (s.openHours) query.openHours = s.openHours();
  const QList<BookingDateIssue> issues = co_await BookingRules::findIssues(query);
  if (!shown()) co_return std::nullopt;
  std::optional<QString> accepted;
  if (!issues.isEmpty()) {
    const BookingDateIssue& only = issues.first();
    // The short question names no date and needs a clash to show. One bad date in a series, or a
    // closed day without a clash, therefore goes to the list.
    const bool single = starts.size() == 1 && issues.size() == 1 && only.clash && !only.closedDay && !only.unreadable;
    bool yes = false;
    if (single) yes = co_await s.confirmDouble(*only.clash);
    else yes = co_await s.confirmIssues(issues);
    if (!yes) co_return std::nullopt;
    // Booked over its chair's clashes on purpose: no double booking to flag later.
    QStringList over;
    for (const BookingDateIssue& issue : issues) over += issue.chairHolders;
    accepted = AppointmentConflict::acceptedText(over);
  }
  if (!shown()) co_return std::nullopt;
  // Asked last, since the right to write may change while a question is open. A missing canWrite
  // refuses, unlike a missing stillShown.
  if (!s.canWrite || !s.canWrite()) {
    s.notice(roleNotice(fa), true);
    co_return std::nullopt;
  }
  SaveAppointment request;
  request.existing = form.existing;
  request.patientId = *form.patientId;
  request.start = start;
  request.end = end;
  request.operatoryId = form.operatoryId;
  request.notes = form.notes;
  request.status = VisitStatus::toLegacy(form.status);
  request.providerId = form.providerId;
  request.planId = form.planId;
  request.visitNumber = form.visitNumber;
  request.typeCode = form.typeCode;
  request.clashesAccepted = accepted;
  request.sendReminder = s.sendReminder && s.sendReminder();
  if (form.frequency && !form.existing) {
    request.frequency = form.frequency;
    request.interval = form.interval;
    request.count = form.count;
  }
  request.jalali = fa;
  co_return request;
}

}  // namespace qiv
