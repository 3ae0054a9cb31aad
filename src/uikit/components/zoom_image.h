#pragma once

#include <QImage>
#include <QWidget>

namespace qiv {

// A picture fitted to its widget, zoomed by the wheel (from 1× up to
// `maxZoom`) and moved by dragging.
class ZoomImage : public QWidget {
 public:
  explicit ZoomImage(QImage image, double maxZoom = 5, QWidget* parent = nullptr);

  double zoom() const { return zoom_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QImage image_;
  double maxZoom_;
  double zoom_ = 1;
  QPointF offset_;
  QPointF last_;
};

}  // namespace qiv
