// The grey films' area scale against the area average worked out exactly in
// whole numbers: at steps of whole halves and quarters every share is exact,
// so each pixel is the exact mean of the source pixels it covers, rounded
// half up, with nothing to forgive; and a picture that is not grey and
// opaque in every byte is left to the general scale.
#include "core/imaging/grey_area_scale.h"

#include <gtest/gtest.h>
#include <QImage>
#include <cstdint>

namespace qiv {
namespace {

// A grey picture whose neighbouring pixels differ by odd steps, so that the
// means of every box land on every fraction.
QImage greyPicture(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = (x * 37 + y * 101 + (x * y) % 23) % 256;
      image.setPixel(x, y, qRgba(v, v, v, 255));
    }
  return image;
}

// The mean over the area each target pixel covers, in exact whole numbers:
// a target pixel spans `source` units of 1/`target` of a source pixel, and
// each source pixel weighs the units of it the target pixel covers.
std::vector<int> exactAreaMean(const QImage& picture, int tw, int th) {
  const int w = picture.width(), h = picture.height();
  const auto weight = [](qint64 target, qint64 source, qint64 i, qint64 x) {
    const qint64 from = i * source, to = from + source;
    return std::max<qint64>(0, std::min(to, (x + 1) * target) - std::max(from, x * target));
  };
  std::vector<int> out;
  out.reserve(std::size_t(tw) * th);
  for (int j = 0; j < th; ++j)
    for (int i = 0; i < tw; ++i) {
      qint64 sum = 0;
      for (int y = 0; y < h; ++y) {
        const qint64 wy = weight(th, h, j, y);
        if (wy == 0) continue;
        for (int x = 0; x < w; ++x) sum += wy * weight(tw, w, i, x) * qRed(picture.pixel(x, y));
      }
      const qint64 area = qint64(w) * h;
      out.push_back(int((2 * sum + area) / (2 * area)));
    }
  return out;
}

TEST(GreyAreaScaleTest, EachPixelIsTheExactMeanOfItsBoxRoundedHalfUp) {
  const struct {
    int w, h, tw, th;
  } cases[] = {{40, 30, 20, 15}, {40, 32, 10, 8}, {48, 20, 12, 10}, {17, 9, 17, 9}, {64, 64, 32, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.tw << "x" << c.th);
    const QImage picture = greyPicture(c.w, c.h);
    const std::optional<QImage> scaled = greyAreaScaled(picture, QSize(c.tw, c.th));
    ASSERT_TRUE(scaled);
    ASSERT_EQ(scaled->size(), QSize(c.tw, c.th));
    const std::vector<int> expected = exactAreaMean(picture, c.tw, c.th);
    int wrong = 0;
    for (int j = 0; j < c.th; ++j)
      for (int i = 0; i < c.tw; ++i) {
        const QRgb got = scaled->pixel(i, j);
        const int want = expected[std::size_t(j) * c.tw + i];
        if (qRed(got) != want || qGreen(got) != want || qBlue(got) != want || qAlpha(got) != 255) {
          if (++wrong <= 5) ADD_FAILURE() << "pixel " << i << "," << j << ": " << qRed(got) << " for " << want;
        }
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(GreyAreaScaleTest, APictureNotGreyAndOpaqueInEveryByteIsNotScaledAsGrey) {
  const struct {
    const char* what;
    std::uint8_t r, g, b, a;
  } odd[] = {{"another blue", 90, 90, 91, 255},
             {"another green", 90, 91, 90, 255},
             {"another red", 91, 90, 90, 255},
             {"not opaque", 90, 90, 90, 254}};
  for (const auto& c : odd) {
    SCOPED_TRACE(c.what);
    QImage picture = greyPicture(20, 10);
    // The byte order of the format itself, whatever the machine's.
    std::uint8_t* pixel = picture.scanLine(7) + 4 * 13;
    pixel[0] = c.r;
    pixel[1] = c.g;
    pixel[2] = c.b;
    pixel[3] = c.a;
    EXPECT_FALSE(greyAreaScaled(picture, QSize(10, 5)));
  }
  EXPECT_TRUE(greyAreaScaled(greyPicture(20, 10), QSize(10, 5)));
  EXPECT_FALSE(greyAreaScaled(greyPicture(20, 10).convertToFormat(QImage::Format_RGB32), QSize(10, 5)));
  EXPECT_FALSE(greyAreaScaled(greyPicture(20, 10), QSize(21, 5))) << "it never grows";
}

}  // namespace
}  // namespace qiv
