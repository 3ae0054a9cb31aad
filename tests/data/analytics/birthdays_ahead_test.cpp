#include "data/analytics/birthdays_ahead.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "core/utils/jalali.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/birthday_key.h"
#include "data/local/connection.h"
#include "domain/reminders/birthdays.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/operations_seed.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <memory>

namespace qiv::test {
namespace {

// The patients born on the days the birthdays' edges turn on, each also
// archived, as a non-patient record, deleted and as a demo row; one without
// a date of birth; and one born on every day of a leap year.
QList<SeedPatient> birthdayRoster() {
  const auto j = [](int y, int m, int d) { return JalaliDate{y, m, d}.toGregorian(); };
  const QDate edges[] = {
      QDate(2000, 2, 29),
      QDate(1999, 2, 28),
      QDate(1999, 3, 1),
      QDate(1990, 12, 31),
      QDate(1991, 1, 1),
      j(1399, 12, 30),  // 30 Esfand of a leap year
      j(1400, 12, 29),
      j(1370, 1, 1),
      j(1369, 12, 29),
      // Where a Jalali birthday's Gregorian day moves farthest from year to year.
      QDate(1903, 3, 1),
      QDate(1865, 2, 27),
      QDate(1997, 2, 28),
      // Before the epoch and before the common calendar's reform.
      QDate(1901, 1, 5),
      QDate(1200, 7, 4),
  };
  QList<SeedPatient> roster;
  const auto add = [&roster](const QString& id, const QDate& born, const QString& status = QStringLiteral("active"),
                             bool deleted = false) {
    roster.append(SeedPatient(id, QStringLiteral("P"), id, status, DateTime::utc(2020, 1, 1),
                              DateTime::local(born.year(), born.month(), born.day()), std::nullopt, std::nullopt,
                              deleted));
  };
  for (const QDate& born : edges) {
    const QString id = born.toString(Qt::ISODate);
    add(id, born);
    add(id + QStringLiteral("-inactive"), born, QStringLiteral("inactive"));
    add(id + QStringLiteral("-archived"), born, QStringLiteral("archived"));
    add(id + QStringLiteral("-lead"), born, QStringLiteral("non_patient"));
    add(id + QStringLiteral("-deleted"), born, QStringLiteral("active"), true);
    add(QStringLiteral("demo-") + id, born);
  }
  for (QDate d(2004, 1, 1); d.year() == 2004; d = d.addDays(1)) add(QStringLiteral("y-") + d.toString(Qt::ISODate), d);
  roster.append(SeedPatient(QStringLiteral("no-birth-date"), QStringLiteral("P"), QStringLiteral("Q")));
  return roster;
}

// The birthdays as the home counted them before: over every live patient.
QList<Patient> everyPatientBorn(Connection& c) {
  QList<Patient> born;
  c.query(QStringLiteral("SELECT id, date_of_birth, status FROM patients WHERE deleted = 0 "
                         "AND date_of_birth IS NOT NULL"),
          {}, [&born](const ResultRow& r) {
            Patient p;
            p.id = r.text(0);
            p.dateOfBirth = SyncDate::nearestDay(DateTime::fromMicrosecondsSinceEpoch(r.integer(1) * 1'000'000));
            p.status = PatientStatus::normalize(r.text(2));
            born.append(std::move(p));
          });
  return born;
}

// "id +days" of each birthday, in one order whatever order the rows came in.
QStringList birthdaysOf(const QList<Patient>& patients, bool jalali, const DateTime& now) {
  QStringList out;
  for (const UpcomingBirthday& b : upcomingBirthdays(patients, jalali, now)) {
    const DateTime::Fields f = b.date.fields();
    out << QStringLiteral("%1 +%2 %3 turns %4")
               .arg(b.patient.id)
               .arg(b.daysAway)
               .arg(QDate(f.year, f.month, f.day).toString(Qt::ISODate))
               .arg(b.turnsAge);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The store written and read on a device in the zone of the parameter; the
// clinic on Tehran's clock.
class BirthdaysAheadTest : public ::testing::TestWithParam<const char*> {
 protected:
  BirthdaysAheadTest() : device_(GetParam()) {}
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath(QStringLiteral("birthdays.db"))));
    const QList<SeedPatient> roster = birthdayRoster();
    runTask(db_->transaction([&roster](Connection& c) {
      OperationsSeed seed(c);
      for (const SeedPatient& p : roster) seed.patient(p);
    }));
  }
  void TearDown() override {
    runTask(db_->close());
    db_.reset();
    ClinicClock::setZoneProvider({});
  }
  static DateTime clinicNoon(const QDate& day) {
    return ClinicClock::instant(DateTime::local(day.year(), day.month(), day.day(), 12, 0));
  }

