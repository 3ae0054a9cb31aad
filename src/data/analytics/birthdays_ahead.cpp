#include "data/analytics/birthdays_ahead.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "data/analytics/analytics_sql.h"
#include "data/local/birthday_key.h"
#include "data/local/connection.h"
#include "domain/reminders/birthdays.h"

#include <QDate>
#include <utility>
#include <vector>

namespace qiv {
namespace {

// Days looked at before the month ahead and after it (at most three of a
// Jalali birthday's drift and one of the store's key, with room).
constexpr int kBirthdaySlackDays = 7;

}  // namespace

QList<Patient> patientsBornNearTheMonthAhead(Connection& c, const DateTime& now) {
  const DateTime::Fields f = ClinicClock::today(now).fields();
  const QDate today(f.year, f.month, f.day);
  const int first = birthdayKeyOf(today.addDays(-kBirthdaySlackDays));
  const int last = birthdayKeyOf(today.addDays(kBirthdayHorizonDays + kBirthdaySlackDays));
  // Across the end of February the stretch is two ranges of keys.
  std::vector<std::pair<int, int>> ranges;
  if (first <= last) {
    ranges.emplace_back(first, last);
  } else {
    ranges.emplace_back(first, 365);
    ranges.emplace_back(0, last);
  }
  const QString sql = QStringLiteral(
                          "SELECT id, date_of_birth, status FROM patients WHERE deleted = 0 "
                          "AND date_of_birth IS NOT NULL AND %1 BETWEEN ? AND ?")
                          .arg(QLatin1String(kBirthdayKeySql));
  QList<Patient> born;
  for (const auto& [from, to] : ranges)
    c.query(sql, {qint64(from), qint64(to)}, [&born](const ResultRow& r) {
      Patient p;
      p.id = r.text(0);
      p.dateOfBirth = SyncDate::nearestDay(analytics_sql::instantAt(r, 1));
      p.status = PatientStatus::normalize(r.text(2));
      born.append(std::move(p));
    });
  return born;
}

}  // namespace qiv
