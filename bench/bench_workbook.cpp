/*
 * Packs a minimal workbook into a zip in memory, and reads such a package back by inflating each
 * entry and counting its XML tokens.
 */
#include "bench_workbook.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <QBuffer>
#include <QXmlStreamReader>
#include <utility>

namespace qiv::bench {

QByteArray xlsxPackage(const QByteArray& sharedStrings, const QByteArray& sheet) {
  // The sheet is found by its rId1, which the relationships part maps to a path relative to xl/.
  // Styles count from zero, so style 1 is the second xf, with the date format 14.
  const std::pair<const char*, QByteArray> parts[] = {
      {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
      {"xl/styles.xml", R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
      {"xl/sharedStrings.xml", sharedStrings},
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
  // Closing writes the zip's central directory, without which `out` could not be opened as a
  // package.
  zip.close();
  return out;
}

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
    // atEnd() also turns true on an XML error, so a malformed part ends its loop. `<a>x</a>`
    // counts 5, the document's start and end included.
    while (!xml.atEnd()) {
      xml.readNext();
      ++tokens;
    }
    file.close();
  }
  return tokens;
}

}  // namespace qiv::bench
