// Cell number formats: which style ids and custom codes are dates, times,
// zero patterns or plain numbers, and the text a stored number reads as.

#include "core/utils/xlsx_cell_formats.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using FormatKind = XlsxCellFormat::Kind;

TEST(XlsxCellFormatsTest, BuiltInIdsAndCustomCodesOfTheCellStyleList) {
  // The cellXfs records are numbered from 0, and a cell's style points at one by that position.
  // Record 6 uses id 14, which the list redefines as 0.00, so it is a number and not the built-in
  // date. Record 7 names no format and reads as a number, and record 8 counts despite its "x:"
  // prefix. The numFmt whose id is "x" has to be passed over without upsetting the others.
  const QString styles = QStringLiteral(
      R"(<styleSheet xmlns="m"><numFmts><numFmt numFmtId="164" formatCode="00000"/><numFmt numFmtId="14" formatCode="0.00"/>)"
      R"(<numFmt numFmtId="x" formatCode="yyyy"/></numFmts><cellStyleXfs><xf numFmtId="14"/></cellStyleXfs>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="22"/><xf numFmtId="20"/><xf numFmtId="46"/><xf numFmtId="49"/>)"
      R"(<xf numFmtId="164"/><xf numFmtId="14"/><xf/><x:xf numFmtId="15"/></cellXfs></styleSheet>)");
  const QList<XlsxCellFormat> formats = xlsxCellFormats(styles);
  const QList<FormatKind> kinds{FormatKind::number, FormatKind::date,   FormatKind::time,
                                FormatKind::time,   FormatKind::number, FormatKind::pattern,
                                FormatKind::number, FormatKind::number, FormatKind::date};
  // This one is an ASSERT because the loop below indexes formats by the positions of kinds.
  ASSERT_EQ(formats.size(), kinds.size()) << "cell style records outside cellXfs are not cell styles";
  for (qsizetype i = 0; i < kinds.size(); ++i) EXPECT_EQ(formats[i].kind, kinds[i]) << i;
  EXPECT_EQ(formats[5].minDigits, 5);
}

TEST(XlsxCellFormatsTest, CustomCodesAreClassifiedByTheirFirstSection) {
  struct Case {
    const char* code;
    FormatKind kind;
    const char* prefix = "";
    int minDigits = 0;
  };
  // Letters count only outside quotes and brackets: the d in [Red] and the word "day" make no
  // date. A code with both date and time parts is a date, and mm beside ss means minutes. Literal
  // digits before the placeholders become the prefix, whether quoted or escaped; # asks for no
  // digit, so the code with nine of them has minDigits 0. A lone 0 pads nothing and stays a
  // number, as does a code whose bracket is not closed.
  const Case cases[] = {
      {"yyyy-mm-dd hh:mm", FormatKind::date},
      {"[h]:mm:ss", FormatKind::time},
      {"mm:ss", FormatKind::time},
      {"mmm", FormatKind::date},
      {"0.00E+00", FormatKind::number},
      {"#,##0", FormatKind::number},
      {"0%", FormatKind::number},
      {"[$IRR] #,##0", FormatKind::number},
      {"[Red]0.00;[Blue]-0.00", FormatKind::number},
      {"00000", FormatKind::pattern, "", 5},
      {"\"09\"00000000", FormatKind::pattern, "09", 8},
      {"\\0\\9#########", FormatKind::pattern, "09", 0},
      {"0", FormatKind::number},
      {"#", FormatKind::number},
      {"General", FormatKind::number},
      {"\"day\" 0", FormatKind::number},
      {"dd/mm/yyyy;@", FormatKind::date},
      {"h:mm AM/PM", FormatKind::time},
      {"[hh", FormatKind::number},
  };
  for (const Case& c : cases) {
    const XlsxCellFormat f = classifyXlsxFormat(QString::fromUtf8(c.code));
    EXPECT_EQ(f.kind, c.kind) << c.code;
    EXPECT_EQ(f.prefix, QString::fromLatin1(c.prefix)) << c.code;
    EXPECT_EQ(f.minDigits, c.minDigits) << c.code;
  }
  // Unbounded codes are no pattern, and an overlong code is plain.
  EXPECT_EQ(classifyXlsxFormat(QString(65, u'0')).kind, FormatKind::number);
  // 64 zeros still form a pattern, while the 65 of the line above do not.
  EXPECT_EQ(classifyXlsxFormat(QString(64, u'0')).minDigits, 64);
  // The code is 4 + 252 = 256 characters long, so it reads as a number although it begins like a
  // date.
  EXPECT_EQ(classifyXlsxFormat(QStringLiteral("yyyy") + QString(252, u' ')).kind, FormatKind::number);
}

