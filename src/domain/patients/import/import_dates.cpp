/*
 * Reads dates that may be Gregorian or Jalali, written in digits or with a month name, or stored
 * as a count of days. DateColumn::of first judges a whole column for its calendar and for day
 * counts; readImportDate then applies that verdict to each cell, trying the day count, year-first,
 * separated and month-name forms in turn. Apart from day counts, dates end in built, which picks
 * the calendar by the range of the year. ReadDate keeps blank cells apart from unreadable ones,
 * and newYearPlaceholders depends on that difference. headerTokens and hasWord also serve the
 * column guessing.
 */
#include "domain/patients/import/import_dates.h"

#include "core/utils/digits.h"
#include "core/utils/jalali.h"
#include "core/utils/search_text.h"
#include "domain/patients/import/import_cells.h"
#include "domain/patients/import/import_vocabulary.h"

#include <QHash>
#include <QRegularExpression>

namespace qiv {
namespace patient_import {
namespace {

bool isLatinDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool allLatinDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!isLatinDigit(c)) return false;
  return true;
}

// A run of at most `maxDigits` Latin digits as a number; nothing otherwise.
std::optional<int> smallNumber(QStringView digits, int maxDigits) {
  // The length limit also keeps the sum below from overflowing; callers allow at most five digits.
  if (digits.isEmpty() || digits.size() > maxDigits || !allLatinDigits(digits)) return std::nullopt;
  int n = 0;
  for (QChar c : digits) n = n * 10 + (c.unicode() - u'0');
  return n;
}

QString withoutTrailingTime(const QString& text) {
  // A time needs a colon, so most dates skip the pattern.
  if (!text.contains(u':')) return text;
  // The time must follow a blank or a T and reach the end of the text. "1990-05-12T00:00:00Z"
  // leaves "1990-05-12" and "5/12/1990 3:45 PM" leaves "5/12/1990"; Persian marks for a.m. and
  // p.m. are taken off too.
  static const QRegularExpression time(
      QStringLiteral(
          R"([ T]+[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?(?:[.,][0-9]+)?)"
          R"((?:\s*(?:Z|[+-][0-9]{2}:?[0-9]{2}|[AaPp]\.?\s?[Mm]\.?|\x{0642}\.?\s?\x{0638}\.?|\x{0628}\.?\s?\x{0638}\.?))?\s*$)"),
      QRegularExpression::UseUnicodePropertiesOption);
  const auto m = time.match(text);
  return m.hasMatch() ? text.left(m.capturedStart()) : text;
}

// Digits Latin, cleaned, without a trailing time, trimmed.
QString dateCore(QStringView text) { return withoutTrailingTime(cleanCell(latinDigits(text))).trimmed(); }

// Catches zero dates such as "0000-00-00", which readImportDate reports as blank and not as
// unreadable.
bool allZeros(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c != u'0' && !c.isSpace() && c != u'/' && c != u'-' && c != u'.') return false;
  return true;
}

bool isDateSeparator(QChar c) { return c == u'/' || c == u'-' || c == u'.'; }

// "d[d[d[d]]] sep d[d] sep d[d[d[d]]]": the three numbers.
struct Slashed {
  int a = 0, b = 0, c = 0;
  qsizetype firstWidth = 0;
};
// The two separators may differ. Whatever follows the second one must be digits alone, so trailing
// text makes the whole form fail. firstWidth keeps the typed width, which the number itself loses:
// "0012" and "12" have the same value.
std::optional<Slashed> slashParts(QStringView text, int firstMax, int thirdMax) {
  qsizetype i = 0;
  while (i < text.size() && isLatinDigit(text[i])) ++i;
  if (i == 0 || i >= text.size() || !isDateSeparator(text[i])) return std::nullopt;
  const qsizetype s1 = i++;
  const qsizetype bStart = i;
  while (i < text.size() && isLatinDigit(text[i])) ++i;
  if (i == bStart || i >= text.size() || !isDateSeparator(text[i])) return std::nullopt;
  const qsizetype s2 = i++;
  const auto a = smallNumber(text.first(s1), firstMax);
  const auto b = smallNumber(text.sliced(bStart, s2 - bStart), 2);
  const auto c = smallNumber(text.sliced(i), thirdMax);
  if (!a || !b || !c) return std::nullopt;
  return Slashed{*a, *b, *c, s1};
}

std::optional<Slashed> isoLike(QStringView text) {
  const auto parts = slashParts(text, 4, 2);
  // Four typed digits in front mark a year, in either calendar: "1369/5/12" passes as well as
  // "1990-05-12".
  if (!parts || parts->firstWidth != 4) return std::nullopt;
  return parts;
}

