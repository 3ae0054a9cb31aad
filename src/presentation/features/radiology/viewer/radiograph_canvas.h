#pragma once

#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTransform>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

// The zoom and pan of a canvas, shared with its host (and, in the compare
// page, with the other pane): a scale and an offset over the fitted frame.
class ZoomTransform : public QObject {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 0.5;
  static constexpr double kMaxZoom = 8;

  using QObject::QObject;
  const QTransform& value() const { return value_; }
  void setValue(const QTransform& value);
  void reset() { setValue(QTransform()); }
  double zoom() const;

 Q_SIGNALS:
  void changed();

 private:
  QTransform value_;
};

// Where a frame on screen was rendered from, for drawing the marks over it:
// the geometry its adjustments were rendered with when known; else the
// current one when its view size matches the frame; else the previous one
// when that matches; else none (the frame alone is shown).
std::optional<ViewGeometry> pairFrameGeometry(const ViewGeometry& current, int frameWidth, int frameHeight,
                                              const std::optional<ViewGeometry>& previous,
                                              const std::optional<ImageAdjustments>& rendered, int sourceWidth,
                                              int sourceHeight);
// The shortest line a drag draws, in source pixels: 6 screen pixels, else 4.
double minDragPixels(double screenScale);

// The surface a film is looked at and drawn on: the viewer's current frame
// fitted into the space (never enlarged), zoomed 0.5 to 8 times by wheel,
// pinch or the host, panned by dragging with the pan tool, with the AI boxes
// and the annotations on top, and pointer input turned into the holder's
// tool operations. A second pointer turns the gesture into a pinch and
// undoes what the first one started. While a zoom or pan moves, each frame
// is drawn plainly (the film's pixels scaled without smoothing, the marks
// with plain edges); once it stops for a moment the smooth frame follows.
class RadiographCanvas : public QWidget {
  Q_OBJECT
 public:
  // How long the zoom stays still before the smooth frame.
  static constexpr std::chrono::milliseconds kSettleDelay{120};

  RadiographCanvas(RadiographViewerCubit& cubit, ZoomTransform& zoom, std::function<void()> onDoubleTap,
                   QWidget* parent = nullptr);
  // A canvas that only looks (the compare panes) selects nothing and grabs no handle.
  void setSelectable(bool selectable) { selectable_ = selectable; }

  // Screen pixels per frame pixel: the fit times the zoom.
  double totalScale() const { return fit_ * zoom_->zoom(); }
  double fit() const { return fit_; }
  // Frame pixels to widget pixels.
  QTransform frameToWidget() const;
  std::optional<ViewGeometry> shownGeometry() const { return pairedGeometry_; }
  // The shown picture's size in frame pixels (the full frame's, for the screen frame too).
  QSizeF shownSize() const { return shownSize_; }
  bool dragsHandle() const { return drag_.has_value(); }
  // A zoom or pan step came less than kSettleDelay ago: frames are drawn plainly.
  bool moving() const { return moving_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct HandleDrag {
    QString id;
    int index = 0;
    NPoint before;
  };
  void onState();
  void onZoom();
  // Which picture shows (the screen frame at the fit when it is the newest),
  // its geometry and its size in frame pixels; the room told to the holder.
  void pick();
  void updateScreenSpace();
  void updateFit();
  std::optional<ViewGeometry> geometryFor(const RadiographViewerState& state);
  QSizeF frameSize() const;
  NPoint toSource(QPointF framePoint) const;
  void down(int pointer, QPointF widgetPos);
  void move(int pointer, QPointF widgetPos);
  void up(int pointer, QPointF widgetPos);
  void cancel(int pointer);
  void anyDown(int pointer);
  void anyUp(int pointer);
  void abort();
  void clearAction();
  void zoomAround(QPointF widgetPos, double factor);
  void panBy(QPointF delta);

  RadiographViewerCubit& cubit_;
  QPointer<ZoomTransform> zoom_;
  std::function<void()> onDoubleTap_;
  double fit_ = 1;
  std::optional<int> pointer_;
  QPointF downAt_;      // frame units
  QPointF lastWidget_;  // for panning
  bool moved_ = false;
  std::optional<HandleDrag> drag_;
  bool dragMoved_ = false;
  bool panning_ = false;
  bool selectable_ = true;
  bool moving_ = false;
  QTimer settle_;  // ends the moving frames
  QSet<int> pointersDown_;
  QImage pairedFrame_;
  std::optional<ViewGeometry> frameGeometry_;   // the full frame's
  std::optional<ViewGeometry> pairedGeometry_;  // the shown picture's
  bool showsScreen_ = false;
  QSizeF shownSize_;
  // The frame scaled once to the fit, smoothly, for drawing at zoom 1.
  QPixmap fitted_;
  qint64 fittedKey_ = 0;
  double fittedScale_ = 0;
  // The frame in 32-bit colour, for drawing zoomed in.
  QImage zoomed_;
  qint64 zoomedKey_ = 0;
  // What the last paint drew from the holder's state: a change of anything
  // else (an adjustment whose frame is still coming) repaints nothing.
  struct Drawn {
    qint64 frame = 0;
    qint64 screenFrame = 0;
    bool showsScreen = false;
    QList<ImageAnnotation> annotations;
    std::optional<QString> selectedId;
    QList<NPoint> draft;
    ViewerTool tool = ViewerTool::pan;
    bool showAi = false;
    bool showAnnotations = false;
    QList<AiFinding> findings;
    PixelCalibration calibration;
    bool operator==(const Drawn&) const = default;
  };
  Drawn drawnFrom(const RadiographViewerState& state) const;
  std::optional<Drawn> drawn_;
  // Everything the marks and boxes are painted from. When a paint would paint
  // them as the one before did (the picture under them changing, as in a
  // window drag), they are painted once into a picture of their own and that
  // is drawn over each new frame.
  struct MarksKey {
    QList<ImageAnnotation> annotations;
    std::optional<QString> selectedId;
    QList<NPoint> draft;
    ViewerTool tool = ViewerTool::pan;
    bool showAi = false;
    bool showAnnotations = false;
    QList<AiFinding> findings;
    PixelCalibration calibration;
    ViewGeometry geometry;
    QSizeF frame;
    int sourceWidth = 0;
    int sourceHeight = 0;
    QTransform toWidget;
    QSize canvas;
    double pixelRatio = 1;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool fa = false;
    bool smooth = true;
    bool operator==(const MarksKey&) const = default;
  };
  void paintMarks(QPainter& painter, const MarksKey& key) const;
  std::optional<MarksKey> lastMarks_;
  QImage marksLayer_;
  // A pinch of two touch points.
  std::optional<double> pinchDistance_;
};

}  // namespace qiv
