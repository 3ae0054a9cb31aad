/*
 * These tests run the DICOM reader end to end: bytes are parsed into a DicomDataset,
 * readDicomHeader draws the patient, date and pixel facts from it, and decodeDicomImage turns its
 * pixel element into a gray or RGB picture. Fixture files on disk cover the real encodings, while
 * the Bytes writer builds small data sets by hand for edge cases that a file would hide. Further
 * tests cover date parsing, patient matching and RLE segments without any file, feed damaged
 * copies of fixtures through the same path, and compare decoded films with DCMTK's tools. The ramp
 * helpers and the W and H constants describe the test picture, so they have to agree with the
 * fixture files.
 */
#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_header.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/imaging/dicom/dicom_rle.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"

#include "../utils/device_zone.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

namespace qiv {
namespace {

// A file that can't be opened marks the test as failed but doesn't stop it: the caller gets an
// empty array and carries on to its own assertions.
QByteArray fixture(const QString& name) {
  QFile file(QDir(test::testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/") + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

// Each fixture that decodes to a picture must have exactly this size; the expected pixel positions
// below are computed from it too.
constexpr int W = 64, H = 48;
// The mask keeps the ramp in 12 bits and makes it wrap near the right edge: at (63, 47) the sum is
// 4032 + 235 = 4267, which becomes 171. A decoder that clamps at 4095 instead of keeping the
// stored bits would show up there.
std::uint16_t ramp12(int x, int y) { return std::uint16_t((x * 64 + y * 5) & 0xfff); }

// Says which buffer the decoded image must fill and how closely it is checked. The ramp and Mono1
// kinds compare pixel values, the two "Any" kinds ask just for the buffer to exist, and none means
// that decoding must give no picture.
enum class Kind { gray16Ramp, gray8Mono1, rgbRamp, rgbAny, gray8Any, none };

// support is checked against the header and kind against the decoder, so the two have to reach the
// same verdict on a file independently.
struct FixtureCase {
  const char* file;
  const char* syntax;
  DicomPixelSupport support;
  Kind kind;
};

// Rows marked unsupported or noImage carry Kind::none and the supported ones carry a picture kind.
// A new row has to keep that pairing, or the loop below would look for pixels in a film that has
// none.
const FixtureCase kFixtures[] = {
    {"native_u12_hb11.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"native_u12_hb15.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"native_s12.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"implicit_u12.dcm", "1.2.840.10008.1.2", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"big_u12.dcm", "1.2.840.10008.1.2.2", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"deflated_u12.dcm", "1.2.840.10008.1.2.1.99", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"bare_u12.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"undefined_lengths_u12.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"rle_u12.dcm", "1.2.840.10008.1.2.5", DicomPixelSupport::supported, Kind::gray16Ramp},
    {"native_mono1_u8.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::gray8Mono1},
    {"rle_mono1_u8.dcm", "1.2.840.10008.1.2.5", DicomPixelSupport::supported, Kind::gray8Mono1},
    {"native_rgb.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::rgbRamp},
    {"native_rgb_planar.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::rgbRamp},
    {"rle_rgb.dcm", "1.2.840.10008.1.2.5", DicomPixelSupport::supported, Kind::rgbRamp},
    {"native_ybr_full.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::rgbAny},
    {"palette_u8.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::rgbAny},
    {"jpeg_baseline_u8.dcm", "1.2.840.10008.1.2.4.50", DicomPixelSupport::supported, Kind::gray8Any},
    {"jpeg_baseline_rgb.dcm", "1.2.840.10008.1.2.4.50", DicomPixelSupport::supported, Kind::rgbAny},
    {"jpeg_extended_u12.dcm", "1.2.840.10008.1.2.4.51", DicomPixelSupport::unsupported, Kind::none},
    {"jpeg_lossless_u12.dcm", "1.2.840.10008.1.2.4.57", DicomPixelSupport::unsupported, Kind::none},
    {"jpegls_u12.dcm", "1.2.840.10008.1.2.4.80", DicomPixelSupport::unsupported, Kind::none},
    {"bmp_persian_name.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::supported, Kind::rgbAny},
    {"dicomdir.dcm", "1.2.840.10008.1.2.1", DicomPixelSupport::noImage, Kind::none},
};

// An ASSERT here leaves the whole test, so the first fixture that fails one hides the rows after
// it; the trace names the file that was being read.
TEST(DicomFixturesTest, EveryEncodingReadsAndDecodes) {
  for (const auto& c : kFixtures) {
    SCOPED_TRACE(c.file);
    const QByteArray bytes = fixture(QString::fromLatin1(c.file));
    const auto set = DicomDataset::parse(bytes);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->transferSyntax(), QString::fromLatin1(c.syntax));
    const auto header = readDicomHeader(*set);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->pixelSupport, c.support);
    const auto image = decodeDicomImage(*set);
    // The header was already required to be readable above, so a film whose pixels can't be shown
    // still gives its facts. Both ways to a picture must refuse it, and the rest of the loop body,
    // which needs pixels, is skipped.
    if (c.kind == Kind::none) {
      EXPECT_FALSE(image.has_value());
      EXPECT_FALSE(dicomToPng(bytes).has_value());
      continue;
    }
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, W);
    EXPECT_EQ(image->height, H);
    switch (c.kind) {
      // Whatever the byte order, sign, stored bits or compression of the file, the decoder must
      // arrive at the same unsigned ramp, so the entire buffer is compared in row order.
      case Kind::gray16Ramp: {
        ASSERT_TRUE(image->gray16.has_value());
        std::vector<std::uint16_t> expected;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) expected.push_back(ramp12(x, y));
        EXPECT_EQ(*image->gray16, expected);
        break;
      }
      case Kind::gray8Mono1: {
        ASSERT_TRUE(image->gray8.has_value());
        // Mono1 means that the lowest stored value is the brightest, so the decoder has to invert:
        // a stored 0 at the first pixel comes out as 255.
        EXPECT_EQ((*image->gray8)[0], 255);
        // Index 131 is the pixel at x = 3, y = 2. Its stored value is 3 * 4 + 2 = 14, so the
        // inverted result is 241.
        EXPECT_EQ((*image->gray8)[W * 2 + 3], 255 - ((3 * 4 + 2) & 0xff));
        break;
      }
      case Kind::rgbRamp: {
        ASSERT_TRUE(image->rgb.has_value());
        // The output is interleaved RGB even when the file stores its colours plane by plane. The
        // pixel at x = 5, y = 7 is number 453, so its red starts at 1359 and the triple there is
        // 20, 35, 12.
        const std::size_t at = std::size_t(7 * W + 5) * 3;
        EXPECT_EQ((*image->rgb)[at], 5 * 4);
        EXPECT_EQ((*image->rgb)[at + 1], 7 * 5);
        EXPECT_EQ((*image->rgb)[at + 2], 12);
        break;
      }
      case Kind::rgbAny: EXPECT_TRUE(image->rgb.has_value()); break;
      case Kind::gray8Any: EXPECT_TRUE(image->gray8.has_value()); break;
      case Kind::none: break;
    }
    // What the renderer is handed straight from the pixels is what decoding
    // the film's PNG gives, window included.
    const QByteArray png = image->toPng();
    const auto fromPng = decodeRaster(png);
    const auto direct = image->toRaster();
    ASSERT_NE(fromPng, nullptr);
    ASSERT_NE(direct, nullptr);
    // The rgba comparison covers what is displayed. For 16-bit films that isn't enough, since
    // different gray values can fall on the same displayed level, so the values and the window are
    // compared separately below.
    EXPECT_EQ(direct->rgba(), fromPng->rgba());
    const auto* g1 = dynamic_cast<const Gray16Raster*>(direct.get());
    const auto* g2 = dynamic_cast<const Gray16Raster*>(fromPng.get());
    // Both paths must agree on whether the film is a 16-bit raster. Once they do, testing g1 alone
    // is enough before g2 is used.
    ASSERT_EQ(g1 == nullptr, g2 == nullptr);
    if (g1) {
      EXPECT_EQ(g1->values(), g2->values());
      EXPECT_EQ(g1->windowLow(), g2->windowLow());
      EXPECT_EQ(g1->windowHigh(), g2->windowHigh());
    }
    // Leaves a PNG of each decoded film in the build directory to look at. This is no part of the
    // check: if the file can't be opened, the test goes on.
    QFile shot(QDir(test::testBuildDir()).filePath(QStringLiteral("dicom_%1.png").arg(QLatin1String(c.file))));
    if (shot.open(QIODevice::WriteOnly)) shot.write(encodeRasterPng(*direct));
  }
}

TEST(DicomFixturesTest, HeaderFactsOfTheFiles) {
  const auto film = readDicomHeader(fixture(QStringLiteral("native_u12_hb11.dcm")));
  ASSERT_TRUE(film.has_value());
  EXPECT_EQ(film->patientName, QStringLiteral("Doe^John^M"));
  // The stored order is family^given^middle; for display the given name comes first and the middle
  // part is dropped.
  EXPECT_EQ(film->displayPatientName(), QStringLiteral("John Doe"));
  EXPECT_EQ(film->patientId, QStringLiteral("12-345"));
  EXPECT_EQ(film->modality, QStringLiteral("IO"));
  // The backslash is DICOM's separator between values, and the header keeps the two spacings as
  // one raw string.
  EXPECT_EQ(film->pixelSpacing, QStringLiteral("0.0185\\0.0185"));
  EXPECT_EQ(film->birthDate, DateTime::local(1990, 1, 2));
  EXPECT_EQ(film->capturedAt, DateTime::local(2023, 5, 14, 10, 15, 30));

  const auto persian = readDicomHeader(fixture(QStringLiteral("bmp_persian_name.dcm")));
  ASSERT_TRUE(persian.has_value());
  EXPECT_EQ(persian->patientName, QStringLiteral("رضایی^علی"));
  EXPECT_EQ(persian->displayPatientName(), QStringLiteral("علی رضایی"));
  EXPECT_EQ(persian->modality, QStringLiteral("XC"));
  // The patient record is spelled with the Arabic letter yeh, while the file uses the Persian one.
  // The strings therefore differ code point by code point, and the match has to see past that.
  const DicomPatientFacts patient{QStringLiteral("p1"),  DateTime::local(1985, 3, 21),
                                  QStringLiteral("علي"), QStringLiteral("رضايي"),
                                  std::nullopt,          std::nullopt};
  EXPECT_EQ(matchDicomPatient(patient, persian->birthDate, persian->patientId, persian->patientName),
            DicomPatientMatch::same);

  // These two films can't be decoded here, yet the header must still name their compression so
  // that the user can be told why there is no picture.
  const auto jpegLs = readDicomHeader(fixture(QStringLiteral("jpegls_u12.dcm")));
  EXPECT_EQ(jpegLs->compressionLabel(), QStringLiteral("JPEG-LS"));
  EXPECT_EQ(readDicomHeader(fixture(QStringLiteral("jpeg_lossless_u12.dcm")))->compressionLabel(),
            QStringLiteral("JPEG Lossless"));
}

// Native pixels under a compressed syntax, and a syntax relabelled, give no
// picture though their bytes are whole.
TEST(DicomFixturesTest, NativeDataUnderACompressedSyntaxIsNoImage) {
  QByteArray native = fixture(QStringLiteral("native_u12_hb11.dcm"));
  const QByteArray explicitUid("1.2.840.10008.1.2.1", 19);
  // The first occurrence is the one in the meta group, where the transfer syntax is named. The
  // result must be above 0 because a preamble comes before it.
  const qsizetype at = native.indexOf(explicitUid);
  ASSERT_GT(at, 0);
  // "1.2.840.10008.1.2.5" has the same length: the meta group stays whole.
  native.replace(at, 19, QByteArray("1.2.840.10008.1.2.5"));
  const auto set = DicomDataset::parse(native);
  ASSERT_TRUE(set.has_value());
  // Compressed syntaxes keep the data set itself in explicit little endian, so the elements still
  // parse after the swap. What no longer fits is the pixel element, which holds plain bytes where
  // RLE data must come as fragments.
  EXPECT_EQ(readDicomHeader(*set)->pixelSupport, DicomPixelSupport::unsupported);
  EXPECT_FALSE(decodeDicomImage(*set).has_value());
}

// A small writer of explicit little-endian elements for the reader's edge cases.
struct Bytes {
  // The methods return the writer itself so that calls can be chained. Appending to data directly
  // ends a chain, because that returns the byte array, which is why raw values come last in a
  // statement.
  QByteArray data;
  // Group and element are swapped to little endian one by one, not as a single 32-bit number:
  // (7FE0,0010) is written as E0 7F 10 00, while the reader's lookups use the key 0x7FE00010.
  Bytes& tag(quint16 group, quint16 element) {
    char b[4];
    qToLittleEndian<quint16>(group, b);
    qToLittleEndian<quint16>(element, b + 2);
    data.append(b, 4);
    return *this;
  }
  Bytes& u16(quint16 v) {
    char b[2];
    qToLittleEndian<quint16>(v, b);
    data.append(b, 2);
    return *this;
  }
  Bytes& u32(quint32 v) {
    char b[4];
    qToLittleEndian<quint32>(v, b);
    data.append(b, 4);
    return *this;
  }
  // The short form has a 16-bit length, so the value must stay below 64 KiB or the length would be
  // cut. Nothing is padded to an even size; a caller that wants padding writes the space itself.
  Bytes& shortElement(quint16 g, quint16 e, const char* vr, QByteArray value) {
    tag(g, e);
    data.append(vr, 2);
    u16(quint16(value.size()));
    data.append(value);
    return *this;
  }
  // The long form puts two reserved zero bytes after the representation and then a 32-bit length.
  // It writes no value, so a test can declare a length that doesn't match the bytes it appends, or
  // 0xFFFFFFFF for an undefined one.
  Bytes& longHeader(quint16 g, quint16 e, const char* vr, quint32 length) {
    tag(g, e);
    data.append(vr, 2);
    u16(0);
    return u32(length);
  }
  // Items and delimiters carry no representation, even in explicit data: the length follows the
  // tag at once. An item of length 0xFFFFFFFF runs until itemEnd.
  Bytes& item(quint32 length) { return tag(0xFFFE, 0xE000).u32(length); }
  Bytes& itemEnd() { return tag(0xFFFE, 0xE00D).u32(0); }
  Bytes& sequenceEnd() { return tag(0xFFFE, 0xE0DD).u32(0); }
};

TEST(DicomDatasetTest, FindsItsWayIntoTheData) {
  // 131 bytes with "DICM" at 128 are no Part 10 file, and no bare data set.
  QByteArray almost(131, '\0');
  almost.replace(128, 3, "DIC");
  EXPECT_FALSE(DicomDataset::parse(almost).has_value());
  // Four bytes hold a tag but no length, so there isn't even one element to recognise.
  EXPECT_FALSE(DicomDataset::parse(QByteArray("\x10\x00\x10\x00", 4)).has_value());

  // With no preamble and no meta group, the syntax has to be worked out from the first element:
  // here two representation letters follow the tag, which makes it explicit.
  Bytes bare;
  bare.shortElement(0x0008, 0x0060, "CS", "PX").shortElement(0x0010, 0x0010, "PN", "Doe^Jane");
  const auto explicitSet = DicomDataset::parse(bare.data);
  ASSERT_TRUE(explicitSet.has_value());
  EXPECT_EQ(explicitSet->transferSyntax(), QStringLiteral("1.2.840.10008.1.2.1"));
  EXPECT_EQ(explicitSet->string(0x00100010), QStringLiteral("Doe^Jane"));

  // Implicit elements go straight from the tag to a 32-bit length. The one of undefined length
  // stands before the patient id on purpose: the id can be found just if the reader follows the
  // nested delimiters to the right end.
  Bytes implicitData;
  implicitData.tag(0x0008, 0x0060).u32(2).data.append("PX");
  implicitData.tag(0x0028, 0x0010).u32(2).u16(48);
  implicitData.tag(0x0009, 0x1001).u32(2).data.append("ab");
  implicitData.tag(0x0009, 0x1002).u32(0xFFFFFFFF).item(0xFFFFFFFF).itemEnd().sequenceEnd();
  implicitData.tag(0x0010, 0x0020).u32(4).data.append("ID7 ");
  const auto implicitSet = DicomDataset::parse(implicitData.data);
  ASSERT_TRUE(implicitSet.has_value());
  EXPECT_EQ(implicitSet->transferSyntax(), QStringLiteral("1.2.840.10008.1.2"));
  // Implicit data name no representation, so the reader supplies it: US for a tag it knows, UN for
  // a private one, and SQ for a private one of undefined length.
  EXPECT_TRUE(implicitSet->element(0x00280010)->hasVr("US"));
  EXPECT_EQ(implicitSet->integer(0x00280010), 48);
  EXPECT_TRUE(implicitSet->element(0x00091001)->hasVr("UN"));
  EXPECT_TRUE(implicitSet->element(0x00091002)->hasVr("SQ"));
  EXPECT_EQ(implicitSet->string(0x00100020), QStringLiteral("ID7"));
  // Five top-level elements; the item inside the sequence isn't counted.
  EXPECT_EQ(implicitSet->length(), 5);

  // A Part 10 file whose meta group names no transfer syntax is sniffed after it.
  Bytes part10;
  // Neither a group length nor a syntax is given, so the end of the meta group shows just in the
  // change of group number from 0002 to 0008. The meta group is explicit while the data after it
  // are implicit, which means the syntax has to be judged afresh at that point.
  part10.data = QByteArray(128, '\0') + "DICM";
  part10.longHeader(0x0002, 0x0001, "OB", 2).data.append(QByteArray("\0\1", 2));
  part10.tag(0x0008, 0x0060).u32(2).data.append("CT");
  const auto sniffed = DicomDataset::parse(part10.data);
  ASSERT_TRUE(sniffed.has_value());
  EXPECT_EQ(sniffed->transferSyntax(), QStringLiteral("1.2.840.10008.1.2"));
  EXPECT_EQ(sniffed->string(0x00080060), QStringLiteral("CT"));
}

TEST(DicomDatasetTest, StopsAtWhatItCannotReadAndKeepsWhatCameBefore) {
  Bytes unknownVr;
  unknownVr.shortElement(0x0008, 0x0060, "CS", "PX").shortElement(0x0010, 0x0010, "ZZ", "x");
  // ZZ is no known representation, so the form of its length field is unknown and nothing behind
  // it can be located. The element before it is kept.
  EXPECT_EQ(DicomDataset::parse(unknownVr.data)->length(), 1);

  // 33 sequences of undefined length nested inside one another.
  Bytes deep;
  deep.shortElement(0x0008, 0x0060, "CS", "PX");
  // Each round opens a sequence and an item inside the previous one, so the nesting grows by one
  // level per round; the closing loop then has to write as many pairs of delimiters.
  for (int i = 0; i < 33; ++i) deep.longHeader(0x0040, 0x0100, "SQ", 0xFFFFFFFF).item(0xFFFFFFFF);
  for (int i = 0; i < 33; ++i) deep.itemEnd().sequenceEnd();
  deep.shortElement(0x0010, 0x0010, "PN", "After");
  const auto tooDeep = DicomDataset::parse(deep.data);
  ASSERT_TRUE(tooDeep.has_value());
  // Going too deep ends the read altogether: the sequence is dropped and so is the name after it,
  // leaving the modality alone.
  EXPECT_EQ(tooDeep->length(), 1);

  Bytes nested;
  nested.shortElement(0x0008, 0x0060, "CS", "PX");
  // The counterpart to the case above: 31 levels must still be followed to the end, shown by the
  // name after them being read. Together the two tests hold the depth limit between 31 and 33.
  for (int i = 0; i < 31; ++i) nested.longHeader(0x0040, 0x0100, "SQ", 0xFFFFFFFF).item(0xFFFFFFFF);
  for (int i = 0; i < 31; ++i) nested.itemEnd().sequenceEnd();
  nested.shortElement(0x0010, 0x0010, "PN", "After");
  EXPECT_EQ(DicomDataset::parse(nested.data)->string(0x00100010), QStringLiteral("After"));

  // A length near 4 GiB runs past the data: the read ends there.
  Bytes huge;
  // 0xFFFFFFFE is one below the marker for undefined length, so it counts as a real length. Added
  // to a 32-bit position it would wrap round to a small number and seem to fit.
  huge.shortElement(0x0008, 0x0060, "CS", "PX").longHeader(0x0009, 0x0010, "OB", 0xFFFFFFFE).data.append("abc");
  EXPECT_EQ(DicomDataset::parse(huge.data)->length(), 1);
  // Pixel data cut short keeps what arrived.
  Bytes cut;
  // The opposite of the element above, which is dropped: 1000 bytes are declared, four arrive, and
  // those four are kept so that a partly received film isn't lost.
  cut.shortElement(0x0008, 0x0060, "CS", "PX").longHeader(0x7FE0, 0x0010, "OW", 1000).data.append("abcd");
  EXPECT_EQ(DicomDataset::parse(cut.data)->bytes(0x7FE00010)->size(), 4);
}

TEST(DicomDatasetTest, CollectsFragments) {
  Bytes two;
  two.shortElement(0x0008, 0x0060, "CS", "PX").longHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF);
  // The first item of encapsulated pixel data is the offset table, empty here. It must not be
  // counted as a fragment, so three items give two fragments.
  two.item(0).item(4).data.append("abcd");
  two.item(2).data.append("ef");
  two.sequenceEnd();
  const auto set = DicomDataset::parse(two.data);
  ASSERT_TRUE(set.has_value());
  ASSERT_NE(set->element(0x7FE00010), nullptr);
  const auto& fragments = set->element(0x7FE00010)->fragments;
  ASSERT_TRUE(fragments.has_value());
  ASSERT_EQ(fragments->size(), 2u);
  EXPECT_EQ((*fragments)[0], QByteArrayView("abcd"));
  EXPECT_EQ((*fragments)[1], QByteArrayView("ef"));

  // An offset table with nothing behind it gives a list of fragments that is present but empty,
  // which differs from having no list at all. Although the size of 48 rows by 64 columns is
  // stated, the header has to report that there is no image.
  Bytes tableOnly;
  tableOnly.shortElement(0x0008, 0x0060, "CS", "IO")
      .shortElement(0x0028, 0x0010, "US", QByteArray("\x30\0", 2))
      .shortElement(0x0028, 0x0011, "US", QByteArray("\x40\0", 2))
      .longHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF)
      .item(0)
      .sequenceEnd();
  const auto empty = DicomDataset::parse(tableOnly.data);
  ASSERT_TRUE(empty.has_value());
  ASSERT_NE(empty->element(0x7FE00010), nullptr);
  ASSERT_TRUE(empty->element(0x7FE00010)->fragments.has_value());
  EXPECT_TRUE(empty->element(0x7FE00010)->fragments->empty());
  EXPECT_EQ(readDicomHeader(*empty)->pixelSupport, DicomPixelSupport::noImage);
}

TEST(DicomDatasetTest, ReadsNumbersByTheirRepresentation) {
  Bytes b;
  // Binary values are passed with an explicit size because many contain zero bytes, at which a
  // plain C string would end.
  b.shortElement(0x0008, 0x0060, "CS", "IO")
      .shortElement(0x0028, 0x0008, "IS", "512\\256 ")
      .shortElement(0x0028, 0x0030, "DS", "1.5 ")
      .shortElement(0x0028, 0x0031, "UL", QByteArray("\xff\xff\xff\xff", 4))
      .shortElement(0x0028, 0x0032, "SL", QByteArray("\xff\xff\xff\xff", 4))
      .shortElement(0x0028, 0x0033, "SS", QByteArray("\xfe\xff", 2))
      .shortElement(0x0028, 0x0034, "FD", QByteArray("\0\0\0\0\0\0\x04\xc0", 8))
      .shortElement(0x0028, 0x0035, "US", QByteArray("\x01", 1))
      .shortElement(0x0028, 0x0037, "LO", "abc")
      .longHeader(0x0028, 0x0038, "OW", 4)
      .data.append(QByteArray("\x02\x01\x04\x03", 4));
  const auto set = DicomDataset::parse(b.data);
  ASSERT_TRUE(set.has_value());
  // Of several values separated by a backslash the first is taken, so 512\256 gives 512.
  EXPECT_EQ(set->integer(0x00280008), 512);
  // Decimal text is trimmed and rounded to the nearest whole number, halves away from zero: 1.5
  // becomes 2.
  EXPECT_EQ(set->integer(0x00280030), 2);
  // The same four 0xff bytes are read twice: unsigned as UL they are 4294967295, signed as SL they
  // are -1. The result type therefore has to be wider than 32 bits.
  EXPECT_EQ(set->integer(0x00280031), 4294967295LL);
  EXPECT_EQ(set->integer(0x00280032), -1);
  EXPECT_EQ(set->integer(0x00280033), -2);
  EXPECT_EQ(set->integer(0x00280034), -3);  // -2.5 rounds away from zero
  // One byte is too short for a US, so there is no value, rather than a read past its end.
  EXPECT_EQ(set->integer(0x00280035), std::nullopt);
  EXPECT_EQ(set->integer(0x00280038), 0x03040102);
  EXPECT_EQ(set->integer(0x00280037), std::nullopt);
  // The index counts 16-bit words, not bytes: the bytes 02 01 04 03 are the words 0x0102 and
  // 0x0304. Index 2 would begin just past the four bytes and gives nothing.
  EXPECT_EQ(set->uint16At(0x00280038, 1), 0x0304);
  EXPECT_EQ(set->uint16At(0x00280038, 2), std::nullopt);
}

TEST(DicomHeaderTest, DatesAndTimes) {
  for (const char* zone : {"Asia/Tehran", "UTC"}) {
    DeviceZone device(zone);
    SCOPED_TRACE(zone);
    // The table is built inside the loop, after the zone is set, so that the expected local times
    // belong to the same zone as the parsed ones. A bad date gives nothing at all, whereas a bad
    // time such as 2560 falls back to the bare day. A leap second of 60 becomes 59, and 10:15:30
    // at +0330 is 06:45:30 UTC with the fraction dropped.
    const struct {
      std::optional<QString> date, time;
      std::optional<DateTime> expected;
    } cases[] = {
        {QStringLiteral("20230230"), std::nullopt, std::nullopt},
        {QStringLiteral("2023.05.14"), std::nullopt, DateTime::local(2023, 5, 14)},
        {QStringLiteral("20230514101530.5+0330"), std::nullopt, DateTime::utc(2023, 5, 14, 6, 45, 30).toLocal()},
        {QStringLiteral("20230514"), QStringLiteral("1015"), DateTime::local(2023, 5, 14, 10, 15)},
        {QStringLiteral("20230514"), QStringLiteral("2560"), DateTime::local(2023, 5, 14)},
        {QStringLiteral("20230514"), QStringLiteral("10:15:60"), DateTime::local(2023, 5, 14, 10, 15, 59)},
        {QStringLiteral("۲۰۲۳۰۵۱۴"), std::nullopt, DateTime::local(2023, 5, 14)},
        {QStringLiteral("18991231"), std::nullopt, std::nullopt},
        {QStringLiteral("2023-5-1"), std::nullopt, std::nullopt},
        {std::nullopt, QStringLiteral("1015"), std::nullopt},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(parseDicomDateTime(c.date, c.time), c.expected)
          << c.date.value_or(QStringLiteral("-")).toStdString() << " " << c.time.value_or(QString()).toStdString();
    }
  }
  DeviceZone tehran("Asia/Tehran");
  // 00:30 did not exist in Tehran on 22 March 2021; the day stays.
  const auto gap = parseDicomDateTime(QStringLiteral("20210322"), QStringLiteral("003000"));
  ASSERT_TRUE(gap.has_value());
  EXPECT_EQ(gap->day(), 22);
}

// A date-time written at an offset from UTC is that instant wherever the
// app runs: the DT's own "+hhmm", else the data set's (0008,0201); without
// either it is the clinic's local time.
TEST(DicomHeaderTest, DatesWithAnOffsetFromUtc) {
  for (const char* zone : {"Asia/Tehran", "UTC", "America/New_York"}) {
    DeviceZone device(zone);
    SCOPED_TRACE(zone);
    // Builds the expected instant from UTC; the seconds are fixed at 30 because the cases that use
    // it are all written as 10:15:30.
    const auto at = [](int hour, int minute) { return DateTime::utc(2023, 5, 14, hour, minute, 30).toLocal(); };
    // UTC is the written time minus the offset: 10:15 at -0500 is 15:15, and at +0430 it is 05:45.
    // In the third row the date's own +0100 gives 09:15, where the data set's +0500 would give
    // 05:15. An offset that can't be used is ignored and the time is taken as local, but an
    // impossible date still gives nothing.
    const struct {
      const char* date;
      const char* time;
      const char* offset;
      std::optional<DateTime> expected;
    } cases[] = {
        {"20230514101530+0000", nullptr, nullptr, at(10, 15)},
        {"20230514101530.123456-0500", nullptr, nullptr, at(15, 15)},
        {"20230514101530+0100", nullptr, "+0500", at(9, 15)},  // its own offset first
        {"20230514101530", nullptr, "+0100", at(9, 15)},
        {"20230514", "101530", "+0000", at(10, 15)},
        {"20230514", "101530", "-0330", at(13, 45)},
        {"20230514", "101530.25", "+0430", at(5, 45)},
        {"20230514", "101530", "+1500", DateTime::local(2023, 5, 14, 10, 15, 30)},  // no such offset
        {"20230514", "101530", "UTC", DateTime::local(2023, 5, 14, 10, 15, 30)},
        {"20230514", "101530", nullptr, DateTime::local(2023, 5, 14, 10, 15, 30)},
        {"20230230", "101530", "+0000", std::nullopt},
    };
    for (const auto& c : cases) {
      // Turns a null pointer into an absent value, which the parser must tell apart from text that
      // is present but useless, such as the offset "UTC" above.
      const auto text = [](const char* t) { return t ? std::optional(QString::fromLatin1(t)) : std::nullopt; };
      EXPECT_EQ(parseDicomDateTime(text(c.date), text(c.time), text(c.offset)), c.expected)
          << c.date << " " << (c.time ? c.time : "-") << " " << (c.offset ? c.offset : "-");
    }
  }
}

TEST(DicomHeaderTest, LabelsAndDisplayNames) {
  // The last two rows are the fallbacks: a JPEG syntax without a name of its own is labelled by
  // its last number, and any other unknown one is shown with its full identifier.
  const std::pair<const char*, const char*> labels[] = {{"1.2.840.10008.1.2.4.90", "JPEG 2000"},
                                                        {"1.2.840.10008.1.2.4.91", "JPEG 2000"},
                                                        {"1.2.840.10008.1.2.4.80", "JPEG-LS"},
                                                        {"1.2.840.10008.1.2.4.81", "JPEG-LS"},
                                                        {"1.2.840.10008.1.2.4.57", "JPEG Lossless"},
                                                        {"1.2.840.10008.1.2.4.70", "JPEG Lossless"},
                                                        {"1.2.840.10008.1.2.4.50", "JPEG"},
                                                        {"1.2.840.10008.1.2.4.51", "JPEG"},
                                                        {"1.2.840.10008.1.2.5", "RLE"},
                                                        {"1.2.840.10008.1.2", "Implicit VR Little Endian"},
                                                        {"1.2.840.10008.1.2.1", "Explicit VR Little Endian"},
                                                        {"1.2.840.10008.1.2.2", "Explicit VR Big Endian"},
                                                        {"1.2.840.10008.1.2.4.55", "JPEG (process 55)"},
                                                        {"1.2.3", "unknown transfer syntax 1.2.3"}};
  for (const auto& [uid, label] : labels) {
    EXPECT_EQ(dicomTransferSyntaxLabel(QString::fromLatin1(uid)), QString::fromLatin1(label));
  }
  // "=" separates the written forms of one name. When the first form is empty the next is used, so
  // "=Doe^John" still gives a name, while parts made of blanks alone give none.
  const std::pair<const char*, std::optional<QString>> names[] = {{"^John", QStringLiteral("John")},
                                                                  {"Doe^John^M", QStringLiteral("John Doe")},
                                                                  {"=Doe^John", QStringLiteral("John Doe")},
                                                                  {" ^ = ^ ", std::nullopt},
                                                                  {"Doe", QStringLiteral("Doe")}};
  for (const auto& [name, expected] : names)
    EXPECT_EQ(displayDicomPatientName(QString::fromUtf8(name)), expected) << name;
}

TEST(DicomHeaderTest, MatchesThePatient) {
  const auto born = DateTime::local(1990, 2, 1);
  // Everything but the name is the same in each case, so the outcome depends on the name and on
  // the birth date and id passed beside it.
  const auto patient = [&](const char* first, const char* last) {
    return DicomPatientFacts{QStringLiteral("p-77"),       born,
                             QString::fromUtf8(first),     QString::fromUtf8(last),
                             QStringLiteral("0012345678"), std::nullopt};
  };
  // The rows show what outweighs what. An equal national id settles the match even against a
  // different name, and differing birth dates rule it out even when the name is equal. Jonson and
  // Johnson are one inserted letter apart and match; Jonsen needs a second change and doesn't; Jon
  // for John is one slip too, but in a token too short to allow it. Names in different scripts
  // can't be compared, so the birth date decides, and without one the answer is unknown.
  const struct {
    const char* name;
    DicomPatientFacts facts;
    std::optional<DateTime> birth;
    std::optional<QString> id;
    std::optional<QString> personName;
    DicomPatientMatch expected;
  } cases[] = {
      {"national id with a hyphen", patient("A", "B"), std::nullopt, QStringLiteral("00123-45678"),
       QStringLiteral("X^Y"), DicomPatientMatch::same},
      {"Persian digits in the id", patient("A", "B"), std::nullopt, QStringLiteral("۰۰۱۲۳۴۵۶۷۸"), std::nullopt,
       DicomPatientMatch::same},
      {"birth dates disagree", patient("John", "Doe"), DateTime::local(1990, 1, 2), std::nullopt,
       QStringLiteral("Doe^John"), DicomPatientMatch::different},
      {"family and given", patient("John", "Doe"), born, std::nullopt, QStringLiteral("Doe^John"),
       DicomPatientMatch::same},
      {"short token must be exact", patient("John", "Doe"), born, std::nullopt, QStringLiteral("Doe^Jon"),
       DicomPatientMatch::different},
      {"one slip in a long token", patient("Mike", "Jonson"), born, std::nullopt, QStringLiteral("Johnson^Mike"),
       DicomPatientMatch::same},
      {"two slips", patient("Mike", "Jonsen"), born, std::nullopt, QStringLiteral("Johnson^Mike"),
       DicomPatientMatch::different},
      {"Latin name, Persian patient, same birth", patient("علی", "رضایی"), born, std::nullopt,
       QStringLiteral("Rezaei^Ali"), DicomPatientMatch::same},
      {"Latin name, Persian patient, no birth", patient("علی", "رضایی"), std::nullopt, std::nullopt,
       QStringLiteral("Rezaei^Ali"), DicomPatientMatch::unknown},
      {"Arabic letter forms and a half-space", patient("علی", "محمدی‌نیک"), born, std::nullopt,
       QStringLiteral("محمدينيك^علي"), DicomPatientMatch::same},
      {"an initial is no token", patient("John", "Doe"), born, std::nullopt, QStringLiteral("Doe^John^J"),
       DicomPatientMatch::same},
      {"written as one word", patient("Mary Ann", "Lee"), born, std::nullopt, QStringLiteral("Lee^MaryAnn"),
       DicomPatientMatch::same},
      {"another family", patient("John", "Doe"), born, std::nullopt, QStringLiteral("Smith^John"),
       DicomPatientMatch::different},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchDicomPatient(c.facts, c.birth, c.id, c.personName), c.expected) << c.name;
  }
  // Tokens are lower-cased and split at punctuation, and the single letter J is dropped, so an
  // initial can't make two names differ.
  EXPECT_EQ(nameTokens(QStringLiteral("Doe^J. (Jr)")), (QStringList{QStringLiteral("doe"), QStringLiteral("jr")}));
  // Letter variants are folded to one form: teh marbuta to heh, alef with hamza to bare alef,
  // Arabic yeh to Persian yeh. Tokens keep the order in which they were written.
  EXPECT_EQ(nameTokens(QStringLiteral("فاطمة أحمدي")), (QStringList{QStringLiteral("فاطمه"), QStringLiteral("احمدی")}));
}

TEST(DicomImageTest, RleHeadersAndRuns) {
  // An RLE header is 16 little-endian 32-bit numbers: the segment count, then up to 15 offsets
  // measured from the start of the header. The list must not exceed 16 values, or the writes would
  // leave the 64-byte array.
  const auto header = [](std::initializer_list<quint32> values) {
    QByteArray h(64, '\0');
    int i = 0;
    for (quint32 v : values) qToLittleEndian<quint32>(v, h.data() + 4 * i++);
    return h;
  };
  // Refused in turn: no segments, more segments than the 15 offset slots, an offset of 60 that
  // points into the header itself, a frame of zero bytes, and data one byte shorter than a header.
  EXPECT_FALSE(decodeRleSegments(header({0}), 4).has_value());
  EXPECT_FALSE(decodeRleSegments(header({16}), 4).has_value());
  EXPECT_FALSE(decodeRleSegments(header({1, 60}) + "ab", 4).has_value());
  EXPECT_FALSE(decodeRleSegments(header({1, 64}), 0).has_value());
  EXPECT_FALSE(decodeRleSegments(QByteArray(63, '\0'), 4).has_value());
  // A literal run of two, a repeat of three, a skipped 128, then the segment
  // ends short of the frame and the rest stays zero.
  const auto planes = decodeRleSegments(header({1, 64}) + QByteArray("\x01\x07\x08\xfe\x09\x80", 6), 7);
  ASSERT_TRUE(planes.has_value());
  // The control byte 0x01 copies the next 1 + 1 = 2 bytes, 7 and 8. 0xfe is 254 and repeats the
  // next byte 257 - 254 = 3 times, and 0x80 produces nothing. That makes five of the seven bytes
  // asked for.
  EXPECT_EQ((*planes)[0], (std::vector<unsigned char>{7, 8, 9, 9, 9, 0, 0}));
}

// Every truncation and damaged byte gives an answer, never a crash or a read
// past the data (the sanitizer build runs this).
TEST(DicomDatasetTest, SurvivesDamage) {
  for (const char* name : {"native_u12_hb11.dcm", "deflated_u12.dcm", "rle_rgb.dcm", "jpeg_baseline_u8.dcm",
                           "implicit_u12.dcm", "big_u12.dcm", "undefined_lengths_u12.dcm", "palette_u8.dcm"}) {
    SCOPED_TRACE(name);
    const QByteArray original = fixture(QString::fromLatin1(name));
    // The results are thrown away on purpose: damaged input may give any answer, and what counts
    // is that parsing, header and decoding all return.
    const auto probe = [](const QByteArray& bytes) {
      if (const auto set = DicomDataset::parse(bytes)) {
        readDicomHeader(*set);
        decodeDicomImage(*set);
      }
    };
    // Every cut through the headers, then through the pixels in steps.
    for (qsizetype n = 0; n < original.size(); n += n < 1024 ? 1 : 7) probe(original.left(n));
    // Inverts one byte at a time in a fresh copy, so that each probe sees a single fault and the
    // original stays whole for the next.
    for (qsizetype i = 0; i < std::min<qsizetype>(512, original.size()); ++i) {
      QByteArray flipped = original;
      flipped[i] = char(flipped[i] ^ 0xff);
      probe(flipped);
    }
    // Each element's length set to the values that break sums.
    const auto set = DicomDataset::parse(original);
    ASSERT_TRUE(set.has_value());
    for (const auto& [tag, element] : set->elements()) {
      // The position of a value is found by pointer difference, which works because the elements
      // refer to the bytes of original. In a deflated file the data set lives in a separate
      // inflated buffer, where that difference would have no meaning, so it is left out here.
      if (element.bytes.isEmpty() || set->transferSyntax() == QLatin1String(dicom_syntax::deflated)) continue;
      const qsizetype value = element.bytes.data() - original.constData();
      // Decides how wide the length field is that stands directly before the value: 32 bits for
      // these representations and for implicit data, 16 bits otherwise.
      const bool longLength = element.hasVr("OB") || element.hasVr("OW") || element.hasVr("UN") ||
                              set->transferSyntax() == QLatin1String(dicom_syntax::implicitLittle);
      // Zero and one make the value too short, 0xFFFFFFFE is the largest real length, and
      // 0xFFFFFFFF means undefined. In a 16-bit field the last two are cut to 0xFFFE and 0xFFFF,
      // which are ordinary large lengths there.
      for (quint32 v : {0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        QByteArray changed = original;
        if (longLength) {
          // The length has to be written in the element's own byte order; in the wrong order 1
          // would turn into 0x01000000 and a different case would be tested.
          element.bigEndian ? qToBigEndian<quint32>(v, changed.data() + value - 4)
                            : qToLittleEndian<quint32>(v, changed.data() + value - 4);
        } else {
          element.bigEndian ? qToBigEndian<quint16>(quint16(v), changed.data() + value - 2)
                            : qToLittleEndian<quint16>(quint16(v), changed.data() + value - 2);
        }
        probe(changed);
      }
    }
  }
}

// DCMTK's own decoders of the compressed films give the same pixels (lossy
// JPEG within 2 levels).
TEST(DicomOracleTest, CompressedFilmsAgreeWithDcmtk) {
  const QString drle = QStandardPaths::findExecutable(QStringLiteral("dcmdrle"));
  const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("dcmdjpeg"));
  // Without both tools there is nothing to compare with, so the test reports itself as skipped
  // instead of failing on such a machine.
  if (drle.isEmpty() || djpeg.isEmpty()) GTEST_SKIP() << "DCMTK's tools are not installed";
  QTemporaryDir dir;
  // RLE is lossless and must agree exactly. JPEG decoders may round differently, hence the
  // allowance of 2 levels.
  const struct {
    const char* file;
    const QString* tool;
    int tolerance;
  } cases[] = {{"rle_u12.dcm", &drle, 0},
               {"rle_rgb.dcm", &drle, 0},
               {"rle_mono1_u8.dcm", &drle, 0},
               {"jpeg_baseline_u8.dcm", &djpeg, 2},
               {"jpeg_baseline_rgb.dcm", &djpeg, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString in = QDir(test::testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/") + c.file);
    const QString out = dir.filePath(QString::fromLatin1(c.file));
    // The tool writes an uncompressed copy into the temporary directory. A result other than 0
    // covers a tool that failed, crashed or never started.
    ASSERT_EQ(QProcess::execute(*c.tool, {in, out}), 0);
    QFile decoded(out);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    // The reference copy is read by the same reader as our own, so this test checks the
    // decompression independently, but not the reading of native pixels.
    const auto reference = decodeDicomImage(*DicomDataset::parse(decoded.readAll()));
    const auto ours = decodeDicomImage(*DicomDataset::parse(fixture(QString::fromLatin1(c.file))));
    ASSERT_TRUE(reference.has_value());
    ASSERT_TRUE(ours.has_value());
    // The ASSERT leaves just this lambda, which is enough to keep the loop from running past the
    // shorter buffer. The largest single difference is judged, so one bad pixel can't be hidden by
    // a good average.
    const auto compare = [&](const auto& a, const auto& b) {
      ASSERT_EQ(a.size(), b.size());
      int worst = 0;
      for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      EXPECT_LE(worst, c.tolerance);
    };
    if (ours->gray16) compare(*ours->gray16, *reference->gray16);
    if (ours->gray8) compare(*ours->gray8, *reference->gray8);
    if (ours->rgb) compare(*ours->rgb, *reference->rgb);
  }
}

}  // namespace
}  // namespace qiv
