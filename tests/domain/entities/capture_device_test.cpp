/*
 * Checks that USB devices are identified by their two codes alone, and that capture methods are
 * stored under their exact member names.
 */
#include "domain/entities/capture_device.h"
#include "utf8_text.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(UsbDevice, EqualityAndHashIgnoreTheFriendlyName) {
  const UsbDevice a{q("1a2b"), q("00ff"), q("Sensor A")};
  const UsbDevice b{q("1a2b"), q("00ff"), std::nullopt};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // QSet relies on equal values hashing alike. If the name took part in the hash, this set could
  // hold two entries for one device.
  EXPECT_EQ(QSet<UsbDevice>({a, b}).size(), 1);
  EXPECT_NE(a, (UsbDevice{q("1a2b"), q("00fe"), q("Sensor A")}));
}

TEST(UsbDevice, TextFormAddsTheNameOnlyWhenThereIsOne) {
  EXPECT_EQ((UsbDevice{q("1a2b"), q("00ff"), q("Intraoral Sensor")}).toString(),
            q("UsbDevice(1a2b:00ff Intraoral Sensor)"));
  EXPECT_EQ((UsbDevice{q("1a2b"), q("00ff"), std::nullopt}).toString(), q("UsbDevice(1a2b:00ff)"));
}

TEST(CaptureMethod, CodesAreTheMemberNames) {
  EXPECT_EQ(tryFromCode<CaptureMethod>(q("dicomStoreScp")), CaptureMethod::dicomStoreScp);
  // The snake case spelling gives no value here, as tryFromCode has no fallback member.
  EXPECT_EQ(tryFromCode<CaptureMethod>(q("hot_folder")), std::nullopt);
  EXPECT_EQ(enumText(CaptureMethod::hotFolder), q("CaptureMethod.hotFolder"));
}

}  // namespace
}  // namespace qiv
