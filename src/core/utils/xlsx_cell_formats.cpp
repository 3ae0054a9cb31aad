/*
 * Turns number format codes and stored cell values into the text a cell shows. The builder
 * collects custom codes and styles in document order, and formats() resolves each style to a kind:
 * through classifyXlsxFormat when its id has a custom code, through the built-in table otherwise.
 * xlsxNumberText applies that kind to one value and falls back to plainNumberText when the value
 * does not fit it. Cells refer to a style by its position in the list, so styles have to be added
 * in order without leaving gaps.
 */
#include "core/utils/xlsx_cell_formats.h"

#include <QDate>
#include <QHash>
#include <QXmlStreamReader>
#include <cmath>

namespace qiv {
namespace {

using Kind = XlsxCellFormat::Kind;

// Longer codes are no format a spreadsheet writes: they read as plain numbers.
constexpr qsizetype kLongestFormatCode = 255;
// A zero pattern wider than this is no file or phone number.
constexpr int kWidestZeroPattern = 64;

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A whole number in the int range, or none.
std::optional<int> formatWholeNumber(QStringView text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? std::optional(n) : std::nullopt;
}

// The code up to the first ";" outside double quotes; "\" makes the next character literal.
QStringView firstSection(QStringView code) {
  bool quoted = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (quoted) {
      if (c == u'"') quoted = false;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'\\') {
      // Steps over the escaped character, so "\;" does not end the section.
      ++i;
    } else if (c == u';') {
      return code.left(i);
    }
  }
  return code;
}

// Accepts literal digits followed by a run of 0 and #. For "12"000 the prefix is 12 and minDigits
// is 3; for 00000 the prefix is empty and minDigits is 5. A comma, a point or a literal after the
// zeros gives none.
std::optional<XlsxCellFormat> zeroPattern(QStringView section) {
  const QStringView s = section.trimmed();
  QString prefix;
  qsizetype i = 0;
  // The literal pieces: "digits" or \digit.
  while (i < s.size()) {
    if (s[i] == u'"') {
      qsizetype j = i + 1;
      while (j < s.size() && isAsciiDigit(s[j])) ++j;
      if (j >= s.size() || s[j] != u'"') return std::nullopt;
      prefix += s.mid(i + 1, j - i - 1);
      i = j + 1;
    } else if (s[i] == u'\\') {
      if (i + 1 >= s.size() || !isAsciiDigit(s[i + 1])) return std::nullopt;
      prefix += s[i + 1];
      i += 2;
    } else {
      break;
    }
  }
  const qsizetype digitsStart = i;
  if (digitsStart >= s.size()) return std::nullopt;
  qsizetype firstZero = -1;
  for (; i < s.size(); ++i) {
    if (s[i] != u'0' && s[i] != u'#') return std::nullopt;
    if (s[i] == u'0' && firstZero < 0) firstZero = i;
  }
  // The width runs from the first 0 to the end: ##00 gives 2, 0#0 gives 3, and # alone gives 0.
  const qsizetype minDigits = firstZero < 0 ? 0 : s.size() - firstZero;
  // A single 0 or # without a prefix would add nothing to a number, so it is no pattern.
  if (prefix.isEmpty() && minDigits <= 1) return std::nullopt;
  if (prefix.size() > kWidestZeroPattern || minDigits > kWidestZeroPattern) return std::nullopt;
  return XlsxCellFormat{Kind::pattern, prefix, int(minDigits)};
}

// The section with everything but date and time letters taken out.
QString dateTimeLetters(QStringView section) {
  QString out;
  for (qsizetype i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (c == u'"') {
      // Quoted text goes because its letters would pass for a date: "days" holds both d and y.
      const qsizetype close = section.indexOf(u'"', i + 1);
      if (close < 0) break;
      i = close;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'[') {
      const qsizetype close = section.indexOf(u']', i + 1);
      if (close < 0) break;
      const QStringView inner = section.mid(i + 1, close - i - 1);
      // Brackets with nothing but h, m or s, as in [h], count as time letters. Others are dropped,
      // or the d of [Red] would make a number format a date.
      const bool elapsed = !inner.isEmpty() && std::all_of(inner.begin(), inner.end(), [](QChar ch) {
        const QChar l = ch.toLower();
        return l == u'h' || l == u'm' || l == u's';
      });
      if (elapsed) out += inner;
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

// Half away from zero.
qint64 roundHalfAway(double x) { return qint64(x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5)); }

QString timeOfDay(double x) {
  // Uses the fraction of the day alone: 0.5 gives 43200 seconds, written 12:00. A fraction just
  // under 1 can round up to 86400, which the remainder wraps to 00:00.
  qint64 seconds = roundHalfAway((x - std::floor(x)) * 86400.0) % 86400;
  if (seconds < 0) seconds += 86400;
  const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  QString out = two(seconds / 3600) + u':' + two(seconds / 60 % 60);
  if (seconds % 60) out += u':' + two(seconds % 60);
  return out;
}

std::optional<double> finiteNumber(QStringView value) {
  bool ok = false;
  const double x = value.toDouble(&ok);
  if (!ok || !std::isfinite(x)) return std::nullopt;
  return x;
}

XlsxCellFormat builtInFormat(int id) {
  if ((id >= 14 && id <= 17) || id == 22) return {Kind::date, {}, 0};
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return {Kind::time, {}, 0};
  return {};
}

}  // namespace

QStringView xlsxLocalName(QStringView qualified) {
  const qsizetype colon = qualified.indexOf(u':');
  return colon > 0 ? qualified.mid(colon + 1) : qualified;
}

QStringView xlsxAttribute(const QXmlStreamAttributes& attributes, QStringView name) {
  for (const QXmlStreamAttribute& a : attributes)
    if (xlsxLocalName(a.qualifiedName()) == name) return a.value();
  return {};
}

void XlsxCellFormatsBuilder::customFormat(QStringView numFmtId, QStringView formatCode) {
  if (const auto id = formatWholeNumber(numFmtId)) custom_.append({*id, formatCode.toString()});
}

void XlsxCellFormatsBuilder::cellStyle(QStringView numFmtId) {
  // An id that is no number is stored as 0 instead of being skipped, since a gap would shift the
  // index of each later style.
  if (styleIds_.size() < kXlsxMaxCellStyles) styleIds_.append(formatWholeNumber(numFmtId).value_or(0));
}

QList<XlsxCellFormat> XlsxCellFormatsBuilder::formats() const {
  QHash<int, QString> codes;
  for (const auto& [id, code] : custom_) codes.insert(id, code);  // a later one replaces
  // Keyed by the code and not the id, so two ids with the same code share one classification.
  QHash<QString, XlsxCellFormat> classified;
  QList<XlsxCellFormat> out;
  out.reserve(styleIds_.size());
  for (const int id : styleIds_) {
    const auto code = codes.constFind(id);
    // A custom code wins over the built-in meaning of the same id.
    if (code == codes.constEnd()) {
      out.append(builtInFormat(id));
      continue;
    }
    auto known = classified.constFind(*code);
    if (known == classified.constEnd()) known = classified.insert(*code, classifyXlsxFormat(*code));
    out.append(*known);
  }
  return out;
}

QList<XlsxCellFormat> xlsxCellFormats(QStringView stylesXml) {
  XlsxCellFormatsBuilder builder;
  QXmlStreamReader xml(stylesXml.toString());
  xml.setNamespaceProcessing(false);
  // Counts open cellXfs elements. An xf elsewhere, such as under cellStyleXfs, must not be added,
  // or the style indexes would shift.
  int inList = 0;
  // A parse error also ends the loop; the formats gathered up to there are returned.
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QStringView name = xlsxLocalName(xml.qualifiedName());
      if (name == u"numFmt")
        builder.customFormat(xlsxAttribute(xml.attributes(), u"numFmtId"),
                             xlsxAttribute(xml.attributes(), u"formatCode"));
      else if (name == u"cellXfs") ++inList;
      else if (name == u"xf" && inList) builder.cellStyle(xlsxAttribute(xml.attributes(), u"numFmtId"));
    } else if (token == QXmlStreamReader::EndElement && xlsxLocalName(xml.qualifiedName()) == u"cellXfs") {
      inList = std::max(0, inList - 1);
    }
  }
  return builder.formats();
}

