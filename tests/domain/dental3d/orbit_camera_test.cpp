// The orbit camera's limits, wrap and matrices, and the chart's named views:
// presets, one tooth and one surface.

#include "domain/dental3d/render/orbit_camera.h"
#include "domain/dental3d/dental_scene.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>
#include <Eigen/LU>
#include <cmath>

namespace qiv::dental3d {
namespace {

// The tests derive cameras from one front view, 100 away from its target with a 30° field, and
// compare them with hand-worked figures. Changes go through copies, which is where limits and
// wrapping apply, so kFront itself stays the same for every test. The chart views build on this:
// they pick a target and angles from the scene, take the distance from distanceToFit, and say
// which arches stay visible.
const OrbitCamera kFront(Eigen::Vector3d(0, -10, 0), 100, 0, 0, 30);

TEST(OrbitCameraTest, CopiesClampDistanceAndElevationAndWrapTheHeading) {
  // Distances are held within 25 to 600, so both requests end at a limit instead of failing.
  EXPECT_EQ(kFront.copyWith({.distance = 10.0}).distance(), 25);
  EXPECT_EQ(kFront.copyWith({.distance = 1000.0}).distance(), 600);
  // A camera built beyond the range is brought into it by any copy.
  const OrbitCamera far(Eigen::Vector3d::Zero(), 700, 0, 0, 30);
  EXPECT_EQ(far.copyWith({.yawDeg = 10.0}).distance(), 600);
  struct Case {
    double in, out;
  };
  // Headings end up above -180 and up to 180 inclusive: 190 - 360 = -170, 540 - 360 = 180, and
  // -180 becomes 180, so each direction has just one value.
  for (const Case& c :
       {Case{190, -170}, Case{-190, 170}, Case{180, 180}, Case{540, 180}, Case{-180, 180}, Case{360, 0}, Case{45, 45}})
    EXPECT_DOUBLE_EQ(kFront.copyWith({.yawDeg = c.in}).yawDeg(), c.out) << c.in;
  // Elevation stops one degree short of vertical on both sides, and unlike the heading it is
  // clamped, not wrapped.
  EXPECT_EQ(kFront.copyWith({.pitchDeg = 95.0}).pitchDeg(), 89);
  EXPECT_EQ(kFront.copyWith({.pitchDeg = -120.0}).pitchDeg(), -89);
  EXPECT_EQ(kFront.copyWith({}).fovDeg(), 30);
  // The factor divides the distance: 100 / 2 = 50 and 100 / 0.5 = 200, while 100 / 10 = 10 is
  // raised to the limit of 25.
  EXPECT_EQ(kFront.zoomed(2).distance(), 50);
  EXPECT_EQ(kFront.zoomed(0.5).distance(), 200);
  EXPECT_EQ(kFront.zoomed(10).distance(), 25);
  const OrbitCamera turned = kFront.orbited(200, 10);
  EXPECT_DOUBLE_EQ(turned.yawDeg(), -160);
  EXPECT_DOUBLE_EQ(turned.pitchDeg(), 10);
}

TEST(OrbitCameraTest, PanningMovesTheTargetWithThePointer) {
  // 100 px at distance 100, field 30°, viewport 500 px: 100 × 2 tan 15° / 500 × 100 ≈ 10.7 mm along −right.
  const OrbitCamera panned = kFront.panned(100, 0, 500);
  const Eigen::Vector3d moved = panned.target() - kFront.target();
  EXPECT_NEAR(moved.norm(), 10.718, 1e-3);
  // The target moves against the pointer, which makes the scene appear to follow it across the
  // screen.
  EXPECT_TRUE(moved.normalized().isApprox(-kFront.right(), 1e-12));
  // The pointer moving down the screen moves the target up.
  EXPECT_GT((kFront.panned(0, 50, 500).target() - kFront.target()).dot(kFront.up()), 0);
}

TEST(OrbitCameraTest, DistanceToFitTakesTheNarrowerHalfAngle) {
  // In a wide viewport the vertical half-angle of 15° is the narrower: 10 / sin 15° ≈ 38.6, and
  // the expected 40.6 leaves about 5% of room around the sphere.
  EXPECT_NEAR(OrbitCamera::distanceToFit(10, 30, 2), 40.6, 0.05);
  // At aspect 0.5 the horizontal half-angle is atan(0.5 × tan 15°) ≈ 7.6°, so 10 / sin 7.6° ≈
  // 75.3, again with about 5% added.
  EXPECT_NEAR(OrbitCamera::distanceToFit(10, 30, 0.5), 79.1, 0.05);
}

TEST(OrbitCameraTest, TheEyeAndItsMatricesFollowTheHeadingAndElevation) {
  // Heading 0 stands in front (+y), +90 on the patient's right (+x).
  EXPECT_TRUE(kFront.position().isApprox(Eigen::Vector3d(0, 90, 0), 1e-12));
  EXPECT_TRUE(kFront.copyWith({.yawDeg = 90.0}).direction().isApprox(Eigen::Vector3d(1, 0, 0), 1e-12));
  EXPECT_NEAR(kFront.copyWith({.pitchDeg = 30.0}).direction().z(), 0.5, 1e-12);
  // From the front the patient's right (+x) is on the screen's left.
  EXPECT_TRUE(kFront.right().isApprox(Eigen::Vector3d(-1, 0, 0), 1e-12));
  EXPECT_TRUE(kFront.up().isApprox(Eigen::Vector3d(0, 0, 1), 1e-12));

  // Heading and elevation are both non-zero, so a mix-up of axes or signs that cancels out in the
  // plain front view would show here.
  const OrbitCamera c = kFront.copyWith({.yawDeg = 35.0, .pitchDeg = 20.0});
  const Eigen::Matrix4d view = c.viewMatrix();
  EXPECT_TRUE((view * c.position().homogeneous()).head<3>().isZero(1e-9));
  // In view space the eye is the origin and looks along -z, so the target lies at minus the
  // distance.
  EXPECT_TRUE((view * c.target().homogeneous()).head<3>().isApprox(Eigen::Vector3d(0, 0, -c.distance()), 1e-9));
  const Eigen::Matrix4d p = c.projectionMatrix(2);
  const double f = 1 / std::tan(15 * M_PI / 180);
  // The field of view is vertical, so only the horizontal scale is divided by the aspect.
  EXPECT_NEAR(p(0, 0), f / 2, 1e-12);
  EXPECT_NEAR(p(1, 1), f, 1e-12);
  // These entries follow from a near plane at 4 and a far plane at 1500: -(1500 + 4) / (1500 - 4),
  // and -2 × 1500 × 4 / 1496 in the next column.
  EXPECT_NEAR(p(2, 2), -1504.0 / 1496, 1e-12);
  EXPECT_NEAR(p(2, 3), -12000.0 / 1496, 1e-12);
  EXPECT_EQ(p(3, 2), -1);
  EXPECT_EQ(p(3, 3), 0);
  // Near and far planes land on clip depths −1 and +1.
  for (const auto& [z, depth] : {std::pair{-4.0, -1.0}, std::pair{-1500.0, 1.0}}) {
    // At z = -4 this gives clip z = (6016 - 12000) / 1496 = -4 and w = 4, hence depth -1.
    const Eigen::Vector4d clip = p * Eigen::Vector4d(0, 0, z, 1);
    EXPECT_NEAR(clip.z() / clip.w(), depth, 1e-9);
  }
}

TEST(OrbitCameraTest, RenderSettingsAspectIsOneWithoutHeight) {
  RenderSettings s;
  s.width = 800;
  // A viewport without height would otherwise mean a division by zero.
  s.height = 0;
  EXPECT_EQ(s.aspect(), 1);
  s.height = 400;
  EXPECT_EQ(s.aspect(), 2);
}

TEST(ChartViewsTest, PresetsFrameTheMouthFromTheirSides) {
  const auto scene = DentalScene::of(false);
  const ChartViews views(*scene);
  const double radius = scene->bounds().sizes().maxCoeff() / 2;
  const ChartView front = views.preset(ChartViewPreset::facial, 1.5);
  EXPECT_TRUE(front.camera.target().isApprox(scene->center()));
  // The clamp mirrors the camera's own distance range, so the expectation holds for a mouth of any
  // size.
  EXPECT_NEAR(front.camera.distance(), std::clamp(OrbitCamera::distanceToFit(radius, 30, 1.5), 25.0, 600.0), 1e-9);
  EXPECT_EQ(front.camera.pitchDeg(), 8);
  EXPECT_EQ(front.arches, ArchVisibility::both);
  EXPECT_EQ(views.fit(1.5).camera, front.camera);
  EXPECT_EQ(views.preset(ChartViewPreset::right, 1.5).camera.yawDeg(), 90);
  EXPECT_EQ(views.preset(ChartViewPreset::left, 1.5).camera.yawDeg(), -90);

  const ChartView upper = views.preset(ChartViewPreset::upperOcclusal, 1.5);
  EXPECT_EQ(upper.arches, ArchVisibility::upperOnly);
  // A negative elevation puts the eye below the teeth, looking up at the upper biting surfaces;
  // the lower arch is seen from above.
  EXPECT_EQ(upper.camera.pitchDeg(), -80);
  // The occlusal views use a fixed radius per dentition, 35.5 for permanent and 30 for primary
  // teeth, not the scene's bounds.
  EXPECT_NEAR(upper.camera.distance(), OrbitCamera::distanceToFit(35.5, 30, 1.5), 1e-9);
  const ChartView lower = views.preset(ChartViewPreset::lowerOcclusal, 1.5);
  EXPECT_EQ(lower.arches, ArchVisibility::lowerOnly);
  EXPECT_EQ(lower.camera.pitchDeg(), 80);
  EXPECT_NEAR(views.preset(ChartViewPreset::upperOcclusal, 1.5).camera.distance(),
              OrbitCamera::distanceToFit(35.5, 30, 1.5), 1e-9);
  EXPECT_NEAR(ChartViews(*DentalScene::of(true)).preset(ChartViewPreset::lowerOcclusal, 1).camera.distance(),
              OrbitCamera::distanceToFit(30, 30, 1), 1e-9);
  // The inside view is used exactly as built.
  const ChartView inside = views.preset(ChartViewPreset::inside, 1.5);
  // Heading 180 puts the eye at y = -8 - 32 = -40, behind the target, looking forward from within
  // the mouth.
  EXPECT_EQ(inside.camera, OrbitCamera(Eigen::Vector3d(0, -8, 0), 32, 180, 0, 70));
}

TEST(ChartViewsTest, AToothViewKeepsTheAnglesAndFramesTheCrown) {
  const auto scene = DentalScene::of(false);
  const ChartViews views(*scene);
  const OrbitCamera from = kFront.copyWith({.yawDeg = 30.0, .pitchDeg = 12.0});
  const ChartView v = views.tooth(36, from, ArchVisibility::lowerOnly, 1.2);
  const Mesh& crown = scene->tooth(36)->crown;
  EXPECT_TRUE(v.camera.target().isApprox(crown.center()));
  // The crown's radius is widened by 1.9 to keep some surroundings in view, and a small crown
  // still stops at the nearest distance of 25.
  EXPECT_NEAR(v.camera.distance(), std::max(25.0, OrbitCamera::distanceToFit(crown.radius() * 1.9, 30, 1.2)), 1e-9);
  EXPECT_EQ(v.camera.yawDeg(), 30);
  EXPECT_EQ(v.camera.pitchDeg(), 12);
  EXPECT_EQ(v.arches, ArchVisibility::lowerOnly);
  // A tooth the scene lacks leaves the camera as it was; a surface view of one is the front view.
  const ChartView none = ChartViews(*DentalScene::of(true)).tooth(36, from, ArchVisibility::both, 1.2);
  EXPECT_EQ(none.camera, from);
  EXPECT_EQ(ChartViews(*DentalScene::of(true)).surface(36, MeshRegion::occlusal, 1.2).camera,
            ChartViews(*DentalScene::of(true)).fit(1.2).camera);
}

TEST(ChartViewsTest, ASurfaceViewLooksAtThatSurfaceWithTheOtherArchHidden) {
  const auto scene = DentalScene::of(false);
  const ChartViews views(*scene);
  struct Case {
    int tooth;
    std::optional<MeshRegion> region;
    double pitch;
    ArchVisibility arches;
  };
  for (const Case& c :
       {Case{16, MeshRegion::lingual, -20, ArchVisibility::upperOnly},
        Case{36, MeshRegion::lingual, 20, ArchVisibility::lowerOnly},
        Case{16, MeshRegion::occlusal, -75, ArchVisibility::upperOnly},
        Case{46, MeshRegion::mesial, 12, ArchVisibility::lowerOnly},
        Case{46, MeshRegion::distal, 12, ArchVisibility::lowerOnly},
        Case{21, MeshRegion::buccal, -12, ArchVisibility::both}, Case{21, std::nullopt, -12, ArchVisibility::both},
        Case{31, MeshRegion::gum, 12, ArchVisibility::both}}) {
    const ChartView v = views.surface(c.tooth, c.region, 1.4);
    const SceneTooth& t = *scene->tooth(c.tooth);
    EXPECT_EQ(v.camera.pitchDeg(), c.pitch) << c.tooth;
    EXPECT_EQ(v.arches, c.arches) << c.tooth;
    EXPECT_TRUE(v.camera.target().isApprox(t.crown.center())) << c.tooth;
    // The eye stands on the side of the surface: its horizontal direction follows the surface's.
    Eigen::Vector3d toward = c.region == MeshRegion::lingual  ? Eigen::Vector3d(-t.placement.buccal)
                             : c.region == MeshRegion::mesial ? t.placement.mesial
                             : c.region == MeshRegion::distal ? Eigen::Vector3d(-t.placement.mesial)
                                                              : t.placement.buccal;
    // Height is dropped from both vectors because the elevation has its own expectation above;
    // buccal also serves for occlusal, gum and no region.
    toward.z() = 0;
    Eigen::Vector3d eye = v.camera.direction();
    eye.z() = 0;
    // A cosine above 0.999 allows the heading to be off by roughly 2.5°.
    EXPECT_GT(eye.normalized().dot(toward.normalized()), 0.999) << c.tooth;
  }
}

}  // namespace
}  // namespace qiv::dental3d
