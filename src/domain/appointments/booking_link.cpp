/*
 * Turns typed or stored names into slugs and, once a slug passes the pattern, into a booking
 * address; nothing is kept between calls.
 */
#include "domain/appointments/booking_link.h"

#include "core/utils/digits.h"

#include <QRegularExpression>

namespace qiv {

bool BookingLink::matchesSlugPattern(const QString& slug) {
  // One character at each end and 1 to 38 between them make 3 to 40.
  static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9-]{1,38}[a-z0-9]$"));
  return re.match(slug).hasMatch();
}

QString BookingLink::normalizeSlug(const QString& text) { return latinDigits(text).trimmed().toLower(); }

QString BookingLink::foldTypedSlug(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c >= u'A' && c <= u'Z') out += QChar(c + 32);
    else if (c >= 0x06F0 && c <= 0x06F9) out += QChar(u'0' + (c - 0x06F0));
    else if (c >= 0x0660 && c <= 0x0669) out += QChar(u'0' + (c - 0x0660));
    else if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'_' || c == 0x00A0 || c == 0x200C)
      out += u'-';
    else out += ch;
  }
  return out;
}

QString BookingLink::slugFromInput(const QString& text) {
  // Folding comes before the strip because blanks and "_" only then become "-": "_My Clinic_"
  // folds to "-my-clinic-" and ends as "my-clinic".
  QString s = foldTypedSlug(text.trimmed());
  qsizetype from = 0, to = s.size();
  while (from < to && s[from] == u'-') ++from;
  while (to > from && s[to - 1] == u'-') --to;
  return s.mid(from, to - from);
}

std::optional<QString> BookingLink::build(bool enabled, const QString& language, const std::optional<QString>& slug,
                                          const QString& base) {
  if (!enabled) return std::nullopt;
  // A missing slug becomes an empty text, which the pattern rejects.
  const QString s = normalizeSlug(slug.value_or(QString()));
  if (!matchesSlugPattern(s)) return std::nullopt;
  // The pattern leaves only characters that need no URL escaping. A language other than "fa" gets
  // the English page.
  return base + u'/' + (language == u"fa" ? QStringLiteral("fa") : QStringLiteral("en")) + QStringLiteral("/book?c=") +
         s;
}

std::optional<bool> BookingLink::availabilityOf(const Json& answer) {
  if (answer.is_boolean()) return answer.get<bool>();
  return std::nullopt;
}

}  // namespace qiv
