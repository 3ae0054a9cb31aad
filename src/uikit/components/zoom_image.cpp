/*
 * Paints an image fitted inside its widget, enlarged by the zoom and shifted by the drag offset.
 * The wheel and mouse handlers only change that state and ask for a repaint, which works out the
 * geometry afresh.
 */
#include "uikit/components/zoom_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace qiv {

ZoomImage::ZoomImage(QImage image, double maxZoom, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), maxZoom_(std::max(1.0, maxZoom)) {
  setCursor(Qt::OpenHandCursor);
  setMinimumSize(200, 200);
}

void ZoomImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio) * zoom_;
  const QPointF topLeft = QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + offset_;
  p.drawImage(QRectF(topLeft, fitted), image_);
}

void ZoomImage::wheelEvent(QWheelEvent* e) {
  // std::clamp needs its bounds in order, hence the constructor's floor of 1.0 under maxZoom_.
  // With a limit of 5, a step up from 4 gives 5.
  zoom_ = std::clamp(zoom_ * (e->angleDelta().y() > 0 ? 1.25 : 0.8), 1.0, maxZoom_);
  if (zoom_ == 1.0) offset_ = {};
  update();
}

void ZoomImage::mousePressEvent(QMouseEvent* e) { last_ = e->position(); }

void ZoomImage::mouseMoveEvent(QMouseEvent* e) {
  offset_ += e->position() - last_;
  last_ = e->position();
  update();
}

}  // namespace qiv
