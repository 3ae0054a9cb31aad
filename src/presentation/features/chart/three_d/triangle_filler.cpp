#include "presentation/features/chart/three_d/triangle_filler.h"

#include "presentation/features/chart/three_d/premultiplied_pixels.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qiv {
namespace {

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

// std::llround (halves away from zero) without the library call, for values
// within 2^52: the fraction v − trunc(v) is exact there.
inline std::int64_t roundHalfAway(double v) {
  const auto whole = std::int64_t(v);
  const double fraction = v - double(whole);
  return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

// An edge walked down the rows with integers only: on each row the pixel at
// its crossing, the first inside for a left edge (dy < 0) or the last for a
// right one (dy > 0), and the edge's value at that pixel's centre, kept in
// 0 … 16·|dy| − 1 as the row's step of 16·dx is added. The same pixels as
// testing c − dy·(16x + 8) ≥ 0 at each one, so the two triangles of a shared
// edge agree on every pixel. A horizontal edge keeps its value: a row lies
// inside it or not.
struct EdgeWalk {
  int side = 0;            // −1 left, 1 right, 0 horizontal
  std::int64_t x = 0;      // the crossing pixel
  std::int64_t rest = 0;   // the value at its centre (horizontal: the value)
  std::int64_t span = 0;   // the value's change per pixel, 16·|dy|
  std::int64_t whole = 0;  // a row's whole pixels of move, signed by side
  std::int64_t part = 0;   // and its remainder, 0 ≤ part < span

  EdgeWalk() = default;
  // `e`'s value at pixel centres of row `py` (in 1/16 pixel), less its bias, is c − dy·(16x + 8).
  EdgeWalk(const FillerEdge& e, std::int64_t py) {
    const std::int64_t c = e.dx * (py - e.ay) + e.dy * e.ax - e.bias;
    if (e.dy == 0) {
      rest = c;
      part = 16 * e.dx;
      return;
    }
    side = e.dy < 0 ? -1 : 1;
    span = 16 * std::abs(e.dy);
    // Left: c + m(16x + 8) ≥ 0 from x = −⌊(c + 8m) / 16m⌋; right: up to ⌊(c − 8dy) / 16dy⌋.
    const std::int64_t at = c - 8 * e.dy;
    const std::int64_t q = floorDiv(at, span);
    x = side < 0 ? -q : q;
    rest = at - q * span;
    const std::int64_t rowStep = 16 * e.dx;
    const std::int64_t w = floorDiv(rowStep, span);
    part = rowStep - w * span;
    whole = side < 0 ? -w : w;
  }

  // The next row (a horizontal edge, whose span is 0, only adds its step).
  void next() {
    rest += part;
    const bool carry = rest >= span;
    rest -= carry ? span : 0;
    x += whole + (carry ? side : 0);
  }
};

#if defined(__SSE2__)
// Channels as 16-bit lanes times a / 255 (rounded), the same as byteMul: a
// product stays below 2^16, so nothing carries between lanes.
inline __m128i lanesMul(__m128i x, __m128i a) {
  const __m128i t = _mm_mullo_epi16(x, a);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// The colours of two pixels, v and v + d (lanes b, g, r, a in 16.16), as
// 16-bit lanes saturated to 0…255.
inline __m128i twoColours(__m128i v, __m128i d) {
  const __m128i c = _mm_packs_epi32(_mm_srai_epi32(v, 16), _mm_srai_epi32(_mm_add_epi32(v, d), 16));
  return _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), _mm_set1_epi16(255));
}
#endif

// One span of a scan line from its first pixel: the channels (a, r, g, b) in
// 16.16 fixed point with the rounding half already added, stepped per pixel;
// saturated to 0…255 and blended source-over onto premultiplied pixels.
void fillSpan(std::uint32_t* pixel, int count, const std::int32_t value[4], const std::int32_t step[4]) {
#if defined(__SSE2__)
  // Lanes b, g, r, a: packed with saturation they are the pixel's bytes.
  __m128i v = _mm_set_epi32(value[0], value[1], value[2], value[3]);
  const __m128i d = _mm_set_epi32(step[0], step[1], step[2], step[3]);
  if (step[0] == 0) {
    // A mesh of one opacity: opaque pixels are written four at a time,
    // translucent ones blended two at a time, with the same rounding as the
    // pixel-by-pixel loop below.
    const int a = std::clamp(value[0] >> 16, 0, 255);
    if (a == 0) return;
    int i = 0;
    if (a == 255) {
      const __m128i d2 = _mm_add_epi32(d, d);
      for (; i + 4 <= count; i += 4, v = _mm_add_epi32(v, _mm_add_epi32(d2, d2))) {
        const __m128i four = _mm_packus_epi16(twoColours(v, d), twoColours(_mm_add_epi32(v, d2), d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + i), four);
      }
      for (; i < count; ++i, v = _mm_add_epi32(v, d)) {
        const __m128i c = _mm_srai_epi32(v, 16);
        pixel[i] = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(c, c), _mm_packs_epi32(c, c))));
      }
      return;
    }
    const __m128i alpha = _mm_set1_epi16(short(a)), rest = _mm_set1_epi16(short(255 - a));
    // The source's own alpha lanes count as 255 before it is scaled by a.
    const __m128i opaque = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i d2 = _mm_add_epi32(d, d);
    for (; i + 2 <= count; i += 2, v = _mm_add_epi32(v, d2)) {
      const __m128i source = _mm_or_si128(twoColours(v, d), opaque);
      auto* at = reinterpret_cast<__m128i*>(pixel + i);
      const __m128i under = _mm_unpacklo_epi8(_mm_loadl_epi64(at), zero);
      const __m128i sum = _mm_add_epi16(lanesMul(source, alpha), lanesMul(under, rest));
      _mm_storel_epi64(at, _mm_packus_epi16(sum, sum));
    }
    if (i < count) {
      const __m128i source = _mm_or_si128(twoColours(v, d), opaque);
      const __m128i under = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel[i])), zero);
      const __m128i sum = _mm_add_epi16(lanesMul(source, alpha), lanesMul(under, rest));
      pixel[i] = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    }
    return;
  }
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
      const std::uint32_t c = colors[i];
      v[k] = {roundHalfAway(x * kSubpixels), roundHalfAway(y * kSubpixels), float(c >> 24),
              float(c >> 16 & 0xff),         float(c >> 8 & 0xff),          float(c & 0xff)};
    }
    if (!usable) continue;
    // The rows and columns whose pixel centres (16k + 8) lie within the
    // corners, clipped to the image before they become pixel numbers (the
    // subpixel coordinates are exact integers once the checks above held).
    const std::int64_t minXs = std::min({v[0].x, v[1].x, v[2].x}), maxXs = std::max({v[0].x, v[1].x, v[2].x});
    const std::int64_t minYs = std::min({v[0].y, v[1].y, v[2].y}), maxYs = std::max({v[0].y, v[1].y, v[2].y});
    const std::int64_t top = std::max<std::int64_t>(0, -floorDiv(8 - minYs, 16));
    const std::int64_t bottom = std::min<std::int64_t>(height - 1, floorDiv(maxYs - 8, 16));
    const std::int64_t boxLeft = std::max<std::int64_t>(0, -floorDiv(8 - minXs, 16));
    const std::int64_t boxRight = std::min<std::int64_t>(width - 1, floorDiv(maxXs - 8, 16));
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

    // Each row's span: right of the left edges, left of the right ones.
    const std::int64_t firstRow = top * 16 + 8;
    EdgeWalk walks[3];
    for (int k = 0; k < 3; ++k) walks[k] = EdgeWalk(edges[k], firstRow);
    constexpr double kFixedLimit = double(1 << 25);
    std::int32_t step[4];
    for (int ch = 0; ch < 4; ++ch) step[ch] = std::int32_t(std::clamp(gx[ch] * 65536.0, -kFixedLimit, kFixedLimit));

    for (std::int64_t y = top; y <= bottom; ++y) {
      std::int64_t left = boxLeft, right = boxRight;
      for (EdgeWalk& e : walks) {
        if (e.side < 0) left = std::max(left, e.x);
        else if (e.side > 0) right = std::min(right, e.x);
        else if (e.rest < 0) left = right + 1;
        e.next();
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

}  // namespace qiv
