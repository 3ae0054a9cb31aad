#include "domain/capture/sensor_driver_pages.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The setting as a deployment writes it: brands to https pages, each entry
// left out for a reason the start-up log names.
TEST(SensorDriverPagesTest, TheSettingGivesEachBrandItsHttpsPage) {
  QStringList skipped;
  const SensorDriverPages pages = SensorDriverPages::parse(
      QStringLiteral(" Vatech = https://drivers.example/vatech ;Dürr Dental=https://drivers.example/d%C3%BCrr?os=win\n"
                     "Handy=http://drivers.example/handy; =https://drivers.example/nobody; Suni;"
                     "Owandy=https://; Gendex=javascript:alert(1); ;Vatech=https://drivers.example/vatech-2"),
      &skipped);
  struct Case {
    const char* brand;
    const char* page;  // none: no page
  };
  const Case cases[] = {
      {"Vatech", "https://drivers.example/vatech-2"},  // a later entry of a brand wins
      {"vatech", "https://drivers.example/vatech-2"},  // case ignored
      {"Dürr Dental", "https://drivers.example/d%C3%BCrr?os=win"},
      {"DÜRR DENTAL", "https://drivers.example/d%C3%BCrr?os=win"},
      {"Handy", nullptr},   // plain http
      {"Suni", nullptr},    // no address
      {"Owandy", nullptr},  // no host
      {"Gendex", nullptr},  // another scheme
      {"Woodpecker", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brand);
    const std::optional<QUrl> page = pages.pageFor(QString::fromUtf8(c.brand));
    if (c.page) {
      ASSERT_TRUE(page);
      EXPECT_EQ(page->toString(QUrl::FullyEncoded), QString::fromUtf8(c.page));
    } else {
      EXPECT_FALSE(page);
    }
  }
  EXPECT_EQ(skipped.size(), 5) << skipped.join(u'|').toStdString();
  EXPECT_TRUE(skipped.first().startsWith(u"Handy=http://drivers.example/handy: ")) << skipped.first().toStdString();
}

TEST(SensorDriverPagesTest, NoSettingIsNoPages) {
  QStringList skipped;
  EXPECT_TRUE(SensorDriverPages::parse(QString(), &skipped).isEmpty());
  EXPECT_TRUE(SensorDriverPages::parse(QStringLiteral(" ; \n "), &skipped).isEmpty());
  EXPECT_TRUE(skipped.isEmpty());
  EXPECT_FALSE(SensorDriverPages().pageFor(QStringLiteral("Vatech")));
}

}  // namespace
}  // namespace qiv
