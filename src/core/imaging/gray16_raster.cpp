/*
 * Builds 16-bit grey rasters, their 8-bit display form and their reduced copies. Grey levels come
 * from windowTable, a table with one entry for each 16-bit value, so the window is worked out once
 * and then looked up per sample. A full-size raster from fromValues keeps only its samples and
 * makes its RGBA bytes in rgbaOnDemand, while the reduced ones are built with both. Reduction
 * averages samples and grey levels separately over the same blocks, and carries the window and the
 * full picture's range over unchanged.
 */
#include "core/imaging/gray16_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qiv {

// With low 1000 and high 1510 the factor is 0.5, so 1101 gives 50.5, rounded to 51. A window of no
// or negative width skips the division and takes the top byte, 0x1234 giving 0x12.
std::vector<std::uint8_t> Gray16Raster::windowTable(int low, int high) {
  std::vector<std::uint8_t> table(65536);
  if (high - low > 0) {
    const double factor = 255.0 / double(high - low);
    for (int v = 0; v < 65536; ++v) {
      if (v <= low) table[v] = 0;
      else if (v >= high) table[v] = 255;
      else table[v] = std::uint8_t(std::lround((v - low) * factor));
    }
  } else {
    for (int v = 0; v < 65536; ++v) table[v] = std::uint8_t(v >> 8);
  }
  return table;
}

std::vector<std::uint8_t> Gray16Raster::windowToGray(const std::vector<std::uint16_t>& values, int low, int high) {
  const auto table = windowTable(low, high);
  std::vector<std::uint8_t> grey(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) grey[i] = table[values[i]];
  return grey;
}

namespace {

// Opaque grey RGBA of every sample through a table of grey levels, written a
// pixel at a time from a table of whole pixels.
std::vector<std::uint8_t> greyPixels(const std::vector<std::uint16_t>& values, const std::vector<std::uint8_t>& grey) {
  std::vector<std::uint32_t> pixel(65536);
  for (int v = 0; v < 65536; ++v) {
    const std::uint8_t g = grey[v];
    const std::uint8_t bytes[4] = {g, g, g, 255};
    // Copying the four bytes keeps them in R, G, B, A order in memory whatever the host's byte
    // order.
    std::memcpy(&pixel[v], bytes, 4);
  }
  std::vector<std::uint8_t> rgba(values.size() * 4);
  auto* out = rgba.data();
  for (std::size_t i = 0; i < values.size(); ++i) std::memcpy(out + i * 4, &pixel[values[i]], 4);
  return rgba;
}

// The smallest and largest sample, unless the caller counted them already.
std::pair<int, int> rangeOf(const std::vector<std::uint16_t>& values, std::optional<std::pair<int, int>> range) {
  // Tested before the caller's range, so an empty picture reports 0 to 0 in any case, and the
  // iterators below are never dereferenced at the end.
  if (values.empty()) return {0, 0};
  if (range) return *range;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return {*lo, *hi};
}

}  // namespace

std::shared_ptr<const Gray16Raster> Gray16Raster::fromValues(int width, int height, std::vector<std::uint16_t> values,
                                                             int windowLow, int windowHigh,
                                                             std::optional<std::pair<int, int>> range) {
  if (!rasterSizeAllowed(width, height)) return nullptr;
  if (qint64(values.size()) != qint64(width) * height) return nullptr;
  // The range has to be taken before the samples are moved into the raster on the next line.
  const auto [minValue, maxValue] = rangeOf(values, range);
  return std::make_shared<const Gray16Raster>(Key{}, OnDemand{}, width, height, std::move(values), windowLow,
                                              windowHigh, minValue, maxValue);
}

std::vector<std::uint8_t> Gray16Raster::rgbaOnDemand() const {
  return greyPixels(values_, windowTable(windowLow_, windowHigh_));
}

std::shared_ptr<const Gray16Raster> Gray16Raster::downscaledFromValues(int width, int height,
                                                                       const std::vector<std::uint16_t>& values,
                                                                       int windowLow, int windowHigh, int maxSide,
                                                                       std::optional<std::pair<int, int>> range) {
  if (!rasterSizeAllowed(width, height)) return nullptr;
  if (qint64(values.size()) != qint64(width) * height) return nullptr;
  if (maxSide <= 0 || maxSide >= std::max(width, height))
    return fromValues(width, height, values, windowLow, windowHigh, range);
  // The samples are packed without gaps here, so the stride equals the width.
  return downscaledFromSamples(values.data(), width, width, height, windowLow, windowHigh, maxSide,
                               rangeOf(values, range));
}

