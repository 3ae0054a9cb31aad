// Where a perio exam's sites lie on a tooth: probed sites only, at the gum
// margin moved by recession, 0.35 mm off the tooth, spread around its angle.

#include "domain/dental3d/perio_overlay.h"
#include "domain/dental3d/dental_scene.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

namespace qiv::dental3d {
namespace {

// A perio exam is turned into short lines around a tooth's neck, and these tests check which sites
// get one and where its five points lie. Angles run around the tooth with mesial at 0° and buccal
// at 90°, and onRing reads the 24 outline points by such an angle. The helper here fills in depths
// only, leaving bleeding and recession empty, so a test adds those when it needs them.
PerioToothData probedAt(std::vector<int> depths) {
  PerioToothData d;
  d.depths = std::move(depths);
  return d;
}

TEST(PerioOverlayTest, OnlyProbedSitesGetALineInSiteOrder) {
  const SceneTooth& t = *DentalScene::of(false)->tooth(16);
  // Depths are listed by site and may stop early; a 0 counts as not probed, just like a missing
  // entry.
  PerioToothData d = probedAt({3, 0, 5, 2});
  // Bleeding and recession are set on two sites without a depth, which shows that neither is
  // enough to produce a line.
  d.bleeding = {false, true, false, false, false, true};
  d.recession = {0, 2, 0, 0, 0, 1};
  const auto sites = PerioOverlayGeometry::sites(t, d);
  ASSERT_EQ(sites.size(), 3u);  // the unprobed buccal site and the two missing lingual ones have none
  EXPECT_EQ(sites[0].site, PerioSite::mesiobuccal);
  EXPECT_EQ(sites[1].site, PerioSite::distobuccal);
  EXPECT_EQ(sites[2].site, PerioSite::mesiolingual);
  for (const auto& s : sites) {
    ASSERT_EQ(s.points.size(), 5u);
    EXPECT_EQ(s.center, s.points[2]);
    EXPECT_NEAR(s.outward.norm(), 1, 1e-12);
  }
  // Reading past the end of a list gives 0 or false, so short lists need no padding.
  EXPECT_EQ(d.depthAt(PerioSite::distolingual), 0);
  EXPECT_FALSE(PerioToothData{}.bleedingAt(PerioSite::buccal));
  struct Band {
    int depth;
    PerioDepthBand band;
  };
  // The bands change between 3 and 4 and between 5 and 6, so both sides of each limit are tried.
  for (const Band& b :
       {Band{0, PerioDepthBand::healthy}, Band{3, PerioDepthBand::healthy}, Band{4, PerioDepthBand::moderate},
        Band{5, PerioDepthBand::moderate}, Band{6, PerioDepthBand::deep}})
    EXPECT_EQ(perioDepthBand(b.depth), b.band) << b.depth;
}

TEST(PerioOverlayTest, ALineHugsTheCervicalOutlineAndRecessionMovesItApically) {
  for (const int tooth : {11, 26, 36, 44}) {
    const SceneTooth& t = *DentalScene::of(false)->tooth(tooth);
    const auto plain = PerioOverlayGeometry::sites(t, probedAt({0, 3}));
    // The outline has a point every 15°, so index 6 is the one at 6 × 15 = 90°, straight buccal.
    ASSERT_EQ(plain.size(), 1u);
    // The buccal middle point: 0.35 mm outside the outline at 90°.
    EXPECT_TRUE(plain[0].center.isApprox(t.cervical[6] + t.placement.buccal * 0.35, 1e-9)) << tooth;
    EXPECT_TRUE(plain[0].outward.isApprox(t.placement.buccal, 1e-9)) << tooth;
    for (const auto& [recession, shift] : {std::pair{2, 2.0}, std::pair{-1, -1.0}}) {
      PerioToothData d = probedAt({0, 3});
      d.recession = {0, recession};
      const auto moved = PerioOverlayGeometry::sites(t, d);
      for (int j = 0; j < 5; ++j)
        EXPECT_TRUE(
            moved[0].points[std::size_t(j)].isApprox(plain[0].points[std::size_t(j)] - t.placement.axis * shift, 1e-9))
            << tooth << " " << recession;
    }
  }
}

TEST(PerioOverlayTest, TheMesiolingualSiteRunsFrom334DownTo296Degrees) {
  const SceneTooth& t = *DentalScene::of(false)->tooth(46);
  const auto sites = PerioOverlayGeometry::sites(t, probedAt({0, 0, 0, 4}));
  ASSERT_EQ(sites.size(), 1u);
  for (int j = 0; j < 5; ++j) {
    // Four steps of 9.5° cover 38°, from 334° through the middle at 315° to 296°.
    const double a = (334 - 9.5 * j) * M_PI / 180;
    const Eigen::Vector3d dir = (t.placement.mesial * std::cos(a) + t.placement.buccal * std::sin(a)).normalized();
    EXPECT_TRUE(sites[0].points[std::size_t(j)].isApprox(
        PerioOverlayGeometry::onRing(t.cervical, 334 - 9.5 * j) + dir * 0.35, 1e-9))
        << j;
  }
}

TEST(PerioOverlayTest, ARingIsReadByAngleAroundItsPoints) {
  std::vector<Eigen::Vector3d> ring;
  // The points lie on a straight line, not a circle, so each blended result reveals which two
  // indices it came from.
  for (int i = 0; i < 24; ++i) ring.emplace_back(i, 2 * i, 0);
  EXPECT_EQ(PerioOverlayGeometry::onRing(ring, 360), PerioOverlayGeometry::onRing(ring, 0));
  EXPECT_EQ(PerioOverlayGeometry::onRing(ring, 0), ring[0]);
  EXPECT_TRUE(PerioOverlayGeometry::onRing(ring, 7.5).isApprox((ring[0] + ring[1]) / 2));
  // Negative angles wrap: -15° is 345°, and 345 / 15 = 23.
  EXPECT_TRUE(PerioOverlayGeometry::onRing(ring, -15).isApprox(ring[23]));
  // The last segment closes the ring: 352.5 / 15 = 23.5, halfway between point 23 and point 0.
  EXPECT_TRUE(PerioOverlayGeometry::onRing(ring, 352.5).isApprox((ring[23] + ring[0]) / 2));
}

}  // namespace
}  // namespace qiv::dental3d
