// The interactive 3D chart driven by events: the arrow keys' walk (wrap,
// opposite, the middle tooth with nothing selected), clicks in quick charting
// and in browsing, the background double click, the wheel, a drag that stops
// a flight, the jump without motion, hovering, and frames rendered only when
// something shown changed.

#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"

#include "support/backend/run_task.h"
#include "support/motion_on.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace qiv {
namespace {

using dental3d::ChartViewPreset;
using dental3d::MeshRegion;

// Real key, mouse, wheel and accessibility events go to a Chart3DView, which moves the camera of a
// shared controller and reports chosen teeth and surfaces through callbacks. The fixture collects
// those reports, so a test checks either the controller or the lists. The view has to be grabbed
// once before the camera is used, and again wherever a test reads something that a new frame
// produces. Inputs are replaced as a whole: a test copies them, changes a field and sets them
// again. The arrow-key walk needs none of this and is tested as plain functions.
TEST(Chart3DViewKeysTest, TheArrowKeysWalkTheRowsAsTheFrontViewShowsThem) {
  struct Case {
    std::optional<int> selected;
    int step;  // 0: up or down
    bool primary;
    int expected;
  };
  // The rows run 18 to 11 then 21 to 28 above, and 48 to 41 then 31 to 38 below, so one step right
  // from 28 wraps to 18. Up and down keep the column: 16 meets 46. A primary tooth is not in the
  // permanent rows; 55 then gives 21 sideways and 18 up or down.
  const Case cases[] = {
      {std::nullopt, +1, false, 21},
      {std::nullopt, -1, false, 21},
      {std::nullopt, 0, false, 21},
      {std::nullopt, 0, true, 61},
      {std::nullopt, +1, true, 61},
      {28, +1, false, 18},
      {18, -1, false, 28},
      {48, -1, false, 38},
      {16, 0, false, 46},
      {36, 0, false, 26},
      {11, 0, false, 41},
      {21, 0, false, 31},
      {55, 0, true, 85},
      {75, 0, true, 65},
      {55, +1, false, 21},
      {55, 0, false, 18},
      {11, +1, false, 21},
      {41, +1, false, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.selected.value_or(0)).arg(c.step).arg(c.primary).toStdString());
    // Step 0 stands for up and down together, which share one function because there are just two
    // rows.
    const int got = c.step == 0 ? Chart3DView::opposite(c.selected, c.primary)
                                : Chart3DView::neighbour(c.selected, c.step, c.primary);
    EXPECT_EQ(got, c.expected);
  }
}

class Chart3DViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<Chart3DView>(&controller);
    view->onTooth = [this](int t) { teeth.push_back(t); };
    view->onSurface = [this](int t, const QString& s) { surfaces << QString::number(t) + u'/' + s; };
    Chart3DViewInputs in;
    in.keyboard = true;
    view->setInputs(in);
    // 800 / 500 is the aspect 1.6 that the home camera is compared with further down.
    view->resize(800, 500);
    view->show();
    view->grab();  // the first frame attaches the controller
  }
  void setQuick(bool quick) {
    Chart3DViewInputs in = view->inputs();
    in.quick = quick;
    view->setInputs(in);
  }
  // A point over a crown of `tooth` whose region carries a surface code.
  std::optional<QPoint> pointOn(int tooth) {
    // Scans the middle of the view, x from 133 and y from 100, in steps of 6 pixels and returns
    // the first hit. Roots and gums are skipped. A tooth that is hidden or too small for the grid
    // gives nothing, so callers assert the result before using it.
    for (int y = view->height() / 5; y < view->height() * 4 / 5; y += 6)
      for (int x = view->width() / 6; x < view->width() * 5 / 6; x += 6) {
        const auto hit = view->pickAt(QPointF(x, y));
        if (hit && hit->tooth == tooth && hit->region != MeshRegion::root && hit->region != MeshRegion::gum)
          return QPoint(x, y);
      }
    return std::nullopt;
  }
  void key(int k) { QTest::keyClick(view.get(), Qt::Key(k)); }

  // Declared before the view, which holds a pointer to it, so it is destroyed after the view.
  Chart3DController controller;
  std::unique_ptr<Chart3DView> view;
  std::vector<int> teeth;
  QStringList surfaces;
};

