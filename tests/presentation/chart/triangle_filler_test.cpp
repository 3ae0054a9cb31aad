// The 3D chart's triangle filler, by pixel probes: shared edges filled once,
// vertex colours exact, slivers, blending, and random and extreme triangles
// that never write outside the image; the same pixels as the filler before
// its rows were walked in integers.

#include "presentation/features/chart/three_d/triangle_filler.h"

#include "earlier_triangle_filler.h"

#include <gtest/gtest.h>
#include <QImage>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace qiv {
namespace {

QImage clearImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void fillOne(QImage& image, std::vector<float> xy, std::vector<std::uint32_t> colors,
             std::vector<std::uint16_t> indices = {0, 1, 2}) {
  TriangleFiller(image).fill(xy, colors, indices);
}

TEST(TriangleFillerTest, HalfTransparentTrianglesSharingEdgesCoverEachPixelOnce) {
  // A fan of twelve triangles around an off-grid centre, and a square cut on its diagonal.
  QImage image = clearImage(120, 100);
  std::vector<float> xy = {50.3f, 40.7f};
  std::vector<std::uint32_t> colors = {0x80FF0000};
  std::vector<std::uint16_t> indices;
  for (int i = 0; i < 12; ++i) {
    const double a = i * 2 * M_PI / 12 + 0.1;
    xy.push_back(float(50.3 + 33.3 * std::cos(a)));
    xy.push_back(float(40.7 + 31.1 * std::sin(a)));
    colors.push_back(0x80FF0000);
    indices.insert(indices.end(), {0, std::uint16_t(1 + i), std::uint16_t(1 + (i + 1) % 12)});
  }
  TriangleFiller(image).fill(xy, colors, indices);
  int covered = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) == 0) continue;
      ASSERT_EQ(qAlpha(p), 128) << x << "," << y;  // never 192: no pixel filled twice
      ++covered;
    }
  // No gap: the interior around the centre is filled throughout.
  for (int y = 20; y < 60; ++y)
    for (int x = 30; x < 70; ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 128) << x << "," << y;
  EXPECT_NEAR(covered, 12 * 0.5 * 33.3 * 31.1 * std::sin(2 * M_PI / 12) * 1.0, 120);

  QImage square = clearImage(20, 20);
  TriangleFiller(square).fill(std::vector<float>{2, 2, 17, 2, 17, 17, 2, 17}, std::vector<std::uint32_t>(4, 0x80008000),
                              std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3});
  int filled = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const int a = qAlpha(square.pixel(x, y));
      ASSERT_TRUE(a == 0 || a == 128) << x << "," << y;
      filled += a == 128;
    }
  EXPECT_EQ(filled, 15 * 15);  // pixel centres 2.5 … 16.5 on both axes
}

TEST(TriangleFillerTest, VertexColoursAreExactAndBlendAlongTheEdges) {
  QImage image = clearImage(128, 128);
  fillOne(image, {0.5f, 0.5f, 100.5f, 0.5f, 0.5f, 100.5f}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);  // on the top and left edges: filled, at its own colour
  const QRgb middle = image.pixel(50, 0);
  EXPECT_NEAR(qRed(middle), 128, 1);
  EXPECT_NEAR(qGreen(middle), 128, 1);
  EXPECT_EQ(qBlue(middle), 0);
  const QRgb centroid = image.pixel(33, 33);
  EXPECT_NEAR(qRed(centroid), 85, 2);
  EXPECT_NEAR(qGreen(centroid), 85, 2);
  EXPECT_NEAR(qBlue(centroid), 85, 2);
  // The right and bottom edges belong to the neighbours.
  EXPECT_EQ(qAlpha(image.pixel(100, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(0, 100)), 0);
  // Winding does not matter.
  QImage flipped = clearImage(128, 128);
  fillOne(flipped, {0.5f, 0.5f, 0.5f, 100.5f, 100.5f, 0.5f}, {0xFFFF0000, 0xFF0000FF, 0xFF00FF00});
  EXPECT_EQ(flipped, image);
}

TEST(TriangleFillerTest, ColoursBlendSourceOverOnPremultipliedPixels) {
  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFFFFFFFF);
  fillOne(image, {0, 0, 4, 0, 0, 4}, {0x80000000, 0x80000000, 0x80000000});
  EXPECT_EQ(image.pixel(0, 0), 0xFF7F7F7Fu);  // white under half black
  fillOne(image, {0, 0, 4, 0, 0, 4}, {0xFF336699, 0xFF336699, 0xFF336699});
  EXPECT_EQ(image.pixel(0, 0), 0xFF336699u);  // opaque replaces
  fillOne(image, {0, 0, 4, 0, 0, 4}, {0x00FF0000, 0x00FF0000, 0x00FF0000});
  EXPECT_EQ(image.pixel(0, 0), 0xFF336699u);  // transparent leaves it
}

