/*
 * Checks that picture bytes decode to rasters, go back out as PNG or JPEG, and are judged for
 * type, extension and capture date. Inputs are made on the spot: Qt encodes plain pictures through
 * encoded and gray16, while shared fixtures supply EXIF, TIFF and GIF bytes. Decodes are compared
 * by pixels and by whether the result is a Gray16Raster; a bounded decode is also held against a
 * slow average written out here. Inspection takes the current time as an argument, which fixes its
 * date limits, and tests that depend on the zone set up a DeviceZone before building local times.
 */
#include "core/imaging/image_codec.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_probe.h"
#include "core/utils/image_mime.h"
#include "image_fixtures.h"

#include "../utils/device_zone.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>

namespace qiv {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A format Qt cannot
  // write is reported here by name, and the caller still gets whatever bytes were written.
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

// The sample function gets the row-major index y * w + x, so a test can give a pixel's value as a
// formula of its place in the picture.
QImage gray16(int w, int h, const std::function<std::uint16_t(int)>& sample) {
  QImage image(w, h, QImage::Format_Grayscale16);
  for (int y = 0; y < h; ++y) {
    // Rows must be addressed through scanLine: QImage pads them to 4 bytes, so a row of 5 samples
    // takes 12 bytes, not 10, and one running pointer would drift.
    auto* line = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = sample(y * w + x);
  }
  return image;
}

TEST(ImageCodecTest, SixteenBitGreyKeepsItsDepthWithAWindowLeavingOutTheTails) {
  // 2000 samples 0..1999: the 0.1 % point is the 2nd sample, the 99.9 % the 1998th.
  const auto film = std::dynamic_pointer_cast<const Gray16Raster>(
      decodeRaster(encoded(gray16(50, 40, [](int i) { return std::uint16_t(i * 30); }), "PNG")));
  ASSERT_NE(film, nullptr);
  // The largest sample, 1999 * 30 = 59970, still fits in 16 bits, so no value wraps and the
  // samples stay in rising order.
  EXPECT_EQ(film->values()[1999], 1999 * 30);
  // The window ends are sample values, not positions: the 2nd sample is 1 * 30 = 30 and the 1998th
  // is 1997 * 30 = 59910. The minimum and maximum below still cover the tails.
  EXPECT_EQ(film->windowLow(), 1 * 30);
  EXPECT_EQ(film->windowHigh(), 1997 * 30);
  EXPECT_EQ(film->minValue(), 0);
  EXPECT_EQ(film->maxValue(), 1999 * 30);

  const auto flat = std::dynamic_pointer_cast<const Gray16Raster>(
      decodeRaster(encoded(gray16(5, 5, [](int) { return std::uint16_t(700); }), "PNG")));
  ASSERT_NE(flat, nullptr);
  // With one grey throughout, both window ends would be 700 and the window would have no width, so
  // the full 16-bit range is expected instead. No samples at all give the same range.
  EXPECT_EQ(std::make_pair(flat->windowLow(), flat->windowHigh()), std::make_pair(0, 65535));
  EXPECT_EQ(gray16Window({}), std::make_pair(0, 65535));
}

TEST(ImageCodecTest, OtherPicturesBecomeEightBitRgba) {
  QImage greyAlpha(3, 2, QImage::Format_RGBA64);
  // 16-bit channels come down to 8 bits by dividing by 257 and rounding: 30000 gives 117 and 40000
  // gives 156. The grey is expected as it is, not multiplied by the alpha.
  greyAlpha.fill(QColor::fromRgba64(30000, 30000, 30000, 40000));
  QImage grey8(3, 2, QImage::Format_Grayscale8);
  grey8.fill(90);
  QImage palette(3, 2, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0)});
  // Index 1 is the second colour of the table, so a decoder that passed on the index instead of
  // looking it up would not give {200, 100, 0}.
  palette.fill(1);
  const struct {
    const char* name;
    QByteArray bytes;
    std::vector<std::uint8_t> firstPixel;
  } cases[] = {{"16-bit grey with alpha", encoded(greyAlpha, "PNG"), {117, 117, 117, 156}},
               {"8-bit grey", encoded(grey8, "PNG"), {90, 90, 90, 255}},
               {"palette", encoded(palette, "PNG"), {200, 100, 0, 255}},
               {"animated GIF, first frame", twoFrameGif(), {255, 255, 255, 255}},
               {"BMP", encoded(palette, "BMP"), {200, 100, 0, 255}},
               {"TIFF", tiffWithDates(nullptr, nullptr), {10, 10, 10, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decodeRaster(c.bytes);
    ASSERT_NE(r, nullptr);
    // Grey at 16 bits is not enough for a Gray16Raster: the first case has that depth, but its
    // alpha sends it down the RGBA path.
    EXPECT_EQ(dynamic_cast<const Gray16Raster*>(r.get()), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(r->rgba().begin(), r->rgba().begin() + 4), c.firstPixel);
  }
  // The GIF really holds two frames.
  QBuffer gif;
  gif.setData(twoFrameGif());
  EXPECT_EQ(QImageReader(&gif).imageCount(), 2);

  EXPECT_EQ(decodeRaster({}), nullptr);
  EXPECT_EQ(decodeRaster("not a picture"), nullptr);
}

// Box averages of an RGBA raster, one output pixel at a time: what the fast
// averaging must give.
std::vector<std::uint8_t> plainBoxAverage(const RgbaRaster& whole, int w2, int h2) {
  const int w = whole.width(), h = whole.height();
  // Gives the half-open range of source pixels behind output pixel i. For 301 pixels reduced to
  // 64, i = 0 covers [0, 4) and i = 1 covers [4, 9), so neighbouring blocks meet without gap or
  // overlap.
  const auto block = [](int source, int target, int i) {
    const int begin = int(std::floor(double(source) * i / target));
    // A block is at least one pixel wide. Without that, a target larger than the source could give
    // an empty block and a division by zero below.
    return std::pair(begin, std::max(int(std::floor(double(source) * (i + 1) / target)), begin + 1));
  };
  std::vector<std::uint8_t> out;
  for (int i = 0; i < h2; ++i)
    for (int j = 0; j < w2; ++j) {
      const auto [y0, y1] = block(h, h2, i);
      const auto [x0, x1] = block(w, w2, j);
      for (int c = 0; c < 4; ++c) {
        std::uint64_t sum = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) sum += whole.rgba()[(std::size_t(y) * w + x) * 4 + c];
        // Integer division drops the remainder: a sum of 10 over 4 pixels gives 2, not 3. The fast
        // averaging has to round down in the same way, as the results are compared byte for byte.
        out.push_back(std::uint8_t(sum / (std::uint64_t(y1 - y0) * (x1 - x0))));
      }
    }
  return out;
}

