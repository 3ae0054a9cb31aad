/*
 * Checks that a film's bytes become a PNG kept under the film's id, and that a failed conversion
 * is remembered in the same way. Converters that count their calls show whether a look ran a
 * conversion or was answered from memory. The last test runs the built-in decoder on a fixture, to
 * PNG and to a 16-bit raster.
 */
#include "data/imaging/dicom_decoder.h"

#include "core/imaging/gray16_raster.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace qiv {
namespace {

TEST(DicomDecoderTest, KeepsEachFilmsPngAndRemembersFailures) {
  int calls = 0;
  DicomDecoder decoder(qint64(1) << 20, [&](const QByteArray& bytes) -> std::optional<QByteArray> {
    ++calls;
    if (bytes == "bad") return std::nullopt;
    if (bytes == "throws") throw std::runtime_error("decoder failed");
    return QByteArray("png of ") + bytes;
  });
  EXPECT_EQ(test::waitFor(decoder.toPng(QStringLiteral("f1"), "one")), QByteArray("png of one"));
  // Every later look is served from the cache, the third as the second.
  for (int look = 0; look < 2; ++look)
    EXPECT_EQ(test::waitFor(decoder.toPng(QStringLiteral("f1"), "changed")), QByteArray("png of one"));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(decoder.cachedBytes(), QByteArray("png of one").size());
  EXPECT_EQ(test::waitFor(decoder.toPng(QStringLiteral("f2"), "bad")), std::nullopt);
  // These bytes would convert, but the failure is remembered by id, whatever bytes come later.
  EXPECT_EQ(test::waitFor(decoder.toPng(QStringLiteral("f2"), "one")), std::nullopt);
  EXPECT_EQ(test::waitFor(decoder.toPng(QStringLiteral("f3"), "throws")), std::nullopt);
  EXPECT_EQ(test::waitFor(decoder.toPng(QStringLiteral("f3"), "one")), std::nullopt);
  EXPECT_EQ(calls, 3);
}

TEST(DicomDecoderTest, DropsTheLeastRecentlyUsedPastItsBudget) {
  int calls = 0;
  // Each PNG takes 100 bytes, so two fit into 250 and a third makes 300, which drops one and
  // leaves 200.
  DicomDecoder decoder(250, [&](const QByteArray& bytes) -> std::optional<QByteArray> {
    ++calls;
    return bytes == "x" ? std::nullopt : std::optional(QByteArray(100, bytes[0]));
  });
  test::waitFor(decoder.toPng(QStringLiteral("a"), "a"));
  test::waitFor(decoder.toPng(QStringLiteral("x"), "x"));
  test::waitFor(decoder.toPng(QStringLiteral("b"), "b"));
  test::waitFor(decoder.toPng(QStringLiteral("a"), "a"));  // a is now the most recent
  test::waitFor(decoder.toPng(QStringLiteral("c"), "c"));  // b goes
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(decoder.cachedBytes(), 200);
  test::waitFor(decoder.toPng(QStringLiteral("a"), "a"));
  // The failure of x is still remembered after an entry was dropped, so it adds no call.
  test::waitFor(decoder.toPng(QStringLiteral("x"), "x"));
  EXPECT_EQ(calls, 4);
  test::waitFor(decoder.toPng(QStringLiteral("b"), "b"));
  EXPECT_EQ(calls, 5);
}

TEST(DicomDecoderTest, DecodesARealFilmToPngAndRaster) {
  QFile file(QDir(test::testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/rle_u12.dcm")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  DicomDecoder decoder;
  const auto png = test::waitFor(decoder.toPng(QStringLiteral("film"), bytes));
  ASSERT_TRUE(png.has_value());
  EXPECT_TRUE(png->startsWith("\x89PNG"));
  const auto raster = std::dynamic_pointer_cast<const Gray16Raster>(test::waitFor(DicomDecoder::toRaster(bytes)));
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(raster->width(), 64);
  int highest = 0;
  // The mask wraps values past 4095, so the peak is not in the last corner: x 63, y 47 gives 4267,
  // which wraps to 171. The highest is 4094, at x 61, y 38.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) highest = std::max(highest, (x * 64 + y * 5) & 0xfff);
  EXPECT_EQ(raster->maxValue(), highest);
  EXPECT_EQ(test::waitFor(DicomDecoder::toRaster("no dicom")), nullptr);
}

}  // namespace
}  // namespace qiv
