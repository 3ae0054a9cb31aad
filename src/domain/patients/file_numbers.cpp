/*
 * Turns file numbers as typed into the forms used to compare, search, show and continue them. The
 * public functions build on normalizeFileNumber, so keys, search and display all work from the
 * same text. For a search, fileNumberSearchKeys prepares the stored number and FileNumberQuery::of
 * the typed text; finds then only compares the prepared forms.
 */
#include "domain/patients/file_numbers.h"

#include "core/utils/digits.h"
#include "core/utils/search_text.h"

#include <QRegularExpression>

namespace qiv {
namespace {

// Zero-width space, direction marks, embeddings, isolates and the byte order mark. The zero-width
// joiner and non-joiner are left in, as they affect how Persian letters join. Since isolates are
// removed, a number copied from the display normalises back to itself.
bool isInvisible(char16_t c) {
  return c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isAllDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!isAsciiDigit(c)) return false;
  return true;
}

// A digit first, then only digits, blanks, "-", "/" and ".".
bool isDigitLike(QStringView text) {
  if (text.isEmpty() || !isAsciiDigit(text[0])) return false;
  for (QChar c : text)
    if (!isAsciiDigit(c) && c != u' ' && c != u'-' && c != u'/' && c != u'.') return false;
  return true;
}

bool isSeparator(QChar c) { return c.isSpace() || c == u'-' || c == u'/' || c == u'.' || c == u'_'; }

QString asciiDigitsOf(QStringView text) {
  QString out;
  for (QChar c : text)
    if (isAsciiDigit(c)) out += c;
  return out;
}

bool isRtlLetter(char16_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFC);
}

bool hasLatinLetter(QStringView text) {
  for (QChar c : text)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  return false;
}

// First-strong isolate and its closing mark: the number takes its direction from its own letters
// and doesn't reorder the text around it.
QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

}  // namespace

std::optional<QString> normalizeFileNumber(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString latin = latinDigits(*text);
  QString out;
  out.reserve(latin.size());
  bool inSpace = false;
  for (QChar c : latin) {
    // Skipped without ending a run of blanks, so blank, mark, blank still gives one space.
    if (isInvisible(c.unicode())) continue;
    if (c.isSpace()) {
      if (!inSpace) out += u' ';
      inSpace = true;
      continue;
    }
    inSpace = false;
    out += c;
  }
  out = out.trimmed();
  if (out.isEmpty()) return std::nullopt;
  return out;
}

std::optional<QString> fileNumberKey(const std::optional<QString>& text) {
  const auto n = normalizeFileNumber(text);
  if (!n) return std::nullopt;
  if (isAllDigits(*n)) {
    qsizetype zeros = 0;
    while (zeros < n->size() && n->at(zeros) == u'0') ++zeros;
    // Handled as text, so a number of any length works. One zero is kept when there is nothing
    // else: "000" gives "0".
    return zeros == n->size() ? QStringLiteral("0") : n->mid(zeros);
  }
  const QString lower = n->toLower();
  QString key;
  key.reserve(lower.size());
  for (qsizetype i = 0; i < lower.size();) {
    if (!isSeparator(lower[i])) {
      key += lower[i++];
      continue;
    }
    const qsizetype runStart = i;
    while (i < lower.size() && isSeparator(lower[i])) ++i;
    // A separator counts only between two digits, where dropping it would merge different numbers:
    // "12-3" must not equal "123", while "A-12" and "a12" may be the same. The bounds come first
    // because a run can start or end the text.
    const bool betweenDigits =
        runStart > 0 && i < lower.size() && isAsciiDigit(lower[runStart - 1]) && isAsciiDigit(lower[i]);
    if (betweenDigits) key += u'-';
  }
  return key;
}

std::optional<FileNumberSearchKeys> fileNumberSearchKeys(const std::optional<QString>& text) {
  const auto n = normalizeFileNumber(text);
  if (!n) return std::nullopt;
  return FileNumberSearchKeys{isDigitLike(*n) ? asciiDigitsOf(*n) : QString(), normalizeSearchText(*n),
                              fileNumberKey(n).value_or(QString())};
}

FileNumberQuery FileNumberQuery::of(const std::optional<QString>& query) {
  FileNumberQuery q;
  const auto n = normalizeFileNumber(query);
  if (!n) return q;
  q.usable = true;
  q.key = fileNumberKey(n);
  q.folded = normalizeSearchText(*n);
  if (isDigitLike(*n)) q.digitPrefix = asciiDigitsOf(*n);
  return q;
}

bool FileNumberQuery::finds(const std::optional<FileNumberSearchKeys>& keys) const {
  if (!keys || !usable) return false;
  if (key == keys->key) return true;
  if (!folded.isEmpty() && folded == keys->folded) return true;
  // Separators are gone on both sides, so "12-3" finds "1234" and "12/34". A stored number that
  // isn't digit-like has empty digits and can't match, since the prefix holds at least one digit.
  if (digitPrefix) return keys->digits.startsWith(*digitPrefix);
  return false;
}

bool fileNumberFinds(const std::optional<FileNumberSearchKeys>& keys, const std::optional<QString>& query) {
  return FileNumberQuery::of(query).finds(keys);
}

QString fileNumberForDisplay(const QString& text, bool fa) {
  const QString n = normalizeFileNumber(text).value_or(text.trimmed());
  if (isDigitLike(n)) return fa ? faDigits(n) : n;
  if (!fa) {
    for (QChar c : n)
      if (isRtlLetter(c.unicode())) return isolated(n);
    return n;
  }
  // A number with a Latin letter keeps its Latin digits, so "A-12" isn't shown in mixed scripts.
  return isolated(hasLatinLetter(n) ? n : faDigits(n));
}

QString nextFileNumberAfter(const QList<std::optional<QString>>& fileNumbers) {
  qint64 largest = 0;
  qsizetype width = 0;
  for (const auto& entry : fileNumbers) {
    const auto n = normalizeFileNumber(entry);
    // Longer numbers are phone numbers or national ids typed into the field.
    if (!n || !isAllDigits(*n) || n->size() > 9) continue;
    // Nine digits at most, so neither the conversion nor the later increment can overflow.
    const qint64 value = n->toLongLong();
    // A larger value sets the width afresh, an equal one can only widen it: "42" and "0042" lead
    // to "0043", but "0042" and "100" to "101".
    if (value > largest) {
      largest = value;
      width = n->size();
    } else if (value == largest && n->size() > width) {
      width = n->size();
    }
  }
  // The width is a minimum, so "999" is followed by "1000". With no plain number in the list the
  // result is "1".
  return QStringLiteral("%1").arg(largest + 1, int(width), 10, QLatin1Char('0'));
}

QString fileNumberForDocument(const QString& fileNumber, bool fa) {
  const QString n = normalizeFileNumber(fileNumber).value_or(fileNumber.trimmed());
  return fa && !hasLatinLetter(n) ? faDigits(n) : n;
}

}  // namespace qiv
