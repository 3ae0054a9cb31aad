// The 3D chart's look of a patient's findings: surfaces, planned whole-tooth
// washes, lost teeth and their sockets, canals, implants, markers, the
// selection's dimming and outlines, AI findings and the perio data.

#include "presentation/features/chart/three_d/chart_appearance.h"

#include "domain/charting/dental_constants.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using dental3d::MeshRegion;

// A finding on a day of January 2024.
ClinicalRecord finding3d(const char* id, int tooth, const char* surface, const char* condition, const char* status,
                         int day = 1) {
  ClinicalRecord r;
  r.id = QString::fromLatin1(id);
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = QString::fromLatin1(surface);
  r.conditionCode = QString::fromLatin1(condition);
  r.status = QString::fromLatin1(status);
  // The day sets which of two findings on one tooth is the later; the year, month and hour stay
  // fixed, so findings made with the default day share one timestamp.
  r.dateRecorded = DateTime::local(2024, 1, day, 10);
  return r;
}

const Chart3DPalette kLight = Chart3DPalette::light();

// Runs the whole appearance pass for the given findings, then asks the resulting scene style for
// one tooth. Selection and hover are chart-wide inputs, so the tooth asked about may differ from
// the selected one, which is how the dimming of the others gets tested.
dental3d::ToothStyle styleOf(const std::vector<ClinicalRecord>& records, int tooth, std::optional<int> selected = {},
                             std::optional<int> hovered = {}) {
  return chart3DStyle(kLight, {.records = records, .selected = selected, .hovered = hovered}).sceneStyle.styleOf(tooth);
}

// The style keeps one packed ARGB value per mesh region, indexed by the region's enum value.
// Unpacking with fromRgba keeps the alpha byte, which fromRgb would replace with full opacity.
QColor colourOf(const dental3d::ToothStyle& s, MeshRegion r) { return QColor::fromRgba(s.colors[std::size_t(r)]); }

