/*
 * Builds immutable RGBA rasters and derives new ones from them: tone mapping, turns and flips,
 * sharpening and box-averaged reduction. Each operation reads the source through rgba(), fills a
 * fresh buffer and wraps it in a new raster, or returns self() where it finds nothing to change.
 * Sharpening and averaging also run on pixel buffers held elsewhere, so the grey and RGBA paths
 * share one set of loops. The inner loops do no bounds checks and rely on the size tests made when
 * a raster is built.
 */
#include "core/imaging/rgba_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qiv {

// Second half of the check begun in rgba(). The flag is read again under the lock because another
// thread may have filled the bytes while this one waited. The lock is shared and not recursive, so
// an rgbaOnDemand() override must not ask any raster for bytes that are still to be made: the
// thread would wait for itself.
void RgbaRaster::makeRgba() const {
  // One lock for every raster: a display form is made once per raster.
  static std::mutex making;
  const std::lock_guard lock(making);
  if (rgbaReady_.load(std::memory_order_relaxed)) return;
  rgba_ = rgbaOnDemand();
  // Set only after rgba_ is assigned. The release pairs with the acquire in rgba(), so a reader
  // that sees true also sees the finished bytes. If rgbaOnDemand() throws, the flag stays false
  // and the next call tries again.
  rgbaReady_.store(true, std::memory_order_release);
}

bool rasterSizeAllowed(qint64 width, qint64 height) {
  if (width < 0 || height < 0) return false;
  // Each side is bounded before the product is taken: two sides of at most 2^26 multiply to at
  // most 2^52, which cannot overflow 64 bits.
  if (width > kMaxRasterPixels || height > kMaxRasterPixels) return false;
  return width * height <= kMaxRasterPixels;
}

std::shared_ptr<const RgbaRaster> RgbaRaster::make(int width, int height, std::vector<std::uint8_t> rgba) {
  if (!rasterSizeAllowed(width, height)) return nullptr;
  if (qint64(rgba.size()) != qint64(width) * height * 4) return nullptr;
  return std::make_shared<const RgbaRaster>(Key{}, width, height, std::move(rgba));
}

std::shared_ptr<const RgbaRaster> RgbaRaster::fromGray(int width, int height, const std::vector<std::uint8_t>& grey) {
  if (!rasterSizeAllowed(width, height)) return nullptr;
  if (qint64(grey.size()) != qint64(width) * height) return nullptr;
  std::vector<std::uint8_t> rgba(grey.size() * 4);
  std::uint8_t* out = rgba.data();
  for (std::uint8_t g : grey) {
    out[0] = out[1] = out[2] = g;
    out[3] = 255;
    out += 4;
  }
  return std::make_shared<const RgbaRaster>(Key{}, width, height, std::move(rgba));
}

std::array<qint64, 256> RgbaRaster::histogram() const {
  std::array<qint64, 256> bins{};
  const std::uint8_t* p = rgba().data();
  const std::uint8_t* end = p + rgba().size();
  for (; p != end; p += 4) {
    // The weights add up to 1000, so white lands in bin 255. A pixel (200, 100, 50) gives 124200 /
    // 1000 = bin 124.
    const int bin = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    ++bins[std::clamp(bin, 0, 255)];
  }
  return bins;
}

// Stretches the cumulative counts over 0..255, with the lowest occupied bin mapped to 0. For four
// pixels, two at 10, one at 20 and one at 30, cdfMin is 2 and span is 2, so 10 goes to 0, 20 to
// 128 (127.5 rounded) and 30 to 255.
std::array<std::uint8_t, 256> RgbaRaster::equalizationTable(const std::array<qint64, 256>& histogram, qint64 pixels) {
  std::array<std::uint8_t, 256> table{};
  qint64 cumulative = 0;
  qint64 cdfMin = -1;
  for (int i = 0; i < 256; ++i) {
    cumulative += histogram[i];
    if (cdfMin < 0 && histogram[i] > 0) cdfMin = cumulative;
    const qint64 span = pixels - cdfMin;
    // When one bin holds every pixel, span is 0 from that bin on; those entries keep their own
    // index, which avoids a division by zero.
    if (span > 0) {
      const double v = std::round(double(cumulative - cdfMin) / double(span) * 255.0);
      table[i] = std::uint8_t(std::clamp(v, 0.0, 255.0));
    } else {
      table[i] = std::uint8_t(i);
    }
  }
  return table;
}

