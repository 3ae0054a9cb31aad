/*
 * Turns the raw text of one spreadsheet cell into a name, a list of phones, a national id or an
 * e-mail address. Text goes through cleanCell first; the number readers then take off quotes and
 * formula signs, and isNoValue decides whether the cell counts as empty. A phone, id or e-mail
 * that can't be read comes back as a warning carrying its text, while names have no warning, just
 * a flag for a doubtful split. Nothing is remembered between calls except compiled patterns, so
 * the readers can run in any order.
 */
#include "domain/patients/import/import_cells.h"

#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "domain/patients/import/import_vocabulary.h"

#include <QRegularExpression>

namespace qiv::patient_import {
namespace {

// Tab, line feed and carriage return don't count as marks because cleanCell treats them as white
// space; removing them here would join the words on both sides.
bool isCellMark(char16_t c) {
  if (c <= 0x1F) return c != u'\t' && c != u'\n' && c != u'\r';
  return c == 0x7F || c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isLatinLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isLatinUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Counts Latin digits only, so callers pass Persian or Arabic text through latinDigits first.
int digitCount(QStringView text) {
  int n = 0;
  for (QChar c : text) n += isAsciiDigit(c) ? 1 : 0;
  return n;
}

PatientImportWarning warningOf(PatientImportWarningKind kind, const QString& value) { return {kind, value, {}, {}}; }

// Invisible marks out and Persian and Arabic digits Latin, trimmed.
QString digitCleaned(QStringView text) { return latinDigits(withoutInvisibleMarks(text)).trimmed(); }

// True for empty text too; readNationalId has already turned away cells without digits when it
// asks.
bool onlyDigitsSpacesHyphensDots(QStringView text) {
  for (QChar c : text)
    if (!isAsciiDigit(c) && !c.isSpace() && c != u'-' && c != u'.') return false;
  return true;
}

}  // namespace

QString withoutMarks(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!isCellMark(c.unicode())) out.append(c);
  return out;
}

namespace {

// Already clean: no mark, no white space but single blanks between words.
bool isCleanCell(QStringView text) {
  // Has to come first, since front() and back() need at least one character.
  if (text.isEmpty()) return true;
  if (text.front().isSpace() || text.back().isSpace()) return false;
  bool blank = false;
  for (QChar c : text) {
    if (isCellMark(c.unicode())) return false;
    if (c.isSpace()) {
      // A tab or no-break space is white space but not a plain blank, so it sends the cell to the
      // rewriting overload.
      if (blank || c != u' ') return false;
      blank = true;
    } else {
      blank = false;
    }
  }
  return true;
}

}  // namespace

// isCleanCell may accept only text the other overload would return unchanged, so a rule changed in
// one must change in both. The explicit QStringView picks that overload; without it this function
// would call itself forever.
QString cleanCell(const QString& text) { return isCleanCell(text) ? text : cleanCell(QStringView(text)); }

QString cleanCell(QStringView text) {
  QString out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (QChar c : text) {
    if (isCellMark(c.unicode())) continue;
    if (c.isSpace()) {
      // A blank is noted here and written only when another character follows, which drops white
      // space at both ends: "  Ali \t Reza " becomes "Ali Reza".
      pendingSpace = !out.isEmpty();
      continue;
    }
    if (pendingSpace) out.append(u' ');
    pendingSpace = false;
    out.append(c);
  }
  return out;
}

bool onlyDashes(QStringView text) {
  bool dash = false;
  for (QChar c : text) {
    if (c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u'_' || c == u'.') {
      dash = true;
    } else if (!c.isSpace()) {
      return false;
    }
  }
  return dash;
}

bool isNoValue(QStringView text) {
  const QStringView trimmed = text.trimmed();
  if (trimmed.isEmpty() || onlyDashes(trimmed)) return true;
  // No no-value word is longer than this.
  if (trimmed.size() > 8) return false;
  // The words are compared as they stand, so an entry in noValueWords must be lower case, use
  // Latin digits and have at most 8 characters to match.
  const QString t = latinDigits(trimmed).toLower();
  for (QStringView word : noValueWords())
    if (t == word) return true;
  return false;
}

// The index i walks over sign, digits, optional fraction, e, sign and digits, and must end exactly
// at n. "9.12E+09" passes, "9.12" fails for want of an e, and "1e5x" fails because i stops before
// the x. A comma serves as decimal mark too.
bool isScientificNumber(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto digits = [&] {
    const qsizetype from = i;
    while (i < n && isAsciiDigit(text[i])) ++i;
    return i > from;
  };
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  if (!digits()) return false;
  if (i < n && (text[i] == u'.' || text[i] == u',')) {
    ++i;
    if (!digits()) return false;
  }
  if (i >= n || (text[i] != u'e' && text[i] != u'E')) return false;
  ++i;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  return digits() && i == n;
}

QString unwrapNumber(QStringView text) {
  QStringView t = text.trimmed();
  // The equals sign goes before the quotes because it stands outside them in ="0912". The quotes
  // need not pair up, so a lone leading one is removed as well.
  if (t.startsWith(u'=')) t = t.mid(1).trimmed();
  while (!t.isEmpty() && (t.front() == u'"' || t.front() == u'\'')) t = t.mid(1);
  while (!t.isEmpty() && (t.back() == u'"' || t.back() == u'\'')) t.chop(1);
  return t.trimmed().toString();
}

// One lower-case Latin letter shows the name isn't shouted and leaves it alone, as do fewer than
// two capitals, so Persian names and single initials pass through unchanged.
QString unshout(const QString& name) {
  int upper = 0;
  for (QChar c : name) {
    if (isLatinLower(c)) return name;
    if (isLatinUpper(c)) ++upper;
  }
  if (upper < 2) return name;
  QString out = name.toLower();
  // The look-around keeps letters inside a word from matching, so the "iv" in "olivia" stays.
  // "HENRY IV" becomes "henry iv", then "henry IV", and the loop below makes it "Henry IV".
  static const QRegularExpression numerals(QStringLiteral(R"((?<![\p{L}\p{N}])(?:iii|ii|iv)(?![\p{L}\p{N}]))"),
                                           QRegularExpression::UseUnicodePropertiesOption);
  for (auto it = numerals.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i) out[i] = out[i].toUpper();
  }
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (!isLatinLower(out[i])) continue;
    const QChar before = i == 0 ? QChar(u' ') : out[i - 1];
    // Capitals return at the start and after a blank, hyphen, apostrophe or dot: "O'NEIL-SMITH"
    // becomes "O'Neil-Smith".
    if (i == 0 || before.isSpace() || before == u'-' || before == u'\'' || before == u'\u2019' || before == u'.')
      out[i] = out[i].toUpper();
  }
  return out;
}

