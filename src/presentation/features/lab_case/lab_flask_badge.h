#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace qiv {

// The badge drawn where no widget stands (a list's painted cards): the flask
// in `ink` on a disc of `fill` filling `box`.
void paintLabFlaskBadge(QPainter& p, const QRectF& box, const QColor& fill, const QColor& ink);

// The round badge of a lab case: a laboratory flask in `ink` on a disc of `fill`.
class LabFlaskBadge : public QWidget {
  Q_OBJECT
 public:
  explicit LabFlaskBadge(int diameter = 40, QWidget* parent = nullptr);
  void setColors(const QColor& fill, const QColor& ink);
  QColor fill() const { return fill_; }
  QColor ink() const { return ink_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int diameter_;
  QColor fill_;
  QColor ink_;
};

}  // namespace qiv
