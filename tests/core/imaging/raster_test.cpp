/*
 * Checks the 8-bit RGBA raster and the 16-bit grey raster built on it against independent answers:
 * the image library for turns and flips, a plain floating-point mask for sharpening, hand-worked
 * bytes for averages and windows. Inputs are seeded or computed, so a failure repeats exactly.
 * Rasters are held by shared pointer, and comparing two pointers asks whether an operation that
 * changes nothing handed back the very same object instead of a copy.
 */
#include "core/imaging/gray16_raster.h"
#include "core/imaging/rgba_raster.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTransform>

#include <cmath>
#include <random>
#include <thread>

namespace qiv {
namespace {

// The seed fixes the bytes, alpha included, so a colour can be lower or higher than its alpha and
// a wrongly premultiplied result would show.
std::shared_ptr<const RgbaRaster> rasterOf(int w, int h, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (auto& b : rgba) b = std::uint8_t(random());
  return RgbaRaster::make(w, h, std::move(rgba));
}

QImage imageOf(const RgbaRaster& r) {
  QImage image(r.width(), r.height(), QImage::Format_RGBA8888);
  for (int y = 0; y < r.height(); ++y) memcpy(image.scanLine(y), r.rgba().data() + y * r.width() * 4, r.width() * 4);
  return image;
}

// Takes four bytes a pixel from each row, so the image must already be in a 32-bit format; the
// turn test converts to RGBA8888 before calling it.
std::vector<std::uint8_t> bytesOf(const QImage& image) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = image.constScanLine(y);
    out.insert(out.end(), line, line + image.width() * 4);
  }
  return out;
}

TEST(RasterTest, ConstructorsRefuseBuffersThatDoNotMatchTheirSize) {
  struct Case {
    int w, h;
    std::size_t pixels;
    bool made;
  };
  // The sizes aim at the check's arithmetic: -2 x -3 multiplies to a matching 6, so the signs must
  // be looked at, and 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would then match an
  // empty buffer. An empty 0 x 0 raster is valid.
  const Case cases[] = {{2, 3, 6, true},    {0, 0, 0, true},        {2, 3, 5, false},         {2, 3, 7, false},
                        {-2, -3, 6, false}, {8192, 8193, 0, false}, {65536, 65536, 0, false}, {8192, 8192, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " with " << c.pixels);
    EXPECT_EQ(RgbaRaster::make(c.w, c.h, std::vector<std::uint8_t>(c.pixels * 4)) != nullptr, c.made);
    EXPECT_EQ(RgbaRaster::fromGray(c.w, c.h, std::vector<std::uint8_t>(c.pixels)) != nullptr, c.made);
    EXPECT_EQ(Gray16Raster::fromValues(c.w, c.h, std::vector<std::uint16_t>(c.pixels), 0, 100) != nullptr, c.made);
  }
}

TEST(RasterTest, TransformedMatchesTheImageLibraryForEveryTurnAndFlip) {
  const auto source = rasterOf(3, 2, 7);
  for (int turn = 0; turn < 4; ++turn) {
    for (int flips = 0; flips < 4; ++flips) {
      // Bit 0 of the counter is the horizontal flip and bit 1 the vertical one, so with four turns
      // all sixteen combinations run.
      const bool flipH = flips & 1, flipV = flips & 2;
      SCOPED_TRACE(testing::Message() << "turn " << turn * 90 << " flipH " << flipH << " flipV " << flipV);
      const auto out = source->transformed(ImageRotation(turn), flipH, flipV);
      if (turn == 0 && !flipH && !flipV) {
        EXPECT_EQ(out, source);
        continue;
      }
      EXPECT_NE(out, source);
      // The order matters: the flips are applied to the source and the turn comes after. With a
      // quarter turn, a horizontal flip made first equals a vertical flip made last, so swapping
      // the steps would give another picture. The final conversion guarantees the byte layout
      // bytesOf reads.
      const QImage expected = imageOf(*source)
                                  .mirrored(flipH, flipV)
                                  .transformed(QTransform().rotate(turn * 90))
                                  .convertToFormat(QImage::Format_RGBA8888);
      ASSERT_EQ(out->width(), expected.width());
      ASSERT_EQ(out->height(), expected.height());
      EXPECT_EQ(out->rgba(), bytesOf(expected));
    }
  }
  // The top-left pixel of the source ends at the top right after a quarter turn.
  const auto turned = source->transformed(ImageRotation::r90, false, false);
  // The 3 x 2 source is 2 wide once turned, so its top-right pixel is pixel 1, bytes 4 to 7.
  EXPECT_TRUE(std::equal(source->rgba().begin(), source->rgba().begin() + 4, turned->rgba().begin() + 4));
}

