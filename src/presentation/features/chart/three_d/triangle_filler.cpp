#include "presentation/features/chart/three_d/triangle_filler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qiv {
namespace {

// Coordinates in 1/16 pixel; within 2^25 pixels every edge value below fits 64 bits exactly.
constexpr double kSubpixels = 16;
constexpr double kLargestCoordinate = double(1 << 25);

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

struct FillerVertex {
  std::int64_t x, y;  // 1/16 pixel
  float a, r, g, b;   // 0..255, not premultiplied
};

// One edge a → b: the value (bx − ax)(py − ay) − (by − ay)(px − ax) is
// positive inside a triangle wound so; a point on the edge belongs to the
// triangle only when the edge is a top or a left one.
struct FillerEdge {
  std::int64_t ax, ay, dx, dy;
  std::int64_t bias;  // 0 for a top or left edge, 1 otherwise

  FillerEdge(const FillerVertex& a, const FillerVertex& b)
      : ax(a.x), ay(a.y), dx(b.x - a.x), dy(b.y - a.y), bias((dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1) {}

  std::int64_t at(std::int64_t px, std::int64_t py) const { return dx * (py - ay) - dy * (px - ax); }
};

inline std::uint32_t blendOver(std::uint32_t dst, std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // Source-over on premultiplied channels, with exact rounding of x / 255.
  const std::uint32_t inv = 255 - a;
  auto mix = [inv](std::uint32_t s, std::uint32_t d) {
    const std::uint32_t t = d * inv + 128;
    return s + ((t + (t >> 8)) >> 8);
  };
  return mix(a, dst >> 24) << 24 | mix(r, dst >> 16 & 0xff) << 16 | mix(g, dst >> 8 & 0xff) << 8 | mix(b, dst & 0xff);
}

inline std::uint32_t premultiplied(float a, float v) {
  const std::uint32_t ai = std::uint32_t(std::clamp(a, 0.f, 255.f) + 0.5f);
  const std::uint32_t t = std::uint32_t(std::clamp(v, 0.f, 255.f) + 0.5f) * ai + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

TriangleFiller::TriangleFiller(QImage& target, double scale) : target_(target), scale_(scale) {
  if (target.format() != QImage::Format_ARGB32_Premultiplied)
    throw std::invalid_argument("the triangle filler writes premultiplied ARGB32 images only");
}

void TriangleFiller::fill(std::span<const float> positions, std::span<const std::uint32_t> colors,
                          std::span<const std::uint16_t> indices) {
  const int width = target_.width(), height = target_.height();
  if (width <= 0 || height <= 0) return;
  const std::size_t vertices = std::min(positions.size() / 2, colors.size());
  uchar* bits = target_.bits();
  const qsizetype stride = target_.bytesPerLine();

  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    FillerVertex v[3];
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool usable = true;
    for (int k = 0; k < 3 && usable; ++k) {
      const std::size_t i = indices[t + std::size_t(k)];
      if (i >= vertices) {
        usable = false;
        break;
      }
      const double x = double(positions[2 * i]) * scale_, y = double(positions[2 * i + 1]) * scale_;
      if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kLargestCoordinate ||
          std::abs(y) > kLargestCoordinate) {
        usable = false;
        break;
      }
      minX = k == 0 ? x : std::min(minX, x);
      maxX = k == 0 ? x : std::max(maxX, x);
      minY = k == 0 ? y : std::min(minY, y);
      maxY = k == 0 ? y : std::max(maxY, y);
      const std::uint32_t c = colors[i];
      v[k] = {std::llround(x * kSubpixels), std::llround(y * kSubpixels), float(c >> 24),
              float(c >> 16 & 0xff),        float(c >> 8 & 0xff),         float(c & 0xff)};
    }
    if (!usable) continue;
    // The box clipped to the image in floating point before any pixel is named.
    const int top = int(std::max(0.0, std::floor(minY)));
    const int bottom = int(std::min(double(height - 1), std::ceil(maxY)));
    const int boxLeft = int(std::max(0.0, std::floor(minX)));
    const int boxRight = int(std::min(double(width - 1), std::ceil(maxX)));
    if (top > bottom || boxLeft > boxRight) continue;

    std::int64_t area = FillerEdge(v[0], v[1]).at(v[2].x, v[2].y);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(v[1], v[2]);
      area = -area;
    }
    // Edge i lies opposite vertex i; its value over the area is that vertex's weight.
    const FillerEdge edges[3] = {FillerEdge(v[1], v[2]), FillerEdge(v[2], v[0]), FillerEdge(v[0], v[1])};
    const double inverseArea = 1.0 / double(area);
    // Each channel as a plane over the pixels, from vertex 0: value = c0 + gx·(x − x0) + gy·(y − y0).
    double gx[4], gy[4], c0[4];
    const double x0 = double(v[0].x) / kSubpixels, y0 = double(v[0].y) / kSubpixels;
    for (int ch = 0; ch < 4; ++ch) {
      const float cs[3] = {(&v[0].a)[ch], (&v[1].a)[ch], (&v[2].a)[ch]};
      // Edge k's value, vertex k's weight times the area, changes by −dy per unit x and dx per unit y.
      double sx = 0, sy = 0;
      for (int k = 0; k < 3; ++k) {
        sx += -double(edges[k].dy) * cs[k];
        sy += double(edges[k].dx) * cs[k];
      }
      gx[ch] = sx * inverseArea * kSubpixels;
      gy[ch] = sy * inverseArea * kSubpixels;
      c0[ch] = cs[0];
    }

