// The birthdays page through the app's own wiring: opened from the palette,
// the month ahead counted on the clinic's calendar (Jalali for a Persian
// clinic), a card opening the patient, and the list read again on coming
// back after the date of birth changed.

#include "core/di/service_registry.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/jalali.h"
#include "core/utils/json.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "domain/reminders/birthdays.h"
#include "presentation/features/birthdays/birthdays_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/recalls/outreach_list.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace qiv::test {
namespace {

QString birthdaysWire(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

Json birthdaysPatient(const QString& id, const QString& clinic, const QString& first, const QDate& born,
                      const QString& status = QStringLiteral("active")) {
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"first_name", first},
              {"last_name", "Birthday"},
              {"status", status},
              {"date_of_birth", born.toString(Qt::ISODate)},
              {"created_at", birthdaysWire(DateTime::utc(2024, 1, 1))},
              {"updated_at", birthdaysWire(DateTime::now())},
              {"deleted", false}};
}

TEST(BirthdaysAppTest, TheMonthsBirthdaysOnTheClinicsCalendar) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  const QString clinic = app.demoClinicId();
  runTask(registry.get<SyncEngine>().syncNow());
  // The demo clinic writes Persian, so its birthdays are Jalali ones.
  ASSERT_TRUE(jalaliBirthdays(ClinicConfig::instance().defaultLocale));
  const DateTime today = ClinicClock::today();
  const JalaliDate j = JalaliDate::fromGregorian(calendarDate(today));
  // Born on today's Jalali day 30 years ago (the Gregorian day differs), and
  // some days later 8 years ago.
  const QDate todayBorn = JalaliDate{j.year - 30, j.month, j.day}.toGregorian();
  const auto jalaliYearsAgo = [&](int years, int daysLater) {
    const JalaliDate later = JalaliDate::fromJulianDay(j.julianDay() + daysLater);
    return JalaliDate{later.year - years, later.month, later.day}.toGregorian();
  };
  BackendStandIn& backend = app.backend();
  backend.putRow("patients", birthdaysPatient("bd-today", clinic, "Tara", todayBorn));
  backend.putRow("patients", birthdaysPatient("bd-soon", clinic, "Omid", jalaliYearsAgo(8, 10)));
  backend.putRow("patients", birthdaysPatient("bd-archived", clinic, "Gone", todayBorn, "archived"));
  runTask(registry.get<SyncEngine>().syncNow());
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);

  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Birthdays")}, QStringLiteral("/birthdays")));
  auto* page = app.pageAs<BirthdaysPage>();
  ASSERT_TRUE(page);
  const auto ours = [&] {
    QStringList ids;
    for (const QString& id : page->list()->shownIds())
      if (id.startsWith(u"bd-")) ids.append(id);
    return ids;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ours().size() == 2; }));
  EXPECT_EQ(ours(), (QStringList{"bd-today", "bd-soon"}));
  WorklistCard* todays = page->list()->cardOf("bd-today");
  ASSERT_TRUE(todays->trailing());
  EXPECT_EQ(todays->trailing()->objectName(), u"todayChip");
  EXPECT_TRUE(todays->subtitleText().endsWith(u"Turns 30"));
  EXPECT_TRUE(page->list()->cardOf("bd-soon")->subtitleText().contains(u"In 10 days"));
  app.shootEveryLook(QStringLiteral("birthdays"), QStringLiteral("month"));
  page = app.pageAs<BirthdaysPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ours().size() == 2; }));

  // The card opens the patient; the birthday is moved meanwhile, and coming
  // back shows the list as it now stands.
  QTest::mouseClick(page->list()->cardOf("bd-soon")->surface(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/patients/bd-soon")));
  ASSERT_TRUE(app.pageAs<PatientProfilePage>());
  auto& patients = registry.get<PatientRepository>();
  std::optional<Patient> soon = runTask(patients.getPatientById(QStringLiteral("bd-soon")));
  ASSERT_TRUE(soon);
  const QDate later = jalaliYearsAgo(8, 45);
  soon->dateOfBirth = DateTime::local(later.year(), later.month(), later.day());
  runTask(patients.savePatient(*soon, true));
  ASSERT_TRUE(app.router().pop());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/birthdays")));
  page = app.pageAs<BirthdaysPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ours() == QStringList{"bd-today"}; }));
}

}  // namespace
}  // namespace qiv::test
