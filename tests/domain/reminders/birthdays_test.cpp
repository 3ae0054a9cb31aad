/*
 * Checks which patients upcomingBirthdays lists for a given moment, in the Jalali and in the
 * Gregorian calendar. The tables feed it one patient at a time at the clinic's noon and check
 * date, days away and age; a further test covers filtering and sorting. The clinic's time zone is
 * shared state, so the fixture sets it before each test and resets it afterwards.
 */
#include "domain/reminders/birthdays.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

class UpcomingBirthdaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void TearDown() override { ClinicClock::setZoneProvider({}); }
  // Noon on the clinic's wall clock of the given day.
  static DateTime clinicNoon(const QDate& day) {
    // Takes the fields as the clinic's wall clock, so "today" in the tests is the clinic's day.
    return ClinicClock::instant(DateTime::local(day.year(), day.month(), day.day(), 12, 0));
  }
  static Patient born(const QString& id, const QDate& date, const QString& first = QStringLiteral("P"),
                      const QString& status = QStringLiteral("active")) {
    Patient p;
    p.id = id;
    p.firstName = first;
    p.status = status;
    p.dateOfBirth = DateTime::local(date.year(), date.month(), date.day());
    return p;
  }
};

struct BirthdayCase {
  const char* name;
  QDate today;
  QDate birth;
  std::optional<QDate> next;  // none: not within 30 days
  // Rows without a next date leave these two at 0; the loops move on before comparing them.
  int daysAway = 0;
  int turnsAge = 0;
};

// 1399 and 1403 have a 30 Esfand and 1404 doesn't, so there the birthday moves back to the 29th:
// 28 days after 1 Esfand, at age 1404 - 1399 = 5. The Nowruz row comes to 9 days left in Esfand
// plus 5, so 14.
TEST_F(UpcomingBirthdaysTest, JalaliBirthdaysKeepTheirJalaliDay) {
  const auto j = [](int y, int m, int d) { return JalaliDate{y, m, d}.toGregorian(); };
  const BirthdayCase cases[] = {
      {"30 Esfand in a common year falls on 29 Esfand", j(1404, 12, 1), j(1399, 12, 30), j(1404, 12, 29), 28, 5},
      {"30 Esfand in a leap year stays", j(1403, 12, 1), j(1399, 12, 30), j(1403, 12, 30), 29, 4},
      {"today", j(1404, 7, 10), j(1370, 7, 10), j(1404, 7, 10), 0, 34},
      {"yesterday is next year's", j(1404, 7, 10), j(1370, 7, 9), std::nullopt},
      {"30 days away is listed", j(1404, 7, 10), j(1370, 8, 10), j(1404, 8, 10), 30, 34},
      {"31 days away is not", j(1404, 7, 10), j(1370, 8, 11), std::nullopt},
      {"across Nowruz into the next Jalali year", j(1404, 12, 20), j(1370, 1, 5), j(1405, 1, 5),
       int(JalaliDate{1405, 1, 5}.julianDay() - JalaliDate{1404, 12, 20}.julianDay()), 35},
  };
  for (const BirthdayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<UpcomingBirthday> found =
        upcomingBirthdays({born(QStringLiteral("p"), c.birth)}, true, clinicNoon(c.today));
    if (!c.next) {
      EXPECT_TRUE(found.isEmpty());
      continue;
    }
    // Stops the test before found[0] would be read from an empty list.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].date, DateTime::local(c.next->year(), c.next->month(), c.next->day()));
    EXPECT_EQ(found[0].daysAway, c.daysAway);
    EXPECT_EQ(found[0].turnsAge, c.turnsAge);
  }
}

// A missing leap day moves forward here, to 1 March, where the Jalali calendar moves it back. From
// 15 February 2027 that is 13 days to the 28th plus one, so 14, and the age is 2027 - 2000 = 27.
TEST_F(UpcomingBirthdaysTest, GregorianBirthdaysRollTheLeapDayOver) {
  const BirthdayCase cases[] = {
      {"29 February in a common year is 1 March", QDate(2027, 2, 15), QDate(2000, 2, 29), QDate(2027, 3, 1), 14, 27},
      {"29 February in a leap year stays", QDate(2028, 2, 15), QDate(2000, 2, 29), QDate(2028, 2, 29), 14, 28},
      {"today", QDate(2026, 12, 19), QDate(1990, 12, 19), QDate(2026, 12, 19), 0, 36},
      {"into the new year", QDate(2026, 12, 19), QDate(1990, 1, 2), QDate(2027, 1, 2), 14, 37},
      {"30 days away is listed", QDate(2026, 3, 1), QDate(1990, 3, 31), QDate(2026, 3, 31), 30, 36},
      {"31 days away is not", QDate(2026, 3, 1), QDate(1990, 4, 1), std::nullopt},
      {"yesterday is next year's", QDate(2026, 3, 1), QDate(1990, 2, 28), std::nullopt},
  };
  for (const BirthdayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<UpcomingBirthday> found =
        upcomingBirthdays({born(QStringLiteral("p"), c.birth)}, false, clinicNoon(c.today));
    if (!c.next) {
      EXPECT_TRUE(found.isEmpty());
      continue;
    }
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].date, DateTime::local(c.next->year(), c.next->month(), c.next->day()));
    EXPECT_EQ(found[0].daysAway, c.daysAway);
    EXPECT_EQ(found[0].turnsAge, c.turnsAge);
  }
}

// The archived, non_patient and demo- entries have their birthday today, so they would head the
// list if they got through. Inactive patients do count. Amy and Zed share 12 May and are given in
// reverse, which shows that the name settles a tie.
TEST_F(UpcomingBirthdaysTest, OnlyWorkingPatientsBySoonestThenName) {
  const QDate today(2026, 5, 10);
  Patient noDate = born(QStringLiteral("no-date"), today);
  noDate.dateOfBirth.reset();
  const QList<Patient> patients{
      born(QStringLiteral("zed"), QDate(1980, 5, 12), QStringLiteral("Zed")),
      born(QStringLiteral("amy"), QDate(1981, 5, 12), QStringLiteral("Amy")),
      born(QStringLiteral("soon"), QDate(1990, 5, 11), QStringLiteral("Soon"), QStringLiteral("inactive")),
      born(QStringLiteral("archived"), QDate(1990, 5, 10), QStringLiteral("Archived"), QStringLiteral("archived")),
      born(QStringLiteral("lead"), QDate(1990, 5, 10), QStringLiteral("Lead"), QStringLiteral("non_patient")),
      born(QStringLiteral("demo-1"), QDate(1990, 5, 10), QStringLiteral("Demo")),
      noDate,
  };
  for (bool jalali : {false, true}) {
    SCOPED_TRACE(jalali ? "Jalali" : "Gregorian");
    QStringList ids;
    for (const UpcomingBirthday& b : upcomingBirthdays(patients, jalali, clinicNoon(today))) ids.append(b.patient.id);
    EXPECT_EQ(ids, (QStringList{"soon", "amy", "zed"}));
  }
}

// Surrounding blanks and a region after fa make no difference.
TEST(JalaliBirthdaysChoiceTest, PersianOrEmptyLocalesCountInJalali) {
  EXPECT_TRUE(jalaliBirthdays(QString()));
  EXPECT_TRUE(jalaliBirthdays(QStringLiteral("fa")));
  EXPECT_TRUE(jalaliBirthdays(QStringLiteral(" fa-IR ")));
  EXPECT_FALSE(jalaliBirthdays(QStringLiteral("en-US")));
  EXPECT_FALSE(jalaliBirthdays(QStringLiteral("ar")));
}

}  // namespace
}  // namespace qiv
