/*
 * Turns a text into a grid of dark and light modules with libqrencode and paints that grid as one
 * filled path.
 */
#include "presentation/features/scheduling/qr_matrix.h"

#include <qrencode.h>
#include <QPainter>
#include <QPainterPath>

namespace qiv {

QrMatrix QrMatrix::encode(const QString& text) {
  QrMatrix m;
  const QByteArray bytes = text.toUtf8();
  // Version 0 lets the library pick the smallest code that fits the text.
  QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
  if (!code) return m;
  m.size_ = code->width;
  m.modules_.resize(size_t(code->width) * size_t(code->width));
  // Each byte describes one module, row by row; its lowest bit tells dark from light.
  for (size_t i = 0; i < m.modules_.size(); ++i) m.modules_[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return m;
}

void QrMatrix::paint(QPainter& p, const QRectF& box, const QColor& color) const {
  // An empty matrix would make the next line divide by zero.
  if (isEmpty()) return;
  const double module = std::min(box.width(), box.height()) / size_;
  // One path, so neighbouring modules join without hairline seams.
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (int y = 0; y < size_; ++y) {
    for (int x = 0; x < size_; ++x) {
      if (dark(x, y)) path.addRect(QRectF(box.left() + x * module, box.top() + y * module, module, module));
    }
  }
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(path);
  p.restore();
}

}  // namespace qiv
