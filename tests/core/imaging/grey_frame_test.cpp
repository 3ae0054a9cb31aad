// The screen's grey picture of a 16-bit film is byte for byte the grey of
// the step-by-step pipeline's picture, over a table of adjustments; the
// picture rendered from the film averaged down to the screen's size shows
// what the full picture averaged down to that size shows.

#include "core/imaging/grey_frame.h"

#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_geometry.h"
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
    // Both paths above read one window table; a picture of the window alone
    // is also held against the window's own rule, worked out here.
    const bool windowOnly = adjustments.brightness == 0 && adjustments.contrast == 1 && adjustments.gamma == 1 &&
                            !adjustments.invert && !adjustments.equalize && adjustments.sharpen == 0 &&
                            adjustments.rotation == ImageRotation::r0 && !adjustments.flipH && !adjustments.flipV;
    if (!windowOnly) continue;
    const int low = adjustments.windowLow.value_or(film->windowLow());
    const int high = adjustments.windowHigh.value_or(film->windowHigh());
    // The factor is worked out once, as the rule says: the rounding of a
    // level that falls on a half follows it.
    const double factor = 255.0 / double(high - low);
    qsizetype offRule = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const int v = film->values()[std::size_t(y) * film->width() + x];
        const int level = v <= low ? 0 : v >= high ? 255 : int(std::lround((v - low) * factor));
        offRule += frame.constScanLine(y)[x] != level;
      }
    EXPECT_EQ(offRule, 0);
  }
}

// Each pixel the average of its block of the picture, blocks laid out as boxScaledFilm lays them.
QImage averagedDown(const QImage& picture, int w, int h) {
  QImage out(w, h, QImage::Format_Grayscale8);
  const int sw = picture.width(), sh = picture.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int x0 = x * sw / w, x1 = (x + 1) * sw / w, y0 = y * sh / h, y1 = (y + 1) * sh / h;
      int sum = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) sum += picture.constScanLine(sy)[sx];
      const int count = (x1 - x0) * (y1 - y0);
      out.scanLine(y)[x] = uchar((sum + count / 2) / count);
    }
  return out;
}

TEST(GreyFrame, TheFilmAveragedDownShowsWhatThePictureAveragedDownShows) {
  const auto film = noisyFilm();
  ASSERT_TRUE(film);
  EXPECT_FALSE(boxScaledFilm(*film, 0, 10));
  EXPECT_FALSE(boxScaledFilm(*film, film->width() + 1, 10));
  const auto same = boxScaledFilm(*film, film->width(), film->height());
  ASSERT_TRUE(same);
  EXPECT_EQ(same->values(), film->values());
  EXPECT_EQ(same->minValue(), film->minValue());
  EXPECT_EQ(same->maxValue(), film->maxValue());

  const auto with = [](auto change) {
    ImageAdjustments a;
    change(a);
    return a;
  };
  // The largest difference of one pixel and the average difference over the
  // picture, in grey levels. Averaging before the window's table differs from
  // averaging after it only where a block's samples straddle a bend of the
  // table (a window's end, a gamma curve, the equalisation's steps).
  struct Case {
    const char* name;
    ImageAdjustments adjustments;
    int worst;
    double mean;
  };
  const Case cases[] = {
      {"window", with([](auto& a) { a.windowLow = 400, a.windowHigh = 3600; }), 2, 0.2},
      {"window cutting the film", with([](auto& a) { a.windowLow = 1200, a.windowHigh = 2000; }), 8, 0.3},
      {"tone and inversion", with([](auto& a) { a.gamma = 0.7, a.contrast = 1.3, a.invert = true; }), 4, 0.5},
      {"equalised", with([](auto& a) { a.equalize = true; }), 6, 0.5},
      {"r90 flipped", with([](auto& a) { a.rotation = ImageRotation::r90, a.flipH = true; }), 2, 0.2},
      {"r270 in a window",
       with([](auto& a) { a.rotation = ImageRotation::r270, a.windowLow = 900, a.windowHigh = 2600; }), 4, 0.2},
      {"r180 flipped vertically", with([](auto& a) { a.rotation = ImageRotation::r180, a.flipV = true; }), 2, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewGeometry g{c.adjustments.rotation, c.adjustments.flipH, c.adjustments.flipV};
    const auto [vw, vh] = g.viewSize(film->width(), film->height());
    const int tw = vw * 2 / 5, th = vh * 2 / 5;  // not a whole number of samples a pixel
    const bool quarter = vw != film->width();
    const auto small = boxScaledFilm(*film, quarter ? th : tw, quarter ? tw : th, g);
    ASSERT_TRUE(small);
    const QImage shown = greyFrame(*small, c.adjustments, film.get());
    const QImage expected = averagedDown(greyFrame(*film, c.adjustments), tw, th);
    ASSERT_EQ(shown.size(), expected.size());
    int worst = 0;
    double total = 0;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const int d = std::abs(int(shown.constScanLine(y)[x]) - int(expected.constScanLine(y)[x]));
        worst = std::max(worst, d);
        total += d;
      }
    EXPECT_LE(worst, c.worst);
    EXPECT_LE(total / (tw * th), c.mean);
  }
}

}  // namespace
}  // namespace qiv::test
