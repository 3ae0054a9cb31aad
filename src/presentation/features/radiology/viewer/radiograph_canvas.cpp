/*
 * Draws the film with its marks and turns mouse, wheel and touch input into calls on the cubit and
 * the zoom. New states, zoom changes and resizes each pick the picture to show and then refit it.
 * Painting and pointer code share the picked size, geometry and fit, so a press lands on what is
 * drawn under it. For each pointer, anyDown must run before down, and up or cancel before anyUp. A
 * second pointer aborts what the first began and leaves the gesture to the pinch.
 */
#include "presentation/features/radiology/viewer/radiograph_canvas.h"

#include "core/utils/app_date.h"
#include "presentation/features/radiology/viewer/ai_findings_overlay.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QRegion>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

namespace qiv {

namespace {

constexpr int kMousePointer = 0;
// Both limits are in screen pixels; the pointer code divides them by the total scale before
// comparing them with distances on the frame.
constexpr double kPickPixels = 16;
constexpr double kSlopPixels = 6;

// These tools draw by dragging from press to release; angle and text work by taps.
bool drawsLine(ViewerTool tool) {
  return tool == ViewerTool::length || tool == ViewerTool::arrow || tool == ViewerTool::calibrate;
}

// Every tool gives a kind: a calibration line is drafted as a length, and so is whatever has no
// kind of its own.
std::optional<AnnotationKind> draftKindFor(ViewerTool tool) {
  if (tool == ViewerTool::arrow) return AnnotationKind::arrow;
  if (tool == ViewerTool::angle) return AnnotationKind::angle;
  return AnnotationKind::length;
}

// Touches are handled in event(); a mouse event that Qt makes from a touch must be ignored, or one
// finger would act twice.
bool fromTouch(const QMouseEvent* event) {
  return event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

// The frame at the fit, each output pixel the average of the samples it
// covers: one pass over a grey frame, where Qt's smooth scaling would first
// turn the whole frame into colour.
QImage fittedFrame(const QImage& frame, QSize target) {
  // The averaging below reads one byte per pixel and can only shrink, so other formats and any
  // enlargement go to Qt.
  if (frame.format() != QImage::Format_Grayscale8 || target.width() > frame.width() || target.height() > frame.height())
    return frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage out(target, QImage::Format_Grayscale8);
  const int sw = frame.width(), sh = frame.height(), tw = target.width(), th = target.height();
  std::vector<int> x0(tw + 1);
  // x0 holds the column borders. For 10 samples on 4 pixels they are 0, 2, 5, 7, 10: spans of 2,
  // 3, 2 and 3 that use each sample once.
  for (int x = 0; x <= tw; ++x) x0[x] = int(qint64(x) * sw / tw);
  std::vector<std::uint32_t> sums(tw);
  for (int y = 0; y < th; ++y) {
    // At least one row is taken, as with the columns below, so the count that divides the sum is
    // never 0.
    const int ya = int(qint64(y) * sh / th), yb = std::max(ya + 1, int(qint64(y + 1) * sh / th));
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sy = ya; sy < yb; ++sy) {
      const uchar* row = frame.constScanLine(sy);
      for (int x = 0; x < tw; ++x) {
        std::uint32_t sum = 0;
        for (int sx = x0[x], end = std::max(x0[x] + 1, x0[x + 1]); sx < end; ++sx) sum += row[sx];
        sums[x] += sum;
      }
    }
    uchar* line = out.scanLine(y);
    for (int x = 0; x < tw; ++x) {
      const std::uint32_t count = std::uint32_t(yb - ya) * std::uint32_t(std::max(1, x0[x + 1] - x0[x]));
      // Half the count is added to round to nearest: a sum of 1018 over 4 samples gives 255, where
      // plain division would give 254.
      line[x] = uchar((sums[x] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace

void ZoomTransform::setValue(const QTransform& value) {
  // An unchanged value emits nothing, so it neither repaints nor restarts the settle timer.
  if (value == value_) return;
  value_ = value;
  Q_EMIT changed();
}

// Measures how long a unit step along each axis becomes and takes the larger, so a turn in the
// transform does not alter the result.
double ZoomTransform::zoom() const {
  return std::max(std::hypot(value_.m11(), value_.m12()), std::hypot(value_.m21(), value_.m22()));
}

// Finds the geometry a frame was rendered with, which may lag behind the state's. The recorded
// adjustments decide if there are any; otherwise the view sizes do. If a turn makes the current
// view 2000 x 3000 while the frame is still 3000 x 2000, the previous geometry is used. With no
// match there is none, and the canvas then draws no marks and starts no pointer action.
std::optional<ViewGeometry> pairFrameGeometry(const ViewGeometry& current, int frameWidth, int frameHeight,
                                              const std::optional<ViewGeometry>& previous,
                                              const std::optional<ImageAdjustments>& rendered, int sourceWidth,
                                              int sourceHeight) {
  if (rendered) return ViewGeometry{rendered->rotation, rendered->flipH, rendered->flipV};
  const std::pair<int, int> frame{frameWidth, frameHeight};
  if (current.viewSize(sourceWidth, sourceHeight) == frame) return current;
  if (previous && previous->viewSize(sourceWidth, sourceHeight) == frame) return previous;
  return std::nullopt;
}

// Six screen pixels, expressed in frame pixels: at a scale of 0.5 that is 12. A scale that cannot
// be divided by gives 4.
double minDragPixels(double screenScale) {
  if (!std::isfinite(screenScale) || screenScale <= 0) return 4;
  return 6 / screenScale;
}

// The cubit and the zoom belong to the caller and must outlive the canvas.
RadiographCanvas::RadiographCanvas(RadiographViewerCubit& cubit, ZoomTransform& zoom, std::function<void()> onDoubleTap,
                                   QWidget* parent)
    : QWidget(parent), cubit_(cubit), zoom_(&zoom), onDoubleTap_(std::move(onDoubleTap)) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Every pixel is painted here: nothing behind the canvas is painted first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves are needed only while a button is held, so hovering sends no events.
  setMouseTracking(false);
  setFocusPolicy(Qt::NoFocus);
  setMinimumSize(120, 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(&cubit_, &RadiographViewerCubit::stateChanged, this, &RadiographCanvas::onState);
  connect(zoom_, &ZoomTransform::changed, this, &RadiographCanvas::onZoom);
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleDelay);
  // Fires once the zoom has rested for the delay; the repaint is then a smooth one.
  connect(&settle_, &QTimer::timeout, this, [this] {
    moving_ = false;
    update();
  });
  onState();
}

RadiographCanvas::Drawn RadiographCanvas::drawnFrom(const RadiographViewerState& state) const {
  // Under a screen frame that stays shown, the full frame that follows a
  // window drag draws nothing new: a repaint for it was a whole frame of
  // work, a held-back render's time after the last move.
  return Drawn{showsScreen_ ? 0 : state.frame.cacheKey(),
               showsScreen_ ? state.screenFrame.cacheKey() : 0,
               showsScreen_,
               state.annotations,
               state.selectedId,
               state.draft,
               state.tool,
               state.showAi,
               state.showAnnotations,
               state.findings,
               state.calibration};
}

// pick comes first: updateFit divides by the size it chooses, and drawnFrom reads which picture it
// chose. A state that would draw the same as the last one ends without a repaint.
void RadiographCanvas::onState() {
  pick();
  updateFit();
  Drawn now = drawnFrom(cubit_.state());
  if (drawn_ && *drawn_ == now) return;
  drawn_ = std::move(now);
  update();
}

void RadiographCanvas::onZoom() {
  updateScreenSpace();
  pick();
  updateFit();
  // Records what this repaint will show, so the next state is compared with it and not with an
  // older picture.
  drawn_ = drawnFrom(cubit_.state());
  // Smoothing the film and the marks' edges costs most of a frame: a gesture
  // that moves gets plain frames, and the smooth one follows when it stops.
  moving_ = true;
  // Starting a running timer restarts it, so a steady gesture keeps putting the smooth frame off.
  settle_.start();
  update();
}

void RadiographCanvas::updateScreenSpace() {
  // Zoomed in, the full frame shows: the holder renders no screen frames.
  cubit_.setScreenSpace(zoom_->zoom() <= 1.0001 ? size() : QSize());
}

// Begins with the full frame and switches to the screen frame only when the view is at the fit or
// below and that frame is the newest.
void RadiographCanvas::pick() {
  const RadiographViewerState& state = cubit_.state();
  // Called for its effect on frameGeometry_, which is read two lines below; the result itself is
  // not needed.
  geometryFor(state);
  showsScreen_ = false;
  pairedGeometry_ = frameGeometry_;
  shownSize_ = QSizeF(state.frame.size());
  if (zoom_->zoom() > 1.0001 || !state.screenFrameIsNewest() || !state.screenFrameAdjustments || !state.source) return;
  const ImageAdjustments& a = *state.screenFrameAdjustments;
  const ViewGeometry geometry{a.rotation, a.flipH, a.flipV};
  const auto [vw, vh] = geometry.viewSize(state.source->width(), state.source->height());
  // A screen frame made for another size waits for the one of this size.
  if (state.screenFrame.size() != fittedFrameSize(QSizeF(vw, vh), QSizeF(size())) && !state.frame.isNull()) return;
  showsScreen_ = true;
  pairedGeometry_ = geometry;
  // The size is that of the whole view and not of the smaller screen frame, so marks and pointer
  // positions keep the same coordinates whichever picture shows.
  shownSize_ = QSizeF(vw, vh);
}

std::optional<ViewGeometry> RadiographCanvas::geometryFor(const RadiographViewerState& state) {
  if (state.frame.isNull()) return std::nullopt;
  // A frame keeps the geometry found when it first arrived: the state may already be turned while
  // the old frame still shows.
  if (state.frame.cacheKey() == pairedFrame_.cacheKey() && !pairedFrame_.isNull()) return frameGeometry_;
  const int sw = state.source ? state.source->width() : 0, sh = state.source ? state.source->height() : 0;
  frameGeometry_ = pairFrameGeometry(state.geometry(), state.frame.width(), state.frame.height(), frameGeometry_,
                                     state.frameAdjustments, sw, sh);
  pairedFrame_ = state.frame;
  return frameGeometry_;
}

QSizeF RadiographCanvas::frameSize() const { return shownSize_; }

// The fit never enlarges. A film of 3000 x 2000 in 600 x 500 gets min(0.2, 0.25) = 0.2, while one
// of 300 x 200 stays at 1. With an empty size the last fit stands.
void RadiographCanvas::updateFit() {
  const QSizeF s = frameSize();
  if (s.width() > 0 && s.height() > 0 && width() > 0 && height() > 0)
    fit_ = std::min({width() / s.width(), height() / s.height(), 1.0});
}

// The new size is announced before pick, which from now on rejects a screen frame made for the old
// one as long as there is a full frame.
void RadiographCanvas::resizeEvent(QResizeEvent* event) {
  updateScreenSpace();
  pick();
  updateFit();
  QWidget::resizeEvent(event);
}

// Qt applies the factors from left to right: fit, centring, then zoom. At a fit of 0.2, a 3000 x
// 2000 film in 600 x 500 becomes 600 x 400 and moves down by 50. As the zoom comes last it works
// in widget pixels, which panBy and zoomAround rely on.
QTransform RadiographCanvas::frameToWidget() const {
  const QSizeF s = frameSize() * fit_;
  const QTransform base = QTransform::fromScale(fit_, fit_) *
                          QTransform::fromTranslate((width() - s.width()) / 2, (height() - s.height()) / 2);
  return base * zoom_->value();
}

// Turns a frame position into fractions of the view and then back through the geometry onto the
// unturned film. Clamping keeps a drag that leaves the film at its edge.
NPoint RadiographCanvas::toSource(QPointF p) const {
  const QSizeF s = frameSize();
  if (!pairedGeometry_ || s.isEmpty()) return {};
  return pairedGeometry_->toSource({p.x() / s.width(), p.y() / s.height()}).clamped();
}

void RadiographCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const RadiographViewerState& state = cubit_.state();
  const QTransform toWidget = frameToWidget();
  const QSizeF s = frameSize();
  const double zoom = zoom_->zoom();
  const bool smooth = !moving_;
  if (state.frame.isNull() && !showsScreen_) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  if (zoom <= 1.0001) {
    // At the fit or below: the holder's screen frame, else one picture per
    // frame and fit, scaled once.
    painter.fillRect(rect(), Qt::black);
    // The colour copy of the full frame is large and of use only when zoomed in, so it is given up
    // here.
    zoomed_ = QImage();
    painter.save();
    // At the fit the picture is drawn pixel for pixel and needs no smoothing; only below it is
    // there any scaling to smooth.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 0.999 && smooth);
    // The picture is already scaled to the fit, so that scale is divided out before the full
    // transform applies it again.
    painter.setTransform(QTransform::fromScale(1 / fit_, 1 / fit_) * toWidget);
    if (showsScreen_) {
      // The target is the size the fit calls for, so a screen frame of another size is stretched
      // to it.
      painter.drawImage(QRectF(QPointF(0, 0), QSizeF(fittedFrameSize(s, QSizeF(size())))), state.screenFrame);
    } else {
      // The scaled picture is kept until the frame or the fit changes; repaints for marks or
      // panning reuse it.
      if (fittedKey_ != state.frame.cacheKey() || fittedScale_ != fit_ || fitted_.isNull()) {
        const QSize target = fittedFrameSize(s, QSizeF(size()));
        fitted_ = QPixmap::fromImage(state.frame.size() == target ? state.frame : fittedFrame(state.frame, target));
        fittedKey_ = state.frame.cacheKey();
        fittedScale_ = fit_;
      }
      painter.drawPixmap(QPointF(0, 0), fitted_);
    }
    painter.restore();
  } else {
    // Zoomed in: the part of the full frame that shows, scaled from one
    // colour copy per frame (Qt's fast smooth scaling reads 32-bit pixels
    // only), so a zoom or pan step converts nothing.
    if (zoomedKey_ != state.frame.cacheKey() || zoomed_.isNull()) {
      zoomed_ = state.frame.convertToFormat(QImage::Format_RGB32);
      zoomedKey_ = state.frame.cacheKey();
    }
    // The widget's area is mapped back onto the film and cut to its bounds, so only samples that
    // show are scaled.
    const QRectF visible = toWidget.inverted().mapRect(QRectF(rect())).intersected(QRectF(QPointF(0, 0), s));
    // Black only around the film (a pixel into it, which the film then covers).
    QRegion around(rect());
    if (!visible.isEmpty()) around -= QRegion(toWidget.mapRect(visible).adjusted(1, 1, -1, -1).toRect());
    for (const QRect& r : around) painter.fillRect(r, Qt::black);
    if (!visible.isEmpty()) {
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
      painter.setTransform(toWidget);
      painter.drawImage(visible, zoomed_, visible);
      painter.restore();
    }
  }
  if (!pairedGeometry_) return;
  // The key has to hold whatever paintMarks depends on. A new input left out of it would leave an
  // old layer on screen. The total scale is covered by the transform.
  MarksKey key{state.annotations,
               state.selectedId,
               state.draft,
               state.tool,
               state.showAi,
               state.showAnnotations,
               state.findings,
               state.calibration,
               *pairedGeometry_,
               s,
               state.source ? state.source->width() : 0,
               state.source ? state.source->height() : 0,
               toWidget,
               size(),
               devicePixelRatioF(),
               layoutDirection(),
               AppDate::isFa(this),
               smooth};
  const bool same = lastMarks_ && *lastMarks_ == key;
  // Marks that just changed are painted directly. The layer is made at the second paint with the
  // same key, so a drag or zoom does not fill a new image at each step.
  if (!same) {
    marksLayer_ = QImage();
    painter.setTransform(toWidget);
    paintMarks(painter, key);
    lastMarks_ = std::move(key);
    return;
  }
  if (marksLayer_.isNull()) {
    // The layer has one pixel per device pixel: a width of 800 at a ratio of 1.5 makes 1200.
    // Setting the ratio on it keeps the drawing in widget coordinates.
    marksLayer_ = QImage(size() * key.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    marksLayer_.setDevicePixelRatio(key.pixelRatio);
    marksLayer_.fill(Qt::transparent);
    QPainter layer(&marksLayer_);
    layer.setTransform(toWidget);
    paintMarks(layer, key);
  }
  // The layer was painted through the transform already and must not be moved or scaled again.
  painter.resetTransform();
  painter.drawImage(QPointF(0, 0), marksLayer_);
}

// Paints through whatever transform the caller has set, so the widget and the layer get the same
// marks. The total scale tells the painters how large a frame pixel is on screen.
void RadiographCanvas::paintMarks(QPainter& painter, const MarksKey& key) const {
  const double total = totalScale();
  const bool rtl = key.direction == Qt::RightToLeft;
  if (key.showAi && anyAiBox(key.findings))
    RadiographOverlayPainter{findingsToView(key.findings, key.geometry), key.direction, rtl, total, key.smooth}.paint(
        painter, key.frame);
  if (key.showAnnotations) {
    AnnotationPainter annotations;
    annotations.annotations = key.annotations;
    annotations.geometry = key.geometry;
    annotations.calibration = key.calibration;
    annotations.sourceWidth = key.sourceWidth;
    annotations.sourceHeight = key.sourceHeight;
    annotations.textDirection = key.direction;
    annotations.fa = key.fa;
    annotations.selectedId = key.selectedId;
    annotations.draft = key.draft;
    annotations.draftKind = draftKindFor(key.tool);
    annotations.screenScale = total;
    annotations.smooth = key.smooth;
    annotations.paint(painter, key.frame);
  }
}

// ---- pointers

void RadiographCanvas::clearAction() {
  pointer_.reset();
  moved_ = false;
  dragMoved_ = false;
  panning_ = false;
}

// Accepts just the first pointer. anyDown has already counted this one, so a second finger is
// turned away here.
void RadiographCanvas::down(int pointer, QPointF widgetPos) {
  if (pointer_ || pointersDown_.size() > 1 || !pairedGeometry_) return;
  const RadiographViewerState& state = cubit_.state();
  const QPointF at = frameToWidget().inverted().map(widgetPos);
  pointer_ = pointer;
  downAt_ = at;
  lastWidget_ = widgetPos;
  moved_ = false;
  dragMoved_ = false;
  panning_ = false;
  // At a total scale of 0.25, 16 screen pixels are 64 frame pixels, so the reach feels the same at
  // any zoom.
  const double tolerance = kPickPixels / totalScale();
  switch (state.tool) {
    case ViewerTool::pan:
      if (const ImageAnnotation* selected = selectable_ ? state.selected() : nullptr) {
        // The selected annotation's handles come before panning. The point's present position is
        // kept so that abort can put it back.
        if (const auto index = hitTestHandle(*selected, *pairedGeometry_, frameSize(), at, tolerance)) {
          drag_ = HandleDrag{selected->id, *index, selected->points.value(*index)};
          update();
          break;
        }
      }
      panning_ = true;
      break;
    case ViewerTool::length:
    case ViewerTool::arrow:
    case ViewerTool::calibrate: cubit_.dragStart(toSource(at)); break;
    // These tools act on release, when it is known whether the pointer stayed in place.
    case ViewerTool::angle:
    case ViewerTool::text: break;
  }
}

void RadiographCanvas::move(int pointer, QPointF widgetPos) {
  if (!pointer_ || *pointer_ != pointer || !pairedGeometry_) return;
  const QPointF at = frameToWidget().inverted().map(widgetPos);
  // Once set this stays set, so a pointer that wanders off and returns is no longer a tap.
  if (QLineF(at, downAt_).length() > kSlopPixels / totalScale()) moved_ = true;
  if (drag_) {
    dragMoved_ = true;
    cubit_.movePoint(drag_->id, drag_->index, toSource(at));
    return;
  }
  if (panning_) {
    // Panning uses widget positions: the frame's own coordinates shift under the pointer with each
    // pan step.
    panBy(widgetPos - lastWidget_);
    lastWidget_ = widgetPos;
    return;
  }
  // An empty draft means there is no line to extend.
  if (drawsLine(cubit_.state().tool) && !cubit_.state().draft.isEmpty()) cubit_.dragUpdate(toSource(at));
}

void RadiographCanvas::up(int pointer, QPointF widgetPos) {
  if (!pointer_ || *pointer_ != pointer) return;
  // Read before clearAction, which resets the flag that the tap tests below need.
  const bool moved = moved_;
  const bool dragged = drag_.has_value();
  clearAction();
  // The point has followed each move already, so the release only ends the drag.
  if (dragged) {
    drag_.reset();
    update();
    return;
  }
  if (!pairedGeometry_) return;
  const QPointF at = frameToWidget().inverted().map(widgetPos);
  const RadiographViewerState& state = cubit_.state();
  switch (state.tool) {
    case ViewerTool::pan:
      if (!moved && selectable_) {
        const auto hit =
            hitTestAnnotation(state.annotations, *pairedGeometry_, frameSize(), at, kPickPixels / totalScale());
        // A tap that hits nothing passes on an empty id, which clears the selection.
        if (hit != state.selectedId) cubit_.selectAnnotation(hit);
      }
      break;
    case ViewerTool::length:
    case ViewerTool::arrow:
    case ViewerTool::calibrate: cubit_.dragEnd(minDragPixels(totalScale())); break;
    case ViewerTool::angle:
    case ViewerTool::text:
      if (!moved) cubit_.tapAt(toSource(at));
      break;
  }
}

void RadiographCanvas::cancel(int pointer) {
  if (!pointer_ || *pointer_ != pointer) return;
  if (!drag_ && drawsLine(cubit_.state().tool) && !cubit_.state().draft.isEmpty()) cubit_.cancelDraft();
  clearAction();
  if (drag_) {
    drag_.reset();
    update();
  }
}

// The second pointer aborts before its own down runs, so a pinch leaves no half-drawn line or
// shifted handle.
void RadiographCanvas::anyDown(int pointer) {
  pointersDown_.insert(pointer);
  if (pointersDown_.size() > 1) abort();
}

void RadiographCanvas::anyUp(int pointer) { pointersDown_.remove(pointer); }

// Afterwards no pointer is active: a finger that stays down does nothing more until it is pressed
// anew.
void RadiographCanvas::abort() {
  if (!pointer_) return;
  if (!drag_ && drawsLine(cubit_.state().tool) && !cubit_.state().draft.isEmpty()) cubit_.cancelDraft();
  // Only a handle that was moved is put back; otherwise the annotation is not touched.
  if (drag_ && dragMoved_) cubit_.movePoint(drag_->id, drag_->index, drag_->before);
  clearAction();
  if (drag_) {
    drag_.reset();
    update();
  }
}

void RadiographCanvas::mousePressEvent(QMouseEvent* event) {
  if (fromTouch(event) || event->button() != Qt::LeftButton) return;
  anyDown(kMousePointer);
  down(kMousePointer, event->position());
}

void RadiographCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (fromTouch(event)) return;
  move(kMousePointer, event->position());
}

void RadiographCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (fromTouch(event) || event->button() != Qt::LeftButton) return;
  // up needs the pointer still active, and anyUp then frees the count for the next press.
  up(kMousePointer, event->position());
  anyUp(kMousePointer);
}

void RadiographCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The second press of a double click counts as a press too.
  anyDown(kMousePointer);
  down(kMousePointer, event->position());
  if (onDoubleTap_) onDoubleTap_();
}

void RadiographCanvas::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for one notch of a usual wheel. One notch zooms by 1.2, two by 1.44, and one
  // back undoes one.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) zoomAround(event->position(), std::pow(1.2, steps));
  event->accept();
}

bool RadiographCanvas::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touch = static_cast<QTouchEvent*>(event);
      const bool cancelled = event->type() == QEvent::TouchCancel;
      for (const QEventPoint& p : touch->points()) {
        const int id = p.id() + 1;  // the mouse is pointer 0
        if (cancelled) {
          cancel(id);
          anyUp(id);
          continue;
        }
        switch (p.state()) {
          case QEventPoint::Pressed:
            anyDown(id);
            down(id, p.position());
            break;
          case QEventPoint::Updated:
            // With two fingers down their moves serve the pinch below and must not draw or pan.
            if (pointersDown_.size() < 2) move(id, p.position());
            break;
          case QEventPoint::Released:
            up(id, p.position());
            anyUp(id);
            break;
          default: break;
        }
      }
      // Two fingers pinch: the zoom follows their distance, around their middle.
      const QList<QEventPoint>& points = touch->points();
      if (!cancelled && points.size() == 2 && points[0].state() != QEventPoint::Released &&
          points[1].state() != QEventPoint::Released) {
        const QPointF a = points[0].position(), b = points[1].position();
        const double distance = QLineF(a, b).length();
        // The first event with two fingers only records their distance. Later ones zoom by the
        // ratio to the last: from 200 to 250 pixels is 1.25.
        if (pinchDistance_ && *pinchDistance_ > 0 && distance > 0) zoomAround((a + b) / 2, distance / *pinchDistance_);
        pinchDistance_ = distance;
      } else {
        // Forgotten once the pinch ends, or the next one would jump by the ratio to this old
        // distance.
        pinchDistance_.reset();
      }
      event->accept();
      // Qt sends the updates and the end of a touch only to a widget that accepted its begin.
      return true;
    }
    default: return QWidget::event(event);
  }
}

void RadiographCanvas::zoomAround(QPointF c, double factor) {
  const double now = zoom_->zoom();
  const double next = std::clamp(now * factor, ZoomTransform::kMinZoom, ZoomTransform::kMaxZoom);
  if (now <= 0 || next == now) return;
  // The factor is taken anew from the clamped zoom, so at a limit the film stops exactly there and
  // does not drift.
  const double f = next / now;
  // Moves c to the origin, scales and moves back, so the film under c stays put. With c at (100,
  // 50) and a factor of 2, what was at (110, 50) goes to (120, 50).
  zoom_->setValue(zoom_->value() * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(f, f) *
                  QTransform::fromTranslate(c.x(), c.y()));
}

void RadiographCanvas::panBy(QPointF delta) {
  if (delta.isNull()) return;
  // Appended after the zoom, so the film moves as many widget pixels as the pointer at any zoom.
  zoom_->setValue(zoom_->value() * QTransform::fromTranslate(delta.x(), delta.y()));
}

}  // namespace qiv
