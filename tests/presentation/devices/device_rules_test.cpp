// The devices page's rules as tables of cases.

#include "presentation/features/devices/device_board.h"
#include "presentation/features/devices/device_request_banner.h"
#include "presentation/features/devices/devices_page.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Calls the devices page's free functions on small hand-built values and compares what they
// return, so each test stands alone and shares no state. deviceRow builds the rows for the
// grouping test: a missing time or name leaves that field unset, which keeps "never seen" apart
// from a check-in at 0 ms. The other tests fill a DeviceGroup directly and change it between
// checks, so the order of their lines matters.
DeviceRecord deviceRow(const char* id, const char* install, std::optional<qint64> seenMs, const char* name = nullptr) {
  DeviceRecord r;
  r.id = QString::fromLatin1(id);
  r.deviceId = QString::fromLatin1(install);
  r.platform = QStringLiteral("windows");
  if (seenMs) r.lastSeen = DateTime::fromMillisecondsSinceEpoch(*seenMs, true);
  if (name) r.displayName = QString::fromUtf8(name);
  return r;
}

TEST(DeviceRulesTest, NamesAreNormalisedBeforeTheyAreCompared) {
  struct Case {
    const char16_t* typed;
    const char16_t* sent;
  };
  // The no-break, em and narrow no-break spaces count as blanks like a tab does. In the long case
  // the space is the 40th character: a cut at 40 would leave it at the end, and the expected 39
  // digits show that no trailing blank survives the limit.
  const std::vector<Case> cases = {
      {u"  Reception   PC ", u"Reception PC"},
      {u"\u00A0Front\u2003desk\u202F", u"Front desk"},
      {u" \t\n ", u""},
      {u"123456789012345678901234567890123456789 12345", u"123456789012345678901234567890123456789"},
      {u"گوشی\u00A0پذیرش", u"گوشی پذیرش"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeDeviceName(QString::fromUtf16(c.typed)), QString::fromUtf16(c.sent))
        << QString::fromUtf16(c.typed).toStdString();
  EXPECT_EQ(deviceApprovalOutcomeOf(QStringLiteral(" removed ")), DeviceApprovalOutcome::removed);
  EXPECT_EQ(deviceApprovalOutcomeOf(QString()), DeviceApprovalOutcome::approved) << "no status counts as approved";
}

TEST(DeviceRulesTest, AnInstallIsLedByItsLatestCheckInAndNamedByAnyOfItsRows) {
  // The two "pc" rows become one group: r2 leads because 5000 is later than 1000, yet the name
  // comes from r1, since r2 has none. The groups then run tab (9000), pc (5000), phone (no time).
  const QList<DeviceGroup> groups =
      groupDevices({deviceRow("r1", "pc", 1000, "Reception PC"), deviceRow("r2", "pc", 5000),
                    deviceRow("r3", "phone", std::nullopt), deviceRow("r4", "tab", 9000)});
  // Must stop the test on a wrong count, because the lines below index groups 0 to 2.
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].deviceId, u"tab") << "the latest check-in first";
  EXPECT_EQ(groups[1].lead.id, u"r2");
  EXPECT_EQ(groups[1].displayName, std::optional(QStringLiteral("Reception PC")));
  EXPECT_EQ(groups[2].deviceId, u"phone") << "never seen: last";
}

TEST(DeviceRulesTest, WhatACardOffersByStateRightAndDevice) {
  // live keeps its defaults, so it stands for a device neither blocked nor revoked.
  DeviceGroup awaiting, live, removed;
  awaiting.lead.blocked = true;
  awaiting.lead.blockedReason = QStringLiteral("awaiting_approval");
  removed.lead.revoked = true;
  using A = DeviceCardAction;
  struct Case {
    const char* name;
    const DeviceGroup* group;
    bool manager, thisDevice, approving;
    DeviceCardOffer offer;
  };
  // In these rows the first flag is true only for a waiting device with approving on, and the
  // second only for this device while it is not removed. A manager cannot decide on or remove the
  // device in use, but can allow it again once removed.
  const std::vector<Case> cases = {
      {"waiting, manager", &awaiting, true, false, true, {A::decide, true, false}},
      {"waiting, manager, no approvals yet", &awaiting, true, false, false, {A::decide, false, false}},
      {"waiting, this device", &awaiting, true, true, true, {A::none, true, true}},
      {"live, manager", &live, true, false, false, {A::remove, false, false}},
      {"live, this device", &live, true, true, false, {A::none, false, true}},
      {"removed, manager", &removed, true, false, true, {A::allowAgain, false, false}},
      {"removed, this device, manager", &removed, true, true, true, {A::allowAgain, false, false}},
      {"live, other member", &live, false, false, true, {A::none, false, false}},
      {"live, this device, other member", &live, false, true, true, {A::none, false, true}},
      {"removed, other member", &removed, false, false, true, {A::none, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(deviceCardOffer(*c.group, c.manager, c.thisDevice, c.approving), c.offer) << c.name;
}

TEST(DeviceRulesTest, TheDetailLineLeavesOutWhatDoesNotApply) {
  DeviceGroup g;
  g.lead.platform = QStringLiteral("macos");
  g.lead.appVersion = QStringLiteral("2.4.0");
  // rows takes a copy of the lead here, so the flags changed below reach g.lead alone.
  g.rows = {g.lead};
  // U+2068 and U+2069 isolate the version's direction, so "v2.4.0" keeps its order inside
  // right-to-left text.
  EXPECT_EQ(deviceDetailLine(g, false), QStringLiteral("Active · \u2068v2.4.0\u2069"));
  g.lead.blocked = true;
  EXPECT_EQ(deviceDetailLine(g, false), QStringLiteral("\u2068v2.4.0\u2069")) << "waiting, never checked in";
  g.lead.blocked = false;
  g.lead.revoked = true;
  // With a name set, the title no longer tells the platform, and the detail line below carries it.
  g.displayName = QStringLiteral("Front desk");
  EXPECT_EQ(deviceDetailLine(g, true), QStringLiteral("مک، \u2068v2.4.0\u2069")) << "removed: no check-in part";
  EXPECT_EQ(deviceTitle(g, false), u"Front desk");
}

TEST(DeviceRulesTest, TheStripCountsInTheInterfacesWordsAndDigits) {
  EXPECT_EQ(deviceRequestText(1, false), u"1 device is waiting for you");
  EXPECT_EQ(deviceRequestText(2, false), u"2 devices are waiting for you");
  // The Persian noun stays the same after a number; only the digits change.
  EXPECT_EQ(deviceRequestText(2, true), u"۲ دستگاه منتظر شماست");
  EXPECT_EQ(deviceRequestText(12, true), u"۱۲ دستگاه منتظر شماست");
}

}  // namespace
}  // namespace qiv::test
