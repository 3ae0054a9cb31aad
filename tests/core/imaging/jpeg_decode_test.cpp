// A JPEG asked small, as a picture and as a film: decoded reduced by the
// decoder, then averaged to the size and nearly the pixels of the full decode
// averaged down; at full size, and as before, when it is under twice the size
// asked; damaged streams no picture either way.
#include "core/imaging/jpeg_decode.h"
#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/imaging/image_codec.h"

#include "support/dicom_film.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace qiv {
namespace {

constexpr int kEdge = 64;

// A film-like field: shading, a bright tooth with a sharp edge, fine texture.
QImage scene(int w, int h, bool colour) {
  QImage image(w, h, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      const bool tooth = dx * dx * 4 + dy * dy < (std::min(w, h) / 3) * (std::min(w, h) / 3);
      const int v = std::clamp(40 + x * 120 / w + y * 60 / h + (tooth ? 70 : 0) + (x * 7 + y * 13) % 11, 0, 255);
      if (colour) {
        image.setPixel(x, y, qRgb(v, v * 3 / 4 + 30, 255 - v));
      } else {
        image.scanLine(y)[x] = uchar(v);
      }
    }
  return image;
}

QByteArray jpegOf(const QImage& image, bool progressive) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

// The small raster a JPEG asked at `edge` gives, and what its full decode
// averaged down gives, for a picture or a film.
struct Asked {
  RasterPtr made;
  RasterPtr before;
  int decodedWidth = 0;  // a film's, as its frame was decoded
};

Asked askedSmall(const QByteArray& jpeg, const QImage& image, bool film, int edge) {
  if (!film) {
    const RasterPtr whole = decodeRaster(jpeg);
    return {decodeRaster(jpeg, edge), whole ? whole->downscaled(edge) : nullptr};
  }
  const QByteArray bytes =
      test::jpegDicomFilm(image.width(), image.height(), image.format() != QImage::Format_Grayscale8, jpeg);
  const auto set = DicomDataset::parse(bytes);
  if (!set) return {};
  const auto small = decodeDicomImage(*set, 0, edge);
  const auto whole = decodeDicomImage(*set);
  const RasterPtr wholeRaster = whole ? whole->toRaster() : nullptr;
  return {small ? small->toRaster(edge) : nullptr, wholeRaster ? wholeRaster->downscaled(edge) : nullptr,
          small ? small->width : 0};
}

TEST(JpegDecodeTest, AJpegAskedSmallIsDecodedReducedToTheSizeAndNearlyThePixelsOfItsFullDecode) {
  struct Case {
    const char* what;
    int width;
    int height;
    int reduction;  // the decoder's: 1 is a full decode
  };
  // Sizes where the reduced picture averaged by its own size would come out a
  // row or column off the full one's (129 x 66, 133 x 300).
  const Case cases[] = {{"a half", 129, 66, 2},
                        {"a quarter, upright", 133, 300, 4},
                        {"an eighth", 601, 259, 8},
                        {"just twice the edge: a half", 128, 97, 2},
                        {"under twice the edge: full size", 127, 90, 1}};
  for (const bool film : {false, true})
    for (const bool colour : {false, true})
      for (const bool progressive : {false, true})
        for (const Case& c : cases) {
          if (film && progressive) continue;  // baseline is the films' process
          SCOPED_TRACE(testing::Message() << (film ? "film, " : "picture, ") << (colour ? "colour, " : "grey, ")
                                          << (progressive ? "progressive, " : "") << c.what);
          const QImage image = scene(c.width, c.height, colour);
          const QByteArray jpeg = jpegOf(image, progressive);

          const auto reduced = decodeJpeg(jpeg, {.atLeast = kEdge});
          ASSERT_TRUE(reduced);
          EXPECT_EQ(std::pair(reduced->width, reduced->height),
                    std::pair((c.width + c.reduction - 1) / c.reduction, (c.height + c.reduction - 1) / c.reduction));
          EXPECT_EQ(std::pair(reduced->streamWidth, reduced->streamHeight), std::pair(c.width, c.height));
          EXPECT_EQ(reduced->channels, colour ? 3 : 1);

          const Asked asked = askedSmall(jpeg, image, film, kEdge);
          ASSERT_TRUE(asked.made && asked.before);
          if (film) EXPECT_EQ(asked.decodedWidth, reduced->width);
          const auto size = std::pair(asked.made->width(), asked.made->height());
          EXPECT_EQ(size, std::pair(asked.before->width(), asked.before->height()));
          if (size != std::pair(asked.before->width(), asked.before->height())) continue;
          if (c.reduction == 1) {
            EXPECT_EQ(asked.made->rgba(), asked.before->rgba());
            continue;
          }
          // The decoder's reduced blocks and the full picture's boxes do not
          // start on the same source pixels: the tooth's edge (a step of 70)
          // may move by part of an output pixel, everywhere else the two
          // agree within JPEG's rounding.
          const auto& a = asked.made->rgba();
          const auto& b = asked.before->rgba();
          double sum = 0;
          int most = 0;
          std::size_t far = 0;
          for (std::size_t i = 0; i < a.size(); ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            sum += d;
            most = std::max(most, d);
            if (d > 8) ++far;
          }
          EXPECT_LT(sum / double(a.size()), 1.5);
          EXPECT_LT(most, 70);
          EXPECT_LT(double(far) / double(a.size()), 0.05);
        }
}

// A stream whose longer side is exactly eight or four times the size asked is
// decoded at that step: the reduced side equals the size asked, never the
// next step up.
TEST(JpegDecodeTest, AnExactFitIsDecodedAtItsOwnStep) {
  const struct {
    const char* what;
    int width;
    int height;
    int reduction;
  } cases[] = {{"an eighth, across", 8 * kEdge, 100, 8},
               {"an eighth, upright", 90, 8 * kEdge, 8},
               {"a quarter, across", 4 * kEdge, 60, 4},
               {"a quarter, upright", 70, 4 * kEdge, 4},
               {"a step short of an eighth's: a quarter", 8 * kEdge - 8, 100, 4},
               {"a step short of a quarter's: a half", 4 * kEdge - 4, 60, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decodeJpeg(jpegOf(scene(c.width, c.height, false), false), {.atLeast = kEdge});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::pair(decoded->width, decoded->height),
              std::pair((c.width + c.reduction - 1) / c.reduction, (c.height + c.reduction - 1) / c.reduction));
  }
}

TEST(JpegDecodeTest, ADamagedJpegAskedSmallFailsAsItsFullDecodeDoes) {
  const QImage image = scene(601, 259, false);
  const QByteArray jpeg = jpegOf(image, false);
  QByteArray cut = jpeg.left(jpeg.size() * 2 / 3);
  QByteArray scrambled = jpeg;
  for (qsizetype i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) scrambled[i] = char(0xFF);
  QByteArray noFrame = jpeg.left(200);
  for (const auto& [what, bytes] :
       {std::pair("cut short", cut), std::pair("scrambled", scrambled), std::pair("no frame", noFrame),
        std::pair("not a JPEG", QByteArray("\xFF\xD8\xFF"))}) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(decodeJpeg(bytes, {.atLeast = kEdge}));
    // A film's frame is no picture, asked small or not.
    const auto set = DicomDataset::parse(test::jpegDicomFilm(601, 259, false, bytes));
    ASSERT_TRUE(set);
    EXPECT_FALSE(decodeDicomImage(*set));
    EXPECT_FALSE(decodeDicomImage(*set, 0, kEdge));
    // A picture is what the general decoder makes of it, as before.
    const RasterPtr whole = decodeRaster(bytes);
    const RasterPtr small = decodeRaster(bytes, kEdge);
    ASSERT_EQ(small == nullptr, whole == nullptr);
    if (whole) EXPECT_EQ(small->rgba(), whole->downscaled(kEdge)->rgba());
  }
}

TEST(JpegDecodeTest, AReducedOnlyDecodeOfASmallStreamIsNothing) {
  const QByteArray jpeg = jpegOf(scene(127, 90, true), false);
  EXPECT_FALSE(decodeJpeg(jpeg, {.atLeast = kEdge, .reducedOnly = true}));
  const auto rgba = decodeJpeg(jpeg, {.atLeast = 60, .reducedOnly = true, .rgba = true});
  ASSERT_TRUE(rgba);
  EXPECT_EQ(std::tuple(rgba->width, rgba->height, rgba->channels), std::tuple(64, 45, 4));
  for (std::size_t i = 3; i < rgba->pixels.size(); i += 4) ASSERT_EQ(rgba->pixels[i], 255);
}

}  // namespace
}  // namespace qiv
