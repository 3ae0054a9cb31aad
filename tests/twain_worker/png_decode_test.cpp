// The worker's PNGs read back by real decoders: zlib inflates the image data
// to the scanlines, and QImage decodes the file to the same samples.
#include <gtest/gtest.h>

#include <zlib.h>
#include <QImage>

#include <vector>

#include "png_writer.h"
#include "worker_test_rig.h"

namespace twain_worker {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Raster {
  std::uint32_t width, height;
  int depth;
  Bytes pixels;  // low byte first at depth 16
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
    if (depth == 8) return pixels[y * width + x];
    const std::size_t i = 2 * (std::size_t(y) * width + x);
    return pixels[i] | pixels[i + 1] << 8;
  }
};

Raster ramp(std::uint32_t width, std::uint32_t height, int depth) {
  Raster r{width, height, depth, Bytes(std::size_t(width) * height * (depth / 8))};
  for (std::size_t i = 0; i < r.pixels.size(); ++i) r.pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 251);
  return r;
}

// The IDAT chunk's zlib stream, inflated.
Bytes inflateImageData(const Bytes& png, std::size_t rawSize) {
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::uint32_t length = png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT") {
      Bytes raw(rawSize + 1);
      uLongf size = raw.size();
      EXPECT_EQ(uncompress(raw.data(), &size, png.data() + at + 8, length), Z_OK);
      raw.resize(size);
      return raw;
    }
    at += 12 + length;
  }
  ADD_FAILURE() << "no IDAT";
  return {};
}

class PngReadBack : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t, int>> {};

TEST_P(PngReadBack, ByZlibAndQImage) {
  auto [width, height, depth] = GetParam();
  const Raster raster = ramp(width, height, depth);
  const Bytes png = encode_gray_png(width, height, raster.pixels.data(), raster.pixels.size(), depth);
  ASSERT_FALSE(png.empty());

  const std::size_t rowBytes = std::size_t(width) * (depth / 8);
  const Bytes raw = inflateImageData(png, (rowBytes + 1) * height);
  ASSERT_EQ(raw.size(), (rowBytes + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) ASSERT_EQ(raw[y * (rowBytes + 1)], 0) << "filter byte of row " << y;

  QImage image;
  ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
  ASSERT_EQ(image.width(), int(width));
  ASSERT_EQ(image.height(), int(height));
  EXPECT_EQ(image.format(), depth == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
  // The tests' own reader, which the tests on every platform use, reads the same.
  const test::StoredPng stored = test::readStoredPng(png);
  ASSERT_TRUE(stored.ok);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t got =
          depth == 16 ? reinterpret_cast<const quint16*>(image.constScanLine(y))[x] : image.constScanLine(y)[x];
      ASSERT_EQ(got, raster.at(x, y)) << x << "," << y;
      ASSERT_EQ(stored.at(x, y), got) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngReadBack,
                         ::testing::Values(std::make_tuple(1u, 1u, 8), std::make_tuple(1u, 1u, 16),
                                           // Scanlines of exactly 65535 and 65536 bytes.
                                           std::make_tuple(65534u, 1u, 8), std::make_tuple(65535u, 1u, 8),
                                           // A block that ends between the two bytes of a sample.
                                           std::make_tuple(100u, 700u, 16), std::make_tuple(333u, 257u, 8)));

}  // namespace
}  // namespace twain_worker
