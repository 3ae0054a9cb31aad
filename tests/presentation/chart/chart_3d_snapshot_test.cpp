// The 3D chart's still picture: its defaults, the dentition chosen by the
// findings, a live chart's view copied at the picture's own size, the size
// limits, and pictures saved for a person to look at (English and Persian
// digits, normal and x-ray, with the perio overlay).

#include "presentation/features/chart/three_d/chart_3d_snapshot.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>

namespace qiv {
namespace {

// Findings go straight into Chart3DSnapshot, without a window: picture() draws an image, png()
// encodes the same drawing, and settingsFor() exposes the camera and look that are used. The tests
// compare whole images with each other, or count pixels of one exact colour where a position would
// be too brittle. Some pictures are also saved to a folder for viewing; nothing compares those
// files.
ClinicalRecord snapshotFinding(const char* id, int tooth, const char* surface, const char* condition,
                               const char* status, int day = 1) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  r.dateRecorded = DateTime::local(2024, 1, day, 10);
  return r;
}

// Fillings, a crown, an extraction with a planned implant and a root canal.
std::vector<ClinicalRecord> treatedMouth() {
  // Tooth 46 has two findings: the extraction on day 1 and the planned implant on day 2, so their
  // order in time is fixed.
  return {snapshotFinding("a", 16, "O", "COMPOSITE", "EXISTING"),
          snapshotFinding("b", 36, "M", "AMALGAM", "EXISTING"),
          snapshotFinding("c", 26, "D", "CARIES", "PLANNED"),
          snapshotFinding("d", 11, "WHOLE", "CROWN", "COMPLETED"),
          snapshotFinding("e", 46, "WHOLE", "EXTRACT", "COMPLETED"),
          snapshotFinding("f", 46, "WHOLE", "IMPLANT", "PLANNED", 2),
          snapshotFinding("g", 21, "WHOLE", "RCT", "COMPLETED")};
}

// Writes beside the build directory and creates the folder when needed. The result of the save is
// not checked, so these pictures have no say in whether a test passes.
void saveShot(const QImage& image, const QString& name) {
  const QString dir = test::testBuildDir() + QStringLiteral("/../shots/dental3d");
  QDir().mkpath(dir);
  image.save(dir + u'/' + name);
}

// Looks at every second pixel in both directions, so the count is about a quarter of the real one:
// a 1200 x 760 picture has 600 * 380 = 228,000 samples. Only exact matches count, which leaves out
// blended edge pixels.
int pixelsOf(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) n += image.pixel(x, y) == colour;
  return n;
}

TEST(Chart3DSnapshotTest, ByDefaultAFrontViewWithTheJawOpenGumsAndLabelsOnALightBackground) {
  const QByteArray png = Chart3DSnapshot::png(treatedMouth(), ToothNumberingSystem::fdi);
  ASSERT_TRUE(png.startsWith("\x89PNG"));
  const QImage image = QImage::fromData(png);
  EXPECT_EQ(image.size(), QSize(1200, 760));
  // A corner pixel is far from the teeth and shows the plain background.
  EXPECT_EQ(image.pixel(2, 2), 0xFFF6F3EEu);
  const dental3d::RenderSettings s = Chart3DSnapshot::settingsFor(false, {});
  EXPECT_EQ(s.jawOpeningDeg, 8);
  EXPECT_TRUE(s.showGums);
  EXPECT_FALSE(s.xray);
  EXPECT_EQ(s.camera.pitchDeg(), 8);
  EXPECT_EQ(s.camera.yawDeg(), 0);
  // The teeth fill the middle; the label pills (the background at 0.86) are there.
  EXPECT_GT(image.width() * image.height() / 4 - pixelsOf(image, 0xFFF6F3EE), 20000);
  // The encoded pixels are the drawn picture's, alpha dropped.
  EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32),
            Chart3DSnapshot::picture(treatedMouth(), ToothNumberingSystem::fdi).convertToFormat(QImage::Format_RGB32));
  // Only the numbers are switched off; the picture has to change, which shows that they were drawn
  // by default.
  const QImage unnumbered = Chart3DSnapshot::picture(treatedMouth(), ToothNumberingSystem::fdi, {.numbers = false});
  EXPECT_NE(unnumbered, Chart3DSnapshot::picture(treatedMouth(), ToothNumberingSystem::fdi));
  saveShot(image, QStringLiteral("snapshot_en.png"));
}

