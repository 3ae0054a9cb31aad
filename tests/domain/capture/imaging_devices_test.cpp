// The imaging-device registry and what reads it: a folder's brand, a USB
// device's identification, the installed driver's source, the advice after a
// failed capture and the ranking of export folders.
#include "domain/capture/folder_candidate.h"
#include "domain/capture/identify_usb_sensor.h"
#include "domain/capture/radiograph_device_registry.h"
#include "domain/capture/sensor_setup_flow.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(ImagingDevicesTest, TheRegistryHoldsEighteenBrandsInItsOrder) {
  const auto& rows = radiographDeviceRegistry();
  // A fatal check, because the fixed positions read below, up to rows[16], would run past the end
  // of a shorter registry.
  ASSERT_EQ(rows.size(), 18);
  QStringList brands;
  for (const auto& row : rows) {
    brands << row.brand;
    EXPECT_FALSE(row.installNote.isEmpty());
    EXPECT_FALSE(row.installNoteFa.isEmpty());
    // The Persian verb prefix takes a zero-width non-joiner before the next letter. contains
    // compares the characters as they are, so it finds these three side by side only when that
    // invisible character has been dropped.
    EXPECT_FALSE(row.installNoteFa.contains(QStringLiteral("میک"))) << "half-space lost: " << row.brand.toStdString();
    // Three facts must move together in a row: a vendor-app-only device has neither a driver hint
    // nor the twain method, and every other device has both. Adding one without the other fails
    // here.
    EXPECT_EQ(row.vendorAppOnly, !row.driverHint.has_value()) << row.brand.toStdString();
    EXPECT_EQ(row.vendorAppOnly, !row.methods.contains(CaptureMethod::twain)) << row.brand.toStdString();
    for (const auto& hint : row.pathHints) EXPECT_EQ(hint, hint.toLower());
  }
  EXPECT_EQ(brands.first(), QStringLiteral("Vatech"));
  EXPECT_EQ(brands[8], QStringLiteral("Dürr Dental"));
  EXPECT_EQ(brands.last(), QStringLiteral("Dexis"));
  EXPECT_EQ(rows[12].platforms, (QSet<QString>{QStringLiteral("windows"), QStringLiteral("macos")}));
  EXPECT_EQ(rows[16].methods, (std::set<CaptureMethod>{CaptureMethod::dicomStoreScp, CaptureMethod::vendorSdk,
                                                       CaptureMethod::hotFolder}));
  EXPECT_EQ(rows[1].integrationNote,
            QStringLiteral("TWAIN driver is a SEPARATE manual install from the Ai-Dental app."));
  EXPECT_TRUE(rows[2].integrationNote.isEmpty());
}

TEST(ImagingDevicesTest, AFoldersBrandIsTheFirstRowWithAHintInThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Users\\Dr\\Pictures\\EzDent", "Vatech"},
      {"C:\\ProgramData\\DTX\\Export", "Dexis"},
      // "dtx" stands in the path too, but an earlier row matches first.
      {"D:\\dtx\\Romexis\\images", "Planmeca"},
      {"C:\\Program Files\\Planmeca\\Romexis", "Planmeca"},
      {"/home/dr/CS Imaging/export", "Carestream / Kodak"},
      {"C:\\Users\\Dr\\Pictures\\Holiday", nullptr},
  };
  for (const auto& [path, brand] : cases) {
    const DeviceProfile* row = matchDeviceForPath(QString::fromUtf8(path));
    // Stops the test when only one side is null, so a row found past this point also has a brand
    // to compare with.
    ASSERT_EQ(row != nullptr, brand != nullptr) << path;
    if (row) EXPECT_EQ(row->brand, QString::fromUtf8(brand)) << path;
  }
}

struct UsbCase {
  const char* name;
  UsbDevice device;
  std::optional<UsbMatchLevel> level;
  QString brand;
  QString label;
};

