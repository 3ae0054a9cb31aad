// The workbook reader over real packages: LibreOffice's and openpyxl's as
// they save them, hand-built ones reaching what those never write
// (tests/support/fixtures/spreadsheets/make_workbook_fixtures.py), and
// packages made here with QuaZip's writer at each budget's limit and one past.

#include "core/utils/xlsx_reader.h"

#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <QBuffer>
#include <QFile>

namespace qiv {
namespace {

QByteArray workbookFixture(const QString& name) {
  QFile file(test::testSourceDir() + QStringLiteral("/support/fixtures/spreadsheets/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

// A package written entry by entry, deflated at zlib's fastest level: the
// budgets count entries and inflated bytes, and the parts at them are tens of
// megabytes of one byte.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& parts) {
  QByteArray out;
  QBuffer buffer(&out);
  QuaZip zip(&buffer);
  EXPECT_TRUE(zip.open(QuaZip::mdCreate));
  for (const auto& [name, data] : parts) {
    QuaZipFile file(&zip);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_BEST_SPEED));
    file.write(data);
    file.close();
  }
  zip.close();
  return out;
}

const QByteArray kWorkbookXml = R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)";
const QByteArray kWorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

// One sheet, with shared strings when given, and any further parts.
QByteArray workbookOf(const QByteArray& sheetData, const std::optional<QByteArray>& shared = std::nullopt,
                      const QList<std::pair<QString, QByteArray>>& more = {}) {
  QList<std::pair<QString, QByteArray>> parts{
      {QStringLiteral("xl/workbook.xml"), kWorkbookXml},
      {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels},
      {QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}};
  if (shared) parts.append({QStringLiteral("xl/sharedStrings.xml"), "<sst>" + *shared + "</sst>"});
  parts += more;
  return zipOf(parts);
}

std::optional<XlsxProblem> problemOf(const QByteArray& bytes) {
  try {
    readXlsx(bytes);
  } catch (const XlsxReadException& e) {
    return e.problem();
  }
  return std::nullopt;
}

QByteArray repeated(const QByteArray& piece, qsizetype times) {
  QByteArray out;
  out.reserve(piece.size() * times);
  for (qsizetype i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(XlsxReaderTest, WorkbooksAsTheirWritersSaveThem) {
  struct Case {
    const char* file;
    QList<QStringList> rows;
    QList<int> numbers;
  };
  const QList<Case> cases{
      {"workbooks/openpyxl_inline_iso_dates.xlsx",
       {{"File", "First name", "Last name", "Birth date", "Visit"},
        {"00042", "Sara", "Ahmadi", "1990-03-21", "09:30:00"},
        {"42", "علی", "رضایی", "2024-01-01", "0.75"}},
       {1, 2, 3}},
      {"workbooks/openpyxl_date1904.xlsx", {{"File", "Name", "Birth date"}, {"00042", "Sara", "1990-03-21"}}, {1, 2}},
      // A chart sheet first and a hidden worksheet are passed over; "x:" prefixes;
      // rich runs joined, phonetic runs skipped, escapes replaced; booleans,
      // errors and cached formula texts; a row of only an error and an empty
      // string is left out; a reference past XFD takes the next column.
      {"workbooks/hand_built_sheet_choice.xlsx",
       {{"First name", "", "山田"}, {"line\rbreak_x", "TRUE", "FALSE", "", "cached"}, {"7"}},
       {1, 4, 6}},
      // Stored names with backslashes and capitals; the only sheet very hidden; no shared strings or styles.
      {"workbooks/hand_built_odd_names.xlsx", {{"", "1500"}}, {2}},
      // Custom and built-in formats: a zero pattern, a quoted prefix, a custom
      // code over a built-in id, a date, a time, a style past the list, values no number holds.
      {"workbooks/hand_built_formats.xlsx",
       {{"00042", "0912345678", "45292", "2024-01-01", "18:00:01", "1E999", "nan"}},
       {1}},
      // A 64 MiB part is read.
      {"workbooks/budget_part_at_limit.xlsx", {{"ok"}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const XlsxSheet sheet = readXlsx(workbookFixture(QString::fromLatin1(c.file)));
    EXPECT_EQ(sheet.rows, c.rows);
    EXPECT_EQ(sheet.rowNumbers, c.numbers);
  }
}

TEST(XlsxReaderTest, PackagesThatAreNoUsableWorkbook) {
  const std::pair<const char*, XlsxProblem> cases[] = {
      {"workbooks/document.docx", XlsxProblem::notAWorkbook},
      {"workbooks/archive.zip", XlsxProblem::notAWorkbook},
      {"workbooks/hand_built_missing_sheet.xlsx", XlsxProblem::unreadable},
      {"workbooks/hand_built_malformed.xlsx", XlsxProblem::unreadable},
      {"workbooks/hand_built_entity_bomb.xlsx", XlsxProblem::unreadable},
      {"workbooks/hand_built_empty_part.xlsx", XlsxProblem::unreadable},
      {"workbooks/budget_part_past_limit.xlsx", XlsxProblem::tooLarge},
      // 65 MiB declared as 4 KiB: inflating stops where the declared size ends, and the check fails.
      {"workbooks/bomb_lying_size.xlsx", XlsxProblem::unreadable},
      {"patients_utf8.csv", XlsxProblem::unreadable},
  };
  for (const auto& [file, problem] : cases)
    EXPECT_EQ(problemOf(workbookFixture(QString::fromLatin1(file))), problem) << file;
  // Signs of a spreadsheet package without its workbook part.
  EXPECT_EQ(problemOf(zipOf({{QStringLiteral("xl/styles.xml"), "<styleSheet/>"}})), XlsxProblem::unreadable);
  EXPECT_EQ(problemOf(zipOf({{QStringLiteral("[Content_Types].xml"), "<Types>spreadsheetml</Types>"}})),
            XlsxProblem::unreadable);
  try {
    readXlsx(workbookFixture(QStringLiteral("workbooks/hand_built_missing_sheet.xlsx")));
  } catch (const XlsxReadException& e) {
    EXPECT_EQ(e.text(), "XlsxReadException(XlsxProblem.unreadable: missing xl/worksheets/sheet1.xml)");
    EXPECT_EQ(e.expectedFailure(), ExpectedFailure::badInput);
  }
  // A malformed part says where, never what it held.
  try {
    readXlsx(workbookOf(R"(<row r="1"><c t="inlineStr"><is><t>Sara Ahmadi</t></is></c></rowx>)"));
    ADD_FAILURE() << "read";
  } catch (const XlsxReadException& e) {
    EXPECT_TRUE(e.detail().startsWith(u"xl/worksheets/sheet1.xml: XML error")) << e.detail().toStdString();
    EXPECT_FALSE(e.text().contains(u"Sara"));
  }
}

// Each budget at its limit reads; one past it is refused.
TEST(XlsxReaderTest, EachBudgetHoldsAtItsLimitAndStopsOnePast) {
  // Zip entries.
  const auto entries = [](int n) {
    QList<std::pair<QString, QByteArray>> parts{{QStringLiteral("xl/workbook.xml"), "<workbook/>"}};
    for (int i = 1; i < n; ++i) parts.append({QStringLiteral("docProps/p%1.xml").arg(i), "x"});
    return zipOf(parts);
  };
  EXPECT_EQ(readXlsx(entries(XlsxBudgets::entries)).rows.size(), 0) << "a workbook without sheets has no rows";
  EXPECT_EQ(problemOf(entries(XlsxBudgets::entries + 1)), XlsxProblem::unreadable);

  // Shared strings.
  const QByteArray oneCell = R"(<row r="1"><c t="s"><v>0</v></c></row>)";
  EXPECT_EQ(problemOf(workbookOf(oneCell, repeated("<si/>", XlsxBudgets::sharedStrings))), std::nullopt);
  EXPECT_EQ(problemOf(workbookOf(oneCell, repeated("<si/>", XlsxBudgets::sharedStrings + 1))), XlsxProblem::tooLarge);

  // Cells of the rows as padded: 244 rows reaching XFD and one more of the rest.
  const auto dense = [](int lastWidth) {
    QByteArray rows = repeated(R"(<row><c r="XFD1"><v>1</v></c></row>)", 244);
    const int rest = lastWidth;  // 0-based column rest - 1
    QByteArray ref;
    for (int n = rest; n > 0; n = (n - 1) / 26) ref.prepend(char('A' + (n - 1) % 26));
    return rows + "<row><c r=\"" + ref + "1\"><v>1</v></c></row>";
  };
  const qint64 left = XlsxBudgets::paddedCells - 244 * 16384;
  EXPECT_EQ(readXlsx(workbookOf(dense(int(left)))).rows.size(), 245);
  EXPECT_EQ(problemOf(workbookOf(dense(int(left) + 1))), XlsxProblem::tooLarge);

  // Cell text, a shared string counted at each use.
  const QByteArray big = "<si><t>" + QByteArray(65536, 'a') + "</t></si>";
  const auto uses = [&](int n) { return workbookOf(repeated(oneCell, n), big); };
  EXPECT_EQ(problemOf(uses(1024)), std::nullopt);
  EXPECT_EQ(problemOf(uses(1025)), XlsxProblem::tooLarge);

  // All parts of one read together: three parts, each within its own limit.
  const QByteArray padding = "<!--" + QByteArray(44 * 1024 * 1024, ' ') + "-->";
  EXPECT_EQ(problemOf(workbookOf(oneCell + padding, "<si/>" + padding,
                                 {{QStringLiteral("xl/styles.xml"), "<styleSheet>" + padding + "</styleSheet>"}})),
            XlsxProblem::tooLarge);
}

}  // namespace
}  // namespace qiv