std::array<std::uint8_t, 256> RgbaRaster::equalizationTable() const {
  return equalizationTable(histogram(), qint64(width_) * height_);
}

RasterPtr RgbaRaster::equalized() const {
  if (isEmpty()) return self();
  return mappedThrough(equalizationTable());
}

RasterPtr RgbaRaster::mappedThrough(const std::array<std::uint8_t, 256>& table) const {
  bool identity = true;
  for (int i = 0; i < 256 && identity; ++i) identity = table[i] == i;
  if (identity) return self();
  std::vector<std::uint8_t> out(rgba().size());
  const std::uint8_t* in = rgba().data();
  std::uint8_t* o = out.data();
  const std::size_t n = rgba().size();
  for (std::size_t i = 0; i < n; i += 4) {
    o[i] = table[in[i]];
    o[i + 1] = table[in[i + 1]];
    o[i + 2] = table[in[i + 2]];
    o[i + 3] = in[i + 3];
  }
  return std::make_shared<const RgbaRaster>(Key{}, width_, height_, std::move(out));
}

RasterPtr RgbaRaster::transformed(ImageRotation rotation, bool flipH, bool flipV) const {
  if (rotation == ImageRotation::r0 && !flipH && !flipV) return self();
  const int w = width_;
  const int h = height_;
  const bool quarter = rotation == ImageRotation::r90 || rotation == ImageRotation::r270;
  // A quarter turn swaps the sides. With r90 a 3 x 2 raster becomes 2 x 3, and its pixel (0, 0)
  // moves to (1, 0).
  const int ow = quarter ? h : w;
  const int oh = quarter ? w : h;
  std::vector<std::uint8_t> out(rgba().size());
  const auto* in = rgba().data();
  auto* o = out.data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto [tx, ty] = transformedPosition(rotation, flipH, flipV, w, h, x, y);
      // The position mapping is one to one, so each output pixel is written exactly once and needs
      // no initial value of its own.
      std::memcpy(o + (qint64(ty) * ow + tx) * 4, in + (qint64(y) * w + x) * 4, 4);
    }
  }
  return std::make_shared<const RgbaRaster>(Key{}, ow, oh, std::move(out));
}

namespace {

// (v, d) -> round(v + amount * d) clamped to a byte, for d in -255..255;
// the last amount's table is kept (a window drag sharpens by one amount).
const std::vector<std::uint8_t>& sharpenResultTable(double amount) {
  // -1 can never match, because callers pass only amounts above 0, so the first call on a thread
  // fills the table. The returned reference is the thread's own and its contents change at the
  // next call with another amount.
  thread_local double keptAmount = -1;
  thread_local std::vector<std::uint8_t> table(256 * 511);
  if (amount == keptAmount) return table;
  keptAmount = amount;
  for (int v = 0; v < 256; ++v) {
    for (int d = -255; d <= 255; ++d) {
      const double s = std::round(v + amount * d);
      // Each v owns 511 entries, and adding 255 brings d into 0..510. With amount 0.5, v = 100 and
      // d = 20 store 110.
      table[v * 511 + d + 255] = std::uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
    }
  }
  return table;
}

struct DivisionTables {
  // tables[k] holds s / k for s in 0..255 k.
  std::array<std::vector<std::uint8_t>, 10> tables;
  DivisionTables() {
    // k is the number of pixels averaged. A sum of k bytes is at most 255 k, so every possible sum
    // has an entry; tables[0] stays empty.
    for (int k = 1; k <= 9; ++k) {
      tables[k].resize(255 * k + 1);
      for (int s = 0; s <= 255 * k; ++s) tables[k][s] = std::uint8_t(s / k);
    }
  }
};

const DivisionTables& divisionTables() {
  static const DivisionTables tables;
  return tables;
}

}  // namespace

