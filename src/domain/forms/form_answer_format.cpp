/*
 * Turns stored answers into display text and typed amounts into numbers. An answer is first
 * rendered as plain text by renderAnswer; only a number answer is then changed, either through the
 * caller's money format or by swapping its digits and separators. Both paths accept Latin, Persian
 * and Arabic-Indic digits.
 */
#include "domain/forms/form_answer_format.h"

#include "domain/forms/form_filling.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// The value 0-9 of a digit of the three scripts, or -1.
int digitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= 0x06F0 && u <= 0x06F9) return u - 0x06F0;
  if (u >= 0x0660 && u <= 0x0669) return u - 0x0660;
  return -1;
}

constexpr char16_t kArabicDecimal = 0x066B;
constexpr char16_t kArabicGroup = 0x066C;

}  // namespace

QString localizeDigits(const QString& text, bool fa) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (const int d = digitValue(c); d >= 0) {
      out.append(fa ? QChar(char16_t(0x06F0 + d)) : QChar(char16_t(u'0' + d)));
      continue;
    }
    // A separator changes only with a digit on each side, so "1,250.5" is converted throughout
    // while the full stop ending "take 2." stays.
    const bool between = i > 0 && i + 1 < text.size() && digitValue(text[i - 1]) >= 0 && digitValue(text[i + 1]) >= 0;
    if (between && (c == u'.' || c == QChar(kArabicDecimal))) out.append(fa ? QChar(kArabicDecimal) : QChar(u'.'));
    else if (between && (c == u',' || c == QChar(kArabicGroup))) out.append(fa ? QChar(kArabicGroup) : QChar(u','));
    else out.append(c);
  }
  return out;
}

std::optional<double> parseTypedAmount(const QString& text) {
  QString plain;
  for (const QChar c : text.trimmed()) {
    const char16_t u = c.unicode();
    if (u >= 0x06F0 && u <= 0x06F9) plain.append(QChar(char16_t(u'0' + (u - 0x06F0))));
    else if (u >= 0x0660 && u <= 0x0669) plain.append(QChar(char16_t(u'0' + (u - 0x0660))));
    else if (u == u',' || u == kArabicGroup) continue;
    else if (u == kArabicDecimal) plain.append(u'.');
    else plain.append(c);
  }
  static const QRegularExpression amount(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
  if (!amount.match(plain).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = plain.toDouble(&ok);
  // A number too large for a double fails here although it passed the pattern.
  return ok ? std::optional<double>(value) : std::nullopt;
}

bool isMoneyField(const FormFieldDef& field) {
  return field.type == FormFieldType::number && field.key == u"estimated_total";
}

QString formatFormAnswer(const FormFieldDef& field, const Json& value, bool fa,
                         const std::function<QString(const DateTime&)>& formatDate,
                         const std::function<QString(double)>& formatMoney) {
  const QString text = renderAnswer(field, value, fa, formatDate);
  if (field.type != FormFieldType::number || text.isEmpty()) return text;
  // Text that is no plain amount, such as "about 500", falls through and keeps its words with
  // localized digits.
  if (isMoneyField(field) && formatMoney)
    if (const auto amount = parseTypedAmount(text)) return formatMoney(*amount);
  return localizeDigits(text, fa);
}

}  // namespace qiv