TEST(XlsxCellFormatsTest, PlainNumbersKeepEveryDigitWithoutExponent) {
  // The result has to come from the digits of the text, not from a double: 12345678901234567 is
  // odd and above 2^53, so a double would change it. 1E+40 is written out as 41 digits, while
  // 1E+41 stays as stored. Text that is no complete number, such as "1E" or ".", comes back
  // unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"1.5E+3", "1500"},
      {"1.2300", "1.23"},
      {"-0.0", "0"},
      {"1E-5", "0.00001"},
      {"9.87654E+3", "9876.54"},
      {"+7", "7"},
      {"1E+41", "1E+41"},
      {"1E+40", "10000000000000000000000000000000000000000"},
      {"12345678901234567", "12345678901234567"},
      {"0.1234567890123456789", "0.1234567890123456789"},
      {"abc", "abc"},
      {".", "."},
      {"", ""},
      {" 42 ", "42"},
      {"1E", "1E"},
      {"007", "7"},
      {"1E999", "1E999"},
      {"-12.50", "-12.5"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(plainNumberText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(XlsxCellFormatsTest, SerialDatesTimesAndPatterns) {
  const XlsxCellFormat date{FormatKind::date, {}, 0};
  const XlsxCellFormat time{FormatKind::time, {}, 0};
  const XlsxCellFormat five{FormatKind::pattern, {}, 5};
  const XlsxCellFormat phone{FormatKind::pattern, QStringLiteral("09"), 9};
  struct Case {
    const char* value;
    XlsxCellFormat format;
    bool date1904;
    const char* text;
  };
  // Serial 60 stands for 29 February 1900, a day that did not exist, so 60 and 61 both give 1
  // March. The 1904 system starts 1462 days later, which moves 45292 from 2024-01-01 to
  // 2028-01-02. Times drop whole days and round to the second: 0.75001 of a day is 64800.864
  // seconds, giving 18:00:01, and 0.99999999 rounds up to midnight and wraps to 00:00. A value
  // outside the range of its format keeps its stored text.
  const Case cases[] = {
      {"45292", date, false, "2024-01-01"},
      {"1", date, false, "1900-01-01"},
      {"59", date, false, "1900-02-28"},
      {"60", date, false, "1900-03-01"},
      {"61", date, false, "1900-03-01"},
      {"0", date, false, "0"},
      {"-3", date, false, "-3"},
      {"x", date, false, "x"},
      {"45292", date, true, "2028-01-02"},
      {"0", date, true, "0"},
      {"2958465", date, false, "9999-12-31"},
      {"2958466", date, false, "2958466"},
      {"nan", date, false, "nan"},
      {"1E999", date, false, "1E999"},
      {"0.5", time, false, "12:00"},
      {"0.75001", time, false, "18:00:01"},
      {"1.25", time, false, "06:00"},
      {"0.99999999", time, false, "00:00"},
      {"-0.5", time, false, "-0.5"},
      {"inf", time, false, "inf"},
      {"42", five, false, "00042"},
      {"123456", five, false, "123456"},
      {"4.2", five, false, "4.2"},
      {"912345678", phone, false, "09912345678"},
      {"", five, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xlsxNumberText(QString::fromLatin1(c.value), c.format, c.date1904), QString::fromLatin1(c.text))
        << c.value << (c.date1904 ? " (1904)" : "");
}

}  // namespace
}  // namespace qiv
