#include "domain/interview/pack_scrub.h"

#include "core/utils/digits.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// Blanks as the engine's own text rules count them; the zero-width
// non-joiner of Persian words is not one.
#define QIV_BLANK R"([\t\n\v\f\r \x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])"

const QRegularExpression& emailPattern() {
  static const QRegularExpression re(QStringLiteral(R"([A-Za-z0-9_.+-]+@[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+)"));
  return re;
}

const QRegularExpression& digitRunPattern() {
  static const QRegularExpression re(QStringLiteral(R"(\+?[0-9](?:[0-9()\-.]|)" QIV_BLANK R"(){5,}[0-9])"));
  return re;
}

const QRegularExpression& blankRunPattern() {
  static const QRegularExpression re(QStringLiteral(QIV_BLANK "+"));
  return re;
}

#undef QIV_BLANK

}  // namespace

QString scrubForPack(const QString& text) {
  QString out = text;
  out.replace(emailPattern(), QStringLiteral("[#]"));
  // Persian and Arabic-Indic digits are one UTF-16 unit each, like their Latin
  // folds, so a match in the folded copy marks the same span of the original.
  const QString folded = latinDigits(out);
  QString scrubbed;
  qsizetype copied = 0;
  for (auto it = digitRunPattern().globalMatch(folded); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QStringView run = m.capturedView();
    if (std::count_if(run.begin(), run.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) < 7) continue;
    scrubbed += QStringView(out).mid(copied, m.capturedStart() - copied);
    scrubbed += QStringLiteral("[#]");
    copied = m.capturedEnd();
  }
  scrubbed += QStringView(out).mid(copied);
  return scrubbed.replace(blankRunPattern(), QStringLiteral(" ")).trimmed();
}

}  // namespace qiv
