// Picking: the pointer over a drawn crown names its tooth and surface, over
// empty space nothing; the arch filter, removed teeth's sockets, the opened
// jaw and the ray-triangle test's edges.

#include "domain/dental3d/render/scene_picker.h"
#include "domain/charting/dental_constants.h"
#include "domain/dental3d/dental_scene.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>
#include <map>

namespace qiv::dental3d {
namespace {

struct PickerFixture : ::testing::Test {
  std::shared_ptr<const DentalScene> scene = DentalScene::of(false);
  std::map<int, ToothStyle> styles;
  RenderSettings settings;

  PickerFixture() {
    settings.width = 1000;
    settings.height = 700;
    const ChartView v = ChartViews(*scene).preset(ChartViewPreset::facial, settings.aspect());
    settings.camera = v.camera;
    settings.jawOpeningDeg = 8;
  }
  SceneStyle style() const {
    SceneStyle s;
    s.styleOf = [this](int tooth) {
      const auto it = styles.find(tooth);
      return it == styles.end() ? ToothStyle{} : it->second;
    };
    return s;
  }
  // Where a world point of the tooth's arch lands on screen, the jaw as given.
  Eigen::Vector2d screenOf(int tooth, const Eigen::Vector3d& p, double jawDeg) const {
    const Eigen::Matrix4d model =
        ToothAnatomy::isUpper(tooth) ? Eigen::Matrix4d::Identity() : scene->jawTransform(jawDeg);
    const Eigen::Vector4d c =
        settings.camera.projectionMatrix(settings.aspect()) * settings.camera.viewMatrix() * model * p.homogeneous();
    return {(c.x() / c.w() + 1) * 0.5 * settings.width, (1 - c.y() / c.w()) * 0.5 * settings.height};
  }
  std::optional<PickHit> pickAt(const Eigen::Vector2d& s) const {
    return ScenePicker::pick(*scene, settings, style(), s.x(), s.y());
  }
};

TEST_F(PickerFixture, ACrownsProjectedCentreNamesItsToothAndItsFacingSurface) {
  for (const int tooth : {11, 21, 12, 41, 31}) {
    const SceneTooth& t = *scene->tooth(tooth);
    // The middle of the crown's front: its buccal surface faces the eye.
    const Eigen::Vector3d front = t.placement.position +
                                  t.placement.axis * (0.5 * ToothAnatomy::dims(tooth).crownHeight) +
                                  t.placement.buccal * (ToothAnatomy::dims(tooth).buccolingual / 2);
    const auto hit = pickAt(screenOf(tooth, front, settings.jawOpeningDeg));
    ASSERT_TRUE(hit) << tooth;
    EXPECT_EQ(hit->tooth, tooth);
    EXPECT_EQ(hit->region, MeshRegion::buccal) << tooth;
    EXPECT_NEAR(hit->distance, (front - settings.camera.position()).norm(), 8) << tooth;
  }
  EXPECT_FALSE(ScenePicker::pick(*scene, settings, style(), 5, 5));  // a corner: empty space
}

TEST_F(PickerFixture, AnArchLeftOutCannotBePicked) {
  const SceneTooth& t = *scene->tooth(41);
  const Eigen::Vector2d at = screenOf(41, t.crown.center(), settings.jawOpeningDeg);
  ASSERT_TRUE(pickAt(at));
  settings.arches = ArchVisibility::upperOnly;
  const auto hit = pickAt(at);
  EXPECT_TRUE(!hit || ToothAnatomy::isUpper(hit->tooth));
}

TEST_F(PickerFixture, ARemovedToothIsPickedOnItsSocketOnly) {
  ToothStyle gone;
  gone.visible = false;
  gone.socket = true;
  styles[11] = gone;
  const SceneTooth& t = *scene->tooth(11);
  Eigen::Vector3d socketCentre = Eigen::Vector3d::Zero();
  for (const auto& p : t.cervical) socketCentre += p / double(t.cervical.size());
  // Seen from below the upper socket's fan faces away; it is hit from both sides.
  settings.camera = settings.camera.copyWith({.pitchDeg = -60.0});
  const auto socket = pickAt(screenOf(11, socketCentre, 8));
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->tooth, 11);
  EXPECT_EQ(socket->region, MeshRegion::gum);
  settings.camera = settings.camera.copyWith({.pitchDeg = 60.0});
  const auto fromAbove = pickAt(screenOf(11, socketCentre, 8));
  ASSERT_TRUE(fromAbove);
  EXPECT_EQ(fromAbove->tooth, 11);
  // Hidden without a socket: nothing of it can be picked.
  gone.socket = false;
  styles[11] = gone;
  const auto none = pickAt(screenOf(11, socketCentre, 8));
  EXPECT_TRUE(!none || none->tooth != 11);
}

TEST_F(PickerFixture, TheOpenedJawIsPickedWhereItIsDrawn) {
  settings.jawOpeningDeg = 25;
  const SceneTooth& t = *scene->tooth(41);
  const Eigen::Vector3d front = t.placement.position + t.placement.axis * (0.6 * ToothAnatomy::dims(41).crownHeight) +
                                t.placement.buccal * (ToothAnatomy::dims(41).buccolingual / 2);
  const auto drawn = pickAt(screenOf(41, front, 25));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->tooth, 41);
  const auto closed = pickAt(screenOf(41, front, 0));
  EXPECT_TRUE(!closed || closed->tooth != 41);
}

