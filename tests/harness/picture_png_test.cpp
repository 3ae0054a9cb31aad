// The screenshots' PNG writer: what it writes reads back as the same picture,
// with and without transparency.
#include "support/picture_png.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

TEST(PicturePngTest, ReadsBackAsTheSamePixelsWithAndWithoutTransparency) {
  QTemporaryDir dir;
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with transparency" : "opaque");
    // The sides differ, so a picture with its axes swapped would not compare equal.
    QImage picture(37, 23, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Red, green and blue follow different sums, so swapped channels show. At x 36, y 22 red is
    // 252, green 242, blue 792 & 255 = 24, and alpha, where there is transparency, 490 & 255 =
    // 234.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, y, qRgba((x * 7) & 255, (y * 11) & 255, (x * y) & 255, alpha ? (x * 13 + y) & 255 : 255));
    const QString path = dir.filePath(alpha ? QStringLiteral("clear.png") : QStringLiteral("opaque.png"));
    ASSERT_TRUE(writePicturePng(picture, path));
    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.hasAlphaChannel(), alpha);
    // QImage counts pictures of different formats as unequal, so both go to ARGB32 first.
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
  }
  // A null picture is refused with false.
  EXPECT_FALSE(writePicturePng(QImage(), dir.filePath(QStringLiteral("none.png"))));
}

}  // namespace
}  // namespace qiv::test
