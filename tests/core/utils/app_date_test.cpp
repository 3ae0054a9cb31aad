/*
 * Checks date text in English and Persian, from a date's own fields, from an instant read as the
 * clinic's day, and by a widget's locale, along with weekday labels and order. One case swaps the
 * device zone and the process-wide clinic zone provider, and clears the provider before it ends.
 */
#include "core/utils/app_date.h"

#include "core/utils/clinic_clock.h"
#include "device_zone.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QWidget>

namespace qiv {
namespace {

TEST(AppDateTest, FormatsInEachLanguage) {
  const DateTime nowruz = DateTime::local(2024, 3, 20);
  EXPECT_EQ(AppDate::formatFor(nowruz, false), QStringLiteral("Mar 20, 2024"));
  EXPECT_EQ(AppDate::formatFor(nowruz, false, true), QStringLiteral("Wednesday, March 20, 2024"));
  EXPECT_EQ(AppDate::formatFor(nowruz, true), QStringLiteral("۱ فروردین ۱۴۰۳"));
  EXPECT_EQ(AppDate::formatFor(nowruz, true, true), QStringLiteral("چهارشنبه ۱ فروردین ۱۴۰۳"));
  EXPECT_EQ(AppDate::formatFor(DateTime::local(2024, 3, 19), true, true), QStringLiteral("سه\u200cشنبه ۲۹ اسفند ۱۴۰۲"));
  // A UTC date is read by its own fields too.
  EXPECT_EQ(AppDate::formatFor(DateTime::utc(2025, 3, 20), true), QStringLiteral("۳۰ اسفند ۱۴۰۳"));
  EXPECT_EQ(AppDate::formatFor(DateTime::utc(2025, 1, 5), false), QStringLiteral("Jan 5, 2025"));
}

TEST(AppDateTest, FormatAtUsesTheClinicDay) {
  DeviceZone device("UTC");
  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  // Tehran is 3:30 ahead, so 21:00 UTC is 00:30 on 20 March there.
  const DateTime instant = DateTime::utc(2024, 3, 19, 21, 0);
  EXPECT_EQ(AppDate::formatAtFor(instant, true), QStringLiteral("۱ فروردین ۱۴۰۳"));
  EXPECT_EQ(AppDate::formatAtFor(instant, false), QStringLiteral("Mar 20, 2024"));
  // Without a provider the same instant reads as the UTC device's day, the 19th.
  ClinicClock::setZoneProvider(nullptr);
  EXPECT_EQ(AppDate::formatAtFor(instant, false), QStringLiteral("Mar 19, 2024"));
}

TEST(AppDateTest, ScreenLanguageDecidesPersian) {
  QWidget persian;
  persian.setLocale(QLocale(QStringLiteral("fa_IR")));
  // It sets no locale itself and takes its parent's.
  QWidget child(&persian);
  QWidget english;
  english.setLocale(QLocale(QStringLiteral("en_US")));
  EXPECT_TRUE(AppDate::isFa(&persian));
  EXPECT_TRUE(AppDate::isFa(&child));
  EXPECT_FALSE(AppDate::isFa(&english));
  EXPECT_EQ(AppDate::format(&child, DateTime::local(2024, 3, 20)), QStringLiteral("۱ فروردین ۱۴۰۳"));
  EXPECT_TRUE(AppDate::isFa(QLocale(QStringLiteral("fa_AF"))));
  // Deprecated codes read as their current language, which is not Persian.
  EXPECT_FALSE(AppDate::isFa(QLocale(QStringLiteral("iw"))));
  EXPECT_EQ(QLocale(QStringLiteral("iw")).language(), QLocale::Hebrew);
  // The language decides, not the country.
  EXPECT_FALSE(AppDate::isFa(QLocale(QStringLiteral("ar_IR"))));
}

TEST(AppDateTest, WeekdayLabelsAndOrder) {
  EXPECT_EQ(AppDate::weekdayShort(1, true), QStringLiteral("د"));
  EXPECT_EQ(AppDate::weekdayShort(7, false), QStringLiteral("Sun"));
  // Days run from 1 for Monday to 7 for Sunday; a number outside that gives an empty label.
  EXPECT_EQ(AppDate::weekdayShort(0, true), QString());
  EXPECT_EQ(AppDate::weekdayShort(8, false), QString());
  EXPECT_EQ(AppDate::weekdayOrder(true), (QList<int>{6, 7, 1, 2, 3, 4, 5}));
  EXPECT_EQ(AppDate::weekdayOrder(false), (QList<int>{7, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace qiv
