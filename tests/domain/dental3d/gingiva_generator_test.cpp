// The gums of an arch: three pieces per tooth, slots that meet without steps
// (at the midline too), the scalloped margin and crest, and every quad facing
// its band's outward side.

#include "domain/dental3d/gingiva_generator.h"
#include "domain/charting/dental_constants.h"
#include "domain/dental3d/arch_layout.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

namespace qiv::dental3d {
namespace {

struct GumArch {
  std::vector<ToothPlacement> placements;
  ArchCurve curve;
  std::vector<GumPiece> pieces;

  GumArch(bool primary, bool upper)
      : placements(ArchLayout3D::arch(primary, upper)),
        curve(ArchForm::of(primary, upper)),
        pieces(GingivaGenerator::arch(placements, curve)) {}

  const GumPiece& piece(GumPart part, int tooth) const {
    for (const GumPiece& p : pieces)
      if (p.part == part && p.tooth == tooth) return p;
    throw std::logic_error("no such piece");
  }
  const ToothPlacement& placement(int tooth) const {
    for (const ToothPlacement& p : placements)
      if (p.tooth == tooth) return p;
    throw std::logic_error("no such tooth");
  }
};

// The vertex of column j, point i of a piece (columns run along the arch).
Eigen::Vector3d pointOf(const GumPiece& p, int rows, int column, int i) { return p.mesh.position(column * rows + i); }

TEST(GingivaGeneratorTest, AnArchHasThreePiecesPerToothInBandThenToothOrder) {
  const GumArch arch(false, true);
  ASSERT_EQ(arch.pieces.size(), 48u);
  for (std::size_t i = 0; i < 48; ++i) {
    const GumPiece& p = arch.pieces[i];
    EXPECT_EQ(p.part, GumPart(i / 16)) << i;
    EXPECT_EQ(p.tooth, arch.placements[i % 16].tooth) << i;
    const bool ridge = p.part == GumPart::ridge;
    EXPECT_EQ(p.mesh.vertexCount(), ridge ? 21 : 49) << i;
    EXPECT_EQ(p.mesh.triangleCount(), ridge ? 24 : 72) << i;
    for (const std::uint8_t r : p.mesh.regions()) EXPECT_EQ(MeshRegion(r), MeshRegion::gum);
  }
  EXPECT_EQ(GumArch(true, false).pieces.size(), 30u);
}

TEST(GingivaGeneratorTest, TheCentralSlotsMeetAtTheMidlineWithoutAStep) {
  for (const bool upper : {true, false}) {
    const GumArch arch(false, upper);
    const int right = upper ? 11 : 41, left = upper ? 21 : 31;
    for (const GumPart part : {GumPart::buccal, GumPart::lingual, GumPart::ridge}) {
      const int rows = part == GumPart::ridge ? 3 : 7;
      // The right tooth's columns run toward the midline, the left one's away from it.
      const GumPiece& r = arch.piece(part, right);
      const GumPiece& l = arch.piece(part, left);
      // Mirror images of each other, at one height and half depth; the points
      // off the crest line stand off the midline only by the sampled tangent's
      // slant there (micrometres).
      for (int i = 0; i < rows; ++i) {
        const Eigen::Vector3d a = pointOf(r, rows, 6, i), b = pointOf(l, rows, 0, i);
        EXPECT_NEAR(a.x(), -b.x(), 1e-9) << upper << int(part) << i;
        EXPECT_NEAR(a.y(), b.y(), 1e-9) << upper << int(part) << i;
        EXPECT_NEAR(a.z(), b.z(), 1e-9) << upper << int(part) << i;
        EXPECT_LT(std::abs(a.x()), 0.01) << upper << int(part) << i;
      }
      if (part == GumPart::ridge) EXPECT_NEAR(pointOf(r, rows, 6, 1).x(), 0, 1e-12);
    }
  }
}

TEST(GingivaGeneratorTest, NeighbouringSlotsShareTheirEdgesAndTheEndsKeepTheirOwnValues) {
  const GumArch arch(false, false);
  // 46 and 45: the mesial edge of 46 is the distal edge of 45.
  const GumPiece& b46 = arch.piece(GumPart::buccal, 46);
  const GumPiece& b45 = arch.piece(GumPart::buccal, 45);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(pointOf(b46, 7, 6, i).isApprox(pointOf(b45, 7, 0, i), 1e-6)) << i;
  // The outermost slot blends toward itself: its distal margin stands at its own
  // height plus the papilla's 1.2 mm toward the crowns.
  const GumPiece& r48 = arch.piece(GumPart::ridge, 48);
  const ToothPlacement& p48 = arch.placement(48);
  EXPECT_NEAR(pointOf(arch.piece(GumPart::buccal, 48), 7, 0, 0).z(), p48.position.z() + 1.2, 1e-6);
  const double ownHalfDepth = ToothAnatomy::dims(48).buccolingual / 2 * 0.84 + 0.15;
  EXPECT_NEAR((pointOf(r48, 3, 0, 2) - pointOf(r48, 3, 0, 0)).norm(), 2 * ownHalfDepth, 1e-6);
}

TEST(GingivaGeneratorTest, TheMarginIsScallopedAndTheBandsReachTheirDepth) {
  for (const bool upper : {true, false}) {
    const GumArch arch(false, upper);
    const double away = upper ? 1 : -1;  // from the crowns, along z
    const int tooth = upper ? 16 : 36;
    const double z0 = arch.placement(tooth).position.z();
    const GumPiece& buccal = arch.piece(GumPart::buccal, tooth);
    const GumPiece& lingual = arch.piece(GumPart::lingual, tooth);
    const GumPiece& ridge = arch.piece(GumPart::ridge, tooth);
    // Middle column (3): the margin 0.8 mm beyond the tooth's origin, the buccal
    // band ending 7 mm beyond it, the lingual 5 mm; the crest 1.28 mm.
    EXPECT_NEAR((pointOf(buccal, 7, 3, 0).z() - z0) * away, 0.8, 1e-6);
    EXPECT_NEAR((pointOf(buccal, 7, 3, 6).z() - z0) * away, 7, 1e-6);
    EXPECT_NEAR((pointOf(lingual, 7, 3, 6).z() - z0) * away, 5, 1e-6);
    EXPECT_NEAR((ridge.anchor.z() - z0) * away, 1.28, 1e-6);
    EXPECT_TRUE(ridge.anchor.isApprox(pointOf(ridge, 3, 3, 1), 1e-6));
    EXPECT_TRUE(buccal.anchor.isApprox(pointOf(buccal, 7, 3, 3), 1e-6));
  }
}

TEST(GingivaGeneratorTest, EveryQuadFacesItsBandsOutwardSide) {
  for (const bool primary : {false, true})
    for (const bool upper : {true, false}) {
      const GumArch arch(primary, upper);
      const Eigen::Vector3d crownward(0, 0, upper ? -1 : 1);
      for (const GumPiece& piece : arch.pieces) {
        const ToothPlacement& p = arch.placement(piece.tooth);
        const Eigen::Vector3d n = arch.curve.at(!ToothAnatomy::isRight(p.tooth), p.arcPosition).outward;
        const Eigen::Vector3d o = piece.part == GumPart::buccal    ? Eigen::Vector3d(n + 0.6 * crownward)
                                  : piece.part == GumPart::lingual ? Eigen::Vector3d(-n + 0.6 * crownward)
                                                                   : crownward;
        const auto idx = piece.mesh.indices();
        for (int t = 0; t < piece.mesh.triangleCount(); ++t) {
          const Eigen::Vector3d a = piece.mesh.position(idx[std::size_t(3 * t)]);
          const Eigen::Vector3d face = (piece.mesh.position(idx[std::size_t(3 * t + 1)]) - a)
                                           .cross(piece.mesh.position(idx[std::size_t(3 * t + 2)]) - a);
          if (face.norm() < 1e-9) continue;
          EXPECT_GE(face.normalized().dot(o.normalized()), -1e-4) << piece.tooth << " part " << int(piece.part);
        }
      }
    }
}

}  // namespace
}  // namespace qiv::dental3d