// Only the given word is folded; the list entries are compared as stored and must already be in
// folded form.
bool isFoldedWordIn(QStringView word, std::span<const QStringView> words) {
  const QString folded = normalizeSearchText(word);
  if (folded.isEmpty()) return false;
  for (QStringView w : words)
    if (folded == w) return true;
  return false;
}

// Expects cleaned text with single blanks. At least one word is left even when every word is a
// title, so a name never becomes empty here.
QString stripTitles(const QString& name) {
  const qsizetype space = name.indexOf(u' ');
  if (space < 0 || !isFoldedWordIn(QStringView(name).first(space), courtesyTitles())) return name;
  QStringList words = name.split(u' ');
  qsizetype first = 0;
  while (words.size() - first >= 2 && isFoldedWordIn(words[first], courtesyTitles())) ++first;
  if (first == 0) return name;
  return words.mid(first).join(u' ');
}

QString cleanName(QStringView text) {
  const QString t = cleanCell(text);
  // Tested before isNoValue, which would empty a "0".
  if (t.isEmpty() || t == u"0") return t;
  if (isNoValue(t)) return {};
  return unshout(t);
}

SplitName splitName(QStringView text) {
  const QString name = cleanName(text);
  if (name.isEmpty()) return {};
  // Whichever comma comes first, Latin or Arabic, divides the name.
  const qsizetype comma = [&] {
    const qsizetype latin = name.indexOf(u','), arabic = name.indexOf(u'\u060C');
    if (latin < 0) return arabic;
    if (arabic < 0) return latin;
    return std::min(latin, arabic);
  }();
  if (comma >= 0) {
    const QString before = name.left(comma).trimmed(), after = name.mid(comma + 1).trimmed();
    // A suffix after the comma is dropped and the rest split anew. The text before the first comma
    // holds no comma, so this recurses just once.
    if (isFoldedWordIn(after, generationalSuffixes())) return splitName(before);
    // With a comma the surname stands first: "Smith, Anna" gives first "Anna" and last "Smith".
    return {stripTitles(after), before, false};
  }
  const QStringList words = stripTitles(name).split(u' ');
  if (words.size() == 1) return {words[0], {}, false};
  // start is where the surname begins. It moves left over surname endings and particles but stops
  // at 1, so the first name keeps a word. If "van" is a particle, "Anna van Dijk" goes from 2 to 1
  // and gives "Anna" and "van Dijk".
  qsizetype start = words.size() - 1;
  while (start > 1) {
    if (isFoldedWordIn(words[start], surnameEndings())) --start;
    else if (isFoldedWordIn(words[start - 1], surnameParticles())) --start;
    else break;
  }
  // A lineage prefix in front isn't counted, so a prefix with two words is a sure split, while
  // "Anna Maria Smith" is flagged because Maria could belong to either part.
  const qsizetype counted = words.size() - (isFoldedWordIn(words[0], lineagePrefixes()) ? 1 : 0);
  const bool unsure = start == words.size() - 1 && counted > 2;
  return {words.mid(0, start).join(u' '), words.mid(start).join(u' '), unsure};
}

