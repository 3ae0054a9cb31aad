// The meshes of the generated dentition: welded normals, bounds, sub-meshes
// sharing their parent's storage, transforms and mirrored windings.

#include "domain/dental3d/mesh.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

namespace qiv::dental3d {
namespace {

Eigen::Vector3d normalOf(const Mesh& m, int i) { return m.normal(i); }

TEST(MeshTest, ChartSurfaceCodesNameTheCrownRegionsOnly) {
  struct Case {
    const char* id;
    std::optional<MeshRegion> region;
  };
  for (const Case& c : std::vector<Case>{{"M", MeshRegion::mesial},
                                         {"D", MeshRegion::distal},
                                         {"O", MeshRegion::occlusal},
                                         {"B", MeshRegion::buccal},
                                         {"L", MeshRegion::lingual},
                                         {"m", std::nullopt},
                                         {"WHOLE", std::nullopt},
                                         {"", std::nullopt}})
    EXPECT_EQ(meshRegionFromSurfaceId(QString::fromLatin1(c.id)), c.region) << c.id;
  EXPECT_EQ(surfaceIdOf(MeshRegion::lingual), "L");
  EXPECT_EQ(surfaceIdOf(MeshRegion::root), std::nullopt);
  EXPECT_EQ(surfaceIdOf(MeshRegion::gum), std::nullopt);
}

TEST(MeshTest, NormalsAreSharedWhereVerticesMeetToATenThousandthOfAMillimetre) {
  // Two triangles facing +z and +x meet at duplicated vertices; the shared pair gets the blended normal.
  MeshBuilder b;
  const int a0 = b.vertex(MeshRegion::occlusal, 0, 0, 0);
  const int a1 = b.vertex(MeshRegion::occlusal, 1, 0, 0);
  const int a2 = b.vertex(MeshRegion::occlusal, 0, 1, 0);
  const int c0 = b.vertex(MeshRegion::buccal, 0, 0, 0.00004);  // within the weld of a0
  const int c1 = b.vertex(MeshRegion::buccal, 0, 1, 0);
  const int c2 = b.vertex(MeshRegion::buccal, 0, 0, -1);
  b.triangle(a0, a1, a2);
  b.triangle(c0, c1, c2);
  const Mesh m = b.build();
  EXPECT_TRUE(normalOf(m, a0).isApprox(normalOf(m, c0), 1e-6));
  EXPECT_TRUE(normalOf(m, a2).isApprox(normalOf(m, c1), 1e-6));
  EXPECT_NEAR(normalOf(m, a0).norm(), 1, 1e-6);
  EXPECT_TRUE(normalOf(m, a1).isApprox(Eigen::Vector3d(0, 0, 1), 1e-6));  // only the first face
  EXPECT_EQ(m.regionOfTriangle(0), MeshRegion::occlusal);
  EXPECT_EQ(m.regionOfTriangle(1), MeshRegion::buccal);

  // 1.00001 and 1.00004 round to the same ten-thousandth; 1.00004 and 1.00006 do not.
  struct Case {
    double x1, x2;
    bool shared;
  };
  for (const Case& c : std::vector<Case>{{1.00001, 1.00004, true}, {1.00004, 1.00006, false}}) {
    MeshBuilder w;
    const int p = w.vertex(MeshRegion::root, c.x1, 0, 0);
    const int q = w.vertex(MeshRegion::root, c.x2, 0, 0);
    const int up1 = w.vertex(MeshRegion::root, 2, 0, 0);
    const int up2 = w.vertex(MeshRegion::root, 2, 1, 0);
    const int side1 = w.vertex(MeshRegion::root, 2, 0, 0.5);
    const int side2 = w.vertex(MeshRegion::root, 2, 0, -0.5);
    w.triangle(p, up1, up2);      // faces +z
    w.triangle(q, side1, side2);  // faces +y or -y
    const Mesh mesh = w.build();
    EXPECT_EQ(normalOf(mesh, p).isApprox(normalOf(mesh, q), 1e-6), c.shared) << c.x1 << " " << c.x2;
  }
}

TEST(MeshTest, EmptyMeshesAndMeshesWithoutTrianglesHaveDefinedFigures) {
  const Mesh empty = MeshBuilder().build();
  EXPECT_EQ(empty.vertexCount(), 0);
  EXPECT_EQ(empty.bounds().min(), Eigen::Vector3d::Zero());
  EXPECT_EQ(empty.bounds().max(), Eigen::Vector3d::Zero());
  EXPECT_EQ(empty.center(), Eigen::Vector3d::Zero());
  EXPECT_EQ(empty.radius(), 0);
  EXPECT_EQ(Mesh().triangleCount(), 0);

  MeshBuilder b;
  b.vertex(MeshRegion::gum, -1, 2, 3);
  b.vertex(MeshRegion::gum, 3, -2, 5);
  const Mesh points = b.build();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(normalOf(points, i), Eigen::Vector3d(0, 0, 1));
  EXPECT_TRUE(points.center().isApprox(Eigen::Vector3d(1, 0, 4)));
  EXPECT_NEAR(points.radius(), std::sqrt(4 + 4 + 1), 1e-9);
}

Mesh strip() {
  // Three quads side by side along x: vertices 0-7, triangles 0-5.
  MeshBuilder b;
  for (int i = 0; i < 4; ++i) {
    b.vertex(MeshRegion::buccal, i, 0, 0);
    b.vertex(MeshRegion::buccal, i, 1, 0);
  }
  for (int i = 0; i < 3; ++i) b.quad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
  return b.build();
}

TEST(MeshTest, ASubsetSharesItsParentsVerticesAndDropsStraddlingTriangles) {
  std::optional<Mesh> sub;
  {
    const Mesh parent = strip();
    ASSERT_EQ(parent.triangleCount(), 6);
    sub = parent.subset(2, 6);
    EXPECT_EQ(sub->positions().data(), parent.positions().data() + 6);  // shared, not copied
  }
  // The parent is gone; its storage lives on in the subset.
  EXPECT_EQ(sub->vertexCount(), 4);
  EXPECT_EQ(sub->triangleCount(), 2);  // only the middle quad lies wholly inside
  for (std::uint16_t i : sub->indices()) EXPECT_LT(i, 4);
  EXPECT_EQ(sub->position(0), Eigen::Vector3d(1, 0, 0));
  EXPECT_TRUE(sub->center().isApprox(Eigen::Vector3d(1.5, 0.5, 0)));
  // A subset of a subset still reads the right vertices.
  const Mesh inner = sub->subset(2, 4);
  EXPECT_EQ(inner.position(0), Eigen::Vector3d(2, 0, 0));
  EXPECT_EQ(inner.triangleCount(), 0);
}

TEST(MeshTest, TransformsMoveVerticesAndMirrorsKeepFacesOutward) {
  const Mesh m = strip();
  Eigen::Affine3d shift = Eigen::Affine3d::Identity();
  shift.translate(Eigen::Vector3d(5, -2, 1));
  const Mesh moved = m.transformed(shift.matrix());
  EXPECT_EQ(moved.position(3), Eigen::Vector3d(6, -1, 1));
  for (int i = 0; i < m.vertexCount(); ++i) EXPECT_TRUE(moved.normal(i).isApprox(m.normal(i)));
  EXPECT_TRUE(std::equal(moved.indices().begin(), moved.indices().end(), m.indices().begin()));

  Eigen::Matrix4d mirror = Eigen::Matrix4d::Identity();
  mirror(0, 0) = -1;
  const Mesh mirrored = m.transformed(mirror);
  EXPECT_EQ(mirrored.indices()[1], m.indices()[2]);
  EXPECT_EQ(mirrored.indices()[2], m.indices()[1]);
  // The face still points where its normal points, after the mirror.
  const auto i = mirrored.indices();
  const Eigen::Vector3d a = mirrored.position(i[0]), b = mirrored.position(i[1]), c = mirrored.position(i[2]);
  EXPECT_GT((b - a).cross(c - a).dot(mirrored.normal(i[0])), 0);

  // Scaling non-uniformly keeps normals unit and perpendicular to the surface.
  Eigen::Matrix4d squash = Eigen::Matrix4d::Identity();
  squash(1, 1) = 3;
  EXPECT_NEAR(m.transformed(squash).normal(0).norm(), 1, 1e-6);
}

TEST(MeshTest, MoreVerticesThanSixteenBitIndicesReachAreRefused) {
  MeshBuilder b;
  for (int i = 0; i < MeshBuilder::kMaxVertices; ++i) b.vertex(MeshRegion::gum, i, 0, 0);
  EXPECT_NO_THROW(b.build());
  b.vertex(MeshRegion::gum, 0, 1, 0);
  EXPECT_THROW(b.build(), std::length_error);
  MeshBuilder bad;
  bad.vertex(MeshRegion::gum, 0, 0, 0);
  bad.triangle(0, 0, 1);
  EXPECT_THROW(bad.build(), std::out_of_range);
}

}  // namespace
}  // namespace qiv::dental3d