XlsxCellFormat classifyXlsxFormat(QStringView formatCode) {
  if (formatCode.size() > kLongestFormatCode) return {};
  const QStringView section = firstSection(formatCode);
  if (section.trimmed().compare(u"general", Qt::CaseInsensitive) == 0) return {};
  if (auto pattern = zeroPattern(section)) return *pattern;
  QString letters = dateTimeLetters(section).toLower();
  // The m of an am/pm marker is no month or minute, so the markers go before the letters are
  // tested.
  for (const char16_t* marker : {u"am/pm", u"a/p", u"e+", u"e-"}) letters.remove(QString::fromUtf16(marker));
  const bool timeLetters = letters.contains(u'h') || letters.contains(u's');
  // A year or day letter decides first, so "yyyy-mm-dd hh:mm" is a date and its time is not shown.
  if (letters.contains(u'y') || letters.contains(u'd')) return {Kind::date, {}, 0};
  // An m is ambiguous: alone, as in "mmmm", it means a month; beside h or s it means minutes.
  if (letters.contains(u'm') && !timeLetters) return {Kind::date, {}, 0};
  if (!timeLetters) return {};
  return {Kind::time, {}, 0};
}

QString xlsxNumberText(QStringView value, const XlsxCellFormat& format, bool date1904) {
  if (value.isEmpty()) return {};
  switch (format.kind) {
    case Kind::number: break;
    case Kind::date:
      if (const auto x = finiteNumber(value))
        if (auto date = excelSerialToIsoDate(date1904, *x)) return *date;
      break;
    case Kind::time:
      // A negative value has no time of day and falls through to the plain number.
      if (const auto x = finiteNumber(value); x && *x >= 0) return timeOfDay(*x);
      break;
    case Kind::pattern: {
      const QString t = plainNumberText(value);
      // Signed or fractional numbers and other text come back without padding or prefix.
      if (t.isEmpty() || !std::all_of(t.begin(), t.end(), isAsciiDigit)) return t;
      // With prefix 12 and minDigits 3, the value 5 becomes 12005. A number already wider than
      // minDigits is not cut.
      const qsizetype pad = std::max<qsizetype>(0, format.minDigits - t.size());
      return format.prefix + QString(pad, u'0') + t;
    }
  }
  return plainNumberText(value);
}