std::optional<Slashed> slashed(QStringView text) { return slashParts(text, 4, 4); }

QStringList wordParts(QStringView text) {
  QStringList out;
  QString part;
  for (QChar c : text) {
    if (c.isSpace() || c == u',' || c == u'/' || c == u'-' || c == u'.') {
      if (!part.isEmpty()) out.append(part);
      part.clear();
    } else {
      part.append(c);
    }
  }
  if (!part.isEmpty()) out.append(part);
  return out;
}

int monthIn(std::span<const MonthName> names, const QString& folded) {
  // Names are compared as stored, so the month lists must hold folded words. Months count from 1,
  // which leaves 0 for no match.
  for (const MonthName& m : names)
    if (folded == m.word) return m.month;
  return 0;
}

// Picks the latest year that isn't in the future: in 2025, 20 gives 2020 and 30 gives 1930.
int gregorianCentury(int yy, const ImportYears& years) {
  const int year = years.gregorian / 100 * 100 + yy;
  return year > years.gregorian ? year - 100 : year;
}

// The same rule with the centuries fixed at 1400 and 1300: in 1404, 03 gives 1403 and 60 gives
// 1360.
int jalaliCentury(int yy, const ImportYears& years) { return 1400 + yy <= years.jalali ? 1400 + yy : 1300 + yy; }

ReadDate noDate() { return {false, std::nullopt}; }

ReadDate built(int year, int month, int day) {
  // The first day of 1300, also with zero for month or day, counts as blank. This must precede the
  // range check, which would call the zeros unreadable.
  if (year == 1300 && month <= 1 && day <= 1) return {true, std::nullopt};
  if (month < 1 || month > 12 || day < 1 || day > 31) return noDate();
  // The year alone chooses the calendar, whatever the column was judged to be. Years from 1501 to
  // 1799 fit neither range and give no date.
  if (year >= 1200 && year <= 1500) {
    const JalaliDate jalali{year, month, day};
    // Day 31 passed the check above, but a Jalali month from the seventh on has at most 30 days.
    if (day > jalali.monthLength()) return noDate();
    return {false, jalali.toGregorian()};
  }
  if (year >= 1800 && year <= 2200) {
    if (!QDate::isValid(year, month, day)) return noDate();
    return {false, QDate(year, month, day)};
  }
  return noDate();
}

ReadDate readWordDate(const QString& core, const ImportYears& years) {
  const QStringList parts = wordParts(core);
  if (parts.size() != 3) return noDate();
  int monthAt = -1, month = 0;
  bool persian = false;
  std::optional<int> numbers[3];
  for (int i = 0; i < 3; ++i) {
    const QString folded = normalizeSearchText(parts[i]);
    const int fa = monthIn(persianMonthNames(), folded), en = monthIn(englishMonthNames(), folded);
    if (fa || en) {
      // Two month names leave no way to tell the day from the year.
      if (monthAt >= 0) return noDate();
      monthAt = i;
      month = fa ? fa : en;
      persian = fa != 0;
      continue;
    }
    numbers[i] = smallNumber(parts[i], 4);
    if (!numbers[i]) return noDate();
  }
  // Refuses text with no month name or with the month last. Past this line the other two entries
  // of numbers are filled, so they can be dereferenced.
  if (monthAt != 0 && monthAt != 1) return noDate();
  int day = 0, year = 0;
  if (monthAt == 0) {
    day = *numbers[1];
    year = *numbers[2];
  } else if (*numbers[0] <= 31) {
    day = *numbers[0];
    year = *numbers[2];
  } else {
    year = *numbers[0];
    day = *numbers[2];
  }
  if (year <= 99) year = persian ? jalaliCentury(year, years) : gregorianCentury(year, years);
  const bool jalaliYear = year >= 1200 && year <= 1500;
  // The language of the month must agree with the calendar of the year, so "12 May 1369" gives no
  // date.
  if (persian != jalaliYear) return noDate();
  return built(year, month, day);
}

// Callers ask for four digits while judging a column and for one once it is known to hold day
// counts. A fraction, the time of day, is allowed: "45123.5" passes, "45123." doesn't.
bool isSerialNumber(QStringView text, int minDigits) {
  const qsizetype dot = text.indexOf(u'.');
  const QStringView whole = dot < 0 ? text : text.first(dot);
  if (whole.size() < minDigits || whole.size() > 5 || !allLatinDigits(whole)) return false;
  return dot < 0 || allLatinDigits(text.sliced(dot + 1));
}

