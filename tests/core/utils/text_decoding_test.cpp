/*
 * Checks how the bytes of a picked file become text: first whether they are text at all, then
 * which encoding they are in, with or without a byte order mark. The decoder takes a hint for
 * Persian, which settles doubtful code pages and turns Arabic letter forms into Persian ones.
 * Exports of one patient list in several encodings are decoded and then parsed as CSV, and they
 * must all give the same table. Other inputs are built byte by byte to sit near the borders
 * between encodings.
 */
#include "core/utils/text_decoding.h"

#include "core/utils/csv_table.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <QFile>

namespace qiv {
namespace {

QByteArray fixture(const char* name) {
  QFile file(qiv::test::testSourceDir() + QStringLiteral("/support/fixtures/spreadsheets/") +
             QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// Encodes through ICU, with ample room of four bytes per UTF-16 unit. ICU calls do nothing once
// status holds an error, so one check after the last call covers both steps. A letter that the
// code page lacks is substituted without an error, so the inputs have to keep to its letters.
QByteArray encode(const QString& text, const char* codePage) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(codePage, &status);
  QByteArray out(text.size() * 4 + 8, '\0');
  const int32_t n = ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                                    reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
  ucnv_close(converter);
  EXPECT_TRUE(U_SUCCESS(status));
  out.truncate(n);
  return out;
}

QByteArray utf16le(const QString& text) {
  // Copies the units in the host's byte order and adds no byte order mark, so the decoder has to
  // recognise the encoding from the content.
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

const QStringList kPersianHeader{QStringLiteral("نام"), QStringLiteral("نام خانوادگی"), QStringLiteral("تلفن"),
                                 QStringLiteral("یادداشت")};

// Every file of the same list reads back as the same table.
void expectPatientTable(const TextDecodeResult& decoded, bool tabPreferred) {
  // A fatal assertion leaves only this helper; the calling test goes on.
  ASSERT_TRUE(decoded.text);
  const CsvTable table = parseCsvTable(*decoded.text, tabPreferred);
  ASSERT_EQ(table.rows.size(), 4);
  EXPECT_EQ(table.rows[0], kPersianHeader);
  EXPECT_EQ(table.rows[1], (QStringList{QStringLiteral("علی"), QStringLiteral("کریمی"), QStringLiteral("09121234567"),
                                        QStringLiteral("خوش\u200cآمد، \"مهم\"")}));
  EXPECT_EQ(table.rows[2], (QStringList{QStringLiteral("نگار"), QStringLiteral("یگانه"),
                                        QStringLiteral("+98 912 765 4321"), QStringLiteral("دو\nخط")}));
  EXPECT_EQ(table.rows[3][0], QStringLiteral("Sara"));
  // The third row has a line break inside quotes, yet the next row is numbered 4. Breaks inside a
  // quoted field don't advance the count.
  EXPECT_EQ(table.rowLines, (QList<int>{1, 2, 3, 4}));
  EXPECT_FALSE(table.unclosedQuoteLine);
}

TEST(TextDecodingTest, ReadsLibreOfficeExportsInEveryEncoding) {
  struct Case {
    const char* file;
    TextEncodingGuess encoding;
    bool tabPreferred;
  };
  const Case cases[] = {
      {"patients_utf8.csv", TextEncodingGuess::utf8, false},
      {"patients_utf8_bom.csv", TextEncodingGuess::utf8, false},
      {"patients_utf16.tsv", TextEncodingGuess::utf16le, true},
      {"patients_windows1256.csv", TextEncodingGuess::windows1256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The hint is off, so even windows-1256 has to be recognised from the bytes alone.
    const TextDecodeResult decoded = decodeSpreadsheetText(fixture(c.file), false);
    EXPECT_EQ(decoded.kind, SpreadsheetFileKind::text);
    EXPECT_EQ(decoded.encoding, c.encoding);
    expectPatientTable(decoded, c.tabPreferred);
  }
  // The byte order mark never reaches the first field.
  EXPECT_FALSE(decodeSpreadsheetText(fixture("patients_utf16.tsv"), false).text->startsWith(QChar(0xFEFF)));

  const TextDecodeResult latin = decodeSpreadsheetText(fixture("patients_windows1252.csv"), false);
  EXPECT_EQ(latin.encoding, TextEncodingGuess::windows1252);
  const CsvTable table = parseCsvTable(*latin.text, false);
  EXPECT_EQ(table.rows[1], (QStringList{QStringLiteral("Zoë"), QStringLiteral("Müller"), QStringLiteral("Zürich")}));
  // The comma sits inside a quoted field and must not split it.
  EXPECT_EQ(table.rows[2][2], QStringLiteral("São Paulo, BR"));
}

TEST(TextDecodingTest, UnmarkedUtf16IsRecognised) {
  QByteArray marked = fixture("patients_utf16.tsv");
  // Dropping the first two bytes removes the byte order mark and leaves the rest of the file as it
  // was.
  const TextDecodeResult decoded = decodeSpreadsheetText(marked.mid(2), false);
  EXPECT_EQ(decoded.encoding, TextEncodingGuess::utf16le);
  expectPatientTable(decoded, true);

  // Persian with only a small share of ASCII: found by how few values the high bytes take.
  QString words;
  // Each word is five Arabic-script letters and a space, so only one unit in six has a zero high
  // byte. Across all 360 units the high byte is either 0x06 or 0x00, and that narrow spread gives
  // the encoding away.
  for (int i = 0; i < 60; ++i) words += QStringLiteral("کریمی ");
  const TextDecodeResult sparse = decodeSpreadsheetText(utf16le(words), false);
  EXPECT_EQ(sparse.encoding, TextEncodingGuess::utf16le);
  EXPECT_EQ(sparse.text, words);

  // Big-endian, Latin text.
  const QString latin = QStringLiteral("first\tlast\nAli\tKarimi\n");
  QByteArray be;
  // The high byte goes first. For Latin text it is zero, so the zeros fall on even offsets, the
  // reverse of little-endian.
  for (QChar c : latin) be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
  EXPECT_EQ(decodeSpreadsheetText(be, false),
            (TextDecodeResult{latin, SpreadsheetFileKind::text, TextEncodingGuess::utf16be}));
  // A trailing odd byte is ignored.
  EXPECT_EQ(decodeSpreadsheetText(QByteArray("\xff\xfe"
                                             "a\0b\0c",
                                             7),
                                  false)
                .text,
            QStringLiteral("ab"));
}

TEST(TextDecodingTest, WorkbooksAndBinaryFilesAreNotText) {
  // A workbook is recognised but not decoded, so both the text and the encoding stay empty.
  EXPECT_EQ(decodeSpreadsheetText(fixture("patients.xlsx"), false),
            (TextDecodeResult{std::nullopt, SpreadsheetFileKind::excelWorkbook, std::nullopt}));
  // Eight leading bytes are enough; no readable workbook has to follow them.
  EXPECT_EQ(decodeSpreadsheetText(QByteArray::fromHex("d0cf11e0a1b11ae1"), false).kind,
            SpreadsheetFileKind::excelWorkbook);
  // Each sample is only four to ten bytes long, so the decision has to come from the start of the
  // file.
  for (const char* hex : {"89504e470d0a1a0a0000", "255044462d312e34", "ffd8ffe000104a46", "4749463839610100",
                          "526172211a0700", "1f8b0800"})
    EXPECT_EQ(decodeSpreadsheetText(QByteArray::fromHex(hex), false).kind, SpreadsheetFileKind::notText) << hex;
  // A zero byte without the pattern of UTF-16 text.
  EXPECT_EQ(decodeSpreadsheetText(QByteArray("name,phone\nAli,0912\0\0\0\0\1\2", 24), false).kind,
            SpreadsheetFileKind::notText);
  // A byte order mark in front of bytes that are no UTF-8 at all.
  EXPECT_EQ(decodeSpreadsheetText(QByteArray::fromHex("efbbbf41c3") + QByteArray(10, char(0xC3)), false),
            (TextDecodeResult{std::nullopt, SpreadsheetFileKind::notText, std::nullopt}));
}

TEST(TextDecodingTest, EmptyBytesAreEmptyUtf8Text) {
  // Empty input counts as a successful decode: the text is present but has no characters, unlike
  // the missing text of a binary file.
  EXPECT_EQ(decodeSpreadsheetText(QByteArray(), false),
            (TextDecodeResult{QString(), SpreadsheetFileKind::text, TextEncodingGuess::utf8}));
  EXPECT_TRUE(parseCsvTable(QString(), false).rows.isEmpty());
}

TEST(TextDecodingTest, MostlyUtf8ToleratesARareBadSequence) {
  QString persian;
  for (int i = 0; i < 25; ++i) persian += QStringLiteral("کریمی");  // 125 letters
  const QByteArray good = persian.toUtf8();
  // 125 two-byte letters on each side make 500 good bytes around a single bad one. The file stays
  // UTF-8, and the bad byte becomes one replacement character instead of spoiling the whole text.
  const TextDecodeResult oneBad = decodeSpreadsheetText(good + QByteArray("\xff") + good, false);
  EXPECT_EQ(oneBad.encoding, TextEncodingGuess::utf8);
  EXPECT_EQ(oneBad.text->count(QChar(0xFFFD)), 1);
  // Too many bad sequences: read as a code page instead.
  QByteArray poor = QByteArray("ab") + QByteArray("\xd9\x86") + QByteArray("\xff\xfe\xfd");
  // Here three invalid bytes stand against just three readable characters: a, b and one two-byte
  // letter.
  EXPECT_NE(decodeSpreadsheetText(poor, false).encoding, TextEncodingGuess::utf8);
}

TEST(TextDecodingTest, SingleByteCodePagesAndPersianFolding) {
  // A Persian-only letter makes the Arabic yeh and kaf Persian.
  const QByteArray withGaf = encode(QStringLiteral("نگار كريمي"), "windows-1256");
  // The gaf is in the first word, but the yeh and kaf of the second word change too: one such
  // letter decides for the whole text.
  EXPECT_EQ(decodeSpreadsheetText(withGaf, false).text, QStringLiteral("نگار کریمی"));
  // Without one, and without the hint, the Arabic forms stay.
  const QByteArray arabic = encode(QStringLiteral("علي كريمي"), "windows-1256");
  const TextDecodeResult plain = decodeSpreadsheetText(arabic, false);
  EXPECT_EQ(plain.encoding, TextEncodingGuess::windows1256);
  EXPECT_EQ(plain.text, QStringLiteral("علي كريمي"));
  // With the hint set, the same bytes are folded although they hold no Persian-only letter.
  EXPECT_EQ(decodeSpreadsheetText(arabic, true).text, QStringLiteral("علی کریمی"));
  // Too few high bytes to judge: the hint decides.
  const QByteArray few = encode(QStringLiteral("id,name\n1,بي"), "windows-1256");
  // Only the last two letters lie outside ASCII. The same bytes therefore give a different code
  // page depending on the hint alone.
  EXPECT_EQ(decodeSpreadsheetText(few, true).encoding, TextEncodingGuess::windows1256);
  EXPECT_EQ(decodeSpreadsheetText(few, false).encoding, TextEncodingGuess::windows1252);
  // Accented Latin letters stand alone: Western code page, undefined bytes replaced.
  const TextDecodeResult western = decodeSpreadsheetText(QByteArray("Zo\xeb,M\xfcller,Jos\xe9,x\x81y"), true);
  // The hint is on here and still loses, because the accented letters among plain ASCII are
  // evidence enough. The byte 0x81 has no character in this code page and becomes U+FFFD.
  EXPECT_EQ(western.encoding, TextEncodingGuess::windows1252);
  EXPECT_EQ(western.text, QStringLiteral("Zoë,Müller,José,x\ufffdy"));
}

}  // namespace
}  // namespace qiv
