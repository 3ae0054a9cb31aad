/*
 * Feeds PNG bytes from several encoders to readGray16Png and decodeRaster and compares the 16-bit
 * samples that come out with those that went in. pngFilm makes the samples; the app's encoder,
 * Qt's writer or handWritten turns them into a file, and the last can also write files the reader
 * has to refuse. Qt's own decoder serves as referee: it confirms that a good file holds the film,
 * and for a refused one it says what decodeRaster should still manage. The last test cuts short
 * and flips bytes of a small file to see that the reader neither crashes nor returns wrong
 * samples.
 */
#include "core/imaging/gray16_png.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <cstdlib>
#include <cstring>

namespace qiv {
namespace {

struct PngFilm {
  int width;
  int height;
  std::vector<std::uint16_t> samples;
};

// Sensor-like samples over the whole 16-bit range: gradients, noise and
// runs of one value, so that every filter has something to undo.
PngFilm pngFilm(int width, int height) {
  PngFilm f{width, height, std::vector<std::uint16_t>(std::size_t(width) * height)};
  std::uint32_t noise = 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The seed is fixed and the unsigned product wraps, so the film is the same on each run.
      noise = noise * 1103515245u + 12345u;
      const int base = (x * 211 + y * 97) % 60000;
      // The sum stays within 16 bits: base is at most 59999 and the noise at most 2999, which
      // makes 62998. Each 17th column holds 4096 throughout, so filter 2 leaves zeros there below
      // the first row.
      f.samples[std::size_t(y) * width + x] = std::uint16_t(x % 17 == 0 ? 4096 : base + int(noise >> 20) % 3000);
    }
  return f;
}

QImage grey16ImageOf(const PngFilm& f) {
  QImage image(f.width, f.height, QImage::Format_Grayscale16);
  for (int y = 0; y < f.height; ++y)
    std::memcpy(image.scanLine(y), f.samples.data() + std::size_t(y) * f.width, std::size_t(f.width) * 2);
  return image;
}

QByteArray qtPng(const PngFilm& f, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(quality);
  // EXPECT, as an ASSERT can only stand in a function returning void.
  EXPECT_TRUE(writer.write(grey16ImageOf(f)));
  return bytes;
}

// The length counts the data alone, while the checksum covers the type and the data. Both are
// stored big-endian.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
  char length[4];
  qToBigEndian<quint32>(quint32(data.size()), length);
  png.append(length, 4);
  const QByteArray body = QByteArray(type, 4) + data;
  png.append(body);
  char crc[4];
  qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
  png.append(crc, 4);
}

QByteArray ihdr(const PngFilm& f, int depth, int colourType) {
  // The last three bytes stay zero: deflate, the standard filter set, no interlacing.
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(quint32(f.width), header.data());
  qToBigEndian<quint32>(quint32(f.height), header.data() + 4);
  header[8] = char(depth);
  header[9] = char(colourType);
  return header;
}

// Picks whichever of left, up and upper left lies nearest to a + b - c; ties go to a, then b. With
// a=12, b=9, c=10 the estimate is 11, a and c are both 1 away, and a wins. Another tie order would
// give bytes that a standard reader undoes wrongly.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

struct Written {
  // Row y gets filter filters[y % size], as an encoder choosing per row does.
  std::vector<int> filters;
  // Deflate level; the stream is split into IDAT chunks of this many bytes.
  int level = 6;
  // Large enough by default to keep these small streams in a single chunk.
  int idatSize = 1 << 30;
  // Chunks before the image data, and what follows its stream.
  QByteArray before = {};
  // Appended after compression and before the split, so these bytes lie inside the IDAT data and
  // its checksum covers them.
  QByteArray afterStream = {};
  // The height the header gives, when not the film's own.
  int declaredHeight = 0;
};

