// The triangle filler as it was before its rows were walked in integers: each
// edge's crossing estimated in floating point and settled by testing pixels.
// The filler's tests hold the current one to the same pixels.
#pragma once

#include "presentation/features/chart/three_d/premultiplied_pixels.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qiv::earlier_filler {

// Coordinates in 1/16 pixel; within 2^25 pixels every edge value below fits 64 bits exactly.
constexpr double kSubpixels = 16;
constexpr double kLargestCoordinate = double(1 << 25);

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

// One span of a scan line from its first pixel: the channels (a, r, g, b) in
// 16.16 fixed point with the rounding half already added, stepped per pixel;
// saturated to 0…255 and blended source-over onto premultiplied pixels.
inline void fillSpan(std::uint32_t* pixel, int count, const std::int32_t value[4], const std::int32_t step[4]) {
#if defined(__SSE2__)
  // Lanes b, g, r, a: packed with saturation they are the pixel's bytes.
  __m128i v = _mm_set_epi32(value[0], value[1], value[2], value[3]);
  const __m128i d = _mm_set_epi32(step[0], step[1], step[2], step[3]);
  for (int i = 0; i < count; ++i, v = _mm_add_epi32(v, d)) {
    __m128i c = _mm_srai_epi32(v, 16);
    c = _mm_packs_epi32(c, c);
    c = _mm_packus_epi16(c, c);
    const auto colour = std::uint32_t(_mm_cvtsi128_si32(c));
    const std::uint32_t a = colour >> 24;
    if (a == 255) pixel[i] = colour;
    else if (a != 0) pixel[i] = byteMul(colour | 0xff000000u, a) + byteMul(pixel[i], 255 - a);
  }
#else
  std::int64_t v[4] = {value[0], value[1], value[2], value[3]};
  auto channelOf = [](std::int64_t x) { return std::uint32_t(std::clamp<std::int64_t>(x >> 16, 0, 255)); };
  for (int i = 0; i < count; ++i) {
    const std::uint32_t colour = channelOf(v[0]) << 24 | channelOf(v[1]) << 16 | channelOf(v[2]) << 8 | channelOf(v[3]);
    const std::uint32_t a = colour >> 24;
    if (a == 255) pixel[i] = colour;
    else if (a != 0) pixel[i] = byteMul(colour | 0xff000000u, a) + byteMul(pixel[i], 255 - a);
    for (int ch = 0; ch < 4; ++ch) v[ch] += step[ch];
  }
#endif
}

inline void earlierFill(QImage& target_, double scale_, std::span<const float> positions,
                        std::span<const std::uint32_t> colors, std::span<const std::uint16_t> indices) {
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

    // Per edge, its value at the first row's pixel centres (less the bias) and
    // the floating estimate of its crossing, both stepped row by row.
    struct RowEdge {
      std::int64_t c, cStep, dy;
      double estimate, estimateStep;
    } rows[3];
    for (int k = 0; k < 3; ++k) {
      const FillerEdge& e = edges[k];
      const std::int64_t py = std::int64_t(top) * 16 + 8;
      rows[k].c = e.dx * (py - e.ay) + e.dy * e.ax - e.bias;
      rows[k].cStep = 16 * e.dx;
      rows[k].dy = e.dy;
      rows[k].estimate = e.dy == 0 ? 0 : (double(rows[k].c) / double(e.dy) - 8) / 16;
      rows[k].estimateStep = e.dy == 0 ? 0 : double(e.dx) / double(e.dy);
    }
    constexpr double kFixedLimit = double(1 << 25);
    std::int32_t step[4];
    for (int ch = 0; ch < 4; ++ch) step[ch] = std::int32_t(std::clamp(gx[ch] * 65536.0, -kFixedLimit, kFixedLimit));

    for (int y = top; y <= bottom; ++y) {
      std::int64_t left = boxLeft, right = boxRight;
      for (RowEdge& e : rows) {
        // Inside: c − dy·px ≥ 0 with px = 16x + 8. The crossing is estimated
        // in floating point and settled exactly in integers, so both
        // triangles of a shared edge agree on every pixel.
        const std::int64_t c = e.c;
        const std::int64_t dy = e.dy;
        auto inside = [c, dy](std::int64_t x) { return c - dy * (16 * x + 8) >= 0; };
        if (dy == 0) {
          if (c < 0) left = right + 1;
        } else {
          std::int64_t x = std::int64_t(std::clamp(std::floor(e.estimate), double(left - 2), double(right + 2)));
          if (dy < 0) {
            // The first pixel inside: everything right of the edge.
            while (x > left - 2 && inside(x - 1)) --x;
            while (x <= right && !inside(x)) ++x;
            left = std::max(left, x);
          } else {
            // The last pixel inside.
            while (x < right + 2 && inside(x + 1)) ++x;
            while (x >= left && !inside(x)) --x;
            right = std::min(right, x);
          }
        }
      }
      for (RowEdge& e : rows) {
        e.c += e.cStep;
        e.estimate += e.estimateStep;
      }
      if (left > right) continue;
      auto* line = reinterpret_cast<std::uint32_t*>(bits + stride * y);
      const double dy0 = double(y) + 0.5 - y0, dx0 = double(left) + 0.5 - x0;
      // The channels in 16.16 fixed point along the span. At pixel centres
      // inside the triangle they stay within 0…255 but for rounding, which the
      // clamps take; so does a step between two of them (a span of one pixel
      // may have a steeper one, never used).
      std::int32_t value[4];
      for (int ch = 0; ch < 4; ++ch)
        value[ch] = std::int32_t(
            std::clamp((c0[ch] + gx[ch] * dx0 + gy[ch] * dy0) * 65536.0 + 32768.0, -kFixedLimit, kFixedLimit));
      fillSpan(line + left, int(right - left + 1), value, step);
    }
  }
}

}  // namespace qiv::earlier_filler