// Seen from the patient's right along the front of the upper arch, the ray
// through the middle of 11's crown meets the crowns beside it first: the
// pick is the nearest of them, not the last met nor 11 itself.
TEST_F(PickerFixture, OfTwoTeethOnOneRayTheNearerIsPicked) {
  settings.arches = ArchVisibility::upperOnly;
  settings.camera = OrbitCamera(scene->tooth(11)->crown.center(), 150, 90, 0, 30);
  const Eigen::Vector2d at = screenOf(11, scene->tooth(11)->crown.center(), 0);
  const PickRay ray = ScenePicker::ray(settings, at.x(), at.y());
  // Every crown the ray meets, by its own triangles.
  std::map<double, int> met;
  for (const SceneTooth& t : scene->teeth())
    if (ToothAnatomy::isUpper(t.tooth))
      if (const auto hit = ScenePicker::hitMesh(t.crown, ray)) met[hit->first] = t.tooth;
  ASSERT_GE(met.size(), 2u) << "the fixture's ray meets two teeth";
  const auto hit = pickAt(at);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->tooth, met.begin()->second);
  EXPECT_NE(hit->tooth, met.rbegin()->second) << "the farther tooth was kept";
  EXPECT_DOUBLE_EQ(hit->distance, met.begin()->first);
}

// Two crown faces on one ray, both facing it: the hit is the nearer face
// and its region, whichever comes first in the mesh.
TEST(ScenePickerMeshTest, TheNearerOfTwoFacingTrianglesIsHit) {
  const PickRay down{{0.2, 0.2, 10}, {0, 0, -1}};
  for (const bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    MeshBuilder b;
    const auto face = [&b](MeshRegion region, double z) {  // facing +z
      const int a = b.vertex(region, 0, 0, z);
      const int c = b.vertex(region, 1, 0, z);
      b.triangle(a, c, b.vertex(region, 0, 1, z));
    };
    if (nearFirst) face(MeshRegion::occlusal, 4);
    face(MeshRegion::lingual, 1);
    if (!nearFirst) face(MeshRegion::occlusal, 4);
    const auto hit = ScenePicker::hitMesh(b.build(), down);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->first, 6, 1e-9);
    EXPECT_EQ(hit->second, MeshRegion::occlusal);
  }
}

TEST(ScenePickerRayTest, GrazingAndBackFacingTrianglesAreNotHit) {
  const Eigen::Vector3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);  // faces +z
  const PickRay down{{0.2, 0.2, 5}, {0, 0, -1}};
  const PickRay up{{0.2, 0.2, -5}, {0, 0, 1}};
  const PickRay grazing{{-1, 0.2, 0}, {1, 0, 0}};
  EXPECT_NEAR(*ScenePicker::intersect(down, true, a, b, c), 5, 1e-12);
  EXPECT_FALSE(ScenePicker::intersect(up, true, a, b, c));
  EXPECT_NEAR(*ScenePicker::intersect(up, false, a, b, c), 5, 1e-12);
  EXPECT_FALSE(ScenePicker::intersect(grazing, false, a, b, c));
  EXPECT_FALSE(ScenePicker::intersect({{2, 2, 5}, {0, 0, -1}}, false, a, b, c));       // outside
  EXPECT_FALSE(ScenePicker::intersect({{0.2, 0.2, -1}, {0, 0, -1}}, false, a, b, c));  // behind the origin
  const std::vector<Eigen::Vector3d> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_NEAR(*ScenePicker::hitFan(square, up), 5, 1e-12);
  EXPECT_FALSE(ScenePicker::hitFan({{0, 0, 0}, {1, 0, 0}}, up));
}

TEST(ScenePickerRayTest, TheRayRunsFromTheNearPlaneThroughThePointer) {
  RenderSettings s;
  s.width = 800;
  s.height = 600;
  s.camera = OrbitCamera(Eigen::Vector3d(0, 0, 0), 100, 0, 0, 30);
  const PickRay centre = ScenePicker::ray(s, 400, 300);
  EXPECT_TRUE(centre.direction.isApprox(s.camera.forward(), 1e-9));
  EXPECT_NEAR((centre.origin - s.camera.position()).norm(), 4, 1e-6);
  const PickRay left = ScenePicker::ray(s, 0, 300);
  EXPECT_GT(left.direction.dot(-s.camera.right()), 0);
}

}  // namespace
}  // namespace qiv::dental3d