TEST(RasterTest, HistogramAndEqualisation) {
  const auto flat = RgbaRaster::fromGray(4, 4, std::vector<std::uint8_t>(16, 77));
  const auto bins = flat->histogram();
  EXPECT_EQ(bins[77], 16);
  EXPECT_EQ(std::accumulate(bins.begin(), bins.end(), qint64(0)), 16);
  // With a single level there is no spread to stretch; the usual formula would divide 0 by 0, so
  // the picture must come back with its bytes unchanged.
  EXPECT_EQ(flat->equalized()->rgba(), flat->rgba());

  const auto empty = RgbaRaster::make(0, 0, {});
  EXPECT_EQ(empty->equalized(), empty);

  // Two levels, half each: the lower stays at 0, the upper goes to 255.
  const auto two = RgbaRaster::fromGray(2, 1, {10, 20});
  const auto eq = two->equalized();
  EXPECT_EQ(eq->rgba(), (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));

  // Luminance of a coloured pixel: (299 R + 587 G + 114 B) / 1000, truncated.
  const auto colour = RgbaRaster::make(1, 1, {200, 100, 50, 9});
  // The sum is 59800 + 58700 + 5700 = 124200, so the pixel lands in bin 124; its alpha of 9 plays
  // no part.
  EXPECT_EQ(colour->histogram()[(299 * 200 + 587 * 100 + 114 * 50) / 1000], 1);
}

// The unsharp mask written plainly in floating point, neighbour by neighbour.
std::vector<std::uint8_t> plainSharpen(const RgbaRaster& r, double amount) {
  // Starting from a copy brings the alpha bytes along, since the loop below rewrites three
  // channels of the four.
  std::vector<std::uint8_t> out = r.rgba();
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0, count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // Neighbours outside the picture are left out, not repeated or taken as black, so the
            // divisor varies: 9 inside, 6 on an edge, 4 in a corner, and 1 for a 1 x 1 picture,
            // which therefore stays as it is.
            if (nx < 0 || ny < 0 || nx >= r.width() || ny >= r.height()) continue;
            sum += r.rgba()[(ny * r.width() + nx) * 4 + c];
            ++count;
          }
        }
        const int v = r.rgba()[(y * r.width() + x) * 4 + c];
        // The mean is an integer division, cut before the amount is applied, and sharpened() has
        // to cut it the same way to match. With v = 100, a sum of 850 over 9 gives 94, and amount
        // 0.3 gives 101.8, rounded to 102.
        const double s = std::round(v + amount * (v - sum / count));
        // The clamp must come before the cast, because converting a double outside the byte's
        // range is undefined.
        out[(y * r.width() + x) * 4 + c] = std::uint8_t(std::clamp(s, 0.0, 255.0));
      }
    }
  }
  return out;
}

TEST(RasterTest, SharpenedAgreesWithThePlainMaskAtEverySize) {
  // Single rows and columns and the 2 x 2 have no pixel with all its neighbours; 7 x 4 adds ten
  // that do.
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {7, 4}};
  for (const auto& [w, h] : sizes) {
    for (double amount : {0.3, 1.0}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " amount " << amount);
      const auto colour = rasterOf(w, h, 11);
      EXPECT_EQ(colour->sharpened(amount)->rgba(), plainSharpen(*colour, amount));
      std::vector<std::uint8_t> grey(std::size_t(w) * h);
      for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = std::uint8_t(i * 37);
      const auto g = RgbaRaster::fromGray(w, h, grey);
      EXPECT_EQ(g->sharpened(amount)->rgba(), plainSharpen(*g, amount));
    }
  }
  const auto r = rasterOf(3, 3, 5);
  // An amount of zero or less is no work: the same object comes back.
  EXPECT_EQ(r->sharpened(0), r);
  EXPECT_EQ(r->sharpened(-1), r);
  const auto uniform = RgbaRaster::fromGray(4, 3, std::vector<std::uint8_t>(12, 90));
  EXPECT_EQ(uniform->sharpened(1)->rgba(), uniform->rgba());
  // Alpha passes through untouched.
  const auto sharp = r->sharpened(1);
  for (std::size_t i = 3; i < r->rgba().size(); i += 4) EXPECT_EQ(sharp->rgba()[i], r->rgba()[i]);
}