namespace {

// One channel sharpened: each value moved away from the mean of its 3 x 3
// neighbourhood (as much of it as lies on the image). Rows lie `inStride` and
// `outStride` bytes apart, a pixel's values `step` bytes. `out` may be `in`
// itself: a row's sums are taken before the row above it is written, so
// three rows of sums are all the room it needs.
void sharpenChannel(const std::uint8_t* in, qsizetype inStride, std::uint8_t* out, qsizetype outStride, int step, int w,
                    int h, const std::vector<std::uint8_t>& result) {
  const auto& div = divisionTables().tables;
  // A row of zeros stands in for the rows above the first and below the last,
  // so that every pixel adds three rows of sums and only the divisor changes.
  const std::vector<std::uint16_t> none(std::size_t(w), 0);
  // Sixteen bits are ample: a row sum holds at most three bytes, 765.
  std::vector<std::uint16_t> ring(std::size_t(w) * 3);
  std::uint16_t* above = ring.data();
  std::uint16_t* here = above + w;
  std::uint16_t* below = here + w;
  const auto sumRow = [&](int y, std::uint16_t* s) {
    const std::uint8_t* row = in + y * inStride;
    if (w == 1) {
      s[0] = row[0];
      return;
    }
    s[0] = std::uint16_t(row[0] + row[step]);
    for (int x = 1; x + 1 < w; ++x) s[x] = std::uint16_t(row[(x - 1) * step] + row[x * step] + row[(x + 1) * step]);
    s[w - 1] = std::uint16_t(row[(w - 2) * step] + row[(w - 1) * step]);
  };
  const int edgeCols = w == 1 ? 1 : 2;
  // Needs w and h of at least 1, which both callers check. Rows 0 and 1 are summed before anything
  // is written.
  sumRow(0, here);
  if (h > 1) sumRow(1, below);
  for (int y = 0; y < h; ++y) {
    const int rows = 1 + (y > 0) + (y + 1 < h);
    const std::uint16_t* a = y > 0 ? above : none.data();
    const std::uint16_t* b = y + 1 < h ? below : none.data();
    // The divisor is the count of pixels really covered: 9 inside, 6 along a side and 4 in a
    // corner when both sides are at least 3. With w == 1 there is one column, so the count is just
    // the rows.
    const std::uint8_t* inner = div[rows * 3].data();
    const std::uint8_t* edge = div[rows * edgeCols].data();
    const std::uint8_t* row = in + y * inStride;
    std::uint8_t* orow = out + y * outStride;
    const auto put = [&](int x, const std::uint8_t* divisor) {
      const int total = a[x] + here[x] + b[x];
      const int v = row[x * step];
      // The value minus the mean lies in -255..255, the range the table covers. A value of 100
      // whose nine neighbourhood values add up to 720 has mean 80 and looks up d = 20.
      orow[x * step] = result[v * 511 + (v - divisor[total]) + 255];
    };
    put(0, edge);
    for (int x = 1; x + 1 < w; ++x) put(x, inner);
    if (w > 1) put(w - 1, edge);
    // The sums move up a row; the row after the next is still unwritten.
    std::swap(above, here);
    std::swap(here, below);
    if (y + 2 < h) sumRow(y + 2, below);
  }
}

}  // namespace

RasterPtr RgbaRaster::sharpened(double amount) const {
  // Written as a negation so that a NaN amount also returns the raster unchanged.
  if (!(amount > 0) || isEmpty()) return self();
  const int w = width_;
  const int h = height_;
  const auto& result = sharpenResultTable(amount);
  const std::uint8_t* in = rgba().data();
  const std::size_t n = std::size_t(w) * h;

  bool grey = true;
  // One coloured pixel ends the scan. If none is found, a single channel is sharpened and copied
  // to the other two, for the same result with a third of the filtering.
  for (std::size_t i = 0; i < n && grey; ++i) grey = in[i * 4] == in[i * 4 + 1] && in[i * 4] == in[i * 4 + 2];

  std::vector<std::uint8_t> out(rgba().size());
  std::uint8_t* o = out.data();
  for (int c = 0; c < (grey ? 1 : 3); ++c)
    sharpenChannel(in + c, qsizetype(w) * 4, o + c, qsizetype(w) * 4, 4, w, h, result);
  for (std::size_t i = 0; i < n; ++i) {
    if (grey) o[i * 4 + 1] = o[i * 4 + 2] = o[i * 4];
    o[i * 4 + 3] = in[i * 4 + 3];
  }
  return std::make_shared<const RgbaRaster>(Key{}, w, h, std::move(out));
}

