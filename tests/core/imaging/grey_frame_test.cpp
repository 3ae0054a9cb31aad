// The screen's grey picture of a 16-bit film is byte for byte the grey of
// the step-by-step pipeline's picture, over a table of adjustments.

#include "core/imaging/grey_frame.h"

#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_pipeline.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// A noisy 12-bit gradient on a film that is not square.
std::shared_ptr<const Gray16Raster> noisyFilm() {
  const int w = 97, h = 61;
  std::vector<std::uint16_t> values(std::size_t(w) * h);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      values[std::size_t(y) * w + x] = std::uint16_t(std::min<int>(4095, 300 + x * 30 + y * 11 + int(seed >> 26)));
    }
  return Gray16Raster::fromValues(w, h, std::move(values), 400, 3600);
}

TEST(GreyFrame, MatchesThePipelineByteForByte) {
  const auto film = noisyFilm();
  ASSERT_TRUE(film);
  const auto with = [](auto change) {
    ImageAdjustments a;
    change(a);
    return a;
  };
  const std::vector<std::pair<const char*, ImageAdjustments>> cases = {
      {"identity", {}},
      {"window", with([](auto& a) { a.windowLow = 800, a.windowHigh = 2400; })},
      {"window past the samples", with([](auto& a) { a.windowLow = 0, a.windowHigh = 65535; })},
      {"tone", with([](auto& a) { a.brightness = 0.2, a.contrast = 1.4, a.gamma = 0.8; })},
      {"invert", with([](auto& a) { a.invert = true; })},
      {"equalise", with([](auto& a) { a.equalize = true; })},
      {"equalise in a window", with([](auto& a) { a.equalize = true, a.windowLow = 1000, a.windowHigh = 3000; })},
      {"r90", with([](auto& a) { a.rotation = ImageRotation::r90; })},
      {"r180", with([](auto& a) { a.rotation = ImageRotation::r180; })},
      {"r270 in a window",
       with([](auto& a) { a.rotation = ImageRotation::r270, a.windowLow = 500, a.windowHigh = 900; })},
      {"flip h", with([](auto& a) { a.flipH = true; })},
      {"flip v, r90, inverted",
       with([](auto& a) { a.flipV = true, a.rotation = ImageRotation::r90, a.invert = true; })},
      {"sharpen", with([](auto& a) { a.sharpen = 0.6; })},
      {"caries preset", ImageAdjustments().withPreset(ImageAdjustmentPreset::caries)},
      {"everything", with([](auto& a) {
         a.windowLow = 700, a.windowHigh = 3300, a.equalize = true, a.brightness = -0.1, a.gamma = 1.3;
         a.rotation = ImageRotation::r270, a.flipH = true, a.sharpen = 0.3;
       })},
  };
  for (const auto& [name, adjustments] : cases) {
    SCOPED_TRACE(name);
    const QImage frame = greyFrame(*film, adjustments);
    const RasterPtr expected = renderRaster(film, adjustments);
    ASSERT_EQ(frame.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(frame.width(), expected->width());
    ASSERT_EQ(frame.height(), expected->height());
    qsizetype differing = 0;
    for (int y = 0; y < frame.height(); ++y) {
      const uchar* line = frame.constScanLine(y);
      const std::uint8_t* row = expected->rgba().data() + std::size_t(y) * expected->width() * 4;
      for (int x = 0; x < frame.width(); ++x) {
        ASSERT_EQ(row[x * 4], row[x * 4 + 1]);  // the pipeline's picture is grey too
        differing += line[x] != row[x * 4];
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace qiv::test