// A 16-bit grey PNG written here, filter by filter, independent of the
// reader's code.
QByteArray handWritten(const PngFilm& f, const Written& how) {
  const std::size_t size = std::size_t(f.width) * 2;
  std::vector<std::uint8_t> plain(size * f.height);
  // Big-endian before filtering, since PNG filters work on the stored bytes and not on whole
  // samples.
  for (std::size_t i = 0; i < f.samples.size(); ++i) qToBigEndian<quint16>(f.samples[i], plain.data() + 2 * i);
  QByteArray raw;
  for (int y = 0; y < f.height; ++y) {
    const int filter = how.filters[std::size_t(y) % how.filters.size()];
    raw.append(char(filter));
    const std::uint8_t* row = plain.data() + size * y;
    const std::uint8_t* up = y > 0 ? row - size : nullptr;
    for (std::size_t i = 0; i < size; ++i) {
      // The left neighbour is two bytes back, the same half of the previous sample. Neighbours
      // outside the picture count as 0, and the prediction reads the unfiltered bytes.
      const int a = i >= 2 ? row[i - 2] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= 2 ? up[i - 2] : 0;
      // A number outside 1 to 4 predicts 0, so filter 5 writes plain bytes under a filter type PNG
      // does not define.
      const int predicted = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? paeth(a, b, c)
                                          : 0;
      // The difference wraps modulo 256: 5 predicted as 10 is stored as 251, and adding 10 brings
      // back 5.
      raw.append(char(std::uint8_t(row[i] - predicted)));
    }
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  QByteArray stream(qsizetype(packedSize), '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), how.level),
            Z_OK);
  // compress2 has replaced the upper bound in packedSize with the real length; the unused tail
  // must go before anything is appended.
  stream.resize(qsizetype(packedSize));
  stream.append(how.afterStream);

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  PngFilm declared = f;
  // Only the header changes; the stream still carries all the film's rows.
  if (how.declaredHeight > 0) declared.height = how.declaredHeight;
  appendChunk(png, "IHDR", ihdr(declared, 16, 0));
  png.append(how.before);
  for (qsizetype at = 0; at < stream.size(); at += how.idatSize) appendChunk(png, "IDAT", stream.mid(at, how.idatSize));
  appendChunk(png, "IEND", {});
  return png;
}

// The row callback gets a bare pointer, so it relies on the width stored by the size callback,
// which has to come first. Rows collected before a failure are dropped with the nullopt.
std::optional<std::vector<std::uint16_t>> readRows(const QByteArray& png) {
  std::vector<std::uint16_t> samples;
  int width = 0;
  const bool read = readGray16Png(
      png,
      [&](int w, int h) {
        width = w;
        samples.reserve(std::size_t(w) * h);
        return true;
      },
      [&](const std::uint16_t* row) { samples.insert(samples.end(), row, row + width); });
  if (!read) return std::nullopt;
  return samples;
}

std::vector<std::uint16_t> qtSamples(const QByteArray& png) {
  const QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale16);
  std::vector<std::uint16_t> samples;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
    samples.insert(samples.end(), line, line + image.width());
  }
  return samples;
}

TEST(Gray16PngTest, ReadsEveryFilterDeflateLevelAndChunkingAsTheImageLibraryDoes) {
  // Unpacked, this film is 213 rows of 603 bytes, 128439 in all. A stored deflate block holds at
  // most 65535, so a stored stream needs several, and a full first one would end inside a row.
  const PngFilm wide = pngFilm(301, 213);
  const PngFilm narrow = pngFilm(1, 40);
  const PngFilm one = pngFilm(7, 1);
  const struct {
    const char* name;
    const PngFilm& film;
    QByteArray png;
  } cases[] = {
      {"the app's own PNG, rows across stored blocks", wide, encodeGray16Png(wide.samples.data(), 301, 213)},
      {"the app's own PNG, one sample wide", narrow, encodeGray16Png(narrow.samples.data(), 1, 40)},
      {"the app's own PNG, one row", one, encodeGray16Png(one.samples.data(), 7, 1)},
      {"the image library's default (its own filters, 8 KB chunks)", wide, qtPng(wide, -1)},
      {"the image library's stored", wide, qtPng(wide, 100)},
      {"none", wide, handWritten(wide, {{0}})},
      {"sub", wide, handWritten(wide, {{1}})},
      {"up", wide, handWritten(wide, {{2}})},
      {"average", wide, handWritten(wide, {{3}})},
      {"paeth", wide, handWritten(wide, {{4}})},
      {"every filter in turn, one sample wide", narrow, handWritten(narrow, {{4, 3, 2, 1, 0}})},
      {"every filter in turn, best compression in 1-byte chunks", wide,
       handWritten(wide, {.filters = {3, 1, 4, 0, 2}, .level = 9, .idatSize = 1})},
      {"ancillary chunks before the data", wide,
       handWritten(wide, {.filters = {1},
                          .before =
                              [] {
                                QByteArray chunks;
                                // The explicit length is needed: the data starts with zero bytes,
                                // at which a plain C string would end.
                                appendChunk(chunks, "gAMA", QByteArray("\0\0\xb1\x8f", 4));
                                appendChunk(chunks, "sBIT", QByteArray("\x0c", 1));
                                return chunks;
                              }()})},
      {"bytes after the stream's end", wide, handWritten(wide, {.filters = {2}, .afterStream = QByteArray(3, 'x')})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(qtSamples(c.png), c.film.samples);  // the PNG itself is right
    const auto samples = readRows(c.png);
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, c.film.samples);
    // The cast fails for an 8-bit raster, so this also shows that the general entry point kept the
    // full depth.
    const auto decoded = std::dynamic_pointer_cast<const Gray16Raster>(decodeRaster(c.png));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->values(), c.film.samples);
    EXPECT_EQ(std::pair(decoded->width(), decoded->height()), std::pair(c.film.width, c.film.height));
  }
}

