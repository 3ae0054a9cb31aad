// The spreadsheet reader under libFuzzer. The first byte picks the mode: even
// reads the rest as a picked file (text, workbook or anything else); odd puts
// the rest as the sheet part of a stored workbook, so that mutations reach the
// sheet's XML instead of breaking the zip. Nothing may crash, trip a
// sanitizer, outgrow its budgets or take long; problems are the answers.
//
// CI runs it for a bounded time (ctest -R spreadsheet_fuzz). By hand:
//   build/<preset>/tests/qiv_spreadsheet_fuzzer -runs=100000 <empty folder> tests/support/fixtures/spreadsheets

#include "core/utils/spreadsheet_reader.h"
#include "core/utils/xlsx_reader.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <QBuffer>

namespace {

QByteArray storedWorkbook(const QByteArray& sheet) {
  const std::pair<const char*, QByteArray> parts[] = {
      {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
      {"xl/sharedStrings.xml", R"(<sst><si><t>a</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>)"},
      {"xl/styles.xml",
       R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="00000"/></numFmts>)"
       R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="20"/><xf numFmtId="164"/></cellXfs></styleSheet>)"},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  QByteArray out;
  QBuffer buffer(&out);
  QuaZip zip(&buffer);
  if (!zip.open(QuaZip::mdCreate)) return {};
  for (const auto& [name, data] : parts) {
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)), nullptr, 0, 0 /* stored */))
      return {};
    file.write(data);
    file.close();
  }
  zip.close();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  if (data[0] % 2 == 0) {
    (void)qiv::readSpreadsheet(rest, data[0] % 4 == 0 ? QStringLiteral("list.xlsx") : QStringLiteral("list.csv"), true);
  } else {
    try {
      (void)qiv::readXlsx(storedWorkbook(rest));
    } catch (const qiv::XlsxReadException&) {
    }
  }
  return 0;
}
