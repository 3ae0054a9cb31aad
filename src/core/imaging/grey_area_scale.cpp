#include "core/imaging/grey_area_scale.h"

#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace qiv {

namespace {

// One axis of an area average: for each target pixel, the first of the
// `span` source pixels it reads and the share of each, in 1/2^kShareBits,
// summing to exactly 1 (a pixel it does not cover has a share of 0). A
// fixed span lets the sums run without a branch per pixel.
constexpr int kShareBits = 14;
struct AreaShares {
  int span = 1;
  std::vector<int> first;
  std::vector<std::uint16_t> shares;  // `span` per target pixel
};

AreaShares areaShares(int source, int target) {
  AreaShares out;
  out.span = int(std::min<qint64>((qint64(source) + target - 1) / target + 1, source));
  out.first.resize(std::size_t(target));
  out.shares.assign(std::size_t(target) * out.span, 0);
  // In units of 1/target of a source pixel, so every edge is a whole number.
  for (qint64 i = 0; i < target; ++i) {
    const qint64 from = i * source;
    const qint64 to = from + source;
    const qint64 x0 = from / target;
    const qint64 x1 = std::min<qint64>(source, (to + target - 1) / target);
    const qint64 start = std::min<qint64>(x0, source - out.span);
    out.first[std::size_t(i)] = int(start);
    std::uint16_t* share = out.shares.data() + std::size_t(i) * out.span;
    qint64 left = qint64(1) << kShareBits;
    for (qint64 x = x0; x < x1; ++x) {
      const qint64 covered = std::min(to, (x + 1) * target) - std::max(from, x * target);
      const qint64 part =
          x + 1 == x1 ? left : std::min(left, (covered * (qint64(1) << kShareBits) + source / 2) / source);
      share[x - start] = std::uint16_t(part);
      left -= part;
    }
  }
  return out;
}

// One row of target pixels from the sums down the columns (6 bits of fraction).
template <int Span>
void acrossRowOf(const std::uint16_t* row, const AreaShares& across, QRgb* line, int width) {
  constexpr int kBits = kShareBits + 6;
  const int span = Span > 0 ? Span : across.span;
  for (int i = 0; i < width; ++i) {
    const std::uint16_t* share = across.shares.data() + std::size_t(i) * span;
    const std::uint16_t* from = row + across.first[std::size_t(i)];
    std::uint32_t sum = 0;
    for (int k = 0; k < span; ++k) sum += std::uint32_t(share[k]) * from[k];
    const std::uint32_t v = std::min<std::uint32_t>(255, (sum + (1u << (kBits - 1))) >> kBits);
    line[i] = 0xff000000u | (v * 0x010101u);
  }
}

void acrossRow(const std::uint16_t* row, const AreaShares& across, QRgb* line, int width) {
  switch (across.span) {
    case 2: return acrossRowOf<2>(row, across, line, width);
    case 3: return acrossRowOf<3>(row, across, line, width);
    case 4: return acrossRowOf<4>(row, across, line, width);
    default: return acrossRowOf<0>(row, across, line, width);
  }
}

}  // namespace

std::optional<QImage> greyAreaScaled(const QImage& picture, QSize pixels) {
  const int w = picture.width();
  const int h = picture.height();
  const int tw = pixels.width();
  const int th = pixels.height();
  if (picture.format() != QImage::Format_RGBA8888 || tw <= 0 || th <= 0 || tw > w || th > h) return std::nullopt;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* p = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    std::uint8_t* g = grey.data() + std::size_t(y) * w;
    // A pixel's four bytes read as one word: grey and opaque when the green
    // and blue bytes repeat the red one and alpha's is 255.
    std::uint32_t odd = 0;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = qFromLittleEndian(p[x]);
      const std::uint32_t r = v & 0xffu;
      odd |= v ^ (r | r << 8 | r << 16 | 0xff000000u);
      g[x] = std::uint8_t(r);
    }
    if (odd) return std::nullopt;
  }
  const AreaShares down = areaShares(h, th);
  const AreaShares across = areaShares(w, tw);
  QImage out(pixels, QImage::Format_RGB32);
  if (out.isNull()) return std::nullopt;
  // Down the columns first, then kept with 6 bits of fraction: the sums
  // across then stay within 32 bits.
  std::vector<std::uint32_t> column(static_cast<std::size_t>(w));
  std::vector<std::uint16_t> row(static_cast<std::size_t>(w));
  for (int j = 0; j < th; ++j) {
    std::fill(column.begin(), column.end(), 0);
    const std::uint16_t* shares = down.shares.data() + std::size_t(j) * down.span;
    const std::uint8_t* from = grey.data() + std::size_t(down.first[std::size_t(j)]) * w;
    for (int k = 0; k < down.span; ++k) {
      const std::uint32_t share = shares[k];
      if (share == 0) continue;
      const std::uint8_t* g = from + std::size_t(k) * w;
      for (int x = 0; x < w; ++x) column[std::size_t(x)] += share * g[x];
    }
    for (int x = 0; x < w; ++x)
      row[std::size_t(x)] = std::uint16_t((column[std::size_t(x)] + (1u << (kShareBits - 7))) >> (kShareBits - 6));
    acrossRow(row.data(), across, reinterpret_cast<QRgb*>(out.scanLine(j)), tw);
  }
  return out;
}

}  // namespace qiv