  DeviceZone device_;
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

// The store's key of a stored day is the day's own, or in zones far east of
// UTC the day before's.
TEST_P(BirthdaysAheadTest, TheStoresKeyIsTheDaysPlaceFromTheFirstOfMarch) {
  const struct {
    QDate day;
    int key;
  } cases[] = {
      {QDate(2001, 3, 1), 0},     {QDate(2000, 2, 28), 364}, {QDate(2000, 2, 29), 365},  {QDate(2001, 2, 28), 364},
      {QDate(1990, 12, 31), 305}, {QDate(1991, 1, 1), 306},  {QDate(1969, 12, 31), 305}, {QDate(1970, 1, 1), 306},
      {QDate(1903, 3, 1), 0},     {QDate(1200, 7, 4), 125},  {QDate(2100, 2, 28), 364},  {QDate(2400, 2, 29), 365},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(birthdayKeyOf(c.day), c.key);
    const qint64 stored = DateTime::local(c.day.year(), c.day.month(), c.day.day()).millisecondsSinceEpoch() / 1000;
    const qint64 key = onStore(*db_, [stored](Connection& conn) {
      return conn.scalar(QStringLiteral("SELECT %1 FROM (SELECT ? AS date_of_birth)").arg(kBirthdayKeySql), {stored})
          .toInteger();
    });
    // The day itself, or the day before where the device's midnight falls
    // more than twelve hours east of UTC (the zone's offset on that day).
    const int east = QDateTime(c.day, QTime(0, 0)).offsetFromUtc();
    EXPECT_EQ(key, east > 12 * 3600     ? birthdayKeyOf(c.day.addDays(-1))
                   : east <= -12 * 3600 ? birthdayKeyOf(c.day.addDays(1))
                                        : c.key)
        << east;
  }
}

// The few patients read through the index give the birthdays that every
// patient gives: around year ends, the ends of February and the Jalali new
// year, a birthday today, on the window's last day and one day past it, 29
// February and 30 Esfand, and with archived, non-patient, deleted and demo
// rows (the roster holds a patient born on every day of a leap year).
TEST_P(BirthdaysAheadTest, GiveWhatTheWholeRosterGives) {
  const auto j = [](int y, int m, int d) { return JalaliDate{y, m, d}.toGregorian(); };
  // Where a Jalali birthday's Gregorian day lies farthest from the day of birth's.
  const JalaliDate drifted = JalaliDate::fromGregorian(QDate(1903, 3, 1));
  const QDate driftedBirthday = j(1407, drifted.month, drifted.day);
  const struct {
    const char* name;
    QDate today;
    bool jalali;
    QString listed;  // a birthday the case is about, when it must be listed
    QString left;    // one that must not be
  } cases[] = {
      {"the year's last day", QDate(2027, 12, 31), false, "y-2004-12-31 +0", "y-2004-12-30 +"},
      {"across the year's end", QDate(2027, 12, 20), false, "y-2004-01-19 +30", "y-2004-01-20 +"},
      {"the year's first day", QDate(2028, 1, 1), false, "1991-01-01 +0", "1990-12-31 +"},
      {"29 February on the window's last day", QDate(2028, 1, 30), false, "2000-02-29 +30", "1999-03-01 +"},
      {"29 February one day past the window", QDate(2028, 1, 29), false, "y-2004-02-28 +30", "2000-02-29 +"},
      {"29 February today", QDate(2028, 2, 29), false, "2000-02-29 +0", "1999-02-28 +"},
      {"29 February falls on 1 March at the window's end", QDate(2027, 1, 30), false, "2000-02-29 +30",
       "y-2004-03-02 +"},
      {"the day after 29 February", QDate(2028, 3, 1), false, "1999-03-01 +0", "2000-02-29 +"},
      {"the Jalali year's last day", j(1406, 12, 29), true, "2021-03-20 +0", ""},
      {"across the Jalali new year", j(1406, 12, 10), true, "1991-03-21 +", ""},
      {"30 Esfand of a leap year today", j(1403, 12, 30), true, "2021-03-20 +0", ""},
      {"30 Esfand in a common year on the window's last day", j(1404, 11, 29), true, "2021-03-20 +30", ""},
      {"1 Farvardin today", j(1407, 1, 1), true, "1991-03-21 +0", ""},
      {"Jalali, 29 February of the leap year ahead", QDate(2028, 2, 10), true, "2000-02-29", ""},
      {"the farthest Jalali drift on the window's last day", driftedBirthday.addDays(-30), true, "1903-03-01 +30", ""},
      {"the farthest Jalali drift, Gregorian", driftedBirthday.addDays(-30), false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DateTime now = clinicNoon(c.today);
    const auto [expected, found] = onStore(*db_, [now, jalali = c.jalali](Connection& conn) {
      return std::pair(birthdaysOf(everyPatientBorn(conn), jalali, now),
                       birthdaysOf(patientsBornNearTheMonthAhead(conn, now), jalali, now));
    });
    EXPECT_EQ(found, expected);
    // The case is about what it says: its birthday is there, its neighbour not.
    const QString all = expected.join(u'|');
    if (!c.listed.isEmpty()) EXPECT_TRUE(all.contains(c.listed)) << all.toStdString();
    if (!c.left.isEmpty()) EXPECT_FALSE(all.contains(c.left)) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("-archived"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("-lead"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("-deleted"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("demo-"))) << all.toStdString();
    EXPECT_GE(expected.size(), 25);
  }
}

// The read goes through the index alone, never through the table.
TEST_P(BirthdaysAheadTest, ReadsTheIndexAlone) {
  const QString plan = onStore(*db_, [](Connection& c) {
    c.executeScript(QStringLiteral("ANALYZE"));
    QStringList steps;
    for (const auto& r : c.select(QStringLiteral("EXPLAIN QUERY PLAN SELECT id, date_of_birth, status FROM patients "
                                                 "WHERE deleted = 0 AND date_of_birth IS NOT NULL AND %1 BETWEEN ? "
                                                 "AND ?")
                                      .arg(kBirthdayKeySql),
                                  {qint64(10), qint64(50)})
                             .rows)
      steps << r[r.size() - 1].toText();
    return steps.join(u'\n');
  });
  EXPECT_TRUE(plan.contains(QStringLiteral("USING COVERING INDEX patients_birthday"))) << plan.toStdString();
  EXPECT_FALSE(plan.contains(QStringLiteral("SCAN TABLE"))) << plan.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DeviceZones, BirthdaysAheadTest,
                         ::testing::Values("America/Los_Angeles", "Asia/Tehran", "Pacific/Kiritimati",
                                           "Pacific/Pago_Pago"),
                         [](const auto& info) {
                           QString name = QString::fromLatin1(info.param).section(u'/', 1);
                           return name.remove(u'_').toStdString();
                         });

}  // namespace
}  // namespace qiv::test
