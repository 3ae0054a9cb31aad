// One tooth's generated geometry: vertex counts of both detail levels, the
// incisor's dome, roots that bend distally, canals, the implant, and every
// face of every tooth facing out, in the tooth's frame and once placed.

#include "domain/dental3d/tooth_generator.h"
#include "domain/charting/dental_constants.h"
#include "domain/dental3d/arch_layout.h"
#include "domain/dental3d/dental_scene.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>
#include <algorithm>
#include <functional>

namespace qiv::dental3d {
namespace {

int verticesAtHeight(const Mesh& m, double z) {
  int n = 0;
  // Each match adds one, so vertices doubled at a region border count twice, as the ring test
  // expects.
  for (int i = 0; i < m.vertexCount(); ++i) n += std::abs(m.position(i).z() - z) < 1e-6;
  return n;
}

Eigen::Vector3d faceOf(const Mesh& m, int t) {
  const auto idx = m.indices();
  const Eigen::Vector3d a = m.position(idx[std::size_t(3 * t)]);
  // The cross product points to the side from which the corners run anticlockwise, and its length
  // is twice the area. It is left unnormalised so that a face without area gives a vector near
  // zero.
  return (m.position(idx[std::size_t(3 * t + 1)]) - a).cross(m.position(idx[std::size_t(3 * t + 2)]) - a);
}

Eigen::Vector3d centroidOf(const Mesh& m, int t) {
  const auto idx = m.indices();
  return (m.position(idx[std::size_t(3 * t)]) + m.position(idx[std::size_t(3 * t + 1)]) +
          m.position(idx[std::size_t(3 * t + 2)])) /
         3;
}

TEST(ToothGeneratorTest, CrownsOfBothDetailLevelsHaveTheirRingsCapRowsAndCentre) {
  struct Case {
    ToothGenerator generator;
    int crownVertices, ringVertices, rootLoopVertices;
  };
  // A ring has one vertex per segment plus four for the borders: 24 + 4 = 28 and 16 + 4 = 20. A
  // root loop has half the segments, 12 or 8.
  for (const Case& c : {Case{ToothGenerator::standard(), 325, 28, 12}, Case{ToothGenerator::coarse(), 173, 20, 8}}) {
    const Mesh crown = c.generator.crown(16);
    EXPECT_EQ(crown.vertexCount(), c.crownVertices);
    // The cervical ring: one vertex per angle, two at each of the four region borders.
    EXPECT_EQ(verticesAtHeight(crown, 0), c.ringVertices);
    // A single root: 7 loops and the apex, no trunk.
    EXPECT_EQ(c.generator.roots(11).vertexCount(), 7 * c.rootLoopVertices + 1);
    // The outline has 24 points at both levels, so its size does not depend on the ring's 16 or 24
    // segments.
    EXPECT_EQ(c.generator.cervicalOutline(16).size(), 24u);
  }
}

TEST(ToothGeneratorTest, AnIncisorIsADomeOverATallWallNarrowestAtTheCervicalLine) {
  const ToothGenerator g = ToothGenerator::standard();
  const Mesh crown = g.crown(11);  // crown height 10.5, width 8.5
  // The wall ends at 10.08, and the dome's 0.12 brings the highest point to 10.2.
  const double wallTop = 0.96 * 10.5;
  double top = 0, cervicalWidth = 0, incisalWidth = 0;
  for (int i = 0; i < crown.vertexCount(); ++i) {
    const Eigen::Vector3d p = crown.position(i);
    top = std::max(top, p.z());
    // The crown is centred on its axis, so the largest x in a ring is half its width: 0.76 × 4.25
    // = 3.23 here, and the full 4.25 at the top of the wall.
    if (std::abs(p.z()) < 1e-6) cervicalWidth = std::max(cervicalWidth, p.x());
    if (std::abs(p.z() - wallTop) < 1e-5) incisalWidth = std::max(incisalWidth, p.x());
  }
  EXPECT_NEAR(top, wallTop + 0.12, 1e-5);  // no cusps: only the dome
  EXPECT_NEAR(cervicalWidth, 0.76 * 4.25, 1e-5);
  EXPECT_NEAR(incisalWidth, 4.25, 1e-5);
  // Every wall vertex carries a surface, the cap is occlusal.
  for (int i = 0; i < crown.vertexCount(); ++i)
    EXPECT_LE(crown.regions()[std::size_t(i)], std::uint8_t(MeshRegion::lingual));
}

TEST(ToothGeneratorTest, RootsTaperAndBendDistallyAndLingualRootsAlsoLingually) {
  const ToothGenerator g = ToothGenerator::standard();
  // A single root starts at z = 0 with radii 0.8 of the half sizes.
  const Mesh incisorRoot = g.roots(11);
  double rx = 0, ry = 0;
  // With no trunk, the first twelve vertices are the root's first loop; its half sizes come to 3.4
  // and 2.8.
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(incisorRoot.position(i).z(), 0, 1e-6);
    rx = std::max(rx, incisorRoot.position(i).x());
    ry = std::max(ry, incisorRoot.position(i).y());
  }
  EXPECT_NEAR(rx, 0.8 * 4.25, 1e-5);
  EXPECT_NEAR(ry, 0.8 * 3.5, 1e-5);

