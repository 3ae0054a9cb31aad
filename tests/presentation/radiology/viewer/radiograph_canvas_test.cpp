// The canvas driven by mouse and touch events on a real film: drawing,
// picking within 16 screen pixels whatever the fit and zoom, panning, handle
// drags, a second finger that turns the gesture into a pinch, and the plain
// frames of a moving zoom with the smooth one after.

#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"
#include "support/qstring_printer.h"
#include "tests/presentation/radiology/viewer/viewer_page_fixture.h"

#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <algorithm>

namespace qiv::test {
namespace {

QPointingDevice* canvasTouchDevice() {
  static QPointingDevice* const device = QTest::createTouchDevice();
  return device;
}

class CanvasTest : public ViewerPageFixture {
 protected:
  // A writable page on a film that fits at `fit` in the canvas area.
  RadiographViewerPage& page(int filmWidth = 300, int filmHeight = 200) {
    RadiographViewerPage& p = openPage(storedFilm(gradientDicom(filmWidth, filmHeight)));
    EXPECT_TRUE(waitUntil([&] { return p.cubit().state().canWrite; }));
    settleEvents();
    return p;
  }
  // Where a point of the unturned film shows on the canvas.
  static QPoint shown(RadiographViewerPage& p, NPoint source) {
    RadiographCanvas* canvas = p.canvas();
    const QSizeF frame = p.canvas()->shownSize();
    return canvas->frameToWidget().map(AnnotationPainter::place(source, *canvas->shownGeometry(), frame)).toPoint();
  }
  // A length drawn through the holder; its id.
  static QString drawn(RadiographViewerCubit& c, NPoint a, NPoint b) {
    c.setTool(ViewerTool::length);
    c.dragStart(a);
    c.dragUpdate(b);
    c.dragEnd(1);
    c.setTool(ViewerTool::pan);
    return c.state().annotations.last().id;
  }
  static void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
  }
  // One touch device for the whole program, as Qt registers each it makes.
  QPointingDevice* touch_ = canvasTouchDevice();
};

TEST_F(CanvasTest, ALengthIsDrawnByDraggingAndAClickDrawsNothing) {
  RadiographViewerPage& p = page();
  RadiographCanvas* canvas = p.canvas();
  EXPECT_DOUBLE_EQ(canvas->fit(), 1) << "a small film is shown at its own size";
  p.cubit().setTool(ViewerTool::length);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, shown(p, {0.5, 0.5}));
  EXPECT_TRUE(p.cubit().state().annotations.isEmpty());
  drag(canvas, shown(p, {0.2, 0.2}), shown(p, {0.8, 0.6}));
  ASSERT_EQ(p.cubit().state().annotations.size(), 1);
  const ImageAnnotation& a = p.cubit().state().annotations.first();
  EXPECT_NEAR(a.points[0].x, 0.2, 0.01);
  EXPECT_NEAR(a.points[1].y, 0.6, 0.01);
  EXPECT_TRUE(p.cubit().state().draft.isEmpty());
}