TEST(ImageCodecTest, ABoundedDecodeHasThePixelsOfTheFullPictureScaledDown) {
  QImage grey8(301, 213, QImage::Format_Grayscale8);
  QImage colour(301, 213, QImage::Format_ARGB32);
  for (int y = 0; y < grey8.height(); ++y)
    for (int x = 0; x < grey8.width(); ++x) {
      // The grey pattern changes at each pixel and wraps at 256, so a block shifted by one row or
      // column is likely to change the averages.
      grey8.scanLine(y)[x] = uchar((x * 7 + y * 3) % 256);
      // Alpha runs from 128 to 255, so no pixel is fully transparent and its colour stays
      // meaningful.
      colour.setPixel(x, y, qRgba((x * 5) % 256, (y * 11) % 256, (x + y) % 256, 128 + (x % 128)));
    }
  // The sizes sit around the edges of scaling: 301 is under 2 * 160, so halving it would fall
  // below that bound; 400 is above the picture; 0 means no bound. In the tall case a single column
  // of 140000 samples of at least 65000 adds up to 9.1 billion, while 32 bits hold about 4.29
  // billion.
  const struct {
    const char* name;
    QByteArray bytes;
    int maxSide;
  } cases[] = {{"8-bit grey PNG", encoded(grey8, "PNG"), 64},
               {"grey JPEG under twice the bound", encoded(grey8, "JPEG"), 160},
               {"colour PNG with alpha", encoded(colour, "PNG"), 97},
               {"16-bit grey PNG", encoded(gray16(301, 213, [](int i) { return std::uint16_t(i * 13); }), "PNG"), 50},
               {"16-bit grey PNG, one block taller than 32-bit sums of bright samples hold",
                encoded(gray16(2, 140000, [](int i) { return std::uint16_t(65000 + i % 500); }), "PNG"), 1},
               {"bound above the picture", encoded(grey8, "PNG"), 400},
               {"no bound", encoded(colour, "PNG"), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RasterPtr whole = decodeRaster(c.bytes);
    const RasterPtr bounded = decodeRaster(c.bytes, c.maxSide);
    ASSERT_TRUE(whole && bounded);
    // A bound of 0 asks for the picture at full size, so the whole raster is itself the expected
    // result.
    const RasterPtr expected = c.maxSide > 0 ? whole->downscaled(c.maxSide) : whole;
    EXPECT_EQ(std::pair(bounded->width(), bounded->height()), std::pair(expected->width(), expected->height()));
    EXPECT_EQ(bounded->rgba(), expected->rgba());
    // The plain average is asserted for RGBA rasters alone. 16-bit films are compared by their own
    // values further down.
    if (!dynamic_cast<const Gray16Raster*>(whole.get()))
      EXPECT_EQ(bounded->rgba(), plainBoxAverage(*whole, expected->width(), expected->height()));
    const auto* boundedFilm = dynamic_cast<const Gray16Raster*>(bounded.get());
    const auto* expectedFilm = dynamic_cast<const Gray16Raster*>(expected.get());
    // A bound must not cost a 16-bit film its depth, nor turn an 8-bit picture into a film.
    EXPECT_EQ(boundedFilm != nullptr, dynamic_cast<const Gray16Raster*>(whole.get()) != nullptr);
    if (boundedFilm && expectedFilm) EXPECT_EQ(boundedFilm->values(), expectedFilm->values());
  }
  EXPECT_EQ(decodeRaster("not a picture", 64), nullptr);
}

TEST(ImageCodecTest, EncodesPngAndJpeg) {
  std::vector<std::uint8_t> rgba(6 * 4 * 4);
  // Alpha bytes sit at odd indexes, and an odd number times 7 stays odd even after wrapping at
  // 256, so no pixel has alpha 0. That lets PNG be compared byte for byte.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 7);
  const auto raster = RgbaRaster::make(6, 4, rgba);
  const QByteArray png = encodeRasterPng(*raster);
  EXPECT_EQ(imageMimeFor(png), QStringLiteral("image/png"));
  EXPECT_EQ(decodeRaster(png)->rgba(), rgba);
  const QByteArray jpeg = encodeRasterJpeg(*raster);
  EXPECT_EQ(imageMimeFor(jpeg), QStringLiteral("image/jpeg"));
  // JPEG is lossy and has no alpha channel, so the way back is checked by size and not by pixels.
  const auto back = decodeRaster(jpeg);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width(), 6);
  EXPECT_EQ(back->height(), 4);
}

