// The one-line summaries of the settings home.
#include "presentation/features/settings/settings_page_values.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_services.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const AppLocalizations& valueTexts(bool fa) {
  return lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                   : QLocale(QLocale::English, QLocale::UnitedStates));
}

// Days are numbered from 1 for Monday to 7 for Sunday and sorted by the week of the language,
// which starts on Saturday in Persian and on Sunday in English. So 6, 7, 1, 2, 3 is one run from
// Saturday to Wednesday in Persian, but Sunday to Wednesday plus a lone Saturday in English. Three
// days in a row become a range, two stay a list. Days 5 and 6 are not joined in Persian, as they
// end and begin the week.
TEST(SettingsSummaries, WorkingDaysRunInTheWeekOfTheInterface) {
  const struct {
    QList<int> days;
    bool fa;
    const char16_t* shown;
  } cases[] = {
      {{6, 7, 1, 2, 3}, true, u"شنبه تا چهارشنبه"},
      {{6, 7, 1, 2, 3}, false, u"Sun–Wed, Sat"},
      {{1, 3}, false, u"Mon, Wed"},
      {{1, 2}, false, u"Mon, Tue"},
      {{1, 2, 3}, false, u"Mon–Wed"},
      {{2, 1}, true, u"دوشنبه، سه‌شنبه"},
      {{}, false, u"Every day"},
      {{1, 2, 3, 4, 5, 6, 7}, true, u"همهٔ روزها"},
      {{5, 6}, true, u"شنبه، جمعه"},
  };
  // The text for a full week is handed in by the caller; an empty list of days gets it as well as
  // all seven.
  for (const auto& c : cases)
    EXPECT_EQ(weekdaysSummary(c.days, c.fa ? QStringLiteral("همهٔ روزها") : QStringLiteral("Every day"), c.fa),
              QString::fromUtf16(c.shown));
}

// A break counts when it ends after it starts. Both 0 to 0 and 14 to 13 leave the day in one
// piece, while 13 to 14 splits 08:00–19:00 into 08:00–13:00 and 14:00–19:00. Persian changes the
// digits and the comma as well.
TEST(SettingsSummaries, DayHoursShowTheBreakOnlyWhenThereIsOne) {
  const struct {
    int breakStart, breakEnd;
    bool fa;
    const char16_t* shown;
  } cases[] = {
      {0, 0, false, u"08:00–19:00"},
      {14, 13, false, u"08:00–19:00"},
      {13, 14, false, u"08:00–13:00, 14:00–19:00"},
      {13, 14, true, u"۰۸:۰۰–۱۳:۰۰، ۱۴:۰۰–۱۹:۰۰"},
  };
  for (const auto& c : cases) {
    ClinicSettings s;
    s.dayStartHour = 8;
    s.dayEndHour = 19;
    s.breakStartHour = c.breakStart;
    s.breakEndHour = c.breakEnd;
    EXPECT_EQ(dayHoursSummary(s, c.fa), QString::fromUtf16(c.shown));
  }
}

// Asks for one page's summary on a fixed device look, dark with text at 1.15, which is where
// "115%" comes from. Services are null and providers empty unless a check hands them in, so pages
// that need them can be seen without.
std::optional<QString> valueOf(SettingsPageId page, const ClinicSettings& s, bool fa,
                               const SettingsServices* services = nullptr, QList<Provider> providers = {}) {
  SettingsDeviceLook look;
  look.language = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  look.themeMode = ThemeModeSetting::dark;
  look.textScale = 1.15;
  return settingsPageValue(valueTexts(fa), page, providers, s, services, look);
}

