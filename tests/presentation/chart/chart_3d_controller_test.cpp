// The 3D chart's controller, its remembered choices and its toolbar: the
// defaults, clamps and ignored zooms, which moves keep the chosen view,
// attaching with the same or another scene, the flight's interpolation, the
// preferences a flight never writes, and the toolbar's two forms.

#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/three_d/chart_3d_toolbar.h"
#include "presentation/features/chart/three_d/chart_view_prefs.h"
#include "uikit/components/orvane_button.h"

#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace qiv {
namespace {

using dental3d::ArchVisibility;
using dental3d::ChartViewPreset;
using dental3d::DentalScene;
using dental3d::OrbitCamera;

// Counts what reaches the store.
class CountingPreferences : public Preferences {
 public:
  explicit CountingPreferences(Preferences& inner) : inner_(inner) {}
  std::optional<QVariant> value(const QString& key) const override { return inner_.value(key); }
  // The line is recorded before the inner store answers, so a refused write would be listed too.
  // Entries read key=value, and a bool turns into "true" or "false" through QVariant, which is the
  // text the expectations compare with.
  bool setValue(const QString& key, const QVariant& value) override {
    writes << key + u'=' + value.toString();
    return inner_.setValue(key, value);
  }
  bool remove(const QString& key) override { return inner_.remove(key); }
  QStringList writes;

