// The problem rows' file form: defused and quoted fields, padding, the reason
// column, the byte-order mark and CR LF, and the saved file's name.

#include "core/utils/import_rows_csv.h"

#include "core/utils/csv_table.h"
#include "core/utils/text_decoding.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The order shows in the HYPERLINK case: the apostrophe goes in front of the equals sign first,
// then the inner quotes are doubled and the whole is wrapped, so the apostrophe ends up inside the
// quotes. Signed numbers and phones keep their plus or minus, and the quoted number ="00042" gets
// no apostrophe, only CSV quoting.
TEST(ImportRowsCsvTest, FieldsAreDefusedThenQuoted) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("=1+1"), QStringLiteral("'=1+1")},
      {QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")},
      {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
      {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
      {QStringLiteral("+98 912 (765) 4321"), QStringLiteral("+98 912 (765) 4321")},
      {QStringLiteral("-12.5"), QStringLiteral("-12.5")},
      {QStringLiteral("=\"00042\""), QStringLiteral("\"=\"\"00042\"\"\"")},
      {QStringLiteral("\tx"), QStringLiteral("'\tx")},
      {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
      {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
      {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
      {QStringLiteral(" lead"), QStringLiteral("\" lead\"")},
      {QStringLiteral("علی"), QStringLiteral("علی")},
      {QString(), QString()},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(importCsvField(in), out) << in.toStdString();
}

TEST(ImportRowsCsvTest, RowsArePaddedToTheHeaderAndReopenWithPersianIntact) {
  const QStringList header{QStringLiteral("نام"), QStringLiteral("تلفن"), QStringLiteral("یادداشت")};
  // The header has three columns. A row of one cell gets two empty ones, so its reason falls under
  // the fourth heading; a row of four keeps its extra cell, which pushes the reason to a fifth
  // column.
  const QList<ImportCsvRow> rows{
      {{QStringLiteral("علی")}, QStringLiteral("تکراری: سطر ۱۲")},
      {{QStringLiteral("Sara"), QStringLiteral("=1+1"), QStringLiteral("x"), QStringLiteral("extra")},
       QStringLiteral("No phone")},
      {{}, QStringLiteral("gone")}};
  const QString text = importRowsCsv(header, rows, true);
  EXPECT_EQ(text, QStringLiteral("نام,تلفن,یادداشت,علت\r\n"
                                 "علی,,,تکراری: سطر ۱۲\r\n"
                                 "Sara,'=1+1,x,extra,No phone\r\n"
                                 ",,,gone\r\n"));
  // The last argument picks the language of the reason heading, and a list without rows still
  // gives the header line.
  EXPECT_TRUE(importRowsCsv(header, {}, false).endsWith(u",Reason\r\n"));
  // The bytes read back as the same table, the formula as text.
  const QByteArray bytes = importCsvBytes(text);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const TextDecodeResult decoded = decodeSpreadsheetText(bytes, true);
  ASSERT_TRUE(decoded.text);
  const CsvTable table = parseCsvTable(*decoded.text, false);
  // The header counts as a row here, so three problem rows make four and the first of them is at
  // index 1.
  ASSERT_EQ(table.rows.size(), 4);
  EXPECT_EQ(table.rows[1][0], QStringLiteral("علی"));
  EXPECT_EQ(table.rows[2][1], QStringLiteral("'=1+1"));
}

// Only the last extension goes, so list.2024.csv keeps its 2024. Slashes, reserved characters and
// direction marks are dropped, and when nothing is left the name falls back to patients.
TEST(ImportRowsCsvTest, TheFileNameComesFromThePickedOnes) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("patients.xlsx"), QStringLiteral("patients-rows.csv")},
      {QStringLiteral("list.2024.csv"), QStringLiteral("list.2024-rows.csv")},
      {QStringLiteral("<>:?*.xlsx"), QStringLiteral("patients-rows.csv")},
      {QStringLiteral("\u2066بیماران\u2069.csv"), QStringLiteral("بیماران-rows.csv")},
      {QStringLiteral("a/b\\c.csv"), QStringLiteral("abc-rows.csv")},
      {QString(), QStringLiteral("patients-rows.csv")},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(importProblemRowsFileName(in), out) << in.toStdString();
}

}  // namespace
}  // namespace qiv