// Marks painted as the paint before painted them are drawn from a picture of
// their own: the canvas shows what painting them anew shows, a new window
// under them included.
TEST_F(CanvasTest, MarksKeptAsAPictureShowWhatPaintingThemShows) {
  RadiographViewerPage& p = page(900, 600);
  RadiographCanvas* canvas = p.canvas();
  drawn(p.cubit(), {0.1, 0.2}, {0.7, 0.6});
  drawn(p.cubit(), {0.3, 0.8}, {0.9, 0.1});
  p.cubit().addText({0.5, 0.5}, QStringLiteral("a note"));
  p.cubit().setTool(ViewerTool::pan);
  const auto worst = [](const QImage& a, const QImage& b) {
    int out = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb c = a.pixel(x, y), d = b.pixel(x, y);
        out = std::max(
            {out, std::abs(qRed(c) - qRed(d)), std::abs(qGreen(c) - qGreen(d)), std::abs(qBlue(c) - qBlue(d))});
      }
    return out;
  };
  const QImage painted = canvas->grab().toImage();  // the marks painted
  const QImage kept = canvas->grab().toImage();     // the same marks again: kept, then drawn
  const QImage again = canvas->grab().toImage();    // drawn from the kept picture
  ASSERT_EQ(painted.size(), kept.size());
  EXPECT_LE(worst(painted, kept), 2);
  EXPECT_LE(worst(painted, again), 2);
  // A new window under the kept marks.
  p.cubit().setWindow(1500, 2500);
  ASSERT_TRUE(waitUntil([&] {
    const RadiographViewerState& s = p.cubit().state();
    const auto& shown = s.screenFrameIsNewest() ? s.screenFrameAdjustments : s.frameAdjustments;
    return shown && shown->windowLow == 1500;
  }));
  settleEvents();
  const QImage over = canvas->grab().toImage();
  // One more mark painted, then taken away and the note selected again: the marks are painted anew.
  const std::optional<QString> selected = p.cubit().state().selectedId;
  const QString extra = drawn(p.cubit(), {0.05, 0.05}, {0.2, 0.1});
  canvas->grab();
  p.cubit().deleteAnnotation(extra);
  p.cubit().selectAnnotation(selected);
  const QImage fresh = canvas->grab().toImage();
  EXPECT_LE(worst(over, fresh), 2);
  EXPECT_GT(worst(painted, over), 20) << "the window changed the picture";
}

// While a zoom or a pan moves, frames are drawn plainly; once it stops, the
// smooth frame shows the film as drawing it smoothly through the canvas's
// transform does, and the marks stay where they are in both.
TEST_F(CanvasTest, WhileTheZoomMovesFramesArePlainAndTheSmoothOneFollowsWhenItStops) {
  RadiographViewerPage& p = page(900, 600);
  RadiographCanvas* canvas = p.canvas();
  drawn(p.cubit(), {0.5, 0.5}, {0.8, 0.75});
  settleEvents();
  ASSERT_FALSE(canvas->moving());
  const QImage frame = p.cubit().state().frame.convertToFormat(QImage::Format_RGB32);
  const auto grabbed = [canvas] { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  // The film alone, drawn smoothly where the canvas draws it.
  const auto smoothFilm = [&] {
    QImage out(canvas->size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter q(&out);
    q.setRenderHint(QPainter::SmoothPixmapTransform);
    q.setTransform(canvas->frameToWidget());
    q.drawImage(QPointF(0, 0), frame);
    return out;
  };
  const auto worst = [](const QImage& a, const QImage& b, const QRect& area) {
    int out = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        out = std::max(out, std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))));
    return out;
  };
  const auto mint = [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 170; };
  const QPoint still = shown(p, {0.88, 0.88});
  struct Step {
    const char* what;
    QTransform by;
  };
  const Step steps[] = {
      {"a zoom in around a point", QTransform::fromTranslate(-still.x(), -still.y()) * QTransform::fromScale(3, 3) *
                                       QTransform::fromTranslate(still.x(), still.y())},
      {"a pan", QTransform::fromTranslate(-23, -17)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    p.zoom().setValue(p.zoom().value() * step.by);
    ASSERT_TRUE(canvas->moving());
    const QImage moving = grabbed();
    const QImage reference = smoothFilm();
    // Far from the mark: 150 px of film, a few of its stripes' edges.
    const QRect film =
        QRect(canvas->frameToWidget()
                      .map(AnnotationPainter::place({0.88, 0.88}, *canvas->shownGeometry(), canvas->shownSize()))
                      .toPoint() -
                  QPoint(75, 75),
              QSize(150, 150))
            .intersected(canvas->rect().adjusted(2, 2, -2, -2));
    ASSERT_GE(film.width() * film.height(), 100 * 100);
    EXPECT_GE(worst(moving, reference, film), 2) << "a moving frame is not smoothed";
    const QPoint onLine = shown(p, {0.77, 0.725});
    ASSERT_TRUE(canvas->rect().contains(onLine));
    EXPECT_TRUE(mint(moving.pixel(onLine))) << "the mark shows while moving";
    ASSERT_TRUE(waitUntil([&] { return !canvas->moving(); }));
    const QImage smooth = grabbed();
    EXPECT_LE(worst(smooth, reference, film), 1);
    EXPECT_TRUE(mint(smooth.pixel(onLine))) << "the mark shows once still";
  }
}