namespace {

// The box averages of downscaledFromSamples: each block's rows summed down
// the columns first, a straight run per row with no branch per block, then
// across each block's columns. `Count` holds a column's sum over one block's
// rows.
template <typename Count>
void averageBlocks(const std::uint16_t* samples, qsizetype stride, int width, const std::uint8_t* grey,
                   const std::vector<std::pair<int, int>>& rows, const std::vector<std::pair<int, int>>& cols,
                   std::uint16_t* out, std::uint8_t* rgba) {
  const int w2 = int(cols.size());
  std::vector<Count> levels(static_cast<std::size_t>(width));
  std::vector<Count> sums(static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The column sums belong to one row of blocks and must start from zero for the next.
    std::fill(levels.begin(), levels.end(), Count(0));
    std::fill(sums.begin(), sums.end(), Count(0));
    const auto [y0, y1] = rows[i];
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* row = samples + std::size_t(y) * std::size_t(stride);
      Count* level = levels.data();
      Count* sum = sums.data();
      for (int x = 0; x < width; ++x) {
        level[x] += grey[row[x]];
        sum[x] += row[x];
      }
    }
    for (int j = 0; j < w2; ++j) {
      // Adding up a block's columns can exceed 32 bits even where each column's sum fits, so the
      // totals are 64-bit whatever Count is.
      std::uint64_t level = 0, sum = 0;
      for (int x = cols[j].first; x < cols[j].second; ++x) {
        level += levels[x];
        sum += sums[x];
      }
      const std::uint64_t count = std::uint64_t(y1 - y0) * std::uint64_t(cols[j].second - cols[j].first);
      const std::size_t at = i * std::size_t(w2) + std::size_t(j);
      // The division drops the fraction: samples 10, 11, 11 and 11 add up to 43 and give 10.
      out[at] = count > 0 ? std::uint16_t(sum / count) : 0;
      // This averages the levels and does not window the averaged sample. Under a window of 0 to
      // 255, samples 0 and 510 have levels 0 and 255 and give 127, whereas their mean sample, 255,
      // would show as 255.
      const std::uint8_t g = count > 0 ? std::uint8_t(level / count) : 0;
      rgba[at * 4] = rgba[at * 4 + 1] = rgba[at * 4 + 2] = g;
      rgba[at * 4 + 3] = count > 0 ? 255 : 0;
    }
  }
}

}  // namespace

std::shared_ptr<const Gray16Raster> Gray16Raster::downscaledFromSamples(const std::uint16_t* samples, qsizetype stride,
                                                                        int width, int height, int windowLow,
                                                                        int windowHigh, int maxSide,
                                                                        std::pair<int, int> range) {
  // A stride below the width would make rows overlap, so it is refused along with missing samples
  // and empty or oversized pictures.
  if (!samples || !rasterSizeAllowed(width, height) || width < 1 || height < 1 || stride < width) return nullptr;
  if (maxSide <= 0 || maxSide >= std::max(width, height)) return nullptr;
  const auto grey = windowTable(windowLow, windowHigh);
  const auto [w2, h2] = downscaledSize(width, height, maxSide);
  const auto rows = boxBlocks(height, h2);
  const auto cols = boxBlocks(width, w2);
  std::vector<std::uint16_t> out(std::size_t(w2) * h2);
  std::vector<std::uint8_t> rgba(std::size_t(w2) * h2 * 4);
  // 32-bit column sums while a block's rows cannot overflow them (all but
  // the narrowest, tallest pictures), which halves the memory they stream through.
  int tallest = 0;
  for (const auto& [y0, y1] : rows) tallest = std::max(tallest, y1 - y0);
  // The limit falls at 65537 rows in a block, as 65537 * 65535 is exactly the largest 32-bit
  // value. Grey levels add at most 255 a row, so the samples alone decide.
  if (qint64(tallest) * 65535 <= qint64(std::numeric_limits<std::uint32_t>::max()))
    averageBlocks<std::uint32_t>(samples, stride, width, grey.data(), rows, cols, out.data(), rgba.data());
  else averageBlocks<std::uint64_t>(samples, stride, width, grey.data(), rows, cols, out.data(), rgba.data());
  return std::make_shared<const Gray16Raster>(Key{}, w2, h2, std::move(rgba), std::move(out), windowLow, windowHigh,
                                              range.first, range.second);
}

RasterPtr Gray16Raster::windowed(int low, int high) const {
  // Any other window is computed from the 16-bit samples again, so changing it repeatedly loses no
  // precision. That result carries no samples; the next window has to be asked of this raster, not
  // of the result.
  if (low == windowLow_ && high == windowHigh_) return self();
  return RgbaRaster::make(width(), height(), greyPixels(values_, windowTable(low, high)));
}

RasterPtr Gray16Raster::downscaled(int maxSide) const {
  auto display = RgbaRaster::downscaled(maxSide);
  // Getting the receiver itself back means nothing was reduced, so its samples already match the
  // display form.
  if (display.get() == this) return display;
  const int w2 = display->width();
  const int h2 = display->height();
  // The blocks are derived from the size the display form came out with, so that both have the
  // same number of pixels.
  const auto rows = boxBlocks(height(), h2);
  const auto cols = boxBlocks(width(), w2);
  std::vector<std::uint16_t> out(std::size_t(w2) * h2);
  // 64-bit sums hold a whole block here, since each entry gathers all the block's columns and
  // rows.
  std::vector<std::uint64_t> acc(w2);
  for (int i = 0; i < h2; ++i) {
    std::fill(acc.begin(), acc.end(), 0);
    const auto [y0, y1] = rows[i];
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* row = values_.data() + std::size_t(y) * width();
      for (int j = 0; j < w2; ++j) {
        for (int x = cols[j].first; x < cols[j].second; ++x) acc[j] += row[x];
      }
    }
    for (int j = 0; j < w2; ++j) {
      const qint64 count = qint64(y1 - y0) * (cols[j].second - cols[j].first);
      out[std::size_t(i) * w2 + j] = count > 0 ? std::uint16_t(acc[j] / count) : 0;
    }
  }
  return std::make_shared<const Gray16Raster>(Key{}, w2, h2, display->rgba(), std::move(out), windowLow_, windowHigh_,
                                              minValue_, maxValue_);
}

}  // namespace qiv
