// What the film benchmarks share: the noisy 12-bit gradient of a 3000 x 2000
// film, and the plain window pass the viewer's steps are held against.
#pragma once

#include "core/imaging/gray16_raster.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>

namespace qiv::bench {

inline constexpr int kFilmWidth = 3000;
inline constexpr int kFilmHeight = 2000;

inline std::uint16_t filmSampleAt(int x, int y) {
  const std::uint32_t noise = (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 26;
  return std::uint16_t(std::min<int>(4095, 200 + x * 3000 / kFilmWidth + y * 700 / kFilmHeight + int(noise)));
}

// A 4096-entry table from the window, run over every sample into an 8-bit grey image.
inline QImage plainTablePass(const Gray16Raster& film, int low, int high) {
  std::array<std::uint8_t, 4096> table{};
  for (int v = 0; v < 4096; ++v)
    table[v] = std::uint8_t(v <= low ? 0 : v >= high ? 255 : (v - low) * 255 / (high - low));
  QImage out(film.width(), film.height(), QImage::Format_Grayscale8);
  const std::uint16_t* in = film.values().data();
  for (int y = 0; y < film.height(); ++y) {
    uchar* line = out.scanLine(y);
    const std::uint16_t* row = in + std::size_t(y) * film.width();
    for (int x = 0; x < film.width(); ++x) line[x] = table[row[x] & 4095];
  }
  return out;
}

}  // namespace qiv::bench