TEST(ImageMimeTest, NamesTheSignature) {
  // Lengths are given where a signature holds a NUL, since a plain literal would stop there:
  // "MM\x00\x2a" would shrink to two bytes. Cutting one byte off a PNG, WebP or TIFF signature, or
  // passing no bytes, gives the fallback image/jpeg.
  const struct {
    QByteArray bytes;
    const char* mime;
  } cases[] = {{QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png"},
               {QByteArray("\x89PNG\r\n\x1a", 7), "image/jpeg"},
               {QByteArray("\xff\xd8\xff", 3), "image/jpeg"},
               {"GIF89a", "image/gif"},
               {"RIFF0000WEBP", "image/webp"},
               {"RIFF0000WEB", "image/jpeg"},
               {"BM", "image/bmp"},
               {QByteArray("II\x2a\x00", 4), "image/tiff"},
               {QByteArray("MM\x00\x2a", 4), "image/tiff"},
               {QByteArray("MM\x00", 3), "image/jpeg"},
               {{}, "image/jpeg"}};
  // Bytes are printed as hex because several signatures hold NULs and control characters.
  for (const auto& c : cases) EXPECT_EQ(imageMimeFor(c.bytes), QString::fromLatin1(c.mime)) << c.bytes.toHex().data();
}

TEST(ImageInspectionTest, TellsHeicApartFromOtherContainers) {
  const auto now = DateTime::local(2025, 6, 1);
  for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"}) {
    // The brand starts at byte 8, after a 4-byte box length and "ftyp". The literal is split
    // because "\x18f" would be read as one hex escape, and the length of 8 keeps the leading NULs.
    EXPECT_EQ(inspectImageBytes(QByteArray("\0\0\0\x18"
                                           "ftyp",
                                           8) +
                                    brand,
                                now)
                  .verdict,
              ImageVerdict::heic)
        << brand;
  }
  // AVIF uses the same container as HEIC, so finding "ftyp" is not enough: the brand decides.
  EXPECT_EQ(inspectImageBytes(QByteArray("\0\0\0\x18"
                                         "ftypavif",
                                         12),
                              now)
                .verdict,
            ImageVerdict::unreadable);
  EXPECT_EQ(inspectImageBytes({}, now).verdict, ImageVerdict::unreadable);
  EXPECT_EQ(inspectImageBytes("plain text, no picture", now).verdict, ImageVerdict::unreadable);
  // A known signature whose header says nothing usable.
  EXPECT_EQ(inspectImageBytes(QByteArray("\x89PNG\r\n\x1a\n", 8), now).verdict, ImageVerdict::unreadable);
}