TEST(RasterTest, DownscaledSizes) {
  struct Case {
    int w, h, maxSide, w2, h2;
  };
  // The shorter side is scaled in proportion, 3000 * 1024 / 4000 = 768, but is held to at least 1:
  // 5000 x 1 at 100 would otherwise lose its only row. A limit of 0 means no limit, and a picture
  // that already fits keeps its size.
  const Case cases[] = {{4000, 3000, 1024, 1024, 768},
                        {5000, 1, 100, 100, 1},
                        {100, 50, 100, 100, 50},
                        {100, 50, 0, 100, 50},
                        {3, 1000, 10, 1, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(RgbaRaster::downscaledSize(c.w, c.h, c.maxSide), std::make_pair(c.w2, c.h2)) << c.w << "x" << c.h;
  }
}

TEST(RasterTest, DownscaledAveragesBlocks) {
  const auto r = RgbaRaster::make(4, 2, {0,   0, 0, 255, 10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255,
                                         100, 0, 0, 255, 11, 11, 11, 255, 21, 21, 21, 255, 31, 31, 31, 0});
  EXPECT_EQ(r->downscaled(4), r);
  EXPECT_EQ(r->downscaled(9), r);
  const auto half = r->downscaled(2);
  ASSERT_EQ(half->width(), 2);
  ASSERT_EQ(half->height(), 1);
  // (0+10+100+11)/4 = 30, (0+10+0+11)/4 = 5, ...; alpha (255*3+0)/4 = 191.
  EXPECT_EQ(half->rgba(), (std::vector<std::uint8_t>{30, 5, 5, 255, 25, 25, 25, 191}));
}

TEST(RasterTest, WindowToGray) {
  const std::vector<std::uint16_t> values{0, 1000, 1500, 2000, 3000, 65535};
  // Inside the window the grey is rounded, not cut: 1500 gives 500 * 255 / 2000 = 63.75, so 64.
  // Samples outside it are held at 0 and 255.
  EXPECT_EQ(Gray16Raster::windowToGray(values, 1000, 3000), (std::vector<std::uint8_t>{0, 0, 64, 128, 255, 255}));
  // A window with no width, or one upside down, cannot be divided by; the samples then show over
  // the full 16-bit range, cut down: 1500 / 256 = 5.
  EXPECT_EQ(Gray16Raster::windowToGray(values, 2000, 2000), (std::vector<std::uint8_t>{0, 3, 5, 7, 11, 255}));
  EXPECT_EQ(Gray16Raster::windowToGray(values, 3000, 1000), (std::vector<std::uint8_t>{0, 3, 5, 7, 11, 255}));
}

TEST(RasterTest, Gray16KeepsItsWindowAndRangeWhenWindowedOrDownscaled) {
  std::vector<std::uint16_t> values(8 * 4);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::uint16_t(100 + i * 100);
  const auto film = Gray16Raster::fromValues(8, 4, values, 500, 2500);
  EXPECT_EQ(film->minValue(), 100);
  EXPECT_EQ(film->maxValue(), 3200);
  EXPECT_EQ(film->rgba(), RgbaRaster::fromGray(8, 4, Gray16Raster::windowToGray(values, 500, 2500))->rgba());

  EXPECT_EQ(film->windowed(500, 2500), film);
  const auto other = film->windowed(0, 4000);
  // A new window gives a plain RGBA raster that no longer carries the 16-bit samples, so the cast
  // finds nothing.
  EXPECT_EQ(dynamic_cast<const Gray16Raster*>(other.get()), nullptr);
  EXPECT_EQ(other->rgba(), RgbaRaster::fromGray(8, 4, Gray16Raster::windowToGray(values, 0, 4000))->rgba());

  EXPECT_EQ(film->downscaled(8), film);
  const auto small = std::dynamic_pointer_cast<const Gray16Raster>(film->downscaled(4));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->width(), 4);
  EXPECT_EQ(small->height(), 2);
  EXPECT_EQ(small->windowLow(), 500);
  EXPECT_EQ(small->windowHigh(), 2500);
  // The range is carried over from the film, not measured again: the averaged blocks themselves
  // run from 550 to 2750.
  EXPECT_EQ(small->minValue(), 100);
  EXPECT_EQ(small->maxValue(), 3200);
  // Block (0..1, 0..1): samples 100, 200, 900, 1000.
  EXPECT_EQ(small->values()[0], (100 + 200 + 900 + 1000) / 4);
  // The qualified call bypasses the override and averages the display bytes, so the small film's
  // grey must be the average of windowed samples, not the window of averaged ones. For the first
  // block that is (0+0+51+64)/4 = 28, while windowing its average of 550 would give 6.
  EXPECT_EQ(small->rgba(), film->RgbaRaster::downscaled(4)->rgba());

  const auto none = Gray16Raster::fromValues(0, 0, {}, 0, 1);
  EXPECT_EQ(none->minValue(), 0);
  EXPECT_EQ(none->maxValue(), 0);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// A 16-bit film's display form is made when first asked for: threads that ask
// at once get one form, the window's grey of every sample.
TEST(RasterTest, Gray16DisplayFormIsMadeOnceWhenAskedFor) {
  std::vector<std::uint16_t> values(std::size_t(300) * 200);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::uint16_t((i * 37) % 4096);
  const auto film = Gray16Raster::fromValues(300, 200, values, 1000, 3000);
  ASSERT_NE(film, nullptr);
  std::vector<const std::vector<std::uint8_t>*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own slot of a vector already at full length, so the slots need no lock;
  // t is captured by value because the loop goes on changing it.
  for (std::size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = &film->rgba(); });
  for (auto& thread : threads) thread.join();
  // Equal addresses, not just equal bytes, show that a single buffer was made and kept.
  for (const auto* form : seen) EXPECT_EQ(form, seen.front());
  const auto grey = Gray16Raster::windowToGray(values, 1000, 3000);
  ASSERT_EQ(film->rgba().size(), values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(film->rgba()[i * 4], grey[i]) << i;
    ASSERT_EQ(film->rgba()[i * 4 + 2], grey[i]) << i;
    ASSERT_EQ(film->rgba()[i * 4 + 3], 255) << i;
  }
}

}  // namespace
}  // namespace qiv