void RgbaRaster::sharpenGrey(std::uint8_t* grey, qsizetype stride, int width, int height, double amount) {
  // sharpenChannel writes the first pixel of row 0 without testing the size, so empty images must
  // stop here.
  if (!(amount > 0) || width <= 0 || height <= 0) return;
  sharpenChannel(grey, stride, grey, stride, 1, width, height, sharpenResultTable(amount));
}

std::pair<int, int> RgbaRaster::downscaledSize(int width, int height, int maxSide) {
  const int m = std::max(width, height);
  // A maxSide of 0 or less, or one not below the longer side, keeps the size. 4000 x 3000 at 1000
  // gives 1000 x 750; the floor of 1 keeps a thin strip such as 5000 x 2 from losing its short
  // side.
  if (maxSide > 0 && maxSide < m) {
    const double scale = double(m) / double(maxSide);
    return {std::max(1, int(std::lround(width / scale))), std::max(1, int(std::lround(height / scale)))};
  }
  return {width, height};
}

std::vector<std::pair<int, int>> RgbaRaster::boxBlocks(int source, int target) {
  std::vector<std::pair<int, int>> blocks(target);
  for (int i = 0; i < target; ++i) {
    // Ten source pixels into four targets give [0,2), [2,5), [5,7) and [7,10): no gap and no
    // overlap while target does not exceed source. The minimum length of 1 keeps a block from
    // being empty when it does, and the clamp leaves empty blocks only for a source of 0.
    const int begin = int(std::floor(double(source) * i / target));
    int end = std::max(int(std::floor(double(source) * (i + 1) / target)), begin + 1);
    blocks[i] = {std::min(begin, source), std::min(end, source)};
  }
  return blocks;
}

RasterPtr RgbaRaster::downscaled(int maxSide) const {
  const int m = std::max(width_, height_);
  if (m == 0 || maxSide >= m) return self();
  return boxAveraged(rgba().data(), qsizetype(width_) * 4, width_, height_, false, maxSide);
}

RasterPtr RgbaRaster::boxAveraged(const std::uint8_t* pixels, qsizetype stride, int width, int height, bool grey,
                                  int maxSide) {
  const auto [w2, h2] = downscaledSize(width, height, maxSide);
  return boxAveragedTo(pixels, stride, width, height, grey, w2, h2);
}

RasterPtr RgbaRaster::boxAveragedTo(const std::uint8_t* pixels, qsizetype stride, int width, int height, bool grey,
                                    int w2, int h2) {
  if (!rasterSizeAllowed(w2, h2)) return nullptr;
  const auto rows = boxBlocks(height, h2);
  const auto cols = boxBlocks(width, w2);
  const int channels = grey ? 1 : 4;
  const std::size_t line = std::size_t(width) * channels;
  std::vector<std::uint8_t> out(std::size_t(w2) * h2 * 4);
  // Each block's rows summed down the columns first (a straight run the
  // compiler vectorises), then across each block's columns.
  std::vector<std::uint32_t> down(line);
  for (int i = 0; i < h2; ++i) {
    std::fill(down.begin(), down.end(), 0);
    const auto [y0, y1] = rows[i];
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = pixels + qsizetype(y) * stride;
      std::uint32_t* sum = down.data();
      for (std::size_t k = 0; k < line; ++k) sum[k] += row[k];
    }
    std::uint8_t* orow = out.data() + std::size_t(i) * w2 * 4;
    for (int j = 0; j < w2; ++j) {
      const auto [x0, x1] = cols[j];
      const qint64 count = qint64(y1 - y0) * (x1 - x0);
      std::uint64_t a[4] = {0, 0, 0, 0};
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < channels; ++c) a[c] += down[std::size_t(x) * channels + c];
      std::uint8_t* o = orow + j * 4;
      // Reached only when the source has a zero side; the test keeps the divisions below from
      // dividing by zero.
      if (count <= 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
      } else if (grey) {
        // Integer division drops the fraction, here as in the RGBA branch: 10 and 11 average to
        // 10.
        o[0] = o[1] = o[2] = std::uint8_t(a[0] / count);
        o[3] = 255;
      } else {
        for (int c = 0; c < 4; ++c) o[c] = std::uint8_t(a[c] / count);
      }
    }
  }
  return std::make_shared<const RgbaRaster>(Key{}, w2, h2, std::move(out));
}

}  // namespace qiv