TEST(TriangleFillerTest, SliversFillAtMostTheCentresTheyCover) {
  QImage image = clearImage(40, 120);
  // 0.2 px wide over x = 10.4 … 10.6: one pixel centre (10.5) per row.
  fillOne(image, {10.4f, 5, 10.6f, 5, 10.5f, 105}, {0xFF000000, 0xFF000000, 0xFF000000});
  int filled = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 40; ++x)
      if (qAlpha(image.pixel(x, y))) {
        EXPECT_EQ(x, 10);
        ++filled;
      }
  EXPECT_GT(filled, 40);
  EXPECT_LE(filled, 100);
  // One between two centres covers none.
  QImage none = clearImage(40, 40);
  fillOne(none, {10.6f, 5, 10.9f, 5, 10.75f, 35}, {0xFF000000, 0xFF000000, 0xFF000000});
  EXPECT_EQ(none, clearImage(40, 40));
  // Degenerate, out of the image, or naming a missing vertex: nothing.
  fillOne(none, {5, 5, 10, 10, 15, 15}, {0xFF000000, 0xFF000000, 0xFF000000});
  fillOne(none, {-50, -50, -10, -50, -30, -10}, {0xFF000000, 0xFF000000, 0xFF000000});
  fillOne(none, {5, 5, 30, 5, 5, 30}, {0xFF000000, 0xFF000000, 0xFF000000}, {0, 1, 7});
  EXPECT_EQ(none, clearImage(40, 40));
}

TEST(TriangleFillerTest, PositionsScaleToDevicePixels) {
  QImage image = clearImage(40, 40);
  TriangleFiller(image, 2).fill(std::vector<float>{0, 0, 10, 0, 0, 10}, std::vector<std::uint32_t>(3, 0xFF000000),
                                std::vector<std::uint16_t>{0, 1, 2});
  EXPECT_EQ(qAlpha(image.pixel(18, 0)), 255);
  EXPECT_EQ(qAlpha(image.pixel(21, 0)), 0);
}

TEST(TriangleFillerTest, RandomAndExtremeTrianglesNeverWriteOutsideTheImage) {
  // The image sits inside a larger buffer whose border must stay untouched.
  constexpr int W = 64, H = 48, B = 8;
  std::vector<std::uint32_t> buffer(std::size_t((W + 2 * B) * (H + 2 * B)), 0xDEADBEEF);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) buffer[std::size_t((y + B) * (W + 2 * B) + x + B)] = 0;
  QImage image(reinterpret_cast<uchar*>(&buffer[std::size_t(B * (W + 2 * B) + B)]), W, H, (W + 2 * B) * 4,
               QImage::Format_ARGB32_Premultiplied);
  std::mt19937 random(20261228);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1e30f,
                            3.3e7f,
                            -3.3e7f,
                            1e9f,
                            -0.0f,
                            0,
                            63.999f,
                            64,
                            47.5f,
                            48,
                            -0.5f};
  std::uniform_real_distribution<float> near(-100, 200), huge(-1e8f, 1e8f);
  std::uniform_int_distribution<int> pick(0, 9), special(0, int(std::size(specials)) - 1);
  std::uniform_int_distribution<std::uint32_t> colour;
  std::vector<float> xy;
  std::vector<std::uint32_t> colours;
  std::vector<std::uint16_t> indices;
  for (int i = 0; i < 3000; ++i) {
    for (int k = 0; k < 2; ++k) {
      const int kind = pick(random);
      xy.push_back(kind < 6 ? near(random) : kind < 8 ? huge(random) : specials[special(random)]);
    }
    colours.push_back(colour(random));
  }
  for (int i = 0; i < 6000; ++i) indices.push_back(std::uint16_t(std::uniform_int_distribution<int>(0, 3001)(random)));
  TriangleFiller filler(image);
  filler.fill(xy, colours, indices);
  for (int y = 0; y < H + 2 * B; ++y)
    for (int x = 0; x < W + 2 * B; ++x) {
      const bool inside = x >= B && x < B + W && y >= B && y < B + H;
      if (!inside) ASSERT_EQ(buffer[std::size_t(y * (W + 2 * B) + x)], 0xDEADBEEFu) << x << "," << y;
    }
  // And it still draws: a plain triangle over the image after all that.
  fillOne(image, {0, 0, 64, 0, 0, 48}, {0xFF010203, 0xFF010203, 0xFF010203});
  EXPECT_EQ(image.pixel(1, 1), 0xFF010203u);
}

