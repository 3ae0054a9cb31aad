#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QVariantAnimation>

class QPainter;
class QPainterPath;
class QWidget;

namespace qiv {

// The press feedback of tappable surfaces: a splash that grows from the
// press point until it covers the surface in 200 ms and fades once the press
// ends. The host paints it, clipped to its own shape, in its paintEvent.
class InkRipple : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDurationMs = 200;

  explicit InkRipple(QWidget* host);
  void press(QPointF at);
  // The splash finishes growing, then fades.
  void release();
  bool visible() const { return opacity_ > 0; }
  // How far the splash has grown, 0 to 1.
  double progress() const { return progress_; }
  void paint(QPainter& painter, const QPainterPath& shape, const QColor& color) const;

 private:
  void fadeWhenGrown();
  QWidget* host_;
  QPointF center_;
  double progress_ = 0;
  double opacity_ = 0;
  bool released_ = false;
  QVariantAnimation grow_;
  QVariantAnimation fade_;
};

// Clips a widget and everything drawn inside it (its children too) to a
// rounded rectangle, with smooth corners; a widget mask would cut them into
// steps.
class RoundedClipEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit RoundedClipEffect(double radius, QObject* parent = nullptr);
  void setRadius(double radius);
  // The clipped rectangle inside the widget (the widget's own rect by default).
  void setMargins(QMarginsF margins);

 protected:
  void draw(QPainter* painter) override;

 private:
  double radius_;
  QMarginsF margins_;
  QImage coverage_;
  QRectF coverageRect_;
};

}  // namespace qiv
