#include "uikit/theme/backdrop_blur.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qiv {
namespace {

const QWidget* g_capturing = nullptr;
bool g_inCapture = false;

// One box blur of width 2 * radius + 1 along a line of pixels (four
// channels each, `stride` floats apart), the edge pixels repeated beyond the
// ends. Floats, so that light is not lost to rounding from pass to pass.
void boxLine(const float* in, float* out, int count, int stride, int radius) {
  const float width = float(2 * radius + 1);
  float sum[4] = {0, 0, 0, 0};
  auto at = [&](int i) { return in + qBound(0, i, count - 1) * stride; };
  for (int i = -radius; i <= radius; ++i)
    for (int c = 0; c < 4; ++c) sum[c] += at(i)[c];
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) out[i * stride + c] = sum[c] / width;
    const float* entering = at(i + radius + 1);
    const float* leaving = at(i - radius);
    for (int c = 0; c < 4; ++c) sum[c] += entering[c] - leaving[c];
  }
}

}  // namespace

const QWidget* BackdropBlur::capturing() { return g_capturing; }

QImage BackdropBlur::capture(QWidget* window, const QRect& area, double sigma, const QWidget* panel) {
  // A panel inside the captured area paints plainly instead of capturing in
  // turn, which would never end.
  if (!window || area.isEmpty() || g_inCapture) return {};
  const qreal ratio = window->devicePixelRatioF();
  QImage shot(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  shot.setDevicePixelRatio(ratio);
  shot.fill(Qt::transparent);
  g_inCapture = true;
  g_capturing = panel;
  window->render(&shot, QPoint(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  g_capturing = nullptr;
  g_inCapture = false;
  return blurred(std::move(shot), sigma * ratio);
}

QImage BackdropBlur::blurred(QImage image, double sigma) {
  if (image.isNull() || sigma <= 0) return image;
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The box width whose three passes give the same variance as the Gaussian.
  const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  const int w = image.width(), h = image.height();
  std::vector<float> pixels(size_t(w) * size_t(h) * 4), scratch(pixels.size());
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) pixels[(size_t(y) * w + x) * 4 + c] = float((line[x] >> (8 * c)) & 0xFF);
  }
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) boxLine(&pixels[size_t(y) * w * 4], &scratch[size_t(y) * w * 4], w, 4, radius);
    for (int x = 0; x < w; ++x) boxLine(&scratch[size_t(x) * 4], &pixels[size_t(x) * 4], h, w * 4, radius);
  }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      quint32 p = 0;
      for (int c = 0; c < 4; ++c)
        p |= quint32(std::clamp(std::lround(pixels[(size_t(y) * w + x) * 4 + c]), 0L, 255L)) << (8 * c);
      line[x] = p;
    }
  }
  return image;
}

}  // namespace qiv