TEST_F(Chart3DViewTest, KeysChooseTeethAndMoveTheCameraOthersPassOn) {
  ASSERT_TRUE(controller.camera());
  key(Qt::Key_Right);
  key(Qt::Key_Up);
  // Both keys report 21 because the view only announces the choice. The selection stays empty
  // until the owner passes it back through setInputs.
  EXPECT_EQ(teeth, (std::vector<int>{21, 21}));
  // Sent by hand, not with QTest, so that the event can be asked afterwards whether it was
  // accepted; an ignored key can go on to a parent widget.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &enter);
  EXPECT_FALSE(enter.isAccepted()) << "Enter without a selected tooth is not handled";
  Chart3DViewInputs in = view->inputs();
  in.selectedTooth = 16;
  view->setInputs(in);
  key(Qt::Key_Enter);
  // A framed tooth is not one of the presets, so the preset becomes empty; R brings the front view
  // back.
  EXPECT_FALSE(controller.preset()) << "Enter framed the selected tooth";
  key(Qt::Key_R);
  EXPECT_EQ(controller.preset(), ChartViewPreset::facial);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &other);
  EXPECT_FALSE(other.isAccepted());
}

TEST_F(Chart3DViewTest, QuickClicksChartSurfacesBrowsingClicksChooseTeeth) {
  const auto on11 = pointOn(11);
  ASSERT_TRUE(on11);
  setQuick(true);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, *on11);
  ASSERT_EQ(surfaces.size(), 1);
  // Only the tooth is checked, as the surface depends on which part of the crown the scan met
  // first.
  EXPECT_TRUE(surfaces[0].startsWith(QStringLiteral("11/")));
  EXPECT_TRUE(teeth.empty());
  // In quick charting a double click is two clicks, never a framing.
  QTest::mouseDClick(view.get(), Qt::LeftButton, {}, *on11);
  EXPECT_EQ(controller.preset(), ChartViewPreset::facial);
  setQuick(false);
  // The double click above has charted surfaces as well, so the list is emptied before browsing is
  // tested.
  surfaces.clear();
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, *on11);
  EXPECT_EQ(teeth, std::vector<int>{11});
  EXPECT_TRUE(surfaces.isEmpty());
  // The background: a click does nothing.
  teeth.clear();
  // The corner lies outside the jaws.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(teeth.empty());
}

TEST_F(Chart3DViewTest, DoubleClickFramesAToothAndTheBackgroundFliesHome) {
  const auto on21 = pointOn(21);
  ASSERT_TRUE(on21);
  QTest::mouseDClick(view.get(), Qt::LeftButton, {}, *on21);
  EXPECT_FALSE(controller.preset());
  EXPECT_TRUE(controller.camera()->target().isApprox(dental3d::DentalScene::of(false)->tooth(21)->crown.center()))
      << "without motion the camera jumps to the tooth";
  QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(controller.preset(), ChartViewPreset::facial);
  // Exact equality is possible because the camera jumps and is not eased towards its goal.
  EXPECT_EQ(*controller.camera(),
            dental3d::ChartViews(*dental3d::DentalScene::of(false)).preset(ChartViewPreset::facial, 1.6).camera);
}

TEST_F(Chart3DViewTest, TheWheelZoomsOnlyOnAVerticalScroll) {
  const double before = controller.camera()->distance();
  // The angle delta has only a horizontal part, 120 units or one usual wheel notch.
  QWheelEvent sideways(QPointF(400, 250), view->mapToGlobal(QPointF(400, 250)), QPoint(), QPoint(120, 0), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.get(), &sideways);
  EXPECT_EQ(controller.camera()->distance(), before);
  QWheelEvent down(QPointF(400, 250), view->mapToGlobal(QPointF(400, 250)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.get(), &down);
  // The distance grows by exp(0.2) and stops at 600: from 400 it would become about 488.6, from
  // 500 it would be held at 600 instead of 610.7.
  EXPECT_NEAR(controller.camera()->distance(), std::min(before * std::exp(0.2), 600.0), 1e-6)
      << "scrolling down by 100 moves away about 1.22 times";
  // Zooming alone keeps the preset.
  EXPECT_EQ(controller.preset(), ChartViewPreset::facial);
}

TEST_F(Chart3DViewTest, ADragStopsAFlightAndTurnsFromWhereItWas) {
  // Animations are off by default here, and the camera would jump at once, leaving no flight to
  // interrupt.
  test::MotionOn motion;
  controller.applyPreset(ChartViewPreset::upperOcclusal);
  ASSERT_TRUE(view->flying());
  // The flight runs in real time, so the test waits for it to get under way, five seconds at most.
  ASSERT_TRUE(qiv::test::waitUntil([&] { return controller.camera()->pitchDeg() > 5; }, std::chrono::seconds(5)));
  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(400, 250));
  QTest::mouseMove(view.get(), QPoint(420, 250));  // past the slop: the drag begins
  EXPECT_FALSE(view->flying());
  // Read after the flight has stopped; taken earlier, it could still change before the drag is
  // measured.
  const dental3d::OrbitCamera reached = *controller.camera();
  QTest::mouseMove(view.get(), QPoint(430, 250));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(430, 250));
  // The last 10 pixels turn the camera by 4 degrees, 0.4 per pixel, and wrap brings the expected
  // yaw into the camera's own range. The pitch stays, as the mouse moved only sideways.
  EXPECT_NEAR(controller.camera()->yawDeg(), dental3d::OrbitCamera::wrap(reached.yawDeg() - 4), 1e-9);
  EXPECT_NEAR(controller.camera()->pitchDeg(), reached.pitchDeg(), 1e-9);
  EXPECT_TRUE(teeth.empty()) << "a drag is not a click";
}

