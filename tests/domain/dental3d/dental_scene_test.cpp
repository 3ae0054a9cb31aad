// The shared dental scene: one object per dentition and detail level, its
// teeth and gums in order, the jaw's opening, the bounds, the label points.

#include "domain/dental3d/dental_scene.h"
#include "domain/charting/dental_constants.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

namespace qiv::dental3d {
namespace {

// These tests read the scenes that DentalScene::of hands out and check what a scene is built from:
// its sharing by dentition and detail, the order of its teeth and gums, and the geometry placed on
// each tooth. Most expectations are recomputed from ToothAnatomy, ToothGenerator or ArchLayout3D,
// so a change there must reach the scene too. The order matters because the lists are read by
// index as well as by tooth number.
TEST(DentalSceneTest, OneSceneIsSharedPerDentitionAndDetailLevel) {
  const auto first = DentalScene::of(false);
  EXPECT_EQ(DentalScene::of(false, ToothGenerator::standard()), first);
  const auto coarse = DentalScene::of(false, ToothGenerator::coarse());
  EXPECT_NE(coarse, first);
  EXPECT_EQ(DentalScene::of(false, ToothGenerator::coarse()), coarse);
  // The key holds the dentition flag and the generator's three figures, so two requests share a
  // scene only when all four agree.
  EXPECT_EQ(DentalScene::keyOf(false, ToothGenerator::standard()), "false/24/8/3");
  EXPECT_EQ(DentalScene::keyOf(false, ToothGenerator::coarse()), "false/16/6/2");
  EXPECT_EQ(DentalScene::keyOf(true, ToothGenerator::standard()), "true/24/8/3");
  EXPECT_EQ(coarse->tooth(16)->crown.vertexCount(), 173);
}

TEST(DentalSceneTest, TeethAndGumsComeInArchOrder) {
  const auto permanent = DentalScene::of(false);
  ASSERT_EQ(permanent->teeth().size(), 32u);
  EXPECT_EQ(permanent->gums().size(), 96u);
  // The upper arch runs from 18 to the midline at index 7 (tooth 11) and goes on with 21 at index
  // 8.
  const std::vector<int> expectedStart = {18, 17, 16, 15, 14, 13, 12, 11, 21};
  for (std::size_t i = 0; i < expectedStart.size(); ++i) EXPECT_EQ(permanent->teeth()[i].tooth, expectedStart[i]);
  EXPECT_EQ(permanent->teeth()[16].tooth, 48);
  EXPECT_EQ(permanent->teeth()[31].tooth, 38);
  // Upper buccal, lingual, ridge, then the lower ones.
  EXPECT_EQ(permanent->gums()[0].tooth, 18);
  // Each band is 16 pieces long: the upper buccal band fills 0-15, lingual 16-31 and ridge 32-47,
  // so the lower arch starts at 48.
  EXPECT_EQ(permanent->gums()[16].part, GumPart::lingual);
  EXPECT_EQ(permanent->gums()[47].part, GumPart::ridge);
  EXPECT_EQ(permanent->gums()[48].tooth, 48);
  EXPECT_EQ(permanent->gums()[48].part, GumPart::buccal);

  const auto primary = DentalScene::of(true);
  EXPECT_TRUE(primary->primary());
  EXPECT_EQ(primary->teeth().size(), 20u);
  EXPECT_EQ(primary->gums().size(), 60u);
  EXPECT_EQ(primary->teeth().front().tooth, 55);
  // Looking up a tooth of the other dentition gives null, so callers have to test the result
  // before reading it.
  EXPECT_EQ(primary->tooth(18), nullptr);
  ASSERT_NE(primary->tooth(75), nullptr);
  EXPECT_EQ(primary->tooth(75)->tooth, 75);
}

TEST(DentalSceneTest, EveryToothCarriesItsPlacedGeometry) {
  const auto scene = DentalScene::of(false);
  const ToothGenerator g = ToothGenerator::standard();
  for (const SceneTooth& t : scene->teeth()) {
    const Eigen::Matrix4d& m = t.placement.matrix;
    const double h = ToothAnatomy::dims(t.tooth).crownHeight;
    EXPECT_EQ(t.canals.size(), ToothAnatomy::dims(t.tooth).roots.roots.size());
    ASSERT_EQ(t.cervical.size(), 24u);
    // The homogeneous form appends a 1, without which the matrix would turn the outline point but
    // not move it to the tooth's place.
    EXPECT_TRUE(t.cervical[5].isApprox((m * g.cervicalOutline(t.tooth)[5].homogeneous()).head<3>(), 1e-12));
    EXPECT_TRUE(t.tip.isApprox(t.placement.position + t.placement.axis * h, 1e-12));
    // The label point lies 3.5 mm beyond the crown: below an upper tooth, above a lower one.
    EXPECT_TRUE(t.labelAnchor.isApprox(t.placement.position + t.placement.axis * (h + 3.5), 1e-12));
    if (ToothAnatomy::isUpper(t.tooth)) EXPECT_LT(t.labelAnchor.z(), t.crown.bounds().min().z()) << t.tooth;
    else EXPECT_GT(t.labelAnchor.z(), t.crown.bounds().max().z()) << t.tooth;
    EXPECT_EQ(t.implant.vertexCount(), 15 * 12 + 2);
  }
}

TEST(DentalSceneTest, TheBoundsHoldEveryCrownAndGumButNotTheApices) {
  const auto scene = DentalScene::of(false);
  const Eigen::AlignedBox3d box = scene->bounds();
  for (const SceneTooth& t : scene->teeth()) EXPECT_TRUE(box.contains(t.crown.bounds())) << t.tooth;
  for (const GumPiece& p : scene->gums()) EXPECT_TRUE(box.contains(p.mesh.bounds())) << p.tooth;
  bool apexOutside = false;
  // One root mesh reaching past the box is enough here, as the box is spanned without regard to
  // the roots.
  for (const SceneTooth& t : scene->teeth()) apexOutside |= !box.contains(t.roots.bounds());
  EXPECT_TRUE(apexOutside);
  EXPECT_TRUE(scene->center().isApprox(box.center()));
}

TEST(DentalSceneTest, TheLowerJawOpensAboutItsHinge) {
  const auto scene = DentalScene::of(false);
  // The tolerance of 0 demands an exact identity, so a closed jaw leaves its vertices unchanged.
  EXPECT_TRUE(scene->jawTransform(0).isIdentity(0));
  const Eigen::Matrix4d open = scene->jawTransform(8);
  // The lower incisal edge: 41's crown top near the midline.
  const Eigen::Vector3d edge = scene->tooth(41)->tip;
  const Eigen::Vector3d moved = (open * edge.homogeneous()).head<3>();
  // A positive difference means the edge has dropped, since z points up: an opening of 8 lowers it
  // by about 13.4 mm.
  EXPECT_NEAR(edge.z() - moved.z(), 13.4, 0.3);
  EXPECT_TRUE(DentalScene::of(true)->jawTransform(8).isApprox(ArchLayout3D::jawTransform(true, 8)));
}

}  // namespace
}  // namespace qiv::dental3d