int serialWholePart(QStringView text) {
  const qsizetype dot = text.indexOf(u'.');
  return smallNumber(dot < 0 ? text : text.first(dot), 5).value_or(0);
}

// Calls `year` with every run of exactly four digits.
template <typename F>
void forFourDigitYears(QStringView text, F year) {
  qsizetype i = 0;
  while (i < text.size()) {
    if (!isLatinDigit(text[i])) {
      ++i;
      continue;
    }
    const qsizetype from = i;
    while (i < text.size() && isLatinDigit(text[i])) ++i;
    // Longer runs are skipped whole, so "19900512" yields no year.
    if (i - from == 4) year(*smallNumber(text.sliced(from, 4), 4));
  }
}

bool containsLetter(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Combining marks count as part of a word, so a vowel sign doesn't cut it in two.
bool isLetterOrDigit(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

}  // namespace

ImportYears ImportYears::of(const DateTime& today) {
  const QDate day(today.year(), today.month(), today.day());
  // The Jalali year turns in March, so it is worked out from the full date and not from the
  // Gregorian year.
  return {today.year(), JalaliDate::fromGregorian(day).year};
}

QStringList headerTokens(QStringView text) {
  QString spaced;
  spaced.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'#') {
      // "File#" gives the tokens of "File number".
      spaced += QStringLiteral(" number ");
      continue;
    }
    // Splits camel case while the capitals are still there: "firstName" becomes two words, but
    // "DOB" stays one because no lower-case letter comes before its capitals.
    if (i > 0 && c >= u'A' && c <= u'Z' && text[i - 1] >= u'a' && text[i - 1] <= u'z') spaced += u' ';
    spaced += c;
  }
  QStringList tokens;
  QString part;
  auto flush = [&] {
    if (part.isEmpty()) return;
    const QString folded = normalizeSearchText(part);
    if (!folded.isEmpty()) tokens.append(folded);
    part.clear();
  };
  for (QChar c : spaced) {
    if (isLetterOrDigit(c)) part += c;
    else flush();
  }
  flush();
  return tokens;
}

bool hasWord(const QStringList& tokens, std::span<const QStringView> words) {
  for (QStringView raw : words) {
    const QString word = normalizeSearchText(raw);
    if (word.isEmpty()) continue;
    // Words longer than three characters match as a prefix, so "mobile" finds "mobiles"; shorter
    // ones must equal the token, so "tel" doesn't find "telegram". The list is folded here, unlike
    // in isFoldedWordIn.
    for (const QString& token : tokens)
      if (word.size() > 3 ? token.startsWith(word) : token == word) return true;
  }
  return false;
}

DateColumn DateColumn::of(const QStringList& values, QStringView header, bool persianFirst) {
  int considered = 0, serialLooking = 0, largeSerials = 0;
  bool jalaliEvidence = false, gregorianEvidence = false;
  for (const QString& raw : values) {
    const QString value = withoutTrailingTime(cleanCell(latinDigits(raw)));
    if (value.isEmpty() || onlyDashes(value) || isNoValue(value)) continue;
    ++considered;
    if (isSerialNumber(value, 4)) {
      ++serialLooking;
      // Four-digit numbers may be bare years such as 1369, so at least one value of 10000 or more
      // is needed before the column counts as day counts.
      if (serialWholePart(value) >= 10000) ++largeSerials;
      continue;
    }
    forFourDigitYears(value, [&](int year) {
      if (year >= 1300 && year <= 1499) jalaliEvidence = true;
      if (year >= 1800 && year <= 2200) gregorianEvidence = true;
    });
    if (!jalaliEvidence && containsLetter(value))
      for (const QString& part : wordParts(value))
        if (monthIn(persianMonthNames(), normalizeSearchText(part))) jalaliEvidence = true;
  }
  DateColumn column;
  const QStringList tokens = headerTokens(header);
  const bool jalaliWord = hasWord(tokens, jalaliHeaderWords()), gregorianWord = hasWord(tokens, gregorianHeaderWords());
  // A calendar word in the header wins, unless both calendars are named. Next comes Jalali
  // evidence in the values, even beside Gregorian years, and persianFirst decides only when
  // neither calendar shows.
  if (jalaliWord != gregorianWord) column.jalali = jalaliWord;
  else if (jalaliEvidence) column.jalali = true;
  else column.jalali = persianFirst && !gregorianEvidence;
  // More than half of the filled values must look like day counts: 3 of 5 is enough, 2 of 4 isn't.
  column.serial = serialLooking * 2 > considered && largeSerials > 0;
  return column;
}