// One clinic is changed step by step, and each check sees the changes made before it, so moving a
// check or a change can alter what the later ones expect. Fields not yet set show the defaults of
// ClinicSettings: 08:00 to 19:00, a recall after 6 months and overdue after 60 days.
TEST(SettingsSummaries, EachPageSaysItsValue) {
  ClinicSettings s;
  s.workingDays = {6, 7, 1, 2, 3};
  s.operatories = {QStringLiteral("Op 1")};
  // A name of blanks counts as no name, hence "Not set" for the clinic profile below.
  s.clinicName = QStringLiteral("   ");
  EXPECT_EQ(valueOf(SettingsPageId::hoursChairs, s, false), u"Sun–Wed, Sat · 08:00–19:00 · 1 chair");
  EXPECT_EQ(valueOf(SettingsPageId::hoursChairs, s, true), u"شنبه تا چهارشنبه، ۰۸:۰۰–۱۹:۰۰، ۱ یونیت");
  s.operatories.clear();
  // Sections count from zero, so 2 picks the chairs after the days and the hours. Zero takes the
  // plural.
  EXPECT_EQ(valueOf(SettingsPageId::hoursChairs, s, false)->section(u'·', 2).trimmed(), u"0 chairs");
  EXPECT_EQ(valueOf(SettingsPageId::clinicProfile, s, false), u"Not set");
  EXPECT_EQ(valueOf(SettingsPageId::patientMessages, s, false), u"Recall every 6 months");
  EXPECT_EQ(valueOf(SettingsPageId::patientMessages, s, true), u"یادآوری مراجعه هر ۶ ماه");
  // A single month drops its number: "every month", not "every 1 months".
  s.recallIntervalMonths = 1;
  EXPECT_EQ(valueOf(SettingsPageId::patientMessages, s, false), u"Recall every month");
  EXPECT_EQ(valueOf(SettingsPageId::moneyAlerts, s, false), u"Overdue after 60 days");
  EXPECT_EQ(valueOf(SettingsPageId::dataPrivacy, s, false), u"Export, audit log and demo data");
  EXPECT_EQ(valueOf(SettingsPageId::dataPrivacy, s, true),
            u"خروجی، گزارش فعالیت و داده‌های نمونه");
  EXPECT_EQ(valueOf(SettingsPageId::languageDisplay, s, false), u"English · Dark · 115%");
  EXPECT_EQ(valueOf(SettingsPageId::languageDisplay, s, true), u"فارسی، تیره، ۱۱۵٪");
  s.toothNumbering = QStringLiteral("universal");
  s.defaultLocale = QStringLiteral("fa");
  s.currencySymbol = QStringLiteral("تومان");
  // The clinic's language by its own name, the currency in the screen's words.
  EXPECT_EQ(valueOf(SettingsPageId::regionLanguage, s, false), u"فارسی · Toman · Universal");
  EXPECT_EQ(valueOf(SettingsPageId::regionLanguage, s, true), u"فارسی، تومان، یونیورسال");
  // A part without a value drops out together with its separator, so the line begins at the
  // currency.
  s.defaultLocale.reset();
  s.toothNumbering = QStringLiteral("fdi");
  EXPECT_EQ(valueOf(SettingsPageId::regionLanguage, s, false), u"Toman · FDI");
  // Toman has a word in each language; the euro sign is shown as it is stored.
  s.currencySymbol = QStringLiteral("€");
  EXPECT_EQ(valueOf(SettingsPageId::regionLanguage, s, true), u"€، FDI");
  EXPECT_EQ(valueOf(SettingsPageId::onlineBooking, s, true), u"خاموش");
  EXPECT_EQ(valueOf(SettingsPageId::notifications, s, false), std::nullopt) << "no alert preferences here";
  EXPECT_EQ(valueOf(SettingsPageId::helpAbout, s, false), std::nullopt) << "no update service here";

  // From here on the services are passed, which the lock and schedule pages need for their value.
  SettingsServices services;
  services.appLockOn = [] { return std::optional(true); };
  services.defaultProviderId = [] { return std::optional(QStringLiteral("p2")); };
  EXPECT_EQ(valueOf(SettingsPageId::screenLock, s, false, &services), u"On");
  Provider first;
  first.id = QStringLiteral("p1");
  first.name = QStringLiteral("Dr Sina");
  // The default provider is p2, but the list holds just p1. An id that matches no provider reads
  // as "All providers"; an empty list gives no value at all, and once p2 is in the list its name
  // is shown.
  EXPECT_EQ(valueOf(SettingsPageId::mySchedule, s, false, &services, {first}), u"All providers");
  EXPECT_EQ(valueOf(SettingsPageId::mySchedule, s, false, &services), std::nullopt);
  Provider second = first;
  second.id = QStringLiteral("p2");
  second.name = QStringLiteral("Dr Nika");
  EXPECT_EQ(valueOf(SettingsPageId::mySchedule, s, false, &services, {first, second}), u"Dr Nika");
}

}  // namespace
}  // namespace qiv