TEST_F(Chart3DViewTest, HoverNamesTheToothAndFramesAreRenderedOnlyOnAChange) {
  const auto on16 = pointOn(16);
  ASSERT_TRUE(on16);
  // Draws whatever is still pending, so the count below starts from a finished frame.
  view->grab();
  const int frames = view->framesRendered();
  view->grab();
  view->grab();
  EXPECT_EQ(view->framesRendered(), frames) << "nothing changed: the frame is only blitted";
  const auto style = view->style();
  // No button is held, so this move is a hover and not a drag.
  QTest::mouseMove(view.get(), *on16);
  EXPECT_EQ(controller.hovered(), 16);
  view->grab();
  EXPECT_EQ(view->framesRendered(), frames + 1);
  // The style is compared as a pointer: a new hovered tooth gives a new object.
  EXPECT_NE(view->style(), style) << "the appearance is re-keyed by the hovered tooth";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(controller.hovered());
}

TEST_F(Chart3DViewTest, TheXrayLookDrawsTheDarkCanvasAndTheHintFollowsTheMode) {
  view->grab();
  const QImage light = view->grab().toImage();
  controller.setXray(true);
  const QImage dark = view->grab().toImage();
  // The point (30, 30) is background in both looks, so it shows the canvas colour itself.
  EXPECT_EQ(QColor(dark.pixel(30, 30)), QColor(0x15, 0x1a, 0x22));
  EXPECT_NE(light.pixel(30, 30), dark.pixel(30, 30));
  EXPECT_TRUE(view->hint().startsWith(QStringLiteral("Drag to turn")));
  setQuick(true);
  // The hint is read without another grab, so it follows the inputs and not the last frame.
  EXPECT_TRUE(view->hint().startsWith(QStringLiteral("Click a surface to chart it")));
}

TEST_F(Chart3DViewTest, EachToothIsAButtonForScreenReaders) {
  QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view.get());
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->text(QAccessible::Name), QStringLiteral("3D tooth chart"));
  ASSERT_EQ(canvas->childCount(), 32);
  QAccessibleInterface* tooth = nullptr;
  // The button is found by its name and not by its index, so the order of the children is free.
  for (int i = 0; i < canvas->childCount(); ++i)
    if (canvas->child(i)->text(QAccessible::Name).startsWith(QStringLiteral("Tooth 11,"))) tooth = canvas->child(i);
  ASSERT_TRUE(tooth);
  EXPECT_EQ(tooth->role(), QAccessible::Button);
  EXPECT_FALSE(tooth->rect().isEmpty()) << "its number is in view";
  EXPECT_EQ(canvas->indexOfChild(tooth) >= 0, true);
  // Pressing through accessibility ends in the same callback as a mouse click in browsing.
  tooth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(teeth, std::vector<int>{11});
  // A new frame of the same findings keeps the same buttons.
  const auto before = view->accessIdsForReaders();
  // The turn makes the next grab draw a new frame with the teeth elsewhere, yet the identifiers
  // must stay the same, or a screen reader would lose the button it is on.
  controller.orbit(10, 0);
  view->grab();
  EXPECT_EQ(view->accessIdsForReaders(), before);
}

}  // namespace
}  // namespace qiv
