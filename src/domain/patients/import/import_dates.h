#pragma once

// Dates of birth as clinics' spreadsheets hold them: Gregorian or Jalali, day
// or month first, two-digit years, month names in English or Persian, serial
// day numbers typed as text, a time of day appended, and placeholders (zeros,
// 1300/01/01, one 1 January shared by many). The whole column is looked at
// first to settle how its ambiguous values read, then each cell is read.
// "Today" is the clinic's day the plan was given, so a plan reads the same
// whenever and wherever it runs.

#include "domain/patients/import/patient_import_types.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace qiv {

// How a date-of-birth column settles the order of its ambiguous values.
struct DateColumnInfo {
  ImportDateOrder order = ImportDateOrder::dayFirst;
  bool proven = false;            // the column's own values settle it
  std::optional<QString> sample;  // the first value that reads both ways

  friend bool operator==(const DateColumnInfo&, const DateColumnInfo&) = default;
};

// `values`: the column's cells, in row order. The regional option does not change it.
DateColumnInfo describeDateColumn(const QStringList& values, bool persianFirst);
// Whether the column's two-digit years (and dates that start with one) are Jalali.
bool importDateColumnJalali(const QStringList& values, QStringView header, bool persianFirst);
// One date as the review reads it, in a column that is not serial; `today` is the clinic's day.
std::optional<DateTime> parseImportDate(const std::optional<QString>& text, bool jalali, ImportDateOrder order,
                                        const DateTime& today);

namespace patient_import {

// The current Gregorian and Jalali years, from the clinic's day.
struct ImportYears {
  int gregorian = 2000;
  int jalali = 1379;
  static ImportYears of(const DateTime& today);
};

// A header split into folded words: camel case apart, "#" as "number", split
// at every run of characters that are neither letters nor digits.
QStringList headerTokens(QStringView text);
// Whether any (folded) word stands among the tokens: a word longer than three
// characters as the start of a token, a shorter one as a whole token.
bool hasWord(const QStringList& tokens, std::span<const QStringView> words);

struct DateColumn {
  bool jalali = false;  // two-digit years are Jalali
  bool serial = false;  // plain numbers are serial day numbers
  static DateColumn of(const QStringList& values, QStringView header, bool persianFirst);

  friend bool operator==(const DateColumn&, const DateColumn&) = default;
};

struct ReadDate {
  bool blank = false;  // no date at all (empty, a no-value word, zeros)
  std::optional<QDate> date;

  friend bool operator==(const ReadDate&, const ReadDate&) = default;
};
ReadDate readImportDate(QStringView text, const DateColumn& column, ImportDateOrder order, const ImportYears& years);
// The dates (Julian days) that stand for "unknown": 1 January or 1 Farvardin
// read at least 3 times and in at least one of twenty filled cells.
QSet<qint64> newYearPlaceholders(const QList<ReadDate>& dates);

}  // namespace patient_import
}  // namespace qiv
