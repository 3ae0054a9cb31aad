/*
 * Turns a 16-bit film into an 8-bit grey picture, and shrinks a film by averaging blocks of its
 * samples. greyFrame first composes its look-up table in a fixed order (window, equalisation,
 * tone), then sends each sample through it once and sharpens last. boxScaledFilm returns a film
 * still in stored orientation, so the same adjustments, turns included, can be rendered from it by
 * greyFrame. Neither function keeps state between calls.
 */
#include "core/imaging/grey_frame.h"

#include "core/imaging/gray16_raster.h"

namespace qiv {

namespace {

// Equalising and sharpening are left out because greyFrame tests or passes them separately; with
// these four at their defaults the tone table maps every grey to itself and can be skipped.
bool tones(const ImageAdjustments& a) { return a.brightness != 0 || a.contrast != 1 || a.gamma != 1 || a.invert; }

}  // namespace

QImage greyFrame(const Gray16Raster& film, const ImageAdjustments& adjustments, const Gray16Raster* histogramOf) {
  const ImageAdjustments a = adjustments.normalized();
  // normalized() has dropped any half, reversed or out-of-range window, so both ends can be read
  // once hasWindow() holds.
  std::vector<std::uint8_t> grey = a.hasWindow() ? Gray16Raster::windowTable(*a.windowLow, *a.windowHigh)
                                                 : Gray16Raster::windowTable(film.windowLow(), film.windowHigh());
  if (a.equalize) {
    // The counted film goes through the same window table, so the histogram is of windowed greys,
    // and the total passed with it has to be that film's size rather than the drawn one's.
    const Gray16Raster& counted = histogramOf ? *histogramOf : film;
    std::array<qint64, 256> histogram{};
    for (std::uint16_t v : counted.values()) ++histogram[grey[v]];
    const auto table = RgbaRaster::equalizationTable(histogram, qint64(counted.width()) * counted.height());
    for (auto& g : grey) g = table[g];
  }
  if (tones(a)) {
    const auto tone = a.toneLut();
    for (auto& g : grey) g = tone[g];
  }
  const int w = film.width();
  const int h = film.height();
  const bool quarter = a.rotation == ImageRotation::r90 || a.rotation == ImageRotation::r270;
  QImage out(quarter ? h : w, quarter ? w : h, QImage::Format_Grayscale8);
  const std::uint16_t* in = film.values().data();
  const std::uint8_t* table = grey.data();
  // Without a turn or flip, output rows match film rows, which saves working out a position for
  // each sample.
  if (a.rotation == ImageRotation::r0 && !a.flipH && !a.flipV) {
    for (int y = 0; y < h; ++y) {
      uchar* line = out.scanLine(y);
      const std::uint16_t* row = in + std::size_t(y) * w;
      for (int x = 0; x < w; ++x) line[x] = table[row[x]];
    }
    RgbaRaster::sharpenGrey(out.bits(), out.bytesPerLine(), out.width(), out.height(), a.sharpen);
    return out;
  }
  uchar* bits = out.bits();
  // QImage pads its lines to a multiple of four bytes, so a picture 5 wide has a stride of 8:
  // offsets need the stride, not the width.
  const qsizetype stride = out.bytesPerLine();
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* row = in + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const auto [tx, ty] = transformedPosition(a.rotation, a.flipH, a.flipV, w, h, x, y);
      bits[ty * stride + tx] = table[row[x]];
    }
  }
  // Sharpening reads neighbours: it follows the whole picture.
  RgbaRaster::sharpenGrey(out.bits(), out.bytesPerLine(), out.width(), out.height(), a.sharpen);
  return out;
}

std::shared_ptr<const Gray16Raster> boxScaledFilm(const Gray16Raster& film, int width, int height,
                                                  const ViewGeometry& shownAs) {
  const int sw = film.width(), sh = film.height();
  // With no more blocks than samples on either side, every block holds at least one sample, so the
  // division by count below is never by zero.
  if (width < 1 || height < 1 || width > sw || height > sh) return nullptr;
  // Which of the film's sides run backwards in the shown picture.
  const auto at = [&](int x, int y) {
    return transformedPosition(shownAs.rotation, shownAs.flipH, shownAs.flipV, sw, sh, x, y);
  };
  const bool quarter = shownAs.rotation == ImageRotation::r90 || shownAs.rotation == ImageRotation::r270;
  // One step along each film side shows which way it runs in the picture; after a quarter turn the
  // film's x moves along the picture's y. A side of one sample gives the origin again and counts
  // as forwards.
  const auto origin = at(0, 0), alongX = at(std::min(1, sw - 1), 0), alongY = at(0, std::min(1, sh - 1));
  const bool backX = quarter ? alongX.second < origin.second : alongX.first < origin.first;
  const bool backY = quarter ? alongY.first < origin.first : alongY.second < origin.second;
  // Block j of a side of n samples in m blocks: samples j*n/m up to (j+1)*n/m,
  // counted from the far end on a side that runs backwards.
  const auto cuts = [](int n, int m, bool back) {
    std::vector<int> out(static_cast<std::size_t>(m) + 1);
    // For n = 10 and m = 4 the cuts are 0, 2, 5, 7, 10 forwards and 0, 3, 5, 8, 10 backwards: the
    // same block sizes mirrored, still in ascending order.
    for (int j = 0; j <= m; ++j) out[j] = back ? n - int(qint64(m - j) * n / m) : int(qint64(j) * n / m);
    return out;
  };
  const std::vector<int> x0 = cuts(sw, width, backX), y0 = cuts(sh, height, backY);
  std::vector<std::uint16_t> out(std::size_t(width) * height);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width));
  const std::uint16_t* in = film.values().data();
  for (int y = 0; y < height; ++y) {
    const int ya = y0[y], yb = y0[y + 1];
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = ya; sy < yb; ++sy) {
      const std::uint16_t* row = in + std::size_t(sy) * sw;
      for (int x = 0; x < width; ++x) {
        std::uint32_t sum = 0;
        for (int sx = x0[x]; sx < x0[x + 1]; ++sx) sum += row[sx];
        sums[x] += sum;
      }
    }
    std::uint16_t* line = out.data() + std::size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const std::uint64_t count = std::uint64_t(yb - ya) * std::uint64_t(x0[x + 1] - x0[x]);
      // Adding half the count rounds to nearest: a sum of 11 over 4 samples gives 13 / 4 = 3.
      line[x] = std::uint16_t((sums[x] + count / 2) / count);
    }
  }
  return Gray16Raster::fromValues(width, height, std::move(out), film.windowLow(), film.windowHigh(),
                                  std::pair{film.minValue(), film.maxValue()});
}

}  // namespace qiv