 private:
  // Held by reference, so the wrapped preferences must outlive this wrapper.
  Preferences& inner_;
};

// The controller starts without a scene. Tests call attach() themselves, because some of them
// check what happens before it.
class Chart3DControllerTest : public ::testing::Test {
 protected:
  // The default 800 by 500 gives an aspect of 1.6, and the height of 500 comes back in the pan
  // arithmetic below.
  void attach(QSizeF size = {800, 500}) { c.attach(DentalScene::of(false), size); }
  Chart3DController c;
};

TEST_F(Chart3DControllerTest, AFreshControllerHasTheDefaults) {
  EXPECT_EQ(c.arches(), ArchVisibility::both);
  EXPECT_TRUE(c.showGums());
  EXPECT_TRUE(c.showLabels());
  EXPECT_FALSE(c.xray());
  EXPECT_FALSE(c.showPerio());
  EXPECT_FALSE(c.showAi());
  EXPECT_EQ(c.preset(), ChartViewPreset::facial);
  EXPECT_EQ(c.jawOpeningDeg(), 8);
  EXPECT_FALSE(c.camera());
  EXPECT_FALSE(c.hovered());
  EXPECT_EQ(c.aspect(), 1);
  // Without a scene there is nothing to build settings from, so asking for them early throws
  // instead of returning a default.
  EXPECT_THROW(c.settings(), std::logic_error);
}

TEST_F(Chart3DControllerTest, TheJawIsClampedAndAnUnchangedValueIsQuiet) {
  QSignalSpy changed(&c, &Chart3DController::changed);
  // 55 is cut to the upper bound of 40 and -3 to the lower bound of 0. Both change the stored
  // angle from its default of 8, so two signals are counted.
  c.setJawOpeningDeg(55);
  EXPECT_EQ(c.jawOpeningDeg(), 40);
  c.setJawOpeningDeg(-3);
  EXPECT_EQ(c.jawOpeningDeg(), 0);
  EXPECT_EQ(changed.size(), 2);
  // Each of these three sets what already holds: the jaw stands at 0 after the clamp, x-ray is off
  // and nothing is hovered.
  c.setJawOpeningDeg(0);
  c.setXray(false);
  c.setHovered(std::nullopt);
  EXPECT_EQ(changed.size(), 2);
  c.setHovered(16);
  c.setHovered(16);
  EXPECT_EQ(changed.size(), 3);
}

TEST_F(Chart3DControllerTest, ZoomIgnoresOneZeroAndNegativeAndKeepsThePreset) {
  attach();
  QSignalSpy changed(&c, &Chart3DController::changed);
  const double before = c.camera()->distance();
  for (double f : {1.0, 0.0, -2.0}) c.zoom(f);
  EXPECT_EQ(changed.size(), 0);
  c.zoom(2);
  // Zooming by 2 halves the distance unless half would fall below the minimum, hence the max.
  EXPECT_NEAR(c.camera()->distance(), std::max(before / 2, OrbitCamera::kMinDistance), 1e-9);
  // Ten more halvings would divide the distance by 1024, enough to run into the minimum. The clamp
  // yields the constant itself, so the comparison can be exact.
  for (int i = 0; i < 10; ++i) c.zoom(2);
  EXPECT_EQ(c.camera()->distance(), OrbitCamera::kMinDistance);
  EXPECT_EQ(c.preset(), ChartViewPreset::facial) << "zooming keeps the chosen view";
  c.orbit(0, 0);
  EXPECT_FALSE(c.preset()) << "any orbit, even of no pixels, clears it";
  // The orbit has just cleared the preset, so one is chosen again; otherwise the check after the
  // pan would pass without the pan doing anything.
  c.applyPreset(ChartViewPreset::left);
  c.pan(0, 0);
  EXPECT_FALSE(c.preset());
}

TEST_F(Chart3DControllerTest, OrbitTurnsAgainstTheHorizontalDragAndPansInTheViewPlane) {
  attach();
  const OrbitCamera start = *c.camera();
  c.orbit(10, 5);
  // A drag turns the camera 0.4 degrees per pixel: 10 pixels to the right take 4 off the yaw, 5
  // pixels down add 2 to the pitch. The expected yaw is wrapped as well, since subtracting may
  // cross the end of the range.
  EXPECT_NEAR(c.camera()->yawDeg(), OrbitCamera::wrap(start.yawDeg() - 4), 1e-9);
  EXPECT_NEAR(c.camera()->pitchDeg(), start.pitchDeg() + 2, 1e-9);
  const OrbitCamera turned = *c.camera();
  c.pan(20, 0);
  // The view is 2 * distance * tan(fov / 2) high at the target, and fov * pi / 360 is that half
  // angle in radians. Divided by the 500 pixels of height it gives the length of one pixel, so a
  // drag of 20 pixels moves the target 20 such lengths against the camera's right.
  EXPECT_NEAR((c.camera()->target() - turned.target()).dot(turned.right()),
              -20 * turned.distance() * 2 * std::tan(turned.fovDeg() * M_PI / 360) / 500, 1e-9);
}

TEST_F(Chart3DControllerTest, NamedViewsBeforeTheFirstAttachDoNothing) {
  QSignalSpy changed(&c, &Chart3DController::changed);
  c.frameTooth(16);
  c.frameSurface(16, QStringLiteral("O"));
  c.applyPreset(ChartViewPreset::upperOcclusal);
  c.reset();
  EXPECT_EQ(changed.size(), 0);
  EXPECT_FALSE(c.pendingFlight());
  EXPECT_EQ(c.preset(), ChartViewPreset::facial);
}

TEST_F(Chart3DControllerTest, AttachKeepsTheCameraForTheSameSceneAndReseedsForAnother) {
  QSignalSpy changed(&c, &Chart3DController::changed);
  attach({800, 500});
  ASSERT_TRUE(c.camera());
  // Moves the camera off its seeded place, so that keeping it and seeding it again give different
  // results.
  c.orbit(30, 0);
  const OrbitCamera moved = *c.camera();
  changed.clear();
  attach({400, 400});
  EXPECT_EQ(*c.camera(), moved) << "a resize alone never moves the camera";
  EXPECT_EQ(c.aspect(), 1);
  c.applyPreset(ChartViewPreset::upperOcclusal);
  (void)c.takeFlight();
  changed.clear();
  // The chosen preset outlives the change of scene: the camera and the arches are taken from the
  // new scene's version of that view, worked out for the new aspect of 1.
  c.attach(DentalScene::of(true), {400, 400});
  EXPECT_EQ(changed.size(), 0) << "attach never notifies";
  const auto expected = dental3d::ChartViews(*DentalScene::of(true)).preset(ChartViewPreset::upperOcclusal, 1);
  EXPECT_EQ(*c.camera(), expected.camera);
  EXPECT_EQ(c.arches(), expected.arches);
  EXPECT_FALSE(c.pendingFlight()) << "a new scene is seeded without a flight";
}

TEST_F(Chart3DControllerTest, FlightsAreTakenOnceAndFrameTheToothOrTheSurface) {
  attach();
  c.frameTooth(16);
  ASSERT_TRUE(c.pendingFlight());
  EXPECT_FALSE(c.preset());
  const auto flight = c.takeFlight();
  ASSERT_TRUE(flight);
  // Taking a flight empties the slot, so a second take finds nothing and the same flight can't
  // start twice.
  EXPECT_FALSE(c.takeFlight());
  EXPECT_TRUE(flight->camera.target().isApprox(DentalScene::of(false)->tooth(16)->crown.center()));

  c.frameSurface(16, QStringLiteral("WHOLE"));
  const auto whole = c.takeFlight();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->arches, ArchVisibility::both) << "no region: from the cheek side, both arches";