TEST(TriangleFillerTest, FillsTheSamePixelsAsTheEarlierFiller) {
  // Jittered meshes (every inner edge shared; every other one of a single
  // opacity, as the chart's meshes are), single triangles in and past the
  // image, slivers, extreme corners and corners on halves of the filler's
  // sixteenth-pixel grid, in colours of every alpha, over a
  // patterned background, at two scales.
  std::mt19937 random(1112);
  std::uniform_real_distribution<float> jitter(-0.45f, 0.45f), anywhere(-20, 120), huge(-4e7f, 4e7f);
  std::uniform_int_distribution<std::uint32_t> anyColour;
  std::uniform_int_distribution<int> kind(0, 9);
  const std::uint32_t alphas[] = {0x00, 0x33, 0x6B, 0x80, 0xEB, 0xFF};
  auto colour = [&] {
    const std::uint32_t c = anyColour(random);
    return kind(random) < 7 ? (c & 0xFFFFFF) | alphas[c % std::size(alphas)] << 24 : c;
  };
  QImage background(101, 77, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < background.height(); ++y)
    for (int x = 0; x < background.width(); ++x)
      background.setPixel(x, y, qPremultiply(qRgba(x, y, x ^ y, (x * y) & 0xFF)));
  for (int round = 0; round < 12; ++round) {
    std::vector<float> xy;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint16_t> indices;
    constexpr int n = 14;
    const float cell = 2 + float(round) * 0.9f;
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        xy.push_back(-10 + float(j) * cell + jitter(random) * cell);
        xy.push_back(-6 + float(i) * cell * 0.8f + jitter(random) * cell);
        const std::uint32_t c = colour();
        colours.push_back(round % 2 ? c : (c & 0xFFFFFF) | alphas[round / 2] << 24);
      }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const auto at = [&](int a, int b) { return std::uint16_t(a * (n + 1) + b); };
        indices.insert(indices.end(),
                       {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
      }
    const std::uint16_t first = std::uint16_t(xy.size() / 2);
    for (int i = 0; i < 300; ++i) {
      const int k = kind(random);
      xy.push_back(k < 7 ? anywhere(random) : huge(random));
      xy.push_back(k < 8 ? anywhere(random) : huge(random));
      colours.push_back(colour());
    }
    // Corners halfway between two sixteenths of a pixel, either side of zero.
    for (int i = 0; i < 90; ++i) {
      const float x = std::round(anywhere(random) * 16) / 16 + 1.0f / 32;
      xy.insert(xy.end(), {x, std::round(anywhere(random) * 16) / 16 - 1.0f / 32});
      colours.push_back(colour());
    }
    for (int i = 0; i < 387; ++i) indices.push_back(std::uint16_t(first + i));
    // Slivers: two corners a fraction of a pixel apart.
    for (int i = 0; i < 40; ++i) {
      const float x = anywhere(random), y = anywhere(random);
      xy.insert(xy.end(), {x, y, x + jitter(random), y + 60 * jitter(random), x + 0.1f, y + 0.05f});
      for (int k = 0; k < 3; ++k) colours.push_back(colour());
      const auto v = std::uint16_t(xy.size() / 2 - 3);
      indices.insert(indices.end(), {v, std::uint16_t(v + 1), std::uint16_t(v + 2)});
    }
    for (const double scale : {1.0, 1.5}) {
      QImage now = background.copy(), before = background.copy();
      TriangleFiller(now, scale).fill(xy, colours, indices);
      earlier_filler::earlierFill(before, scale, xy, colours, indices);
      ASSERT_EQ(now, before) << "round " << round << ", scale " << scale;
    }
  }
}

TEST(TriangleFillerTest, OnlyPremultipliedImagesAreFilled) {
  QImage plain(4, 4, QImage::Format_ARGB32);
  EXPECT_THROW(TriangleFiller{plain}, std::invalid_argument);
}

}  // namespace
}  // namespace qiv
