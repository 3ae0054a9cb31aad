#pragma once

// The number formats of a workbook's cell styles, and the text a stored
// number reads as under one: plain decimals without exponent or trailing
// zeros, dates as ISO dates, times of day as hours and minutes, zero-filled
// numbers (file numbers, phone numbers) with their zeros and prefix back.

#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>
#include <optional>

namespace qiv {

struct XlsxCellFormat {
  enum class Kind { number, date, time, pattern };
  Kind kind = Kind::number;
  QString prefix;     // the literal digits before the number (pattern only)
  int minDigits = 0;  // the width padded to with zeros (pattern only)

  friend bool operator==(const XlsxCellFormat&, const XlsxCellFormat&) = default;
};

// Element and attribute names of a workbook's parts compared by their local
// name: the part after the first ":" unless that colon comes first.
QStringView xlsxLocalName(QStringView qualified);
// The value of the attribute of that local name, or empty.
QStringView xlsxAttribute(const QXmlStreamAttributes& attributes, QStringView name);

// Cell styles kept of a styles part; an index past them reads as a plain number.
inline constexpr int kXlsxMaxCellStyles = 65536;

// Builds the formats of the `cellXfs` list, one per cell style, from the
// styles part's elements as a reader hands them over: `numFmt` (id, code) and
// each `xf` of the list (its numFmtId). Each custom code is classified once.
class XlsxCellFormatsBuilder {
 public:
  void customFormat(QStringView numFmtId, QStringView formatCode);
  void cellStyle(QStringView numFmtId);
  QList<XlsxCellFormat> formats() const;

 private:
  QList<std::pair<int, QString>> custom_;
  QList<int> styleIds_;
};

// The formats of a whole styles part (for tests and tools; the workbook reader streams).
QList<XlsxCellFormat> xlsxCellFormats(QStringView stylesXml);
// The kind of a custom format code.
XlsxCellFormat classifyXlsxFormat(QStringView formatCode);
// The text of a stored (trimmed) value under a format.
QString xlsxNumberText(QStringView value, const XlsxCellFormat& format, bool date1904);
// A stored number in plain decimal notation ("1.5E+3" reads "1500"); any
// other text, or an exponent beyond ±40, comes back unchanged.
QString plainNumberText(QStringView text);
// The ISO date (yyyy-mm-dd) of a serial day number of the 1900 or 1904 date
// system, or none below 1 or past 9999-12-31.
std::optional<QString> excelSerialToIsoDate(bool date1904, double serial);

}  // namespace qiv