  const OrbitCamera before = *c.camera();
  c.frameTooth(55);  // the permanent scene has no primary teeth
  // A tooth the scene lacks still leaves a flight to take, but one that ends where the camera
  // already stands. A surface on such a tooth falls back to the view that fits the whole scene.
  EXPECT_EQ(c.takeFlight()->camera, before);
  c.frameSurface(55, QStringLiteral("O"));
  EXPECT_EQ(c.takeFlight()->camera, dental3d::ChartViews(*DentalScene::of(false)).fit(c.aspect()).camera);
}

TEST_F(Chart3DControllerTest, LerpTurnsTheShortWayAndScalesTheDistanceGeometrically) {
  // The arguments are target, distance, yaw, pitch and field of view. From 170 to -170 the short
  // way is 20 degrees up, so the yaw runs from 170 to 190.
  const OrbitCamera a(Eigen::Vector3d(0, 0, 0), 50, 170, 10, 30);
  const OrbitCamera b(Eigen::Vector3d(10, 0, 0), 200, -170, 30, 40);
  const OrbitCamera half = Chart3DController::lerp(a, b, 0.5);
  EXPECT_NEAR(half.yawDeg(), 180, 1e-9) << "through 180, not through 0";
  // The geometric middle is sqrt(50 * 200) = 100, where a plain average would give 125.
  EXPECT_NEAR(half.distance(), 100, 1e-9);
  EXPECT_NEAR(half.pitchDeg(), 20, 1e-9);
  EXPECT_NEAR(half.fovDeg(), 35, 1e-9);
  EXPECT_NEAR(half.target().x(), 5, 1e-9);
  // 170 + 0.75 * 20 = 185. The result stays past 180 instead of jumping to -175, and at the end it
  // reads 190, not -170.
  EXPECT_NEAR(Chart3DController::lerp(a, b, 0.75).yawDeg(), 185, 1e-9) << "not wrapped again";
  EXPECT_EQ(Chart3DController::lerp(a, b, 1).yawDeg(), 190);
}

TEST(ChartViewPrefsTest, DefaultsRememberedSwitchesAndAFlightWritesNothing) {
  test::TempPreferences temp;
  CountingPreferences counting(temp.prefs());
  ChartViewPrefs prefs(counting);
  EXPECT_FALSE(prefs.chart3d());
  EXPECT_TRUE(prefs.gums());
  EXPECT_TRUE(prefs.numbers());
  EXPECT_FALSE(prefs.xray());

  Chart3DController c;
  c.attach(DentalScene::of(false), {800, 500});
  prefs.applyTo(c);
  c.setXray(true);
  prefs.remember(c);
  prefs.setChart3d(true);
  // Absent keys count as changed: the first remember writes all three.
  EXPECT_EQ(counting.writes, (QStringList{QStringLiteral("chart.3d.gums=true"), QStringLiteral("chart.3d.numbers=true"),
                                          QStringLiteral("chart.3d.xray=true"), QStringLiteral("chart.3d=true")}));
  counting.writes.clear();
  // Remembers after every frame, as a running flight might. Only the camera differs between
  // frames, and the three remembered switches stay as they were last written.
  for (int frame = 0; frame < 30; ++frame) {
    c.setCamera(Chart3DController::lerp(*c.camera(), c.camera()->orbited(30, 0), frame / 30.0));
    prefs.remember(c);
  }
  EXPECT_EQ(counting.writes, QStringList()) << "camera frames reach no store";

  // The next chart opens in 3D with the x-ray look; perio and AI start off.
  ChartViewPrefs again(temp.reopen());
  Chart3DController next;
  next.setShowPerio(true);
  ChartViewPrefs(temp.prefs()).applyTo(next);
  EXPECT_TRUE(again.chart3d());
  EXPECT_TRUE(next.xray());
  EXPECT_TRUE(next.showGums());
}

