#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;
class QProgressBar;
class QVariantAnimation;

namespace qiv {

// The spinner's arc where no widget stands (a list's painted card): three
// quarters of a circle inside `box`, turned `degrees` clockwise.
void paintSpinnerArc(QPainter& p, const QRectF& box, double degrees, const QColor& color, double strokeWidth = 2);

// A circular progress indicator: a turning arc of the given stroke width, in
// `brand` unless given a colour.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size = 20, double strokeWidth = 2, std::optional<QColor> color = std::nullopt,
                   QWidget* parent = nullptr);
  void setColor(std::optional<QColor> color);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  double stroke_;
  std::optional<QColor> color_;
  QVariantAnimation* turn_;
};

// A loading pane: a spinner in the middle of otherwise empty space.
QWidget* spinnerPane(int size = 28, double strokeWidth = 2);

// A thin endless bar over a list being read again, hidden until shown; it
// keeps its height while hidden, so the list under it does not jump when a
// read starts.
QProgressBar* busyStrip();

}  // namespace qiv
