/*
 * Checks how a time zone name is trimmed and matched against a set of known names, then that the
 * device's own zone is empty or in the real database.
 */
#include "core/utils/device_timezone.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// UTC and the 65-letter name are in the set and still come out empty, so being known is not
// enough. Case counts as well: asia/tehran is refused.
TEST(DeviceTimezoneTest, OnlyANameTheDatabaseHoldsIsTheDevicesZone) {
  const QString longName(65, QLatin1Char('A'));
  const QSet<QString> known{QStringLiteral("Asia/Tehran"), QStringLiteral("UTC"), longName};
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("  Asia/Tehran \n"), QStringLiteral("Asia/Tehran")},
      {QStringLiteral("utc"), QString()},
      {QStringLiteral("UTC"), QString()},
      {QStringLiteral("Europe/Atlantis"), QString()},
      {QStringLiteral("asia/tehran"), QString()},
      {QStringLiteral("   "), QString()},
      {longName, QString()},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(normalizeTimezone(name, known), expected) << name.toStdString();
}

TEST(DeviceTimezoneTest, TheDatabaseKnowsTheZonesAndTheDevicesZoneIsOneOfThemOrNone) {
  const QSet<QString> names = DeviceTimezone::knownNames();
  EXPECT_TRUE(names.contains(QStringLiteral("Asia/Tehran")));
  const QString device = DeviceTimezone::resolve();
  EXPECT_TRUE(device.isEmpty() || names.contains(device)) << device.toStdString();
}

}  // namespace
}  // namespace qiv
