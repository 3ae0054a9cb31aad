#include "domain/reminders/birthdays.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"
#include "core/utils/text_helpers.h"
#include "domain/patients/patient_records.h"

#include <QDate>
#include <algorithm>

namespace qiv {
namespace {

// The Gregorian date of the birthday in `year`; 29 February rolls over to
// 1 March in a common year.
QDate gregorianBirthday(const QDate& dob, int year) { return QDate(year, dob.month(), 1).addDays(dob.day() - 1); }

// The same for the Jalali calendar: 30 Esfand falls on the 29th in a common year.
QDate jalaliBirthday(const JalaliDate& dob, int year) {
  JalaliDate d{year, dob.month, 1};
  d.day = std::min(dob.day, d.monthLength());
  return d.toGregorian();
}

}  // namespace

bool jalaliBirthdays(const QString& locale) {
  const QString l = locale.trimmed().toLower();
  return l.isEmpty() || l.startsWith(u"fa");
}

QList<UpcomingBirthday> upcomingBirthdays(const QList<Patient>& patients, bool jalali,
                                          const std::optional<DateTime>& now) {
  const QDate today = calendarDate(ClinicClock::today(now));
  const JalaliDate todayJalali = JalaliDate::fromGregorian(today);
  QList<UpcomingBirthday> out;
  for (const Patient& p : patients) {
    if (!p.dateOfBirth || isDemoId(p.id) || !PatientStatus::inWorkingSet(p.status)) continue;
    const QDate dob = calendarDate(*p.dateOfBirth);
    if (!dob.isValid()) continue;
    QDate next;
    int age = 0;
    const JalaliDate born = JalaliDate::fromGregorian(dob);
    if (jalali && jalaliYearSupported(born.year) && jalaliYearSupported(todayJalali.year + 1)) {
      int year = todayJalali.year;
      next = jalaliBirthday(born, year);
      if (next < today) next = jalaliBirthday(born, ++year);
      age = year - born.year;
    } else {
      int year = today.year();
      next = gregorianBirthday(dob, year);
      if (next < today) next = gregorianBirthday(dob, ++year);
      age = year - dob.year();
    }
    // Counted on the dates alone: a change of the clocks shifts nothing.
    const qint64 days = today.daysTo(next);
    if (days > kBirthdayHorizonDays) continue;
    out.append({p, DateTime::local(next.year(), next.month(), next.day()), int(days), age});
  }
  std::stable_sort(out.begin(), out.end(), [](const UpcomingBirthday& a, const UpcomingBirthday& b) {
    if (a.daysAway != b.daysAway) return a.daysAway < b.daysAway;
    return compareCollated((a.patient.firstName + u' ' + a.patient.lastName).trimmed(),
                           (b.patient.firstName + u' ' + b.patient.lastName).trimmed()) < 0;
  });
  return out;
}

}  // namespace qiv