TEST(ImageInspectionTest, ExtensionsAndCaptureDates) {
  const char* zones[] = {"Asia/Tehran", "Europe/London", "UTC"};
  for (const char* zone : zones) {
    // Must come before the local times below, including those in the table: EXIF dates without an
    // offset are wall times in the device's zone.
    DeviceZone device(zone);
    SCOPED_TRACE(zone);
    const auto now = DateTime::local(2025, 6, 1, 12);
    const auto when = DateTime::local(2024, 3, 5, 14, 22, 10);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The date fields carry different years, so taking the wrong one shows at once. The order
    // expected is original, digitized, then the image directory, with a blank field passed over. A
    // date before 1990 or two days ahead counts as none.
    const struct {
      const char* name;
      QByteArray bytes;
      const char* extension;
      std::optional<DateTime> takenAt;
    } cases[] = {
        {"original", jpegWithExif("2024:03:05 14:22:10", "2023:01:01 00:00:00", "2022:01:01 00:00:00"), "jpg", when},
        {"blank original, digitized", jpegWithExif("", "2024:03:05 14:22:10", "2022:01:01 00:00:00"), "jpg", when},
        {"image directory only", jpegWithExif(nullptr, nullptr, "2024-03-05T14:22:10"), "jpg", when},
        {"1989", jpegWithExif("1989:12:31 23:00:00", nullptr, nullptr), "jpg", std::nullopt},
        {"two days ahead", jpegWithExif("2025:06:03 12:00:00", nullptr, nullptr), "jpg", std::nullopt},
        {"no EXIF", encoded(picture, "JPEG"), "jpg", std::nullopt},
        {"TIFF EXIF original", tiffWithDates("2022:01:01 00:00:00", "2024:03:05 14:22:10"), "tif", when},
        {"TIFF date only", tiffWithDates("2024:03:05 14:22:10", nullptr), "tif", when},
        {"PNG", encoded(picture, "PNG"), "png", std::nullopt},
        {"BMP", encoded(picture, "BMP"), "bmp", std::nullopt},
        {"GIF", twoFrameGif(), "gif", std::nullopt},
        {"WebP", encoded(picture, "WEBP"), "webp", std::nullopt},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto inspection = inspectImageBytes(c.bytes, now);
      // A date that is refused does not spoil the picture: the verdict stays ok and only takenAt
      // is empty.
      EXPECT_EQ(inspection.verdict, ImageVerdict::ok);
      EXPECT_EQ(inspection.extension, QString::fromLatin1(c.extension));
      EXPECT_EQ(inspection.takenAt, c.takenAt);
    }
  }
}

