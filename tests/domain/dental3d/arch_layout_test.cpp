// The arch layout: the curves' lengths, where each tooth stands along them,
// its tilted frame (mirrored on two quadrants) and the opening of the jaw.

#include "domain/dental3d/arch_layout.h"
#include "domain/charting/dental_constants.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>
#include <Eigen/LU>

namespace qiv::dental3d {
namespace {

TEST(ArchLayoutTest, TheArchCurvesHaveTheirLengths) {
  struct Case {
    bool primary, upper;
    double length;
  };
  for (const Case& c :
       {Case{false, true, 58.7}, Case{false, false, 55.9}, Case{true, true, 43.3}, Case{true, false, 41.3}}) {
    const ArchCurve curve(ArchForm::of(c.primary, c.upper));
    EXPECT_NEAR(curve.totalLength(), c.length, 0.05) << c.primary << c.upper;
    // The curve's ends: the midline at the origin, the distal end at (a, −b).
    const ArchPoint start = curve.at(false, 0), end = curve.at(false, curve.totalLength());
    EXPECT_TRUE(start.position.isZero(1e-12));
    EXPECT_NEAR(end.position.x(), curve.form().halfWidth, 1e-9);
    EXPECT_NEAR(end.position.y(), -curve.form().depth, 1e-9);
  }
}

TEST(ArchLayoutTest, PastTheEndTheArchRunsOnStraightAndMirroringFlipsX) {
  const ArchCurve curve(ArchForm::of(false, true));
  const ArchPoint end = curve.at(false, curve.totalLength());
  const ArchPoint past = curve.at(false, curve.totalLength() + 3);
  EXPECT_NEAR((past.position - end.position).norm(), 3, 1e-9);
  EXPECT_TRUE((past.position - end.position).normalized().isApprox(-past.mesial, 1e-9));
  const ArchPoint right = curve.at(false, 20), left = curve.at(true, 20);
  EXPECT_EQ(left.position, Eigen::Vector3d(-right.position.x(), right.position.y(), 0));
  EXPECT_EQ(left.outward.x(), -right.outward.x());
  // Out of the arch, away from its inner point, and square to the tangent.
  EXPECT_GT(right.outward.dot(right.position - Eigen::Vector3d(0, -22, 0)), 0);
  EXPECT_NEAR(right.outward.dot(right.mesial), 0, 1e-12);
  EXPECT_LT(right.mesial.x(), 0);
}

TEST(ArchLayoutTest, TeethStandSideBySideFromTheMidlineInArchOrder) {
  struct Case {
    bool upper;
    std::vector<double> arcs;  // positions 1 … 8
  };
  for (const Case& c : {Case{true, {4.4, 12.2, 19.5, 27.05, 34.1, 42.65, 52.45, 61.5}},
                        Case{false, {2.65, 8.2, 14.75, 22.05, 29.35, 38.65, 49.7, 60.25}}}) {
    const std::vector<ToothPlacement> arch = ArchLayout3D::arch(false, c.upper);
    ASSERT_EQ(arch.size(), 16u);
    const int right = c.upper ? 1 : 4, left = c.upper ? 2 : 3;
    for (int p = 1; p <= 8; ++p) {
      EXPECT_EQ(arch[std::size_t(8 - p)].tooth, 10 * right + p);
      EXPECT_EQ(arch[std::size_t(7 + p)].tooth, 10 * left + p);
      EXPECT_NEAR(arch[std::size_t(8 - p)].arcPosition, c.arcs[std::size_t(p - 1)], 1e-9);
      EXPECT_NEAR(arch[std::size_t(7 + p)].arcPosition, c.arcs[std::size_t(p - 1)], 1e-9);
    }
  }
  const std::vector<ToothPlacement> primary = ArchLayout3D::arch(true, false);
  ASSERT_EQ(primary.size(), 10u);
  EXPECT_EQ(primary.front().tooth, 85);
  EXPECT_EQ(primary.back().tooth, 75);
}

TEST(ArchLayoutTest, CentralIncisorsStandAFractionOfAMillimetreApartAcrossTheMidline) {
  const std::vector<ToothPlacement> upper = ArchLayout3D::arch(false, true);
  const ToothPlacement& t11 = upper[7];
  const ToothPlacement& t21 = upper[8];
  ASSERT_EQ(t11.tooth, 11);
  ASSERT_EQ(t21.tooth, 21);
  // Mirror images, the patient's right at +x, the upper arch 2 mm forward.
  EXPECT_GT(t11.position.x(), 0);
  EXPECT_NEAR(t21.position.x(), -t11.position.x(), 1e-12);
  EXPECT_NEAR(t11.position.y(), t21.position.y(), 1e-12);
  const ArchCurve curve(ArchForm::of(false, true));
  EXPECT_NEAR(t11.position.y(), curve.at(false, 4.4).position.y() + 2, 1e-12);
  // Each mesial contact lies 0.15 mm from the midline along the arch.
  EXPECT_NEAR(t11.arcPosition - 8.5 / 2, 0.15, 1e-12);
  // An upper front crown reaches 1.2 mm past the occlusal plane.
  EXPECT_NEAR(t11.position.z(), 10.5 - 1.2, 1e-12);
}

TEST(ArchLayoutTest, AToothFrameIsTiltedBuccallyAndMirroredOnTwoQuadrants) {
  const ArchCurve lower(ArchForm::of(false, false));
  // A lower premolar stands upright, its buccal side the arch's outward.
  const ToothPlacement p44 = ArchLayout3D::place(44, lower, false);
  EXPECT_TRUE(p44.axis.isApprox(Eigen::Vector3d(0, 0, 1), 1e-12));
  EXPECT_TRUE(p44.buccal.isApprox(lower.at(false, p44.arcPosition).outward, 1e-12));
  EXPECT_NEAR(p44.position.z(), -8.5, 1e-12);
  // A lower molar leans 6° lingually, an upper one 5° buccally.
  const ToothPlacement p46 = ArchLayout3D::place(46, lower, false);
  const Eigen::Vector3d out46 = lower.at(false, p46.arcPosition).outward;
  EXPECT_NEAR(p46.axis.dot(out46), std::sin(-6 * M_PI / 180), 1e-12);
  const ArchCurve upperCurve(ArchForm::of(false, true));
  const ToothPlacement p16 = ArchLayout3D::place(16, upperCurve, false);
  EXPECT_NEAR(p16.axis.dot(upperCurve.at(false, p16.arcPosition).outward), std::sin(5 * M_PI / 180), 1e-12);
  EXPECT_NEAR(p16.axis.z(), -std::cos(5 * M_PI / 180), 1e-12);

  for (const bool upper : {true, false})
    for (const ToothPlacement& p : ArchLayout3D::arch(false, upper)) {
      const Eigen::Matrix3d r = p.matrix.topLeftCorner<3, 3>();
      EXPECT_TRUE((r.transpose() * r).isIdentity(1e-12)) << p.tooth;
      const int q = p.tooth / 10;
      EXPECT_NEAR(r.determinant(), q == 2 || q == 4 ? -1 : 1, 1e-12) << p.tooth;
      EXPECT_EQ(p.matrix.col(3).head<3>(), p.position);
    }
}

TEST(ArchLayoutTest, TheJawOpensAboutItsHinge) {
  EXPECT_EQ(ArchLayout3D::hinge(false), Eigen::Vector3d(0, -97.5, 22));
  EXPECT_EQ(ArchLayout3D::hinge(true), Eigen::Vector3d(0, -85, 22));
  const Eigen::Matrix4d open = ArchLayout3D::jawTransform(false, 8);
  const Eigen::Vector3d incisal = (open * Eigen::Vector4d(0, 0, 0, 1)).head<3>();
  EXPECT_NEAR(incisal.x(), 0, 1e-12);
  EXPECT_NEAR(incisal.y(), -4.0, 0.05);
  EXPECT_NEAR(incisal.z(), -13.4, 0.05);
  const Eigen::Vector3d hinge = (open * ArchLayout3D::hinge(false).homogeneous()).head<3>();
  EXPECT_TRUE(hinge.isApprox(ArchLayout3D::hinge(false), 1e-12));
  EXPECT_TRUE(ArchLayout3D::jawTransform(false, 0).isIdentity(1e-15));
}

}  // namespace
}  // namespace qiv::dental3d