ReadDate readImportDate(QStringView text, const DateColumn& column, ImportDateOrder order, const ImportYears& years) {
  const QString core = dateCore(text);
  if (isNoValue(core) || allZeros(core)) return {true, std::nullopt};
  if (column.serial && isSerialNumber(core, 1)) {
    const int n = serialWholePart(core);
    // "0.5" has a whole part of 0 and is unreadable, while a plain "0" was already taken as blank
    // above.
    if (n < 1 || n > 60000) return noDate();
    // Spreadsheet day counts start from this date: 25569 is 1 January 1970.
    return {false, QDate(1899, 12, 30).addDays(n)};
  }
  // Comes before the day and month order is used, since a four-digit year in front settles the
  // order.
  if (const auto iso = isoLike(core)) return built(iso->a, iso->b, iso->c);
  if (const auto parts = slashed(core)) {
    // A first number above 31 can't be a day. In a Jalali column two digits are read as the year,
    // so "69/5/12" becomes 1369/5/12; otherwise there is no date.
    if (parts->a > 31) {
      if (column.jalali && parts->a <= 99) return built(jalaliCentury(parts->a, years), parts->b, parts->c);
      return noDate();
    }
    // "5/12/1990" is 5 December with the day first and 12 May with the month first. The parts are
    // never swapped to rescue a date: "5/25/1990" with the day first has month 25, which built
    // refuses.
    const int day = order == ImportDateOrder::dayFirst ? parts->a : parts->b;
    const int month = order == ImportDateOrder::dayFirst ? parts->b : parts->a;
    int year = parts->c;
    if (year <= 99) year = column.jalali ? jalaliCentury(year, years) : gregorianCentury(year, years);
    return built(year, month, day);
  }
  return readWordDate(core, years);
}

QSet<qint64> newYearPlaceholders(const QList<ReadDate>& dates) {
  QHash<qint64, int> counts;
  int filled = 0;
  for (const ReadDate& read : dates) {
    if (read.blank) continue;
    // Unreadable cells count as filled but blank ones don't, so blanks don't water down the share
    // tested below.
    ++filled;
    if (!read.date) continue;
    const QDate d = *read.date;
    // Looks for the first day of the year in either calendar, counting each date by itself.
    const bool newYear = (d.month() == 1 && d.day() == 1) || [&] {
      const JalaliDate j = JalaliDate::fromGregorian(d);
      return j.month == 1 && j.day == 1;
    }();
    if (newYear) ++counts[d.toJulianDay()];
  }
  QSet<qint64> out;
  // A date is reported from three uses on, if it also makes up a twentieth of the filled cells: 3
  // of 60 is enough, but 200 filled cells need 10.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() >= 3 && qint64(it.value()) * 20 >= filled) out.insert(it.key());
  return out;
}

}  // namespace patient_import

DateColumnInfo describeDateColumn(const QStringList& values, bool /*persianFirst*/) {
  int dayFirst = 0, monthFirst = 0;
  std::optional<QString> sample;
  for (const QString& raw : values) {
    const auto parts = patient_import::slashed(patient_import::dateCore(raw));
    // A first part of 32 or more is a year and says nothing about the order of day and month.
    if (!parts || parts->a >= 32) continue;
    // A part above 12 can't be a month, so each such value is a vote for one order.
    if (parts->b > 12) ++monthFirst;
    if (parts->a > 12) ++dayFirst;
    // Keeps the first value that reads differently in each order; "5/5/1990" is the same both ways
    // and doesn't qualify.
    if (!sample && parts->a <= 12 && parts->b <= 12 && parts->a != parts->b) sample = patient_import::cleanCell(raw);
  }
  if (dayFirst > monthFirst) return {ImportDateOrder::dayFirst, true, sample};
  if (monthFirst > dayFirst) return {ImportDateOrder::monthFirst, true, sample};
  // Without a majority the day comes first, and the second value is true only if no ambiguous
  // sample turned up.
  return {ImportDateOrder::dayFirst, !sample, sample};
}

bool importDateColumnJalali(const QStringList& values, QStringView header, bool persianFirst) {
  return patient_import::DateColumn::of(values, header, persianFirst).jalali;
}

std::optional<DateTime> parseImportDate(const std::optional<QString>& text, bool jalali, ImportDateOrder order,
                                        const DateTime& today) {
  // The false switches day counts off, so a bare "45123" gives no date here. Blank and unreadable
  // text both end as nothing.
  const auto read = patient_import::readImportDate(text.value_or(QString()), {jalali, false}, order,
                                                   patient_import::ImportYears::of(today));
  if (!read.date) return std::nullopt;
  return DateTime::local(read.date->year(), read.date->month(), read.date->day());
}

}  // namespace qiv
