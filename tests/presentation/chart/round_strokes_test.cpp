// The 3D chart's round strokes against QPainter's own: lines with round caps
// and joins, discs and rings cover the pixels QPainter covers, anti-aliased
// alike, at any scale; a pixel where segments meet is covered once; and
// coordinates far outside the image or not finite write nothing outside it.

#include "presentation/features/chart/three_d/round_strokes.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <limits>

namespace qiv {
namespace {

QImage patterned(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(40 + (x * 3) % 60, 50 + (y * 5) % 70, 90));
  return image;
}

struct StrokeCase {
  const char* name;
  double scale;
  std::function<void(RoundStrokes&)> ours;
  std::function<void(QPainter&)> qts;
};

TEST(RoundStrokesTest, CoverWhatQPainterCoversAntialiasedAlike) {
  constexpr QRgb translucent = 0xA6F2F5F9, green = 0xFF2E7D32, yellow = 0xFFFFD600;
  // A zigzag doubling back on itself: its segments overlap near each bend.
  const QPolygonF zigzag({{10.3, 12.7}, {60.2, 40.1}, {14.8, 44.6}, {70.5, 70.5}, {71, 20}});
  auto roundPen = [](QRgb c, double w) {
    return QPen(QColor::fromRgba(c), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  };
  auto pathOf = [](const QPolygonF& points) {
    QPainterPath path;
    path.addPolygon(points);
    return path;
  };
  const StrokeCase cases[] = {
      {"translucent zigzag", 1, [&](RoundStrokes& s) { s.line(zigzag, 1.68, translucent); },
       [&](QPainter& p) { p.strokePath(pathOf(zigzag), roundPen(translucent, 1.68)); }},
      {"wide zigzag at 1.5", 1.5, [&](RoundStrokes& s) { s.line(zigzag, 5.4, green); },
       [&](QPainter& p) { p.strokePath(pathOf(zigzag), roundPen(green, 5.4)); }},
      {"dot of one point", 2,
       [&](RoundStrokes& s) {
         s.line(QPolygonF({{40.4, 30.2}}), 6, green);
       },
       [&](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor::fromRgba(green));
         p.drawEllipse(QPointF(40.4, 30.2), 3.0, 3.0);
       }},
      {"discs", 1,
       [&](RoundStrokes& s) {
         s.disc({30.5, 30.5}, 4.6, translucent);
         s.disc({50.2, 41.7}, 3.4, green);
       },
       [&](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor::fromRgba(translucent));
         p.drawEllipse(QPointF(30.5, 30.5), 4.6, 4.6);
         p.setBrush(QColor::fromRgba(green));
         p.drawEllipse(QPointF(50.2, 41.7), 3.4, 3.4);
       }},
      {"ring at 2", 2,
       [&](RoundStrokes& s) {
         s.ring({40.3, 35.6}, 6, 2, yellow);
       },
       [&](QPainter& p) {
         p.setPen(QPen(QColor::fromRgba(yellow), 2));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(40.3, 35.6), 6.0, 6.0);
       }},
  };
  for (const StrokeCase& c : cases) {
    const int w = int(std::ceil(90 * c.scale)), h = int(std::ceil(80 * c.scale));
    const QImage background = patterned(w, h);
    QImage ours = background, theirs = background;
    RoundStrokes strokes(ours, c.scale);
    c.ours(strokes);
    {
      QPainter p(&theirs);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(c.scale, c.scale);
      c.qts(p);
    }
    // Pixel by pixel the two differ only in how an edge pixel's share is
    // measured; a pixel covered twice (or missed) would differ by far more.
    long long changedOurs = 0, changedTheirs = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y), under = background.pixel(x, y);
        worst = std::max(
            {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        changedOurs += std::abs(qGreen(a) - qGreen(under)) + std::abs(qRed(a) - qRed(under));
        changedTheirs += std::abs(qGreen(b) - qGreen(under)) + std::abs(qRed(b) - qRed(under));
      }
    EXPECT_LE(worst, 48) << c.name;
    EXPECT_GT(changedTheirs, 0) << c.name;
    EXPECT_NEAR(double(changedOurs) / double(changedTheirs), 1.0, 0.05) << c.name;
  }
}

TEST(RoundStrokesTest, ALineGoingBackOverItselfCoversEachPixelOnce) {
  // (QPainter's rasteriser adds the coverage of overlapping outlines at their
  // edges, so a translucent line folded back shows darker fringes there.)
  const QImage background = patterned(90, 80);
  QImage folded = background, straight = background;
  RoundStrokes(folded, 1).line(QPolygonF({{12.2, 60.3}, {75.6, 18.9}, {43.9, 39.6}}), 1.68, 0xA6F2F5F9);
  RoundStrokes(straight, 1).line(QPolygonF(QList<QPointF>{{12.2, 60.3}, {75.6, 18.9}}), 1.68, 0xA6F2F5F9);
  EXPECT_TRUE(folded == straight);
  EXPECT_FALSE(folded == background);
}

TEST(RoundStrokesTest, FarAndNonFiniteCoordinatesWriteOnlyInsideTheImage) {
  constexpr int W = 40, H = 30, B = 6;
  std::vector<std::uint32_t> buffer(std::size_t((W + 2 * B) * (H + 2 * B)), 0xDEADBEEF);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) buffer[std::size_t((y + B) * (W + 2 * B) + x + B)] = 0;
  QImage image(reinterpret_cast<uchar*>(&buffer[std::size_t(B * (W + 2 * B) + B)]), W, H, (W + 2 * B) * 4,
               QImage::Format_ARGB32_Premultiplied);
  RoundStrokes strokes(image, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  strokes.line(std::vector<float>{-1e9f, 15, 1e9f, 15}, 3, 0xFF00FF00);  // across the whole image
  strokes.line(std::vector<float>{5, 5, nan, 10, 20, 20}, 3, 0xFFFF0000);
  strokes.line(std::vector<float>{inf, 5, 20, 20}, 3, 0xFFFF0000);
  strokes.line(std::vector<float>{-500, -500, -400, -450}, 3, 0xFFFF0000);
  strokes.disc({1e12, -1e12}, 1e6, 0xFFFF0000);
  strokes.ring({20, 15}, 1e7, 4, 0xFFFF0000);  // its outline far outside
  for (int y = 0; y < H + 2 * B; ++y)
    for (int x = 0; x < W + 2 * B; ++x) {
      const bool inside = x >= B && x < B + W && y >= B && y < B + H;
      if (!inside) ASSERT_EQ(buffer[std::size_t(y * (W + 2 * B) + x)], 0xDEADBEEFu) << x << "," << y;
    }
  for (int x = 0; x < W; ++x) EXPECT_EQ(image.pixel(x, 15), 0xFF00FF00u) << x;
  EXPECT_EQ(image.pixel(5, 5), 0u);  // the line through a NaN is not drawn
  EXPECT_EQ(image.pixel(20, 2), 0u);
}

}  // namespace
}  // namespace qiv
