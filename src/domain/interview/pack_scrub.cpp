#include "domain/interview/pack_scrub.h"

#include "core/utils/digits.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {

namespace {

// Blanks as the engine's own text rules count them; the zero-width
// non-joiner of Persian words is not one.
#define QIV_BLANK R"([\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])"

// The same blanks, one character at a time.
bool isBlank(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == u' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Most texts have single spaces between words and none at their ends: they
// are kept as they are, without a copy.
bool blanksCollapsed(const QString& text) {
  const qsizetype n = text.size();
  if (n == 0) return true;
  if (isBlank(text.front().unicode()) || isBlank(text.back().unicode())) return false;
  for (qsizetype i = 1; i < n - 1; ++i) {
    const char16_t c = text[i].unicode();
    if (isBlank(c) && (c != u' ' || isBlank(text[i + 1].unicode()))) return false;
  }
  return true;
}

QString collapseBlanks(const QString& text) {
  if (blanksCollapsed(text)) return text;
  QString out(text.size(), Qt::Uninitialized);
  QChar* to = out.data();
  qsizetype length = 0;
  bool blank = false;
  for (const QChar c : text) {
    if (isBlank(c.unicode())) {
      blank = length > 0;
      continue;
    }
    if (blank) to[length++] = u' ';
    blank = false;
    to[length++] = c;
  }
  out.truncate(length);
  return out;
}

}  // namespace

const QRegularExpression& packEmailPattern() {
  static const QRegularExpression re(QStringLiteral(R"([A-Za-z0-9_.+-]+@[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+)"));
  return re;
}

const QRegularExpression& packNumberRunPattern() {
  static const QRegularExpression re(QStringLiteral(R"(\+?[0-9](?:[0-9()\-.]|)" QIV_BLANK R"(){5,}[0-9])"));
  return re;
}

#undef QIV_BLANK

// A pack holds a line for every part of a long record; most have no
// address and few digits, and skip the patterns.
QString scrubForPack(const QString& text) {
  QString out = text;
  if (out.contains(u'@')) out.replace(packEmailPattern(), QStringLiteral("[#]"));
  // Persian and Arabic-Indic digits are one UTF-16 unit each, like their Latin
  // folds, so a match in the folded copy marks the same span of the original.
  const QString folded = latinDigits(out);
  if (std::count_if(folded.begin(), folded.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) < 7)
    return collapseBlanks(out);
  QString scrubbed;
  qsizetype copied = 0;
  for (auto it = packNumberRunPattern().globalMatch(folded); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QStringView run = m.capturedView();
    if (std::count_if(run.begin(), run.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) < 7) continue;
    scrubbed += QStringView(out).mid(copied, m.capturedStart() - copied);
    scrubbed += QStringLiteral("[#]");
    copied = m.capturedEnd();
  }
  scrubbed += QStringView(out).mid(copied);
  return collapseBlanks(scrubbed);
}

}  // namespace qiv
