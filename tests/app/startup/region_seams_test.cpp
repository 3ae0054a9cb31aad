/*
 * Checks how a region's channel list is reduced to the one channel used for patients, and what
 * `registerRegionSeams` puts into a fresh registry for this build.
 */
#include "app/startup/region_seams.h"
#include "core/di/service_registry.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(RegionSeamsTest, TheSenderFollowsTheRegionsChannelsInOrderOfPreference) {
  const struct {
    QList<CommsChannel> channels;
    PatientChannel expected;
  } cases[] = {
      {{CommsChannel::sms, CommsChannel::inAppOnly}, PatientChannel::sms},
      {{CommsChannel::telegram, CommsChannel::sms}, PatientChannel::sms},
      {{CommsChannel::telegram, CommsChannel::inAppOnly}, PatientChannel::telegram},
      {{CommsChannel::inAppOnly}, PatientChannel::email},
      {{}, PatientChannel::email},
  };
  // SMS wins wherever it stands: telegram followed by sms still gives sms. Telegram is chosen when
  // sms is absent, and a list with neither, even an empty one, falls back to email.
  for (const auto& c : cases) {
    RegionConfig region = RegionConfig::build();
    region.patientChannels = c.channels;
    EXPECT_EQ(region.patientChannel(), c.expected) << int(c.channels.size());
  }
}

TEST(RegionSeamsTest, ThisBuildIsVozeWithSmsAndNoAiKey) {
  ServiceRegistry registry;
  registerRegionSeams(registry);
  const RegionConfig& region = registry.get<RegionConfig>();
  EXPECT_EQ(region.name, QStringLiteral("voze"));
  EXPECT_EQ(region.patientChannels, (QList<CommsChannel>{CommsChannel::sms, CommsChannel::inAppOnly}));
  EXPECT_EQ(region.patientChannel(), PatientChannel::sms);
  // The configured key is not empty, yet it doesn't count as real; the five characters of k-123
  // do, so length is not what decides.
  EXPECT_EQ(region.aiApiKey.size(), 19);
  EXPECT_FALSE(isRealAiKey(region.aiApiKey));
  EXPECT_FALSE(isRealAiKey(QString()));
  EXPECT_FALSE(isRealAiKey(QStringLiteral("  ")));
  EXPECT_TRUE(isRealAiKey(QStringLiteral("k-123")));
}

}  // namespace
}  // namespace qiv::test
