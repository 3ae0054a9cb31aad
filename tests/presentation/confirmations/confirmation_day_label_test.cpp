#include "presentation/features/confirmations/confirmation_day_label.h"
#include "core/utils/clinic_clock.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

struct DayCase {
  const char* zone;
  DateTime now;    // clinic wall time
  DateTime start;  // clinic wall time
  bool faTexts, persian;
  QString label;
};

TEST(ConfirmationDayLabelTest, DaysAreCountedOnTheClinicCalendar) {
  const auto wall = [](int y, int m, int d, int h, int min = 0) { return DateTime::local(y, m, d, h, min); };
  const DayCase cases[] = {
      {"Asia/Tehran", wall(2026, 12, 29, 8), wall(2026, 12, 29, 23, 30), false, false, "Today"},
      {"Asia/Tehran", wall(2026, 12, 29, 23, 50), wall(2026, 12, 30, 0, 10), false, false, "Tomorrow"},
      {"Asia/Tehran", wall(2026, 12, 29, 8), wall(2026, 12, 30, 9), true, true, QStringLiteral("فردا")},
      {"Asia/Tehran", wall(2026, 12, 29, 8), wall(2026, 12, 31, 9), false, false, "Thu, Dec 31"},
      // The next Gregorian year is named.
      {"Asia/Tehran", wall(2026, 12, 29, 8), wall(2027, 1, 1, 9), false, false, "Fri, Jan 1, 2027"},
      // Persian: the last day of Esfand 1404 without its year, the first of Farvardin 1405 with it.
      {"Asia/Tehran", wall(2026, 3, 18, 10), wall(2026, 3, 20, 10), true, true, QStringLiteral("جمعه ۲۹ اسفند")},
      {"Asia/Tehran", wall(2026, 3, 18, 10), wall(2026, 3, 21, 10), true, true, QStringLiteral("شنبه ۱ فروردین ۱۴۰۵")},
      // The calendar of the labels follows `persian`, the words of today and tomorrow the texts.
      {"Asia/Tehran", wall(2026, 3, 18, 10), wall(2026, 3, 19, 10), false, true, "Tomorrow"},
      // Across the spring change of clocks two calendar days are 47 hours: still two days.
      {"America/New_York", wall(2026, 3, 7, 23, 30), wall(2026, 3, 9, 0, 30), false, false, "Mon, Mar 9"},
      {"America/New_York", wall(2026, 10, 31, 23, 30), wall(2026, 11, 1, 23, 30), false, false, "Tomorrow"},
  };
  for (const DayCase& c : cases) {
    const QString zone = QString::fromLatin1(c.zone);
    ClinicClock::setZoneProvider([zone] { return zone; });
    EXPECT_EQ(confirmationDayLabel(c.faTexts, ClinicClock::instant(c.start), c.persian, ClinicClock::instant(c.now)),
              c.label)
        << c.zone << " " << c.start.toQDateTime().toString(Qt::ISODate).toStdString();
  }
  ClinicClock::setZoneProvider({});
}

}  // namespace
}  // namespace qiv::test
