#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace qiv {

// The modules of a QR code (error correction level M, byte mode), without
// its quiet zone: the box it is drawn in leaves the margin.
class QrMatrix {
 public:
  // An empty matrix when the text does not fit a QR code.
  static QrMatrix encode(const QString& text);

  int size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  bool dark(int x, int y) const { return modules_[size_t(y) * size_t(size_) + size_t(x)]; }

  // Draws the dark modules into the square `box`, each module as a filled square.
  void paint(QPainter& p, const QRectF& box, const QColor& color = Qt::black) const;

 private:
  int size_ = 0;
  std::vector<bool> modules_;
};

}  // namespace qiv