    for (int y = top; y <= bottom; ++y) {
      const std::int64_t py = std::int64_t(y) * 16 + 8;
      std::int64_t left = boxLeft, right = boxRight;
      for (const FillerEdge& e : edges) {
        // Inside: −dy·px + c − bias ≥ 0 with px = 16x + 8.
        const std::int64_t c = e.dx * (py - e.ay) + e.dy * e.ax;
        if (e.dy == 0) {
          if (c - e.bias < 0) left = right + 1;
        } else if (e.dy < 0) {
          const std::int64_t pxMin = ceilDiv(e.bias - c, -e.dy);
          left = std::max(left, ceilDiv(pxMin - 8, 16));
        } else {
          const std::int64_t pxMax = floorDiv(c - e.bias, e.dy);
          right = std::min(right, floorDiv(pxMax - 8, 16));
        }
        if (left > right) break;
      }
      if (left > right) continue;
      auto* line = reinterpret_cast<std::uint32_t*>(bits + stride * y);
      const double dy0 = double(y) + 0.5 - y0, dx0 = double(left) + 0.5 - x0;
      float value[4], step[4];
      for (int ch = 0; ch < 4; ++ch) {
        value[ch] = float(c0[ch] + gx[ch] * dx0 + gy[ch] * dy0);
        step[ch] = float(gx[ch]);
      }
      for (std::int64_t x = left; x <= right; ++x) {
        const float a = value[0];
        const std::uint32_t ai = std::uint32_t(std::clamp(a, 0.f, 255.f) + 0.5f);
        if (ai != 0) {
          std::uint32_t& d = line[x];
          if (ai == 255)
            d = 0xff000000u | std::uint32_t(std::clamp(value[1], 0.f, 255.f) + 0.5f) << 16 |
                std::uint32_t(std::clamp(value[2], 0.f, 255.f) + 0.5f) << 8 |
                std::uint32_t(std::clamp(value[3], 0.f, 255.f) + 0.5f);
          else d = blendOver(d, ai, premultiplied(a, value[1]), premultiplied(a, value[2]), premultiplied(a, value[3]));
        }
        for (int ch = 0; ch < 4; ++ch) value[ch] += step[ch];
      }
    }
  }
}

}  // namespace qiv