TEST(Gray16PngTest, LeavesOtherAndDamagedPicturesToTheImageLibrary) {
  const PngFilm f = pngFilm(40, 30);
  const QByteArray good = handWritten(f, {{4, 1}});
  QByteArray badIdatCrc = good;
  // Four bytes of type and six of data are skipped, so the flip falls inside the compressed stream
  // and the chunk's checksum no longer fits.
  badIdatCrc[badIdatCrc.indexOf("IDAT") + 10] = char(badIdatCrc[badIdatCrc.indexOf("IDAT") + 10] ^ 0x01);
  QByteArray badAdler = encodeGray16Png(f.samples.data(), f.width, f.height);
  // Counting back from the IEND type: four bytes of its length, four of the previous chunk's
  // checksum, then that chunk's last data byte, where a zlib stream ends its Adler-32.
  badAdler[badAdler.indexOf("IEND") - 9] = char(badAdler[badAdler.indexOf("IEND") - 9] ^ 0x01);
  const QByteArray grey8 = [&] {
    QImage image(f.width, f.height, QImage::Format_Grayscale8);
    image.fill(9);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }();
  QByteArray transparent;
  // For a grey PNG this names one sample value, here 9, as transparent, which plain grey samples
  // cannot express.
  appendChunk(transparent, "tRNS", QByteArray("\0\x09", 2));
  const struct {
    const char* name;
    QByteArray png;
    bool libraryReadsIt;
  } cases[] = {
      {"8-bit grey", grey8, true},
      {"16-bit grey with a transparent grey", handWritten(f, {.filters = {0}, .before = transparent}), true},
      {"a damaged IDAT", badIdatCrc, false},
      {"a wrong stream checksum", badAdler, false},
      {"data after the last row", handWritten(f, {.filters = {2}, .declaredHeight = f.height - 1}), true},
      {"an unknown filter", handWritten(f, {{5}}), false},
      {"cut in the data", good.left(good.size() / 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(readRows(c.png));
    // The general decoder still has its say over each.
    EXPECT_EQ(decodeRaster(c.png) != nullptr, !QImage::fromData(c.png, "PNG").isNull());
    // Pins Qt's own answer, so that the comparison above cannot hold with both decoders wrong in
    // the same way.
    EXPECT_EQ(!QImage::fromData(c.png, "PNG").isNull(), c.libraryReadsIt);
  }
  // A bounded decode below the film's size is the general decoder's.
  int rows = 0;
  // Refusing the size must end the read before any row is delivered.
  EXPECT_FALSE(readGray16Png(
      good, [](int, int) { return false; }, [&](const std::uint16_t*) { ++rows; }));
  EXPECT_EQ(rows, 0);
  const RasterPtr small = decodeRaster(good, 10);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->width(), 10);
}

TEST(Gray16PngTest, SurvivesEveryTruncationAndFlippedByte) {
  const PngFilm f = pngFilm(9, 5);
  const QByteArray png = handWritten(f, {.filters = {4, 3}, .idatSize = 40});
  // Nothing is compared here; each shortened file only has to be read without a crash or a hang.
  for (qsizetype n = 0; n < png.size(); ++n) readRows(png.left(n));
  for (qsizetype i = 0; i < png.size(); ++i)
    for (const int bit : {0x01, 0x80}) {
      // A fresh copy each time, so exactly one bit differs from the good file.
      QByteArray damaged = png;
      damaged[i] = char(damaged[i] ^ bit);
      const auto samples = readRows(damaged);
      // Only a flip the checks do not cover reads, and reads the same samples:
      // one in the end chunk, which is never read.
      if (samples) EXPECT_EQ(*samples, f.samples) << i;
    }
}

}  // namespace
}  // namespace qiv
