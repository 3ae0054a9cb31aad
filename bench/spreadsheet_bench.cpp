// Reading a picked patient list, as the import does before its first screen.
// A workbook of 20,000 rows (shared strings and numbers, as LibreOffice saves
// them) against a plain inflate of its parts and an event scan of their XML:
// within 2 times. A 20 MiB CSV against the text decoder and the CSV parser
// alone: within 1.3 times (the sniffing and cleaning must stay small). The
// peak memory of reading the largest workbook the budgets let through (a
// million shared strings, about 1.4 million cells using them, rows padded to
// 3.5 million cells), and of the 20,000-row one: under 512 MB each.
//
// Measured (release, cores 0-1, load about 25 on 15 cores): before the cells
// were cleaned in place (each cell was copied and the table held twice) the
// CSV took 1.65x its baseline (990 against 449 ms) and the largest workbook
// peaked at 587 MB; after, 1.11x (482 against 423 ms) and 302 MB; the
// 20,000-row workbook 1.61x (266 against 159 ms) and 12.5 MB.
#include "bench_goal.h"
#include "bench_workbook.h"
#include "core/utils/csv_table.h"
#include "core/utils/spreadsheet_reader.h"
#include "core/utils/text_decoding.h"
#include "core/utils/xlsx_reader.h"

namespace qiv::bench {
namespace {

QByteArray benchWorkbook(int rows) {
  QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int r = 1; r <= rows; ++r) {
    const QByteArray n = QByteArray::number(r);
    strings += "<si><t>Name " + n + "</t></si><si><t>Family " + n + "</t></si>";
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(2 * r - 2) +
             "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(2 * r - 1) + "</v></c><c r=\"C" + n +
             "\"><v>0912" + n + "</v></c><c r=\"D" + n + "\" s=\"1\"><v>" + QByteArray::number(30000 + r % 9000) +
             "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  strings += "</sst>";
  return xlsxPackage(strings, sheet);
}

void workbookOf20000Rows() {
  const QByteArray bytes = benchWorkbook(20000);
  qint64 sink = 0;
  const Paired paired = interleave(
      7, [&] { sink += readSpreadsheet(bytes, QStringLiteral("patients.xlsx"), true).table->rows.size(); },
      [&] { sink += inflateAndScan(bytes); });
  report({QStringLiteral("read a workbook of 20,000 rows"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("<= 2 times inflating and scanning it"),
          sink > 0 && paired.ratio.median <= 2});
}
QIV_BENCH_GOAL(workbookOf20000Rows);

// The most the budgets let through: 1,000,000 distinct shared strings of 48
// units (64 MB of XML, under the 64 MiB part cap), and rows of two cells in
// columns A and E using them, 48 units a use, until the cell-text budget is
// nearly spent; each row pads to five cells.
constexpr int kLargestRows = int(XlsxBudgets::cellTextUnits / 48 / 2) - 1000;

QByteArray largestWorkbook() {
  constexpr int kStrings = 1000000;
  constexpr int kUnits = 48;
  QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  strings.reserve(qsizetype(kStrings) * 64 + 128);
  for (int i = 0; i < kStrings; ++i) {
    QByteArray text = "Patient " + QByteArray::number(i).rightJustified(7, '0') + ' ';
    text += QByteArray(kUnits - text.size(), 'x');
    strings += "<si><t>" + text + "</t></si>";
  }
  strings += "</sst>";
  QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  sheet.reserve(qsizetype(kLargestRows) * 72 + 128);
  for (int r = 1; r <= kLargestRows; ++r) {
    const QByteArray n = QByteArray::number(r);
    sheet += "<row><c t=\"s\"><v>" + QByteArray::number((2 * r) % kStrings) + "</v></c><c r=\"E" + n +
             "\" t=\"s\"><v>" + QByteArray::number((2 * r + 1) % kStrings) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  return xlsxPackage(strings, sheet);
}

// In a child process of its own (peakMemoryOf), which makes the file first.
void peakOf(const QString& name, int rows, const std::function<QByteArray()>& make) {
  constexpr qint64 kLimit = 512LL * 1000 * 1000;
  QByteArray bytes;
  const PeakMemory peak = peakMemoryOf([&] { bytes = make(); },
                                       [&] {
                                         const auto read =
                                             readSpreadsheet(bytes, QStringLiteral("patients.xlsx"), true);
                                         return read.table ? qint64(read.table->rows.size()) : -1;
                                       });
  report({QStringLiteral("peak memory reading ") + name,
          QString::number(double(peak.grownBytes) / 1e6, 'f', 1) + QStringLiteral(" MB"), QStringLiteral("-"),
          QString::number(peak.result) + QStringLiteral(" rows read"), QStringLiteral("< 512 MB, every row read"),
          peak.grownBytes > 0 && peak.grownBytes < kLimit && peak.result == rows});
}

void largestWorkbookPeak() {
  peakOf(QStringLiteral("the largest workbook the budgets allow"), kLargestRows, largestWorkbook);
}
QIV_BENCH_GOAL(largestWorkbookPeak);

void workbookOf20000RowsPeak() {
  peakOf(QStringLiteral("a workbook of 20,000 rows"), 20000, [] { return benchWorkbook(20000); });
}
QIV_BENCH_GOAL(workbookOf20000RowsPeak);

void csvOf20Mib() {
  QByteArray csv = "First name,Last name,Phone,Note\r\n";
  for (int r = 0; csv.size() < 20 * 1024 * 1024 - 100; ++r)
    csv +=
        "Sara " + QByteArray::number(r) + ",Ahmadi,0912" + QByteArray::number(1000000 + r) + ",\"a note, quoted\"\r\n";
  qint64 sink = 0;
  const Paired paired = interleave(
      5, [&] { sink += readSpreadsheet(csv, QStringLiteral("patients.csv"), true).table->rows.size(); },
      [&] { sink += parseCsvTable(*decodeSpreadsheetText(csv, true).text, false).rows.size(); });
  report({QStringLiteral("read a CSV of 20 MiB"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("<= 1.3 times decoding and parsing it"),
          sink > 0 && paired.ratio.median <= 1.3});
}
QIV_BENCH_GOAL(csvOf20Mib);

}  // namespace
}  // namespace qiv::bench