// A window change at the fit shows the holder's screen frame as soon as it
// comes; the full frame rendered once the changes pause lies under it and
// shows nothing new, so it repaints nothing (a drag's last frame is the one
// painted last).
TEST_F(CanvasTest, TheFullFrameUnderAShownScreenFrameRepaintsNothing) {
  RadiographViewerPage& p = page(1800, 1200);
  RadiographCanvas* canvas = p.canvas();
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  canvas->installEventFilter(&paints);
  p.cubit().setWindow(1500, 2500);
  ASSERT_TRUE(waitUntil([&] {
    const RadiographViewerState& s = p.cubit().state();
    return s.screenFrameIsNewest() && s.screenFrameAdjustments && s.screenFrameAdjustments->windowLow == 1500;
  }));
  settleEvents();
  EXPECT_GT(paints.count, 0) << "the screen frame is painted";
  const QImage screen = canvas->grab().toImage();
  const int shown = paints.count;
  ASSERT_TRUE(waitUntil([&] {
    const auto& full = p.cubit().state().frameAdjustments;
    return full && full->windowLow == 1500;
  }));
  settleEvents();
  EXPECT_EQ(paints.count, shown);
  EXPECT_EQ(canvas->grab().toImage(), screen) << "the screen frame still shows";
}

TEST_F(CanvasTest, APickIsWithin16ScreenPixelsAtEveryFitAndZoom) {
  // 1800 x 1200 in a canvas area of about 868 x 700: fit below one half.
  RadiographViewerPage& p = page(1800, 1200);
  RadiographCanvas* canvas = p.canvas();
  RadiographViewerCubit& c = p.cubit();
  const QString line = drawn(c, {0.2, 0.5}, {0.8, 0.5});
  c.selectAnnotation(std::nullopt);
  ASSERT_LT(canvas->fit(), 0.5);
  for (double zoom : {1.0, 8.0}) {
    p.zoom().setValue(QTransform::fromScale(zoom, zoom));
    settleEvents();
    const QPoint onLine = shown(p, {0.5, 0.5});
    if (!canvas->rect().contains(onLine))
      p.zoom().setValue(p.zoom().value() * QTransform::fromTranslate(-(onLine.x() - canvas->width() / 2),
                                                                     -(onLine.y() - canvas->height() / 2)));
    settleEvents();
    const QPoint centre = shown(p, {0.5, 0.5});
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre + QPoint(0, 15));
    EXPECT_EQ(c.state().selectedId, line) << "zoom " << zoom;
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre + QPoint(0, 17));
    EXPECT_EQ(c.state().selectedId, std::nullopt) << "tapping empty film clears the selection, zoom " << zoom;
  }
  EXPECT_DOUBLE_EQ(canvas->totalScale(), canvas->fit() * 8);
}

