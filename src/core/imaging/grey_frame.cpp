#include "core/imaging/grey_frame.h"

#include "core/imaging/gray16_raster.h"

namespace qiv {

namespace {

bool tones(const ImageAdjustments& a) { return a.brightness != 0 || a.contrast != 1 || a.gamma != 1 || a.invert; }

}  // namespace

QImage greyFrame(const Gray16Raster& film, const ImageAdjustments& adjustments) {
  const ImageAdjustments a = adjustments.normalized();
  std::vector<std::uint8_t> grey = a.hasWindow() ? Gray16Raster::windowTable(*a.windowLow, *a.windowHigh)
                                                 : Gray16Raster::windowTable(film.windowLow(), film.windowHigh());
  if (a.equalize) {
    std::array<qint64, 256> histogram{};
    for (std::uint16_t v : film.values()) ++histogram[grey[v]];
    const auto table = RgbaRaster::equalizationTable(histogram, qint64(film.width()) * film.height());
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

}  // namespace qiv