// Works out the expected blend independently of the chart's own code. Each channel is rounded to
// the nearest integer: an enamel red of 244 under a black wash at alpha 0.5 gives 122. The result
// is opaque, so comparisons against it use rgb().
QColor over(const QColor& top, double alpha, const QColor& under) {
  // Straight-alpha source-over onto an opaque colour.
  auto mix = [&](int t, int u) { return int(std::round(t * alpha + u * (1 - alpha))); };
  return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

TEST(ChartAppearanceTest, AToothWithoutFindingsIsPlainEnamelAndRoot) {
  const Chart3DStyle style = chart3DStyle(kLight, {});
  const dental3d::ToothStyle s = style.sceneStyle.styleOf(36);
  // The mesh's gum region takes the enamel colour like the crown surfaces, and only the root
  // differs. The gum colour checked further down belongs to the scene, not to a tooth.
  for (const MeshRegion r : {MeshRegion::mesial, MeshRegion::distal, MeshRegion::occlusal, MeshRegion::buccal,
                             MeshRegion::lingual, MeshRegion::gum})
    EXPECT_EQ(s.colors[std::size_t(r)], 0xFFF4EFE6u);
  EXPECT_EQ(s.colors[std::size_t(MeshRegion::root)], 0xFFE6DACBu);
  EXPECT_EQ(s.opacity, 1);
  EXPECT_TRUE(s.visible);
  // The outline, canal and implant colours are optional, so this checks that they are absent
  // rather than merely black or transparent.
  EXPECT_FALSE(s.socket || s.outlineColor || s.canalColor || s.implantColor);
  EXPECT_TRUE(style.markers.empty());
  EXPECT_EQ(style.sceneStyle.gum.color, 0xFFE29C98u);
  // With no perio data the lookup itself is unset, so a caller has to test it before calling it.
  EXPECT_FALSE(style.sceneStyle.perioOf);
}

TEST(ChartAppearanceTest, TheSelectedToothIsOutlinedAndEveryOtherDimmed) {
  // Tooth 11 is both selected and hovered here, so the opaque outline shows which state takes
  // precedence.
  const dental3d::ToothStyle selected = styleOf({}, 11, 11, 11);
  EXPECT_EQ(selected.outlineColor, 0xFF2F6FEDu);  // the selection wins over the hover
  EXPECT_EQ(selected.colors[0], 0xFFF4EFE6u);
  // 28 % of the way to the dim colour, per channel: F4 EF E6 → B9 B4 AC.
  const dental3d::ToothStyle other = styleOf({}, 36, 11);
  // Red works out as 244 − 0.28 × (244 − 185) = 227.48, rounded to 227, or E3; blue as 230 − 0.28
  // × 58 = 213.76, rounded to 214, or D6.
  EXPECT_EQ(other.colors[0], 0xFFE3DED6u);
  EXPECT_FALSE(other.outlineColor);
  // A hover without a selection uses the selection's blue at alpha 0x99, which is 153/255 or 60 %.
  EXPECT_EQ(styleOf({}, 36, std::nullopt, 36).outlineColor, 0x992F6FEDu);
}

TEST(ChartAppearanceTest, SurfaceWorkColoursItsRegionAndPlannedCrownsWashTheWholeCrown) {
  const QColor composite = DentalConstants::conditionByCode(QStringLiteral("COMPOSITE"))->color;
  const auto existing = finding3d("a", 36, "O", "COMPOSITE", "EXISTING");
  const dental3d::ToothStyle filled = styleOf({existing}, 36);
  // The plan's fill carries the status's alpha, composed over the enamel.
  const QColor fill = *ToothPaintPlan::of(36, {existing}).surface(QStringLiteral("O")).fill;
  // The fill keeps the catalogue's RGB; the status shows up in its alpha alone, which the next
  // check uses as the blend weight.
  EXPECT_EQ(fill.rgb(), composite.rgb());
  EXPECT_EQ(colourOf(filled, MeshRegion::occlusal).rgb(), over(fill, fill.alphaF(), kLight.enamel).rgb());
  EXPECT_EQ(filled.colors[std::size_t(MeshRegion::mesial)], 0xFFF4EFE6u);

  const Chart3DStyle crown = chart3DStyle(kLight, {.records = {finding3d("c", 36, "WHOLE", "CROWN", "PLANNED")}});
  const dental3d::ToothStyle planned = crown.sceneStyle.styleOf(36);
  // The expected wash colour comes from the plan's first ring, so the test follows the catalogue
  // and the plan instead of repeating a literal. at() throws if the plan has no ring.
  const QColor ring = ToothPaintPlan::of(36, {finding3d("c", 36, "WHOLE", "CROWN", "PLANNED")}).rings.at(0);
  for (const MeshRegion r :
       {MeshRegion::mesial, MeshRegion::distal, MeshRegion::occlusal, MeshRegion::buccal, MeshRegion::lingual})
    EXPECT_EQ(colourOf(planned, r).rgb(), over(ring, 97 / 255.0, kLight.enamel).rgb());
  // The wash stops at the crown: a planned crown leaves the root at its palette colour. It also
  // adds no marker, because the wash already shows the plan.
  EXPECT_EQ(colourOf(planned, MeshRegion::root), kLight.root);
  EXPECT_FALSE(crown.markers.contains(36));
}

TEST(ChartAppearanceTest, ALostToothVanishesToItsSocketUnlessWorkIsPlannedOnIt) {
  const auto extracted = finding3d("x", 46, "WHOLE", "EXTRACT", "COMPLETED");
  const dental3d::ToothStyle gone = styleOf({extracted}, 46);
  EXPECT_FALSE(gone.visible);
  EXPECT_TRUE(gone.socket);
  // The implant is dated a day after the extraction. Planned work brings the lost tooth back at
  // half opacity, while the socket stays because the tooth is still gone.
  const dental3d::ToothStyle replacing = styleOf({extracted, finding3d("i", 46, "WHOLE", "IMPLANT", "PLANNED", 2)}, 46);
  EXPECT_TRUE(replacing.visible);
  EXPECT_EQ(replacing.opacity, 0.5);
  EXPECT_TRUE(replacing.socket);
  EXPECT_EQ(replacing.implantColor, 0xFFB9C1CBu);
  // A planned extraction: a ring marker, the crown left to the planned wash.
  const Chart3DStyle toExtract = chart3DStyle(kLight, {.records = {finding3d("p", 46, "WHOLE", "EXTRACT", "PLANNED")}});
  // Both assertions have to stop the test on failure, since at(46) throws for a missing tooth and
  // index 0 needs a non-empty list.
  ASSERT_TRUE(toExtract.markers.contains(46));
  ASSERT_EQ(toExtract.markers.at(46).size(), 1u);
  EXPECT_TRUE(toExtract.markers.at(46)[0].proposed);
  EXPECT_TRUE(toExtract.sceneStyle.styleOf(46).visible);
}

TEST(ChartAppearanceTest, RootCanalWorkColoursTheCanalsSolidOnceEstablished) {
  const QColor rct = DentalConstants::conditionByCode(QStringLiteral("RCT"))->color;
  // The plan is dated before the completed work, so the last check, with both records on the
  // tooth, shows the established canal replacing the dashed one.
  const auto planned = finding3d("p", 21, "WHOLE", "RCT", "PLANNED", 1);
  const auto done = finding3d("d", 21, "WHOLE", "RCT", "COMPLETED", 2);
  const dental3d::ToothStyle onlyPlanned = styleOf({planned}, 21);
  ASSERT_TRUE(onlyPlanned.canalColor);
  EXPECT_TRUE(onlyPlanned.canalDashed);
  const dental3d::ToothStyle established = styleOf({done}, 21);
  EXPECT_EQ(QColor::fromRgba(*established.canalColor).rgb(), rct.rgb());
  EXPECT_FALSE(established.canalDashed);
  EXPECT_FALSE(styleOf({planned, done}, 21).canalDashed);
}

TEST(ChartAppearanceTest, FlaggedSurfacesOfOneColourGiveOneMarker) {
  const Chart3DStyle s = chart3DStyle(
      kLight, {.records = {finding3d("a", 16, "M", "CARIES", "WATCH"), finding3d("b", 16, "D", "CARIES", "WATCH")}});
  // Two watched caries on different surfaces share a colour, so they fold into one marker instead
  // of stacking two identical ones.
  ASSERT_TRUE(s.markers.contains(16));
  ASSERT_EQ(s.markers.at(16).size(), 1u);
  EXPECT_TRUE(s.markers.at(16)[0].flagged);
  // The outlined look is what makes a marker proposed, and the text form writes its colour as
  // alpha first, then RGB.
  EXPECT_EQ(ChartMarker::of(Qt::red, FindingLook::outlined).toString(), "ChartMarker(#ffff0000, proposed)");
}

TEST(ChartAppearanceTest, AiFindingsAddOneDiamondPerNewCondition) {
  const Chart3DStyle s = chart3DStyle(
      kLight,
      {.records = {finding3d("a", 26, "O", "CARIES", "EXISTING")},
       .aiFindings = {{26, {QStringLiteral("CARIES"), QStringLiteral("BONE_LOSS"), QStringLiteral("BONE_LOSS")}},
                      {27, {QStringLiteral("PERIAPICAL")}}}});
  // Of the three codes on tooth 26, CARIES is already charted and the second BONE_LOSS repeats the
  // first, leaving one diamond. The charted caries is EXISTING and adds no marker of its own.
  ASSERT_EQ(s.markers.at(26).size(), 1u);
  EXPECT_TRUE(s.markers.at(26)[0].ai);
  EXPECT_TRUE(s.markers.at(26)[0].proposed);
  // Tooth 27 has no charted record at all, so an AI finding alone is enough to create its marker
  // entry.
  EXPECT_EQ(s.markers.at(27).size(), 1u);
}

TEST(ChartAppearanceTest, PerioDataLeavesOutMeasurementsWithoutValues) {
  PerioMeasurement empty;
  empty.toothNumber = 16;
  // Six zero depths count as nothing measured, so the tooth gets no entry rather than an entry
  // full of zeros.
  empty.probingDepths = {0, 0, 0, 0, 0, 0};
  PerioMeasurement probed;
  probed.toothNumber = 11;
  probed.probingDepths = {3, 4, 5, 2, 2, 2};
  probed.bleeding = {true};
  probed.mobility = 1;
  const PerioByTooth data = perioDataByTooth({empty, probed});
  EXPECT_FALSE(data.contains(16));
  ASSERT_TRUE(data.contains(11));
  // The six depths keep their order on the way into the chart's data, so each reading stays at its
  // own site.
  EXPECT_EQ(data.at(11).depths, (std::vector<int>{3, 4, 5, 2, 2, 2}));
  EXPECT_EQ(data.at(11).mobility, 1);
  const Chart3DStyle s = chart3DStyle(kLight, {.perio = data});
  ASSERT_TRUE(s.sceneStyle.perioOf);
  // The lookup answers with a pointer: non-null for a tooth with data, null for one that was left
  // out.
  EXPECT_NE(s.sceneStyle.perioOf(11), nullptr);
  EXPECT_EQ(s.sceneStyle.perioOf(16), nullptr);
}

}  // namespace
}  // namespace qiv