TEST_F(CanvasTest, PanningMovesTheViewAndSelectsNothing) {
  RadiographViewerPage& p = page();
  RadiographCanvas* canvas = p.canvas();
  drawn(p.cubit(), {0.2, 0.5}, {0.8, 0.5});
  p.cubit().selectAnnotation(std::nullopt);
  const QPoint start = shown(p, {0.5, 0.5});
  drag(canvas, start, start + QPoint(40, 0));
  EXPECT_EQ(p.cubit().state().selectedId, std::nullopt);
  EXPECT_DOUBLE_EQ(p.zoom().value().dx(), 40);
  // The wheel zooms, within 0.5 and 8.
  for (int i = 0; i < 30; ++i) {
    QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), {}, {0, 120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
  }
  EXPECT_DOUBLE_EQ(p.zoom().zoom(), ZoomTransform::kMaxZoom);
  for (int i = 0; i < 60; ++i) {
    QWheelEvent wheel(QPointF(100, 100), canvas->mapToGlobal(QPointF(100, 100)), {}, {0, -120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
  }
  EXPECT_DOUBLE_EQ(p.zoom().zoom(), ZoomTransform::kMinZoom);
  QTest::keyClick(&p, Qt::Key_1);
  EXPECT_EQ(p.zoom().value(), QTransform());
}

TEST_F(CanvasTest, AHandleDragMovesThePointAndASecondFingerPutsItBack) {
  RadiographViewerPage& p = page();
  RadiographCanvas* canvas = p.canvas();
  RadiographViewerCubit& c = p.cubit();
  c.selectAnnotation(drawn(c, {0.2, 0.5}, {0.8, 0.5}));
  // A mouse drag on the second handle moves it.
  drag(canvas, shown(p, {0.8, 0.5}), shown(p, {0.8, 0.3}));
  EXPECT_NEAR(c.state().annotations.first().points[1].y, 0.3, 0.01);

  // A finger drags the first handle, a second finger lands: the point goes back.
  QTest::touchEvent(canvas, touch_).press(1, shown(p, {0.2, 0.5}));
  QTest::touchEvent(canvas, touch_).move(1, shown(p, {0.3, 0.2}));
  EXPECT_NEAR(c.state().annotations.first().points[0].y, 0.2, 0.01);
  QTest::touchEvent(canvas, touch_).stationary(1).press(2, QPoint(5, 5));
  EXPECT_NEAR(c.state().annotations.first().points[0].x, 0.2, 1e-9);
  EXPECT_NEAR(c.state().annotations.first().points[0].y, 0.5, 1e-9);
  QTest::touchEvent(canvas, touch_).release(1, shown(p, {0.3, 0.2})).release(2, QPoint(5, 5));
  EXPECT_FALSE(canvas->dragsHandle());
}

TEST_F(CanvasTest, ASecondFingerCancelsALineButKeepsAHalfPlacedAngle) {
  RadiographViewerPage& p = page();
  RadiographCanvas* canvas = p.canvas();
  RadiographViewerCubit& c = p.cubit();
  c.setTool(ViewerTool::length);
  QTest::touchEvent(canvas, touch_).press(1, shown(p, {0.2, 0.2}));
  QTest::touchEvent(canvas, touch_).move(1, shown(p, {0.6, 0.6}));
  EXPECT_EQ(c.state().draft.size(), 2);
  // The second finger lands outside the film, on the empty margin: it still counts.
  QTest::touchEvent(canvas, touch_).stationary(1).press(2, QPoint(2, canvas->height() - 2));
  EXPECT_TRUE(c.state().draft.isEmpty());
  QTest::touchEvent(canvas, touch_).release(1, shown(p, {0.6, 0.6})).release(2, QPoint(2, canvas->height() - 2));
  EXPECT_TRUE(c.state().annotations.isEmpty());

  c.setTool(ViewerTool::angle);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, shown(p, {0.2, 0.7}));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, shown(p, {0.5, 0.5}));
  EXPECT_EQ(c.state().draft.size(), 2);
  QTest::touchEvent(canvas, touch_).press(1, shown(p, {0.1, 0.1}));
  QTest::touchEvent(canvas, touch_).stationary(1).press(2, shown(p, {0.9, 0.9}));
  QTest::touchEvent(canvas, touch_).release(1, shown(p, {0.1, 0.1})).release(2, shown(p, {0.9, 0.9}));
  EXPECT_EQ(c.state().draft.size(), 2) << "the placed points stay";
  QTest::mouseClick(canvas, Qt::LeftButton, {}, shown(p, {0.8, 0.7}));
  ASSERT_EQ(c.state().annotations.size(), 1);
  EXPECT_EQ(c.state().annotations.first().kind, AnnotationKind::angle);
  // Escape drops a half-drawn figure and goes back to pan.
  c.setTool(ViewerTool::angle);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, shown(p, {0.2, 0.2}));
  QTest::keyClick(&p, Qt::Key_Escape);
  EXPECT_TRUE(c.state().draft.isEmpty());
  EXPECT_EQ(c.state().tool, ViewerTool::pan);
}

}  // namespace
}  // namespace qiv::test
