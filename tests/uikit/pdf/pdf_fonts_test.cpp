/*
 * Checks the font-preparing functions against the shipped Vazirmatn file and against bytes that
 * are no font. The helpers read the raw font tables themselves, so a patched file is judged by its
 * bytes, and QRawFont then shows what a font reader makes of the same file. Most tests start from
 * shippedRegular(), pass it through one function and compare before with after. The theme test
 * covers the faces PdfFonts builds from such bytes.
 */
#include "uikit/pdf/pdf_fonts.h"

#include "core/errors/app_exception.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>

using namespace qiv;

namespace {

// Reads four bytes, highest first, as font files store them: 00 01 00 00 gives 65536. There is no
// bounds check, so the caller must keep at + 4 within the array.
quint32 be32(const QByteArray& b, qint64 at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
quint16 be16(const QByteArray& b, qint64 at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return quint16((p[0] << 8) | p[1]);
}

struct Table {
  qint64 offset = 0, length = 0;
};
// Walks the table directory: the table count is at byte 4, and 16-byte records follow the 12-byte
// header. A tag that is not found gives offset 0 and length 0, a range that contains no byte.
Table tableOf(const QByteArray& font, const char* tag) {
  for (int i = 0; i < be16(font, 4); ++i) {
    const qint64 rec = 12 + i * 16;
    // A record holds tag, checksum, offset and length, four bytes each. For i = 2 the record
    // starts at 44, its offset is read at 52 and its length at 56.
    if (font.mid(rec, 4) == QByteArray(tag, 4)) return {be32(font, rec + 8), be32(font, rec + 12)};
  }
  return {};
}

QByteArray shippedRegular() {
  QFile file(QString::fromLatin1(PdfFonts::kRegularResource));
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot stand
  // in a function that returns one.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

}  // namespace

TEST(PdfFontsTest, PatchBlanksOnlyTheJoinerGlyphs) {
  const QByteArray original = shippedRegular();
  ASSERT_GT(original.size(), 10000);
  const QByteArray patched = blankControlGlyphs(original);
  // Fatal, since the loop below indexes both arrays with one counter.
  ASSERT_EQ(patched.size(), original.size());
  EXPECT_NE(patched, original) << "the shipped font draws a glyph for a joiner; the patch must change it";

  // Only bytes inside "glyf" or "loca" may differ: every other table is untouched.
  const Table glyf = tableOf(original, "glyf"), loca = tableOf(original, "loca");
  auto inside = [](const Table& t, qint64 at) { return at >= t.offset && at < t.offset + t.length; };
  QList<qint64> changed;
  for (qint64 i = 0; i < original.size(); ++i)
    if (original[i] != patched[i]) changed.append(i);
  ASSERT_FALSE(changed.isEmpty());
  for (const qint64 at : changed) EXPECT_TRUE(inside(glyf, at) || inside(loca, at)) << "byte " << at;
  // At most three glyphs were touched: 12 bytes each in "glyf", or one "loca" entry.
  EXPECT_LE(changed.size(), 3 * 12);
}

TEST(PdfFontsTest, PatchedJoinerGlyphHasNoContours) {
  const QByteArray patched = PdfFonts::regularBytes();
  const QRawFont raw(patched, 100);
  ASSERT_TRUE(raw.isValid());
  for (const char32_t c : {U'\u200B', U'\u200C', U'\u200D'}) {
    const QString s = QString::fromUcs4(&c, 1);
    const auto glyphs = raw.glyphIndexesForString(s);
    ASSERT_EQ(glyphs.size(), 1);
    if (glyphs[0] == 0) continue;  // the font has no glyph for it: nothing to blank
    EXPECT_TRUE(raw.pathForGlyph(glyphs[0]).isEmpty()) << "U+" << std::hex << uint(c);
  }
  // An ordinary letter keeps its outline.
  const auto alef = raw.glyphIndexesForString(QStringLiteral("ا"));
  EXPECT_FALSE(raw.pathForGlyph(alef.value(0)).isEmpty());
}

TEST(PdfFontsTest, UnreadableFontsComeBackUnchanged) {
  // The 300-byte cut leaves the header and room for 18 directory records (12 + 18 * 16), so the
  // file begins like a font but lacks the data its records point to.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("not a font at all"), shippedRegular().left(300)}) {
    EXPECT_EQ(blankControlGlyphs(bytes), bytes);
    EXPECT_EQ(withGlyphCodes(bytes), bytes);
    EXPECT_EQ(withFamilySuffix(bytes, QStringLiteral(" PDF")), bytes);
  }
}

TEST(PdfFontsTest, ThemeUsesRegularAndBoldFacesOnce) {
  const PdfTheme theme = PdfFonts::theme();
  EXPECT_TRUE(theme.base.isValid());
  EXPECT_EQ(theme.base.weight, 400);
  EXPECT_EQ(theme.bold.weight, 700);
  EXPECT_EQ(theme.italic, theme.base);
  EXPECT_EQ(theme.boldItalic, theme.bold);
  // List equality also fixes the order: regular first, then bold.
  EXPECT_EQ(theme.fallback, (QList<PdfFontFace>{theme.base, theme.bold}));
  const PdfTheme plain = PdfFonts::baseOnlyTheme();
  EXPECT_EQ(plain.base, theme.base);
  EXPECT_EQ(plain.bold, theme.bold);
  EXPECT_TRUE(plain.fallback.isEmpty());
  // The same bytes handed to a worker give the same face without registering again.
  EXPECT_EQ(PdfFonts::faceFromBytes(PdfFonts::boldBytes()), theme.bold);
  EXPECT_THROW(PdfFonts::faceFromBytes(QByteArray("nope")), AppException);
}

TEST(PdfFontsTest, GlyphCodesReachEveryGlyphAndKeepTheFontsOwnMappings) {
  const QByteArray original = shippedRegular();
  const QByteArray coded = withGlyphCodes(original);
  ASSERT_GT(coded.size(), original.size());
  const FontCodePoints own = fontCodePoints(original);
  const FontCodePoints all = fontCodePoints(coded);
  ASSERT_GT(own.size(), 500);
  // The glyph count is a 16-bit number that follows the four-byte version at the start of "maxp".
  const int glyphs = be16(original, tableOf(original, "maxp").offset + 4);
  // The font's own mappings, then one code for each glyph but the empty one.
  EXPECT_EQ(all.size(), own.size() + glyphs - 1);
  // Sets make the comparison independent of the order in which the mappings are listed.
  const QSet<std::pair<char32_t, quint32>> ownSet(own.begin(), own.end()), allSet(all.begin(), all.end());
  EXPECT_TRUE(allSet.contains(ownSet));
  for (int g = 1; g < glyphs; ++g) EXPECT_TRUE(allSet.contains({kPdfGlyphCodeBase + g, quint32(g)})) << g;

  // A reader of fonts takes the new subtable, and the file's checksum holds.
  const QRawFont raw(coded, 100);
  ASSERT_TRUE(raw.isValid());
  EXPECT_EQ(raw.glyphIndexesForString(QString(QChar(char16_t(kPdfGlyphCodeBase + 42)))).value(0), 42u);
  EXPECT_EQ(raw.glyphIndexesForString(QStringLiteral("ب")),
            QRawFont(original, 100).glyphIndexesForString(QStringLiteral("ب")));
  quint32 sum = 0;
  // The unsigned sum wraps at 32 bits, as OpenType checksums do. The condition stops before a last
  // group shorter than four bytes, so be32 stays inside the array.
  for (qint64 at = 0; at + 4 <= coded.size(); at += 4) sum += be32(coded, at);
  EXPECT_EQ(sum, 0xB1B0AFBAu);
  // A font already prepared is left as it is.
  EXPECT_EQ(withGlyphCodes(coded), coded);
  EXPECT_EQ(fontPostscriptName(original), QStringLiteral("Vazirmatn-Regular"));
}

TEST(PdfFontsTest, PdfFacesAreAFamilyApartFromTheScreens) {
  const QByteArray original = shippedRegular();
  const QByteArray renamed = withFamilySuffix(original, QStringLiteral(" PDF"));
  EXPECT_EQ(QRawFont(renamed, 10).familyName(), QStringLiteral("Vazirmatn PDF"));
  EXPECT_EQ(QRawFont(original, 10).familyName(), QStringLiteral("Vazirmatn"));
  EXPECT_EQ(fontPostscriptName(renamed), fontPostscriptName(original)) << "the name PDFs give the font stays";
  EXPECT_EQ(PdfFonts::regular().family, QStringLiteral("Vazirmatn PDF"));
  EXPECT_EQ(PdfFonts::bold().family, QStringLiteral("Vazirmatn PDF"));
  EXPECT_EQ(PdfFonts::bold().weight, 700);
}
