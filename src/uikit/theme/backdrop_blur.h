#pragma once

#include <QImage>
#include <QRect>

class QWidget;

namespace qiv {

// What glass shows through itself: the part of a window that lies behind a
// panel or sheet, softened by a Gaussian-like blur.
class BackdropBlur {
 public:
  // Renders `area` (in `window`'s coordinates) of the window and its
  // children and blurs it by `sigma` logical pixels. `panel` is left out of
  // the picture (with its children), so it never shows through itself;
  // panels check capturing() in their graphics effect.
  static QImage capture(QWidget* window, const QRect& area, double sigma, const QWidget* panel = nullptr);
  // The panel whose backdrop is being rendered right now, if any.
  static const QWidget* capturing();

  // Three box blurs in a row, which come within a few per cent of a Gaussian
  // of the same sigma, each in time independent of the radius.
  static QImage blurred(QImage image, double sigma);
};

}  // namespace qiv
