#include "core/imaging/image_codec.h"

#include "core/imaging/gray16_png.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/jpeg_decode.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cstring>

namespace qiv {

namespace {

struct Gray16Stats {
  std::pair<int, int> window{0, 65535};
  int minValue = 0;
  int maxValue = 0;
};

// How many samples hold each value. 32-bit counts: a raster holds at most
// 2^26 samples, and the smaller table stays in the cache while the samples
// stream past.
using Gray16Counts = std::vector<quint32>;

void countSamples(Gray16Counts& bins, const std::uint16_t* row, qsizetype width) {
  for (qsizetype x = 0; x < width; ++x) ++bins[row[x]];
}

// The window and the range of `n` counted samples.
Gray16Stats gray16Stats(const Gray16Counts& bins, double n) {
  Gray16Stats stats;
  if (n <= 0) return stats;
  const double lowCount = n * 0.001;
  const double highCount = n * 0.999;
  int low = -1, high = -1;
  qint64 running = 0;
  for (int v = 0; v < 65536 && high < 0; ++v) {
    running += bins[v];
    if (low < 0 && double(running) >= lowCount) low = v;
    if (double(running) >= highCount) high = v;
  }
  if (low < 0) low = 0;
  if (high < 0) high = 65535;
  if (low < high) stats.window = {low, high};
  int v = 0;
  while (bins[v] == 0) ++v;
  stats.minValue = v;
  v = 65535;
  while (bins[v] == 0) --v;
  stats.maxValue = v;
  return stats;
}

// The window and the range from one count of the samples: `height` rows of
// `width` samples, rows `stride` samples apart.
Gray16Stats gray16Stats(const std::uint16_t* samples, qsizetype stride, qsizetype width, qsizetype height) {
  if (width <= 0 || height <= 0) return {};
  Gray16Counts bins(65536);
  for (qsizetype y = 0; y < height; ++y) countSamples(bins, samples + y * stride, width);
  return gray16Stats(bins, double(width) * double(height));
}

Gray16Stats gray16Stats(const std::vector<std::uint16_t>& values) {
  const auto n = qsizetype(values.size());
  return gray16Stats(values.data(), n, n, n > 0 ? 1 : 0);
}

}  // namespace

std::pair<int, int> gray16Window(const std::vector<std::uint16_t>& values) { return gray16Stats(values).window; }

namespace {

RasterPtr gray16Picture(int width, int height, std::vector<std::uint16_t> values, const Gray16Stats& stats,
                        int maxSide) {
  const auto range = std::pair(stats.minValue, stats.maxValue);
  if (maxSide > 0 && maxSide < std::max(width, height))
    return Gray16Raster::downscaledFromValues(width, height, values, stats.window.first, stats.window.second, maxSide,
                                              range);
  return Gray16Raster::fromValues(width, height, std::move(values), stats.window.first, stats.window.second, range);
}

// A film from a 16-bit grey PNG in one pass: each row, as it is inflated,
// counted for the window and appended to samples that are reserved, never
// zeroed first; a smaller film is then averaged from those samples, the
// window already known. Nothing when the PNG is of another kind or form (the
// general decoder takes it).
RasterPtr gray16Png(const QByteArray& bytes, int maxSide) {
  std::vector<std::uint16_t> samples;
  Gray16Counts bins;
  int w = 0;
  int h = 0;
  const bool read = readGray16Png(
      bytes,
      [&](int width, int height) {
        w = width;
        h = height;
        samples.reserve(std::size_t(w) * std::size_t(h));
        bins.assign(65536, 0);
        return true;
      },
      [&](const std::uint16_t* row) {
        countSamples(bins, row, w);
        samples.insert(samples.end(), row, row + w);
      });
  if (!read) return nullptr;
  return gray16Picture(w, h, std::move(samples), gray16Stats(bins, double(w) * double(h)), maxSide);
}

// A JPEG at least twice `maxSide` on its longer side, decoded reduced by the
// decoder's scaled inverse DCT and averaged the rest of the way to the size
// its full decode would be averaged to. Nothing for any other JPEG (smaller,
// CMYK, 12-bit, damaged), which the general decoder then takes as before.
RasterPtr reducedJpeg(const QByteArray& bytes, int maxSide) {
  if (bytes.size() < 3 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8 || uchar(bytes[2]) != 0xFF) return nullptr;
  const auto jpeg = decodeJpeg(bytes, {.atLeast = maxSide, .reducedOnly = true, .rgba = true});
  if (!jpeg) return nullptr;
  const auto [w, h] = RgbaRaster::downscaledSize(jpeg->streamWidth, jpeg->streamHeight, maxSide);
  return RgbaRaster::boxAveragedTo(jpeg->pixels.data(), qsizetype(jpeg->width) * jpeg->channels, jpeg->width,
                                   jpeg->height, jpeg->channels == 1, w, h);
}

}  // namespace

RasterPtr gray16Picture(int width, int height, std::vector<std::uint16_t> values, int maxSide) {
  const auto stats = gray16Stats(values);
  return gray16Picture(width, height, std::move(values), stats, maxSide);
}

RasterPtr downscaledGray16Picture(const std::uint16_t* samples, qsizetype stride, int width, int height, int maxSide,
                                  int mostValue) {
  if (!samples || width <= 0 || height <= 0 || stride < width) return nullptr;
  const auto stats = gray16Stats(samples, stride, width, height);
  if (stats.maxValue > mostValue) return nullptr;
  return Gray16Raster::downscaledFromSamples(samples, stride, width, height, stats.window.first, stats.window.second,
                                             maxSide, std::pair(stats.minValue, stats.maxValue));
}

RasterPtr decodeRaster(const QByteArray& bytes) { return decodeRaster(bytes, 0); }

RasterPtr decodeRaster(const QByteArray& bytes, int maxSide) {
  if (bytes.isEmpty()) return nullptr;
  if (RasterPtr film = gray16Png(bytes, maxSide)) return film;
  if (maxSide > 0)
    if (RasterPtr small = reducedJpeg(bytes, maxSide)) return small;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The stored orientation is the picture's as it arrived; turning it upright
  // is the import's decision, not the decoder's.
  reader.setAutoTransform(false);
  QImage image;
  // A full-size 16-bit grey picture is decoded straight into the raster's
  // samples: the image library fills a picture of the right size and
  // format that it is handed, so a film's 12 MB are written once.
  if (const QSize size = reader.size(); maxSide <= 0 || maxSide >= std::max(size.width(), size.height())) {
    if (reader.imageFormat() == QImage::Format_Grayscale16 && size.width() > 0 && size.height() > 0 &&
        rasterSizeAllowed(size.width(), size.height())) {
      const int w = size.width();
      const int h = size.height();
      std::vector<std::uint16_t> samples(std::size_t(w) * h);
      image = QImage(reinterpret_cast<uchar*>(samples.data()), w, h, qsizetype(w) * 2, QImage::Format_Grayscale16);
      if (!reader.read(&image) || image.isNull()) return nullptr;
      if (image.constBits() == reinterpret_cast<const uchar*>(samples.data()) && image.width() == w &&
          image.height() == h && image.format() == QImage::Format_Grayscale16) {
        image = QImage();
        return gray16Picture(w, h, std::move(samples), 0);
      }
      // The library made a picture of its own: taken as any other below.
    }
  }
  if (image.isNull() && (!reader.read(&image) || image.isNull())) return nullptr;
  const int w = image.width();
  const int h = image.height();
  if (w <= 0 || h <= 0 || !rasterSizeAllowed(w, h)) return nullptr;

  const bool smaller = maxSide > 0 && maxSide < std::max(w, h);
  if (image.format() == QImage::Format_Grayscale16) {
    if (smaller) {
      // Counted and averaged straight from the decoded lines: the full-size
      // samples are never copied, nor their display form made.
      return downscaledGray16Picture(reinterpret_cast<const std::uint16_t*>(image.constBits()),
                                     image.bytesPerLine() / qsizetype(sizeof(std::uint16_t)), w, h, maxSide);
    }
    // Copied as the vector is allocated when the lines lie end to end (a
    // film's 12 MB written once, never zeroed first); line by line otherwise.
    const auto* lines = reinterpret_cast<const std::uint16_t*>(image.constBits());
    const std::size_t count = std::size_t(w) * h;
    if (image.bytesPerLine() == qsizetype(w) * 2) return gray16Picture(w, h, {lines, lines + count}, 0);
    std::vector<std::uint16_t> samples(count);
    for (int y = 0; y < h; ++y) {
      std::memcpy(samples.data() + std::size_t(y) * w, image.constScanLine(y), std::size_t(w) * 2);
    }
    return gray16Picture(w, h, std::move(samples), 0);
  }
  if (smaller && image.format() == QImage::Format_Grayscale8)
    return RgbaRaster::boxAveraged(image.constBits(), image.bytesPerLine(), w, h, true, maxSide);
  if (image.format() != QImage::Format_RGBA8888) image = image.convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return nullptr;
  if (smaller) return RgbaRaster::boxAveraged(image.constBits(), image.bytesPerLine(), w, h, false, maxSide);
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    std::memcpy(rgba.data() + std::size_t(y) * w * 4, image.constScanLine(y), std::size_t(w) * 4);
  }
  return RgbaRaster::make(w, h, std::move(rgba));
}

namespace {

QImage toImage(const RgbaRaster& raster) {
  QImage image(raster.width(), raster.height(), QImage::Format_RGBA8888);
  if (image.isNull()) return image;
  const std::size_t row = std::size_t(raster.width()) * 4;
  for (int y = 0; y < raster.height(); ++y) std::memcpy(image.scanLine(y), raster.rgba().data() + y * row, row);
  return image;
}

QByteArray encode(const RgbaRaster& raster, const char* format, int quality) {
  QImage image = toImage(raster);
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) return {};
  return bytes;
}

}  // namespace

// For PNG the writer's quality picks the deflate level, (100 - quality) * 9 / 91:
// 89 gives level 1, the fastest that still compresses.
QByteArray encodeRasterPng(const RgbaRaster& raster) { return encode(raster, "png", 89); }

QByteArray encodeRasterJpeg(const RgbaRaster& raster) { return encode(raster, "jpeg", 92); }

}  // namespace qiv