TEST(ChartViewPrefsTest, ARefusedWriteIsTriedAgainNextTime) {
  test::TempPreferences temp;
  test::FlakyPreferences flaky(temp.prefs());
  ChartViewPrefs prefs(flaky);
  Chart3DController c;
  c.setShowGums(false);
  flaky.refuseWrites = true;
  prefs.remember(c);
  // Read through a fresh object on the underlying store, so the answer can't come from what prefs
  // holds in memory. The refused write left no key there, and gums fall back to their default of
  // on.
  EXPECT_TRUE(ChartViewPrefs(temp.prefs()).gums());
  flaky.refuseWrites = false;
  // The controller hasn't changed since the refusal. This write happens only if the refused value
  // was not noted as already stored.
  prefs.remember(c);
  EXPECT_FALSE(ChartViewPrefs(temp.prefs()).gums());
}

class Chart3DToolbarTest : public ::testing::Test {
 protected:
  // Attached first, because choosing a view does nothing while the controller has no scene.
  void SetUp() override { c.attach(DentalScene::of(false), {800, 500}); }
  Chart3DController c;
  int presents = 0;
};

TEST_F(Chart3DToolbarTest, FullFormFromSixHundredPixelsCompactBelow) {
  Chart3DToolbar bar(
      &c, [this] { ++presents; }, false);
  bar.resize(600, 200);
  bar.show();
  // Lets the pending show and resize events run, so the toolbar has settled on a form before it is
  // asked.
  QApplication::processEvents();
  EXPECT_TRUE(bar.fullForm());
  EXPECT_TRUE(bar.presetChip(ChartViewPreset::facial)->isChecked());
  bar.resize(599, 200);
  QApplication::processEvents();
  EXPECT_FALSE(bar.fullForm());
  EXPECT_TRUE(bar.viewMenuButton()->isVisible());
  EXPECT_TRUE(bar.viewMenuButton()->text().startsWith(QStringLiteral("Front")));
  // The orbit clears the preset, so the button's text changes from the view's name to the general
  // one without any resize.
  c.orbit(5, 0);
  EXPECT_TRUE(bar.viewMenuButton()->text().startsWith(QStringLiteral("View")));
  bar.resize(700, 200);
  QApplication::processEvents();
  for (auto preset : {ChartViewPreset::facial, ChartViewPreset::inside})
    EXPECT_FALSE(bar.presetChip(preset)->isChecked());
  bar.presentButton()->click();
  EXPECT_EQ(presents, 1);
}

TEST_F(Chart3DToolbarTest, ChipsDriveTheControllerAndAiIsOfferedOnlyWhenAllowed) {
  Chart3DToolbar bar(&c, {}, false);
  bar.resize(900, 200);
  bar.show();
  QApplication::processEvents();
  EXPECT_EQ(bar.layerChip(Chart3DLayer::ai), nullptr);
  for (QAction* a : bar.layersMenu()->actions()) EXPECT_NE(a->text(), QStringLiteral("AI"));
  // Four layers without AI; the menu grows to five once the AI layer is allowed further down.
  EXPECT_EQ(bar.layersMenu()->actions().size(), 4);
  bar.layerChip(Chart3DLayer::xray)->click();
  // The click has to reach the controller, and the chip has to show the controller's state
  // afterwards.
  EXPECT_TRUE(c.xray());
  EXPECT_TRUE(bar.layerChip(Chart3DLayer::xray)->isChecked());
  bar.presetChip(ChartViewPreset::upperOcclusal)->click();
  EXPECT_EQ(c.preset(), ChartViewPreset::upperOcclusal);
  (void)c.takeFlight();
  // The chosen chip again flies back to its view.
  bar.presetChip(ChartViewPreset::upperOcclusal)->click();
  EXPECT_TRUE(c.pendingFlight());
  // The slider counts in tenths of a degree, so 250 stands for 25 degrees.
  bar.jawSlider()->setValue(250);
  EXPECT_EQ(c.jawOpeningDeg(), 25);
  // Allowing AI on a toolbar already on screen has to add both the chip, which was null before,
  // and its menu entry.
  bar.setAiLayer(true);
  ASSERT_NE(bar.layerChip(Chart3DLayer::ai), nullptr);
  EXPECT_TRUE(bar.layerChip(Chart3DLayer::ai)->isVisible());
  EXPECT_EQ(bar.layersMenu()->actions().size(), 5);
}

}  // namespace
}  // namespace qiv