// The 0547/2009 pair is recognised although its name says only USB Input Device, and the keyboard
// whose name holds the same words is not. The dtx hint that leads a folder to Dexis is too short
// to name a USB device. With only a dental word to go on, the device's own name serves as both
// brand and label.
TEST(ImagingDevicesTest, UsbDevicesAreNamedByExactIdsThenBrandWordsThenDentalWords) {
  const auto q = [](const char* text) { return QString::fromUtf8(text); };
  const UsbCase cases[] = {
      {"exact id, any name",
       {q("0547"), q("2009"), q("USB Input Device")},
       UsbMatchLevel::exactId,
       q("Vatech"),
       q("VH IntraOral Sensor (Vatech)")},
      {"path hint over four characters",
       {q("2a5e"), q("0001"), q("EzSensor HD")},
       UsbMatchLevel::brand,
       q("Vatech"),
       q("EzSensor HD (Vatech)")},
      {"brand name", {q("1111"), q("2222"), q("Dexis")}, UsbMatchLevel::brand, q("Dexis"), q("Dexis (Dexis)")},
      {"a three-letter hint is never used", {q("1111"), q("2222"), q("DTX bridge")}, std::nullopt, {}, {}},
      {"driver hint",
       {q("1111"), q("2223"), q("Carestream RVG 6200")},
       UsbMatchLevel::brand,
       q("Carestream / Kodak"),
       q("Carestream RVG 6200 (Carestream / Kodak)")},
      {"dental word only",
       {q("1111"), q("2224"), q("Generic Dental Imaging Bridge")},
       UsbMatchLevel::genericDental,
       q("Generic Dental Imaging Bridge"),
       q("Generic Dental Imaging Bridge")},
      {"no name", {q("1111"), q("2225"), std::nullopt}, std::nullopt, {}, {}},
      {"a keyboard", {q("046d"), q("c52b"), q("Logitech USB Input Device")}, std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    const auto match = identifyUsbSensor(c.device);
    ASSERT_EQ(match.has_value(), c.level.has_value()) << c.name;
    if (!match) continue;
    EXPECT_EQ(match->level, *c.level) << c.name;
    EXPECT_EQ(match->brand, c.brand) << c.name;
    EXPECT_EQ(match->label(), c.label) << c.name;
  }
  QList<UsbDevice> devices;
  for (const auto& c : cases) devices << c.device;
  // The input runs generic, brand, keyboard, exact id, brand. The result is sorted by strength of
  // match and the keyboard is gone; the two brand matches keep their input order, so devices[1]
  // stays ahead of devices[2].
  const auto matches = identifyUsbSensors(QList<UsbDevice>{devices[5], devices[1], devices[7], devices[0], devices[2]});
  QList<UsbMatchLevel> levels;
  for (const auto& m : matches) levels << m.level;
  EXPECT_EQ(levels, (QList<UsbMatchLevel>{UsbMatchLevel::exactId, UsbMatchLevel::brand, UsbMatchLevel::brand,
                                          UsbMatchLevel::genericDental}));
  EXPECT_EQ(matches[1].device, devices[1]);
  // The first list is what was connected before, the second what is connected now. devices[1] is
  // in both and drops out, the unplugged devices[0] is not reported, and the keyboard is, since
  // nothing is identified here.
  EXPECT_EQ(newlyConnectedUsbDevices({devices[0], devices[1]}, {devices[7], devices[1], devices[2]}),
            (QList<UsbDevice>{devices[7], devices[2]}));
}

struct DetectionCase {
  const char* name;
  QStringList baseline;
  std::optional<QString> hint;
  QStringList current;
  std::optional<DriverDetection> detection;
};

// In the first row both Other and VATECH Sensor are new; the hint, compared without case, picks
// the second although Other is listed earlier. A new source lacking the hint is still reported, as
// newSource, while one from the baseline is reported only through the hint.
TEST(ImagingDevicesTest, TheInstalledDriversSourceIsTheNewOneHoldingTheHintFirst) {
  using enum DriverDetectionConfidence;
  const DetectionCase cases[] = {
      {"new source with the hint",
       {"A"},
       QStringLiteral("vatech"),
       {"A", "Other", "VATECH Sensor"},
       DriverDetection{QStringLiteral("VATECH Sensor"), brandMatch}},
      {"new source without the hint",
       {"A"},
       QStringLiteral("suni"),
       {"A", "Other"},
       DriverDetection{QStringLiteral("Other"), newSource}},
      {"nothing new, an installed one has the hint",
       {"A", "Vatech 2"},
       QStringLiteral("vatech"),
       {"A", "Vatech 2"},
       DriverDetection{QStringLiteral("Vatech 2"), preExisting}},
      {"empty hint counts as none", {"A"}, QString(), {"A"}, std::nullopt},
      {"no hint, nothing new", {"A"}, std::nullopt, {"A"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveDriverDetection(c.baseline, c.hint, c.current), c.detection) << c.name;
  EXPECT_EQ((DriverDetection{QStringLiteral("X"), brandMatch}).toString(),
            QStringLiteral("DriverDetection(X, DriverDetectionConfidence.brandMatch)"));
}

// Several codes share one piece of advice: no_image is handled like a cancelled capture. A code
// without advice of its own, here busy, and a capture without a code both end in unknown.
TEST(ImagingDevicesTest, EachCaptureErrorLeadsToOneKindOfAdvice) {
  using enum SetupFailureGuidance;
  const std::pair<std::optional<QString>, SetupFailureGuidance> cases[] = {
      {QStringLiteral("source_not_found"), sourceGone},
      {QStringLiteral("open_failed"), sourceGone},
      {QStringLiteral("enable_failed"), sourceGone},
      {QStringLiteral("timeout"), exposureTimeout},
      {QStringLiteral("cancelled"), cancelled},
      {QStringLiteral("no_image"), cancelled},
      {QStringLiteral("worker_gone"), engineMissing},
      {QStringLiteral("worker_unavailable"), engineMissing},
      {QStringLiteral("crash"), engineCrashed},
      {QStringLiteral("busy"), unknown},
      {std::nullopt, unknown},
  };
  for (const auto& [code, guidance] : cases)
    EXPECT_EQ(guidanceForCaptureError(code), guidance) << code.value_or(QStringLiteral("none")).toStdString();
}

TEST(ImagingDevicesTest, FoldersScoreByRecencyBrandAndImagesAndRankBestFirst) {
  // A fixed clock, handed to the scoring, keeps the results the same on whatever day the tests
  // run.
  const DateTime now = DateTime::local(2026, 12, 28, 12);
  const auto hoursAgo = [&](int hours) { return now.subtract(std::chrono::hours(hours)); };
  // The rows fit a sum of three parts. Rows a and b differ only in the brand, which adds 1000. Of
  // a's 600, 500 fits the recent hour and 100 the 120 images, while a single image adds 2: 300 + 2
  // for a day ago, 150 + 2 for a week. A time in the future still scores as recent, and a negative
  // image count adds nothing.
  const std::pair<FolderCandidate, int> scores[] = {
      {{QStringLiteral("ez"), 0, std::nullopt, QStringLiteral("Vatech")}, 1000},
      {{QStringLiteral("a"), 120, hoursAgo(1), std::nullopt}, 600},
      {{QStringLiteral("b"), 120, hoursAgo(1), QStringLiteral("Vatech")}, 1600},
      {{QStringLiteral("future"), 1, now.add(std::chrono::hours(5)), std::nullopt}, 502},
      {{QStringLiteral("d1"), 1, hoursAgo(24), std::nullopt}, 302},
      {{QStringLiteral("d7"), 1, hoursAgo(24 * 7), std::nullopt}, 152},
      {{QStringLiteral("d30"), 1, hoursAgo(24 * 30), std::nullopt}, 52},
      {{QStringLiteral("d365"), 1, hoursAgo(24 * 365), std::nullopt}, 12},
      {{QStringLiteral("none"), -3, std::nullopt, std::nullopt}, 0},
  };
  for (const auto& [candidate, score] : scores)
    EXPECT_EQ(scoreFolderCandidate(candidate, now), score) << candidate.path.toStdString();

  // brand leads without any images, and five recent images outrank 300 that have no time. The
  // folder with no images, time or brand is left out, not ranked last. y-new and a-no-time are
  // entered behind z-old and b-no-time but come out ahead, so input order does not decide.
  const QList<FolderCandidate> ranked =
      rankFolderCandidates({{QStringLiteral("z-old"), 5, hoursAgo(2), std::nullopt},
                            {QStringLiteral("empty"), 0, std::nullopt, std::nullopt},
                            {QStringLiteral("y-new"), 5, hoursAgo(1), std::nullopt},
                            {QStringLiteral("b-no-time"), 255, std::nullopt, std::nullopt},
                            {QStringLiteral("a-no-time"), 300, std::nullopt, std::nullopt},
                            {QStringLiteral("brand"), 0, std::nullopt, QStringLiteral("Dexis")}},
                           now);
  QStringList paths;
  for (const auto& c : ranked) paths << c.path;
  EXPECT_EQ(paths, (QStringList{"brand", "y-new", "z-old", "a-no-time", "b-no-time"}));
}

}  // namespace
}  // namespace qiv