TEST(ImageInspectionTest, ParsesExifDates) {
  for (const char* zone : {"Asia/Tehran", "UTC"}) {
    DeviceZone device(zone);
    SCOPED_TRACE(zone);
    const auto now = DateTime::local(2025, 6, 1);
    // Builds the expected moment for texts with an offset: 14:22 at +03:30 is 10:52 UTC, and 14:22
    // at -05:00 is 19:22 UTC. Fractions of a second are dropped, so the seconds stay at 10.
    const auto utc = [](int hour, int minute) { return DateTime::utc(2024, 3, 5, hour, minute, 10).toLocal(); };
    // Impossible dates such as 30 February are refused, not rolled over into March, while an
    // impossible offset is ignored and the time read as local. The accepted range runs from the
    // start of 1990 to one day after now, both ends included: with now at midnight on 1 June,
    // 00:00:00 on 2 June passes and 00:00:01 does not.
    const struct {
      const char* text;
      std::optional<DateTime> expected;
    } cases[] = {
        {"2024:03:05 14:22:10", DateTime::local(2024, 3, 5, 14, 22, 10)},
        {"  2024-03-05T14:22:10  ", DateTime::local(2024, 3, 5, 14, 22, 10)},
        {"2024:03:05 14:22:10.123+03:30", utc(10, 52)},
        {"2024:03:05 14:22:10Z", utc(14, 22)},
        {"2024-03-05T14:22:10.5z", utc(14, 22)},
        {"2024:03:05 14:22:10 -05:00", utc(19, 22)},
        {"2024:03:05 14:22:10+0330", utc(10, 52)},
        {"2024:03:05 14:22:10 +99:00", DateTime::local(2024, 3, 5, 14, 22, 10)},  // no such offset
        {"2024:02:30 10:00:00", std::nullopt},
        {"2024:02:30 10:00:00Z", std::nullopt},
        {"2024:13:01 10:00:00", std::nullopt},
        {"2024:03:05", std::nullopt},
        {"", std::nullopt},
        {"    :  :     :  :  ", std::nullopt},
        {"1990:01:01 00:00:00", DateTime::local(1990, 1, 1)},
        {"1989:12:31 23:59:59", std::nullopt},
        {"2025:06:02 00:00:00", DateTime::local(2025, 6, 2)},
        {"2025:06:02 00:00:01", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseExifDate(QString::fromLatin1(c.text), now), c.expected) << c.text;
  }

  DeviceZone device("Asia/Tehran");
  const auto now = DateTime::local(2025, 6, 1);
  // Tehran skipped 00:00-01:00 on 22 March 2021: the wall time moves forward
  // into the same day.
  const auto gap = parseExifDate(QStringLiteral("2021:03:22 00:30:00"), now);
  ASSERT_TRUE(gap.has_value());
  // Day and month are checked, not the hour, so the test leaves open how far the time moves
  // forward.
  EXPECT_EQ(gap->day(), 22);
  EXPECT_EQ(gap->month(), 3);
}

// Damaged files of every kind give an answer, never a crash or a read past
// the bytes (the sanitizer build runs this).
TEST(ImageInspectionTest, SurvivesEveryTruncationAndFlippedByte) {
  QImage picture(6, 5, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  // Small fixtures keep this affordable: the work grows with the square of the size, since each
  // byte position costs a cut copy and a full copy.
  const QByteArray fixtures[] = {jpegWithExif("2024:03:05 14:22:10", "2024:03:05 14:22:10", "2024:03:05 14:22:10"),
                                 tiffWithDates("2024:03:05 14:22:10", "2024:03:05 14:22:10"), encoded(picture, "PNG")};
  const auto now = DateTime::local(2025, 6, 1);
  for (const QByteArray& fixture : fixtures) {
    for (qsizetype n = 0; n < fixture.size(); ++n) {
      const QByteArray cut = fixture.left(n);
      // Results of cut files are not checked, because a file missing just its last bytes may still
      // be readable.
      inspectImageBytes(cut, now);
      decodeRaster(cut);
      QByteArray flipped = fixture;
      flipped[n] = char(flipped[n] ^ 0xff);
      const auto inspection = inspectImageBytes(flipped, now);
      // A flipped byte may leave the picture readable, so the verdict is left open. What must hold
      // is that a picture not judged ok carries no extension.
      if (inspection.verdict != ImageVerdict::ok) EXPECT_FALSE(inspection.extension.has_value());
      decodeRaster(flipped);
    }
  }
}

}  // namespace
}  // namespace qiv
