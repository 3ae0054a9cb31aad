// Reading a picked patient list, as the import does before its first screen.
// A workbook of 20,000 rows (shared strings and numbers, as LibreOffice saves
// them) against a plain inflate of its parts and an event scan of their XML:
// within 2 times. A 20 MiB CSV against the text decoder and the CSV parser
// alone: within 1.3 times (the sniffing and cleaning must stay small).
#include "bench_goal.h"
#include "core/utils/csv_table.h"
#include "core/utils/spreadsheet_reader.h"
#include "core/utils/text_decoding.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace qiv::bench {
namespace {

QByteArray benchWorkbook(int rows) {
  QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int r = 1; r <= rows; ++r) {
    const QByteArray n = QByteArray::number(r);
    strings += "<si><t>Name " + n + "</t></si><si><t>Family " + n + "</t></si>";
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(2 * r - 2) + "</v></c><c r=\"B" +
             n + "\" t=\"s\"><v>" + QByteArray::number(2 * r - 1) + "</v></c><c r=\"C" + n + "\"><v>0912" + n +
             "</v></c><c r=\"D" + n + "\" s=\"1\"><v>" + QByteArray::number(30000 + r % 9000) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  strings += "</sst>";
  const std::pair<const char*, QByteArray> parts[] = {
      {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
      {"xl/styles.xml", R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
      {"xl/sharedStrings.xml", strings},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  QByteArray out;
  QBuffer buffer(&out);
  QuaZip zip(&buffer);
  if (!zip.open(QuaZip::mdCreate)) qFatal("cannot write the workbook");
  for (const auto& [name, data] : parts) {
    QuaZipFile file(&zip);
    file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)));
    file.write(data);
    file.close();
  }
  zip.close();
  return out;
}

// The floor: every part inflated and its XML scanned, nothing kept.
qint64 inflateAndScan(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  QuaZip zip(&buffer);
  zip.open(QuaZip::mdUnzip);
  qint64 tokens = 0;
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFile file(&zip);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(file.readAll());
    while (!xml.atEnd()) {
      xml.readNext();
      ++tokens;
    }
    file.close();
  }
  return tokens;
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

void csvOf20Mib() {
  QByteArray csv = "First name,Last name,Phone,Note\r\n";
  for (int r = 0; csv.size() < 20 * 1024 * 1024 - 100; ++r)
    csv += "Sara " + QByteArray::number(r) + ",Ahmadi,0912" + QByteArray::number(1000000 + r) + ",\"a note, quoted\"\r\n";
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