TEST(Chart3DSnapshotTest, APrimaryToothInTheFindingsGivesThePrimaryDentition) {
  // In FDI numbering 51 to 85 are primary teeth, so 54 and 85 choose that dentition while 48 does
  // not.
  std::vector<ClinicalRecord> child = {snapshotFinding("a", 54, "O", "CARIES", "PLANNED")};
  EXPECT_TRUE(Chart3DSnapshot::primaryFor(child));
  EXPECT_FALSE(Chart3DSnapshot::primaryFor(treatedMouth()));
  EXPECT_TRUE(Chart3DSnapshot::primaryFor({snapshotFinding("b", 85, "O", "CARIES", "PLANNED")}));
  EXPECT_FALSE(Chart3DSnapshot::primaryFor({snapshotFinding("b", 48, "O", "CARIES", "PLANNED")}));
  const Chart3DSnapshotOptions small{.width = 300, .height = 200};
  // The option has three states. Left unset, the findings decide; when set, it wins over them, so
  // `false` draws the permanent teeth even for a finding on 54.
  Chart3DSnapshotOptions primary = small, permanent = small;
  primary.primary = true;
  permanent.primary = false;
  const QImage byRecords = Chart3DSnapshot::picture(child, ToothNumberingSystem::fdi, small);
  EXPECT_EQ(byRecords, Chart3DSnapshot::picture(child, ToothNumberingSystem::fdi, primary));
  EXPECT_NE(byRecords, Chart3DSnapshot::picture(child, ToothNumberingSystem::fdi, permanent));
}

TEST(Chart3DSnapshotTest, ALiveChartsViewIsCopiedAtThePicturesOwnSize) {
  // The live chart has a size of its own, 800 x 500, to show that it is not carried over.
  dental3d::RenderSettings live = Chart3DSnapshot::settingsFor(false, {.width = 800, .height = 500});
  live.camera = live.camera.orbited(30, 10);
  live.xray = true;
  live.jawOpeningDeg = 14;
  live.arches = dental3d::ArchVisibility::upperOnly;
  Chart3DSnapshotOptions options;
  // Camera, jaw opening, arches and look come from the live settings, while width and height come
  // from the options, here their defaults.
  options.settings = live;
  const dental3d::RenderSettings used = Chart3DSnapshot::settingsFor(false, options);
  EXPECT_EQ(used.width, 1200);
  EXPECT_EQ(used.height, 760);
  EXPECT_EQ(used.camera, live.camera);
  EXPECT_EQ(used.jawOpeningDeg, 14);
  EXPECT_EQ(used.arches, dental3d::ArchVisibility::upperOnly);
  EXPECT_TRUE(used.xray);
  const QImage dark = Chart3DSnapshot::picture(treatedMouth(), ToothNumberingSystem::fdi, options);
  EXPECT_EQ(dark.size(), QSize(1200, 760));
  EXPECT_EQ(dark.pixel(2, 2), 0xFF151A22u);
  saveShot(dark, QStringLiteral("snapshot_xray.png"));
}

TEST(Chart3DSnapshotTest, ASideOutsideOneTo8192PixelsIsRefusedBeforeDrawing) {
  // Zero, negative and too large sides are tried on each axis; 8193 is the first value past the
  // limit. The findings are empty, so the size alone causes the exception.
  for (const auto& [w, h] :
       {std::pair{0, 760}, std::pair{1200, 0}, std::pair{-5, 10}, std::pair{8193, 100}, std::pair{100, 100000}})
    EXPECT_THROW(Chart3DSnapshot::png({}, ToothNumberingSystem::fdi, {.width = w, .height = h}), std::invalid_argument)
        << w << "x" << h;
  // One by one is the smallest size allowed, and an empty list of findings still gives a picture.
  EXPECT_EQ(Chart3DSnapshot::picture({}, ToothNumberingSystem::fdi, {.width = 1, .height = 1}).size(), QSize(1, 1));
}

TEST(Chart3DSnapshotTest, PersianDigitsAndThePerioOverlayForAPersonToLookAt) {
  dental3d::PerioToothData deep;
  // Six depths, one per site, but only three bleeding and two or three other flags: the lists may
  // be shorter than the number of sites.
  deep.depths = {3, 5, 7, 3, 4, 6};
  deep.bleeding = {false, true, true};
  deep.suppuration = {false, false, true};
  deep.mobility = 2;
  dental3d::PerioToothData healthy;
  healthy.depths = {2, 3, 2, 2, 2, 3};
  Chart3DSnapshotOptions options;
  options.fa = true;
  options.perio = PerioByTooth{{11, deep}, {12, healthy}, {21, healthy}, {22, deep}, {41, healthy}, {31, deep}};
  const QImage image = Chart3DSnapshot::picture(treatedMouth(), ToothNumberingSystem::fdi, options);
  saveShot(image, QStringLiteral("snapshot_fa_perio.png"));
  // The deep band's red and the badge's blue-grey are drawn.
  EXPECT_GT(pixelsOf(image, 0xFFC62828), 0);
  EXPECT_GT(pixelsOf(image, 0xFF37474F), 0);
  // The mobility badges do not depend on the numbers, so their colour must still be found once the
  // numbers are off.
  options.numbers = false;
  EXPECT_GT(pixelsOf(Chart3DSnapshot::picture(treatedMouth(), ToothNumberingSystem::fdi, options), 0xFF37474F), 0);
}

}  // namespace
}  // namespace qiv
