#pragma once

// The time rules of booking a visit: where a new booking starts, whether a
// date-time names a slot or only a day, how far the date picker reaches,
// whether a start lies in the past, and which dates of a booking run into
// another visit or fall on a day the clinic is closed. Wall times are the
// clinic's wall clock (ClinicClock::wall); instants become wall times and
// back only through ClinicClock.

#include "domain/appointments/visit_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// One date of a booking that needs a second look.
struct BookingDateIssue {
  DateTime date;  // the start of the visit concerned
  std::optional<AppointmentClash> clash;
  bool closedDay = false;
  // The visits around it could not be read, so nothing was checked for it.
  bool unreadable = false;
  // On an open day, the visit starts before the clinic opens or ends after it closes.
  bool outsideHours = false;
  // The visits holding its chair over its span, which booking anyway books it over.
  QStringList chairHolders = {};
};

class BookingRules {
 public:
  // Weekday 1 = Monday to 7 = Sunday.
  using WorkingDayTest = std::function<bool(int weekday)>;
  // The visits starting from `from` until `to` (instants).
  using VisitsLoader = std::function<QCoro::Task<QList<Appointment>>(DateTime from, DateTime to)>;

  // Minutes since midnight of a wall time, rounded up to the quarter hour;
  // any seconds count as a started minute.
  static int ceilMinute(const DateTime& wall);
  // The wall time on the day of `day` at `minutes` since midnight.
  static DateTime at(const DateTime& day, int minutes);

  // The proposed start of a new booking, as a wall time. Today gives the
  // next quarter hour of an open shift, or the next working day's opening
  // when the day is over or closed; any other day gives its opening hour.
  static DateTime defaultStart(const std::vector<Shift>& shifts, int openingHour,
                               const std::optional<DateTime>& preferredDay, const DateTime& nowWall,
                               const WorkingDayTest& worksOn);
  // A time of day to the minute (not midnight, no seconds): a slot, not a day.
  static bool carriesSlotTime(const DateTime& t);
  // First and last day the booking date picker offers (midnights).
  static std::pair<DateTime, DateTime> pickerBounds(const DateTime& initialDay, const DateTime& nowWall);
  // Before the start of the clinic clock's current quarter hour.
  static bool isInPast(const DateTime& start, const DateTime& now);
  // The time the proposed visit would hold its chair; none when it holds none.
  static std::optional<HeldSpan> heldSpan(const DateTime& end, const DateTime& now, const DateTime& start,
                                          const QString& status);

  // Where the visits that may hold a chair over a span start: from the
  // clinic day before the span's until its end, so that a visit of the
  // evening before that runs past midnight is read with the span's own day
  // and the morning after.
  static std::pair<DateTime, DateTime> overlapWindow(const DateTime& start, const DateTime& end);

  struct IssueQuery {
    bool checkClosedDays = true;
    VisitsLoader loadVisits;
    QString excludeId;  // the visit being edited never clashes with itself
    int lengthMinutes = 60;
    DateTime now;
    QString operatoryId;
    QString patientId;
    std::optional<QString> providerId;
    QList<DateTime> starts;  // instants, in order
    QString status;
    WorkingDayTest worksOn;
    // The clinic's opening and closing hours (checked with the closed days);
    // none: any hour is open.
    std::optional<std::pair<int, int>> openHours;
  };
  // The dates that clash, fall on a closed day or outside the open hours, in
  // the order of the starts; one read of the overlap window per start that
  // holds a chair.
  static QCoro::Task<QList<BookingDateIssue>> findIssues(IssueQuery query);
};

}  // namespace qiv
