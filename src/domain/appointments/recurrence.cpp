#include "domain/appointments/recurrence.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"

#include <QDate>
#include <algorithm>

namespace qiv {

QString SeriesFrequency::normalize(const std::optional<QString>& value) {
  const QString v = value ? value->trimmed().toLower() : QString();
  if (v == daily || v == monthly) return v;
  return weekly;
}

namespace {

// The base's calendar date moved by n Gregorian months, its day clamped to the month's length.
QDate addGregorianMonths(const DateTime& base, int n) {
  const int total = base.month() - 1 + n;
  const int year = base.year() + total / 12;
  const int month = total % 12 + 1;
  const int length = QDate(year, month, 1).daysInMonth();
  return QDate(year, month, std::min(base.day(), length));
}

QDate addJalaliMonths(const DateTime& base, int n) {
  const JalaliDate from = JalaliDate::fromDateTime(base);
  const int total = from.month - 1 + n;
  JalaliDate to{from.year + total / 12, total % 12 + 1, 1};
  to.day = std::min(from.day, to.monthLength());
  return to.toGregorian();
}

}  // namespace

QList<DateTime> seriesOccurrences(int count, const std::optional<QString>& frequency, int interval, bool jalali,
                                  const DateTime& start) {
  count = std::clamp(count, 1, 60);
  const QString f = SeriesFrequency::normalize(frequency);
  const int step = std::max(interval, 1);
  const DateTime base = ClinicClock::wall(start);
  QList<DateTime> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    DateTime wall;
    if (f == SeriesFrequency::monthly) {
      const QDate d = jalali ? addJalaliMonths(base, step * i) : addGregorianMonths(base, step * i);
      wall = DateTime::local(d.year(), d.month(), d.day(), base.hour(), base.minute());
    } else {
      const int days = (f == SeriesFrequency::daily ? 1 : 7) * step * i;
      wall = DateTime::local(base.year(), base.month(), base.day() + days, base.hour(), base.minute());
    }
    out << ClinicClock::instant(wall);
  }
  return out;
}

}  // namespace qiv
