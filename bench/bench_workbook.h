// Workbooks the benchmarks read, packed as LibreOffice saves them, and the
// floor of reading one.
#pragma once

#include <QByteArray>

namespace qiv::bench {

// A package around one shared-strings part and one sheet; the sheet's cells
// with style 1 are dates.
QByteArray xlsxPackage(const QByteArray& sharedStrings, const QByteArray& sheet);

// Every part inflated and its XML scanned, nothing kept: the tokens read.
qint64 inflateAndScan(const QByteArray& bytes);

}  // namespace qiv::bench