  // 46: trunk 2.5, free length 11.5; two roots drift 1.38 mm distally, apices at −14.6.
  const auto canals46 = g.canals(46);
  ASSERT_EQ(canals46.size(), 2u);
  const Mesh roots46 = g.roots(46);
  // The trunk is two loops of 24 vertices stored before the roots, so the first root starts at
  // index 48.
  const int trunk = 2 * 24;
  for (int r = 0; r < 2; ++r) {
    // Each root takes 7 × 12 + 1 = 85 vertices with its apex last: the roots start at 48 and 133,
    // and their apices are 132 and 217.
    const int first = trunk + r * (7 * 12 + 1);
    const Eigen::Vector3d apex = roots46.position(first + 7 * 12);
    // The roots start at 2.475 and −2.475 but drift the same way, towards negative x, ending at
    // 1.095 and −3.855. A drift mirrored between them would fail on one.
    const double startX = (r == 0 ? 0.45 : -0.45) * 5.5;
    EXPECT_NEAR(apex.x(), startX - 1.38, 1e-5);
    EXPECT_NEAR(apex.z(), -14.6, 1e-5);
  }
  // 16: the palatal root drifts 0.05 × F lingually as well, the buccal ones not.
  const auto canals16 = g.canals(16);
  ASSERT_EQ(canals16.size(), 3u);
  const double free16 = 12.5 - 3.0;
  // The third canal is the palatal one: −2.75 − 0.475 = −3.225. The first, a buccal one, keeps its
  // y of 2.31 and only drifts distally, from 2.25 to 1.11.
  EXPECT_NEAR(canals16[2].back().y(), -0.5 * 5.5 - 0.05 * free16, 1e-9);
  EXPECT_NEAR(canals16[0].back().y(), 0.42 * 5.5, 1e-9);
  EXPECT_NEAR(canals16[0].back().x(), 0.45 * 5.0 - 0.12 * free16, 1e-9);
}

TEST(ToothGeneratorTest, CanalsStartAtOnePulpPointAndEndInsideTheRoot) {
  const ToothGenerator g = ToothGenerator::standard();
  const auto canals = g.canals(16);  // crown 7.5, root 12.5 on a 3.0 trunk
  for (const Polyline& canal : canals) {
    ASSERT_EQ(canal.size(), 10u);
    // The shared start lies 1.35 above the cervical line, inside the crown, so the canals of a
    // tooth with several roots meet there.
    EXPECT_TRUE(canal.front().isApprox(Eigen::Vector3d(0, 0, 0.18 * 7.5)));
    // The canal covers 92 percent of the free root: −3.0 − 8.74 = −11.74, short of the root length
    // of 12.5.
    EXPECT_NEAR(canal.back().z(), -3.0 - 0.92 * 9.5, 1e-9);
  }
  EXPECT_EQ(g.canals(14).size(), 2u);  // buccal and palatal
  EXPECT_EQ(g.canals(34).size(), 1u);
}

TEST(ToothGeneratorTest, AnImplantIsAThreadedBodyUnderItsAbutment) {
  // 11: r = 0.2 × 7.0 = 1.4, abutment 0.77, body 0.8 × 13 = 10.4.
  const Mesh implant = ToothGenerator::standard().implant(11);
  // Fifteen rings of twelve vertices, then the two centres that close the ends: 182 in all.
  EXPECT_EQ(implant.vertexCount(), 15 * 12 + 2);
  EXPECT_NEAR(implant.position(0).head<2>().norm(), 0.77, 1e-6);  // abutment top
  EXPECT_NEAR(implant.position(0).z(), 2.0, 1e-6);
  EXPECT_NEAR(implant.position(2 * 12).head<2>().norm(), 1.4, 1e-6);  // platform
  // The taper runs over twelve steps, from ring 3 to ring 14. This first one is widened by the
  // thread factor 1.12 to about 1.522, wider than the platform above it.
  EXPECT_NEAR(implant.position(3 * 12).head<2>().norm(), (1 - 0.35 / 12) * 1.4 * 1.12, 1e-6);
  EXPECT_NEAR(implant.position(14 * 12).z(), -10.4, 1e-6);
  // At the twelfth step the taper has reached 1 − 0.35 = 0.65, and the thread factor here is the
  // narrow 0.94, giving about 0.855.
  EXPECT_NEAR(implant.position(14 * 12).head<2>().norm(), 0.65 * 1.4 * 0.94, 1e-6);
  // The centre of the bottom lies 0.4 below the last ring, so the end is a shallow cone and not a
  // flat disc.
  EXPECT_NEAR(implant.bounds().min().z(), -10.8, 1e-6);
  EXPECT_NEAR(implant.bounds().max().z(), 2.0, 1e-6);
}

// The side each face of a tooth must turn to, in the tooth's frame: walls and
// root tubes away from their axis, caps up, apex and implant bottom fans down.
struct Facing {
  // Need not have unit length, since expectFacing normalises it.
  Eigen::Vector3d direction;
  const char* what;
};

Facing crownFacing(const Mesh& crown, int t) {
  const Eigen::Vector3d c = centroidOf(crown, t);
  // One region for the whole triangle is enough to tell cap from wall, because no triangle spans
  // two regions; a later test checks that.
  if (crown.regionOfTriangle(t) == MeshRegion::occlusal) return {Eigen::Vector3d::UnitZ(), "cap up"};
  return {Eigen::Vector3d(c.x(), c.y(), 0), "wall away from the axis"};
}

Facing rootFacing(int tooth, const Mesh& roots, int t, int segments) {
  const ToothDims dims = ToothAnatomy::dims(tooth);
  const double w = dims.mesiodistal / 2, d = dims.buccolingual / 2, trunk = dims.roots.trunk;
  const double free = dims.rootLength - trunk;
  // The mesh does not mark its parts, so the part is worked out from where the first corner's
  // index falls: trunk first, then root after root. A change in the generator's vertex order must
  // be repeated here.
  const int first = roots.indices()[std::size_t(3 * t)];
  const int trunkVertices = trunk > 0 ? 2 * segments : 0;
  const Eigen::Vector3d c = centroidOf(roots, t);
  if (first < trunkVertices) return {Eigen::Vector3d(c.x(), c.y(), 0), "trunk away from the axis"};
  const int perRoot = 7 * (segments / 2) + 1;
  const RootSpec& root = dims.roots.roots[std::size_t((first - trunkVertices) / perRoot)];
  // The last vertex of the root's block. With 24 segments and a trunk, the first root gives 48 +
  // 85 − 1 = 132.
  const int apex = trunkVertices + ((first - trunkVertices) / perRoot + 1) * perRoot - 1;
  const auto idx = roots.indices();
  for (int k = 0; k < 3; ++k)
    if (idx[std::size_t(3 * t + k)] == apex) return {-Eigen::Vector3d::UnitZ(), "apex fan down"};
  // The share of the free length reached at this height, held between 0 and 1 because the apex
  // lies beyond the nominal length.
  const double f = std::clamp((-trunk - c.z()) / free, 0.0, 1.0);
  // The root's axis bends with the square of that share, so its centre has to be found anew at
  // each height. Halfway down 46 the drift is 0.12 × 11.5 × 0.25 = 0.345. Measuring from a
  // straight axis could misjudge the inner side of the bend.
  const double cx = root.mdOffset * w - 0.12 * free * f * f;
  const double cy = root.blOffset * d - (root.blOffset < 0 ? 0.05 * free * f * f : 0);
  return {Eigen::Vector3d(c.x() - cx, c.y() - cy, 0), "root tube away from its axis"};
}

Facing implantFacing(const Mesh& implant, int t) {
  const auto idx = implant.indices();
  // The two centres are the last vertices, top before bottom; a triangle using either belongs to
  // an end fan.
  const int top = implant.vertexCount() - 2, bottom = implant.vertexCount() - 1;
  for (int k = 0; k < 3; ++k) {
    if (idx[std::size_t(3 * t + k)] == top) return {Eigen::Vector3d::UnitZ(), "implant top up"};
    if (idx[std::size_t(3 * t + k)] == bottom) return {-Eigen::Vector3d::UnitZ(), "implant bottom down"};
  }
  const Eigen::Vector3d c = centroidOf(implant, t);
  return {Eigen::Vector3d(c.x(), c.y(), 0), "implant wall away from the axis"};
}

// Faces whose area is nil face nowhere; the others must have a non-negative
// dot product with their direction (to float rounding).
void expectFacing(const Mesh& local, const Mesh& world, const Eigen::Matrix3d& linear,
                  const std::function<Facing(int)>& facingOf, int tooth) {
  // A face is looked up by the same number in both meshes, so the counts must agree. A failure
  // here leaves only this helper; the calling test checks for it with HasFailure.
  ASSERT_EQ(local.triangleCount(), world.triangleCount());
  for (int t = 0; t < local.triangleCount(); ++t) {
    const Facing f = facingOf(t);
    const Eigen::Vector3d n = faceOf(local, t);
    // Normalising a vector this short would give a meaningless direction.
    if (n.norm() < 1e-9) continue;
    EXPECT_GE(n.normalized().dot(f.direction.normalized()), -1e-4)
        << "tooth " << tooth << " triangle " << t << ": " << f.what;
    // The expected direction is turned by the placement while the normal is recomputed from the
    // placed corners. If a placement mirrors the tooth, this holds only when the corner order is
    // reversed as well.
    const Eigen::Vector3d placed = faceOf(world, t);
    EXPECT_GE(placed.normalized().dot((linear * f.direction).normalized()), -1e-3)
        << "placed tooth " << tooth << " triangle " << t << ": " << f.what;
  }
}

TEST(ToothGeneratorTest, EveryFaceOfEveryToothFacesOutInItsFrameAndOncePlaced) {
  for (const ToothGenerator& g : {ToothGenerator::standard(), ToothGenerator::coarse()})
    for (const bool primary : {false, true}) {
      const DentalScene scene = DentalScene::build(primary, g);
      for (const SceneTooth& st : scene.teeth()) {
        const int t = st.tooth;
        // Directions turn with the placement but do not move, so the translation is left out.
        const Eigen::Matrix3d linear = st.placement.matrix.topLeftCorner<3, 3>();
        // Made by the same generator as the scene, so triangle numbers match between the tooth's
        // own frame and the placed mesh.
        const Mesh crown = g.crown(t), roots = g.roots(t), implant = g.implant(t);
        expectFacing(
            crown, st.crown, linear, [&](int i) { return crownFacing(crown, i); }, t);
        expectFacing(
            roots, st.roots, linear, [&](int i) { return rootFacing(t, roots, i, g.segments()); }, t);
        expectFacing(
            implant, st.implant, linear, [&](int i) { return implantFacing(implant, i); }, t);
        // Stops at the first bad tooth, as one wrong winding rule would otherwise report thousands
        // of faces.
        if (HasFailure()) return;
      }
    }
}

TEST(ToothGeneratorTest, ATriangleNeverSpansTwoRegions) {
  const ToothGenerator g = ToothGenerator::standard();
  for (const int tooth : {11, 16, 34, 48, 55}) {
    const Mesh crown = g.crown(tooth);
    const auto idx = crown.indices();
    for (int t = 0; t < crown.triangleCount(); ++t) {
      // Regions are stored per vertex. A triangle with mixed corners would have no single surface
      // to be painted or picked as, which is why the border vertices are doubled.
      const auto r = crown.regions()[idx[std::size_t(3 * t)]];
      EXPECT_EQ(crown.regions()[idx[std::size_t(3 * t + 1)]], r) << tooth << " triangle " << t;
      EXPECT_EQ(crown.regions()[idx[std::size_t(3 * t + 2)]], r) << tooth << " triangle " << t;
    }
  }
}

TEST(ToothGeneratorTest, ANumberThatNamesNoToothIsRefused) {
  const ToothGenerator g = ToothGenerator::standard();
  // In two-digit tooth numbers the second digit runs from 1 to 8 for permanent teeth and from 1 to
  // 5 for primary ones, so each of these is just outside its range.
  for (const int bad : {10, 19, 56, 88}) {
    EXPECT_THROW(g.crown(bad), std::out_of_range) << bad;
    EXPECT_THROW(g.cervicalOutline(bad), std::out_of_range) << bad;
  }
}

}  // namespace
}  // namespace qiv::dental3d
