#pragma once

#include "core/utils/date_time.h"

#include <QList>
#include <QString>

class QLocale;
class QObject;

namespace qiv {

// Dates as screens show them: Gregorian with Latin digits in English, Jalali
// with Persian names and digits in Persian. Every bilingual text and format
// branches on isFa.
class AppDate {
 public:
  // Whether the locale's language is Persian (deprecated codes count as their
  // current language; only "fa" is Persian).
  static bool isFa(const QLocale& locale);
  // The locale in effect for that screen.
  static bool isFa(const QObject* screen);

  // The display text of a calendar date; its own year, month and day are used.
  static QString formatFor(const DateTime& date, bool isFa, bool weekday = false);
  static QString format(const QObject* screen, const DateTime& date, bool weekday = false);
  // The clinic's calendar day of an instant.
  static QString formatAt(const QObject* screen, const DateTime& instant, bool weekday = false);
  static QString formatAtFor(const DateTime& instant, bool isFa, bool weekday = false);
  // A calendar date in English by an ICU skeleton ("MMMEd": "Tue, Mar 5").
  static QString formatSkeleton(const DateTime& date, const char16_t* skeleton);

  // Short weekday label (1 = Monday ... 7 = Sunday); empty outside 1-7.
  static QString weekdayShort(int weekday, bool isFa);
  // The Persian weekday name; empty outside 1-7.
  static QString weekdayNameFa(int weekday);
  // The seven weekdays in display order: Saturday first in Persian, Sunday first in English.
  static const QList<int>& weekdayOrder(bool isFa);
};

}  // namespace qiv
