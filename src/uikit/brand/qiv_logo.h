#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace qiv {

// The two paths of the brand mark in its 1024 × 1024 design square: a thick
// ring open at its upper right and the bar that reaches out through the gap.
class QivLogoGeometry {
 public:
  static QPainterPath ring();
  static QPainterPath barPath();
  // The point at `radius` and `degrees` round the centre (512, 512); 0° points
  // right, angles grow counter-clockwise on screen.
  static QPointF at(double radius, double degrees);
  // Whether going from `from` to `to` round `centre` turns clockwise on a
  // screen whose y axis points down.
  static bool clockwise(QPointF from, QPointF to, QPointF centre);
};

// Paints the brand mark: the ring in the given colour, the bar always gold.
// The paths are built once per process and shared.
class QivLogoPainter {
 public:
  static constexpr QRgb kGold = 0xFFC99B4A;
  explicit QivLogoPainter(QColor ring) : ring_(ring) {}
  // Sized by the shorter side of the area, centred.
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const QivLogoPainter& old) const { return old.ring_ != ring_; }

 private:
  QColor ring_;
};

// The brand mark in a square of `size`, hidden from screen readers.
class QivLogo : public QWidget {
  Q_OBJECT
 public:
  QivLogo(double size, QColor color, QWidget* parent = nullptr);
  void setColor(QColor color);
  QColor color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  QColor color_;
};

// The brand mark on a deep green tile with continuously rounded corners (the
// sign-in pages, the lock screen, the About card).
class QivAppIcon : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMarkFraction = 0.459375;
  static constexpr double kCornerFraction = 0.225;
  explicit QivAppIcon(int size = 56, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
};

}  // namespace qiv