QString plainNumberText(QStringView text) {
  const QStringView s = text.trimmed();
  qsizetype i = 0;
  QString sign;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-') sign = QStringLiteral("-");
    ++i;
  }
  const qsizetype intStart = i;
  while (i < s.size() && isAsciiDigit(s[i])) ++i;
  const QStringView integer = s.mid(intStart, i - intStart);
  QStringView fraction;
  if (i < s.size() && s[i] == u'.') {
    const qsizetype start = ++i;
    while (i < s.size() && isAsciiDigit(s[i])) ++i;
    fraction = s.mid(start, i - start);
  }
  qint64 exponent = 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    const qsizetype start = i;
    while (i < s.size() && isAsciiDigit(s[i])) {
      // Past ±40 the text stays as it is, so the count stops growing there.
      if (exponent <= 1000) exponent = exponent * 10 + (s[i].unicode() - u'0');
      ++i;
    }
    if (i == start) return text.toString();
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return text.toString();
  if (integer.isEmpty() && fraction.isEmpty()) return text.toString();
  if (exponent > 40 || exponent < -40) return text.toString();
  // Works on the digits as text, not through a double, so long numbers keep all their digits. The
  // variable point is the count of digits before the decimal point: "1.5E+3" has digits 15 and
  // point 1 + 3 = 4.
  QString digits = integer.toString() + fraction.toString();
  qint64 point = exponent + integer.size();
  // "1.25E-3" has digits 125 and point -2; two zeros in front give 00125 with point 0, which reads
  // 0.00125.
  if (point < 0) {
    digits.prepend(QString(qsizetype(-point), u'0'));
    point = 0;
  }
  if (digits.size() < point) digits += QString(qsizetype(point) - digits.size(), u'0');
  QStringView whole = QStringView(digits).left(qsizetype(point));
  while (!whole.isEmpty() && whole.front() == u'0') whole = whole.mid(1);
  QStringView rest = QStringView(digits).mid(qsizetype(point));
  while (!rest.isEmpty() && rest.back() == u'0') rest.chop(1);
  const QString wholeText = whole.isEmpty() ? QStringLiteral("0") : whole.toString();
  // Zero drops its sign here, so "-0.0" reads "0".
  if (wholeText == u"0" && rest.isEmpty()) return QStringLiteral("0");
  return sign + wholeText + (rest.isEmpty() ? QString() : u'.' + rest.toString());
}

std::optional<QString> excelSerialToIsoDate(bool date1904, double serial) {
  // Checked before the cast below, which is undefined for a double outside the range of qint64.
  if (!std::isfinite(serial) || serial < 1 || serial >= 2958466) return std::nullopt;
  const qint64 days = qint64(std::floor(serial));
  // The 1900 system counts a 29 February 1900 that did not exist, so the base day moves back by
  // one from serial 61 on. Serial 59 is 1900-02-28, and both 60 and 61 give 1900-03-01.
  const QDate date = date1904    ? QDate(1904, 1, 1).addDays(days)
                     : days < 61 ? QDate(1899, 12, 31).addDays(days)
                                 : QDate(1899, 12, 30).addDays(days);
  // yyyy-MM-dd: the serials in range are the years 1900 to 9999, which Qt's
  // ISO form writes with four digits, without QString::arg's placeholder
  // parsing for each dated cell of a sheet.
  return date.toString(Qt::ISODate);
}

}  // namespace qiv
