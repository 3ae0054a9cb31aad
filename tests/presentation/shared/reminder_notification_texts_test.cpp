/*
 * Checks the words, route and channel of reminder notifications in English and Persian. The
 * fixture pins the clinic clock to Tehran through a static zone provider, so fixed UTC instants
 * turn into known wall times, and resets it after each test. Four tests hand a reminder, sometimes
 * with its visit time, straight to the text builder. One goes through the describer, which adds
 * the stored language and a visit lookup, and the last compares the stored form, which needs no
 * clock.
 */
#include "presentation/shared/records/reminder_notification_texts.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>

namespace qiv {
namespace {

const AppLocalizations& englishTexts() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& persianTexts() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

// Wraps the text in U+2068 (first strong isolate) and U+2069 (pop directional isolate), so a Latin
// title inside a Persian line keeps its own direction. Both marks are invisible, yet they count in
// every comparison below.
QString fsi(const QString& s) { return QChar(0x2068) + s + QChar(0x2069); }

// The clinic keeps Tehran's wall clock whatever the device's zone.
class ReminderTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  // The provider is static state: left in place, it would carry Tehran's zone into whatever test
  // runs next in the same process.
  void TearDown() override { ClinicClock::setZoneProvider({}); }

  static Reminder visitReminder(const QString& title, std::optional<QString> note = std::nullopt) {
    Reminder r;
    r.id = QStringLiteral("r1");
    r.patientId = QStringLiteral("p1");
    r.type = ReminderType::appointment;
    r.title = title;
    r.note = std::move(note);
    // Tehran is 3:30 ahead of UTC on this date, so 05:35 becomes 09:05.
    r.dueDate = DateTime::utc(2026, 3, 9, 5, 35);  // 09:05 in Tehran
    return r;
  }
};

TEST_F(ReminderTextsTest, AVisitReminderSaysWhenTheVisitIs) {
  const DateTime visit = DateTime::utc(2026, 3, 10, 6, 5);  // 09:35 in Tehran
  const DateTime wall = ClinicClock::wall(visit);
  // The spaces around the title are trimmed before it is compared with the automatic word, so the
  // body is left with the date and time alone. With no locale passed, the time is zero-padded and
  // carries no AM or PM, even though the 24-hour flag is false.
  const auto known = reminderNotificationText(englishTexts(), visitReminder(QStringLiteral(" Appointment ")), false,
                                              std::nullopt, visit);
  EXPECT_EQ(known.title, QStringLiteral("Appointment reminder"));
  EXPECT_EQ(known.body, AppDate::formatFor(wall, false) + QStringLiteral(" 09:35"));
  EXPECT_EQ(known.route, QStringLiteral("/patients/p1/reminders"));
  EXPECT_EQ(known.channelName, QStringLiteral("Reminders"));

  // The visit cannot be found: the reminder's own time, said to be that.
  const auto unknown =
      reminderNotificationText(englishTexts(), visitReminder(QStringLiteral("Appointment")), false, std::nullopt, {});
  // The expected date goes through the same formatter as the real one, so this pins the wording,
  // the order and the time, but not how a date is written. The empty title does not matter here,
  // as just the due date is read.
  EXPECT_EQ(unknown.body, QStringLiteral("Reminder time: ") +
                              AppDate::formatFor(ClinicClock::wall(visitReminder({}).dueDate), false) +
                              QStringLiteral(" 09:05"));

  // Only the exact automatic word is dropped.
  const auto kept = reminderNotificationText(englishTexts(), visitReminder(QStringLiteral(" appointment ")), false,
                                             std::nullopt, visit);
  // The comparison is case-sensitive: the lower-case word is trimmed but kept, and stands isolated
  // in front of the visit time.
  EXPECT_TRUE(kept.body->startsWith(fsi(QStringLiteral("appointment")) + QStringLiteral(" · ")));
}

TEST_F(ReminderTextsTest, PersianTextsWithPersianDigitsAndTheirJoiner) {
  Reminder r = visitReminder(QStringLiteral("Appointment"));
  const auto text = reminderNotificationText(persianTexts(), r, false, std::nullopt, std::nullopt);
  EXPECT_EQ(text.title, QStringLiteral("یادآوری نوبت"));
  EXPECT_TRUE(text.body->startsWith(QStringLiteral("زمان یادآوری: ")));
  EXPECT_TRUE(text.body->endsWith(QStringLiteral(" ۰۹:۰۵"))) << text.body->toStdString();
  // The escape is a zero width non-joiner. It cannot be seen in most editors, so a text without it
  // looks nearly the same and still fails here.
  EXPECT_EQ(text.channelName, QStringLiteral("یادآوری\u200Cها"));

  r.type = ReminderType::recall;
  r.title = QStringLiteral("Checkup");
  r.note = QStringLiteral("Call first");
  const auto recall = reminderNotificationText(persianTexts(), r, false, std::nullopt, std::nullopt);
  EXPECT_EQ(recall.title, QStringLiteral("موعد مراجعه"));
  // A recall shows its title and note and no time, although the due date is still set. Persian
  // joins the two with its own comma where English uses a middle dot.
  EXPECT_EQ(recall.body, fsi(QStringLiteral("Checkup")) + QStringLiteral("، ") + fsi(QStringLiteral("Call first")));
}

TEST_F(ReminderTextsTest, TitlesByTypeBodiesAndRoutes) {
  struct Case {
    ReminderType type;
    QString title;
    std::optional<QString> note;
    QString patientId;
    QString heading;
    std::optional<QString> body;
    QString route;
  };
  // The edge cases: a blank patient id counts as none and leads to the general list, a blank title
  // without a note gives no body at all, and "a b/c" is percent-encoded to a%20b%2Fc so that its
  // slash cannot split the route.
  const Case cases[] = {
      {ReminderType::recall, QStringLiteral("Checkup"), QStringLiteral("Bring x-rays"), QStringLiteral("p1"),
       QStringLiteral("Recall due"),
       fsi(QStringLiteral("Checkup")) + QStringLiteral(" · ") + fsi(QStringLiteral("Bring x-rays")),
       QStringLiteral("/patients/p1/reminders")},
      {ReminderType::labCase, QStringLiteral("Crown back"), std::nullopt, QStringLiteral(" "),
       QStringLiteral("Lab case due"), fsi(QStringLiteral("Crown back")), QStringLiteral("/reminders")},
      {ReminderType::custom, QStringLiteral("  "), std::nullopt, QString(), QStringLiteral("Reminder"), std::nullopt,
       QStringLiteral("/reminders")},
      {ReminderType::custom, QStringLiteral("Call"), std::nullopt, QStringLiteral("a b/c"), QStringLiteral("Reminder"),
       fsi(QStringLiteral("Call")), QStringLiteral("/patients/a%20b%2Fc/reminders")},
  };
  for (const Case& c : cases) {
    Reminder r;
    r.type = c.type;
    r.title = c.title;
    r.note = c.note;
    r.patientId = c.patientId;
    const auto text = reminderNotificationText(englishTexts(), r, false, std::nullopt, std::nullopt);
    EXPECT_EQ(text.title, c.heading);
    // Both sides are optionals, so an empty string would not pass where no body is expected.
    EXPECT_EQ(text.body, c.body);
    EXPECT_EQ(text.route, c.route);
  }
}

TEST_F(ReminderTextsTest, TheLanguagesTimeFormatFollowsTheTwentyFourHourChoice) {
  const DateTime visit = DateTime::utc(2026, 3, 10, 10, 35);  // 14:05 in Tehran
  const Reminder r = visitReminder(QStringLiteral("Appointment"));
  const std::optional<QLocale> english = QLocale(QLocale::English);
  EXPECT_TRUE(
      reminderNotificationText(englishTexts(), r, true, english, visit).body->endsWith(QStringLiteral(" 14:05")));
  // Once a locale is passed, the flag decides: the same 14:05 is written as 2:05 PM.
  EXPECT_TRUE(
      reminderNotificationText(englishTexts(), r, false, english, visit).body->endsWith(QStringLiteral("2:05 PM")));
}

TEST_F(ReminderTextsTest, TheDescriberReadsTheAlertLanguageAndFallsBackQuietly) {
  test::TempPreferences store;
  store.prefs().setString(QStringLiteral("app_locale"), QStringLiteral("fa"));
  int asked = 0;
  const ReminderDescriber describe = reminderNotificationDescriber(
      store.prefs(),
      [&asked](Reminder) -> QCoro::Task<std::optional<DateTime>> {
        ++asked;
        // The co_return below is never reached, but it makes the lambda a coroutine, so the
        // exception is stored in the task and surfaces when the task is awaited, not at the call.
        throw std::runtime_error("no visit");
        co_return std::nullopt;
      },
      []() -> bool { throw std::runtime_error("no clock setting"); });
  const ReminderNotificationText text = QCoro::waitFor(describe(visitReminder(QStringLiteral("Appointment"))));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(text.title, QStringLiteral("یادآوری نوبت"));
  EXPECT_TRUE(text.body->startsWith(QStringLiteral("زمان یادآوری: ")));

  Reminder custom = visitReminder(QStringLiteral("Call the lab"));
  custom.type = ReminderType::custom;
  // The describer built earlier now answers in English, so it must read the language at each call
  // and not once when it is made. The store therefore has to outlive it.
  store.prefs().setString(QStringLiteral("app_locale"), QStringLiteral("en"));
  EXPECT_EQ(QCoro::waitFor(describe(custom)).title, QStringLiteral("Reminder"));
  EXPECT_EQ(asked, 1);  // only visit reminders look for their visit
}

TEST(ReminderNotificationTextTest, TheStoredWordsAreTheReminderOwn) {
  Reminder r;
  r.title = QStringLiteral("Call");
  r.note = QStringLiteral("about the crown");
  r.patientId = QStringLiteral("p");
  // The title and note are taken as they are, without isolates or a heading by type, and the last
  // two values stay unset even though there is a patient id.
  EXPECT_EQ(ReminderNotificationText::stored(r),
            (ReminderNotificationText{QStringLiteral("Call"), QStringLiteral("about the crown"), std::nullopt,
                                      std::nullopt}));
}

}  // namespace
}  // namespace qiv
