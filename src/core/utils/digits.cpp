/*
 * Converts digits between scripts, strips invisible marks, and builds the stored, checked and
 * comparable forms of phone numbers on top of those two steps. Storing and checking clean the text
 * in the same way, so both judge the same characters. The comparison key goes through digitsOnly,
 * which drops marks along with everything else that is not a digit.
 */
#include "core/utils/digits.h"

#include <algorithm>

namespace qiv {
namespace {

constexpr char16_t kPersianZero = 0x06F0;
constexpr char16_t kArabicIndicZero = 0x0660;

}  // namespace

QString faDigits(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  QChar* data = out.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // One unit replaces one unit, so the output keeps the input's length and can be filled by
    // index: "7" becomes U+06F7.
    data[i] = (c >= u'0' && c <= u'9') ? QChar(char16_t(kPersianZero + (c - u'0'))) : text[i];
  }
  return out;
}

QString latinDigits(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  QChar* data = out.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= kPersianZero && c <= kPersianZero + 9) data[i] = QChar(char16_t(u'0' + (c - kPersianZero)));
    else if (c >= kArabicIndicZero && c <= kArabicIndicZero + 9)
      data[i] = QChar(char16_t(u'0' + (c - kArabicIndicZero)));
    else data[i] = text[i];
  }
  return out;
}

QString latinDigits(const QString& text) {
  const bool any = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    return (c.unicode() >= kPersianZero && c.unicode() <= kPersianZero + 9) ||
           (c.unicode() >= kArabicIndicZero && c.unicode() <= kArabicIndicZero + 9);
  });
  return any ? latinDigits(QStringView(text)) : text;
}

QString digitsOnly(QStringView text) {
  // Converting first lets Persian and Arabic-Indic digits pass the 0-9 filter below.
  const QString latin = latinDigits(text);
  QString out;
  out.reserve(latin.size());
  for (QChar c : latin)
    if (c >= u'0' && c <= u'9') out += c;
  return out;
}

QString digitsOnly(const std::optional<QString>& text) { return text ? digitsOnly(QStringView(*text)) : QString(); }

bool isInvisibleMark(char16_t c) {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

QString withoutInvisibleMarks(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!isInvisibleMark(c.unicode())) out += c;
  return out;
}

QString withoutInvisibleMarks(const QString& text) {
  const bool any = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isInvisibleMark(c.unicode()); });
  return any ? withoutInvisibleMarks(QStringView(text)) : text;
}

namespace {

// A plus sign or none, then digits, white space, "-", "(", ")" and "." only.
bool hasPhoneShape(QStringView text) {
  // A lone "+" leaves nothing after the slice and fails the shape. A plus sign further in fails
  // too, as it is not among the accepted characters.
  const QStringView rest = text.startsWith(u'+') ? text.sliced(1) : text;
  return !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || c.isSpace() || c == u'-' || c == u'(' || c == u')' || c == u'.';
  });
}

}  // namespace

std::optional<QString> storedPhone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Marks go before the trim because they are not white space: a mark at the very start would
  // otherwise shield the blank behind it.
  const QString stored = latinDigits(withoutInvisibleMarks(*text)).trimmed();
  if (stored.isEmpty()) return std::nullopt;
  return stored;
}

std::optional<PhoneProblem> phoneProblem(QStringView text) {
  const QString t = latinDigits(withoutInvisibleMarks(text)).trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (!hasPhoneShape(t)) return PhoneProblem::invalid;
  const QString digits = digitsOnly(QStringView(t));
  // Digits alone are counted, not separators: "+98 912 345 6789" has 12 and passes, while "(-)"
  // has the right shape but no digits and is invalid.
  if (digits.size() < 7 || digits.size() > 15) return PhoneProblem::invalid;
  // "0912 345 678" has 10 digits and gets this problem; "0912 345 6789" has 11 and passes.
  if (digits.startsWith(u"09") && digits.size() != 11) return PhoneProblem::vozeMobileLength;
  return std::nullopt;
}

QString phoneKey(QStringView text) {
  const QString d = digitsOnly(text);
  // The exact length keeps other numbers that merely begin with these digits unchanged.
  // "00989123456789" has 14 digits and "989123456789" has 12; both become "09123456789".
  if (d.startsWith(u"0098") && d.size() == 14) return u'0' + d.mid(4);
  if (d.startsWith(u"98") && d.size() == 12) return u'0' + d.mid(2);
  return d;
}

QString phoneKey(const std::optional<QString>& text) { return text ? phoneKey(QStringView(*text)) : QString(); }

}  // namespace qiv