QStringList splitPhones(QStringView text) {
  static const QRegularExpression separators(
      QStringLiteral(
          R"([/,\x{060C};|\n\\]|\s[-\x{2013}\x{2014}]\s|\s(?:\x{0648}|or|and|\x{06CC}\x{0627}|\x{064A}\x{0627})\s)"),
      QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
  // Each alternative in the pattern needs white space or one of these signs, so without them there
  // is nothing to split.
  const bool oneNumber = std::none_of(text.begin(), text.end(), [](QChar c) {
    return c.isSpace() || c == u'/' || c == u',' || c == u'\u060C' || c == u';' || c == u'|' || c == u'\\';
  });
  if (oneNumber) {
    const QString part = cleanCell(text);
    return part.isEmpty() ? QStringList() : QStringList{part};
  }
  QStringList items;
  QString pending;
  const QString whole = text.toString();
  for (const QString& raw : whole.split(separators)) {
    const QString part = cleanCell(raw);
    if (part.isEmpty()) continue;
    // Short pieces are joined until they hold seven digits, so an area code or prefix cut off by a
    // separator finds its number again: "0912 / 3456789" becomes the one item "0912 3456789".
    pending = pending.isEmpty() ? part : pending + u' ' + part;
    if (digitCount(latinDigits(pending)) >= 7) {
      items.append(pending);
      pending.clear();
    }
  }
  // A tail with fewer than seven digits becomes an item of its own, so that its text isn't lost.
  if (!pending.isEmpty()) items.append(pending);
  QStringList out;
  for (const QString& item : items) {
    const QStringList words = item.split(u' ');
    // Blanks separate numbers only if every word is a full number by itself. "0912 345 6789" stays
    // whole, since its words hold 4, 3 and 4 digits.
    const bool separate = words.size() >= 2 && std::all_of(words.begin(), words.end(), [](const QString& w) {
                            return digitCount(latinDigits(w)) >= 10 && !phoneProblem(w);
                          });
    if (separate) out.append(words);
    else out.append(item);
  }
  return out;
}

bool isVozeMobileWithoutZero(QStringView digits) { return digits.size() == 10 && digits.front() == u'9'; }

PhoneCell readPhones(QStringView text, bool persianFirst) {
  PhoneCell out;
  const QString cell = unwrapNumber(cleanCell(text));
  if (isNoValue(cell)) return out;
  // Tested before the split, because the comma in "9,12E+09" would be taken for a separator. The
  // rounded digits can't be recovered, so no number is returned.
  if (isScientificNumber(cell)) {
    out.warnings.append(warningOf(PatientImportWarningKind::phoneShortenedByExcel, cell));
    return out;
  }
  for (const QString& part : splitPhones(cell)) {
    // Quotes may surround each number in the list, not just the whole cell.
    const QString unwrapped = unwrapNumber(part);
    QString number = digitCleaned(unwrapped);
    if (unwrapped.isEmpty() || number.isEmpty() || onlyDashes(number) || isNoValue(number)) continue;
    const QString digits = digitsOnly(number);
    // Must run before phoneProblem, so that the check sees the number with its zero restored.
    if (persianFirst && isVozeMobileWithoutZero(digits)) number = u'0' + digits;
    if (phoneProblem(number)) {
      // One unreadable part adds a warning and the remaining parts are still read.
      out.warnings.append(warningOf(PatientImportWarningKind::phoneUnreadable, unwrapped));
      continue;
    }
    // A mobile is stored as the app stores one typed in its forms, so lists
    // written with 0098, +98 or brackets find and dial the same number; a
    // country code of 98 is read in any clinic, a bare 9 only in a Persian one.
    const bool iranian = number.startsWith(u"+98") || digits.startsWith(u"0098");
    // If normalizeVozeMobile returns nothing, the number is kept as cleaned.
    if (persianFirst || iranian)
      if (const std::optional<QString> mobile = normalizeVozeMobile(number)) number = *mobile;
    out.numbers.append(number);
  }
  return out;
}

bool vozeNationalIdValid(QStringView digits) {
  if (digits.size() != 10) return false;
  int sum = 0;
  // All ten characters are checked before the arithmetic, which would turn any other character
  // into a meaningless number.
  for (int i = 0; i < 10; ++i)
    if (!isAsciiDigit(digits[i])) return false;
  for (int i = 0; i < 9; ++i) sum += (digits[i].unicode() - u'0') * (10 - i);
  const int r = sum % 11, check = digits[9].unicode() - u'0';
  // The first nine digits weigh 10 down to 2. 123456789 sums to 210, r is 1, and the last digit
  // must be 1; 000000001 sums to 2, so the last digit must be 11 - 2 = 9.
  return r < 2 ? check == r : check == 11 - r;
}

ReadValue readNationalId(QStringView text, bool persianFirst) {
  const QString cell = unwrapNumber(cleanCell(text));
  if (isNoValue(cell)) return {};
  const ReadValue unreadable{std::nullopt, warningOf(PatientImportWarningKind::nationalIdUnreadable, cell)};
  if (isScientificNumber(cell)) return unreadable;
  const QString latin = latinDigits(cell);
  const QString digits = digitsOnly(latin);
  if (persianFirst) {
    // Ten digits are taken without testing the check digit, which decides only about the padding
    // below.
    if (digits.size() == 10) return {digits, {}};
    if (digits.size() == 8 || digits.size() == 9) {
      // Spreadsheets drop leading zeros, and they are put back only if the result passes the check
      // digit: "12345679" becomes "0012345679", while "12345678" stays as it is.
      const QString padded = QString(10 - digits.size(), u'0') + digits;
      return {vozeNationalIdValid(padded) ? padded : digits, {}};
    }
    return unreadable;
  }
  if (digits.isEmpty()) return unreadable;
  // Separators are dropped only when nothing but digits surrounds them; an id with letters keeps
  // its spelling, with Latin digits.
  if (onlyDigitsSpacesHyphensDots(latin)) return {digits, {}};
  return {latin, {}};
}

namespace {

// Characters other than white space and at signs, one at sign, then such
// characters holding a dot with such characters on both sides of it.
bool hasEmailShape(QStringView address) {
  const qsizetype at = address.indexOf(u'@');
  if (at <= 0 || address.indexOf(u'@', at + 1) >= 0) return false;
  if (std::any_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); })) return false;
  const QStringView domain = address.sliced(at + 1);
  for (qsizetype i = 1; i + 1 < domain.size(); ++i)
    if (domain[i] == u'.') return true;
  return false;
}

}  // namespace

ReadValue readEmail(QStringView text) {
  const QString cell = cleanCell(text);
  if (isNoValue(cell)) return {};
  // Lower case comes first so that "MAILTO:" is recognised too; the warning still carries the cell
  // as written.
  QString address = cell.toLower();
  if (address.startsWith(u"mailto:")) address = address.mid(7);
  if (hasEmailShape(address)) return {address, {}};
  return {std::nullopt, warningOf(PatientImportWarningKind::emailUnreadable, cell)};
}

}  // namespace qiv::patient_import
