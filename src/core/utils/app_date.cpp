/*
 * Builds the date texts that screens show. Formatting takes one of two paths: English through a
 * cached ICU formatter, or Persian assembled by hand from a Jalali conversion. The calls that take
 * an instant first reduce it to the clinic's calendar day through ClinicClock; those that take a
 * calendar date use its fields as they stand, so an instant passed there shows its own day, not
 * the clinic's.
 */
#include "core/utils/app_date.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/jalali.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QVariant>
#include <memory>
#include <mutex>

namespace qiv {
namespace {

// English dates from the locale's own skeletons, made once per skeleton.
QString formatEnglish(const DateTime& date, const char16_t* skeleton) {
  static std::mutex mutex;
  // Keyed by the pointer, not by the text it points to: pass literals, because another skeleton at
  // a reused address would get the earlier one's formatter.
  static QHash<const char16_t*, std::shared_ptr<icu::SimpleDateFormat>> formats;
  // Held through format() as well as the lookup, since threads may not share an ICU
  // SimpleDateFormat unguarded.
  std::lock_guard lock(mutex);
  auto& format = formats[skeleton];
  if (!format) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale("en_US");
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern =
        U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString(skeleton), status) : icu::UnicodeString();
    format = std::make_shared<icu::SimpleDateFormat>(pattern, locale, status);
    // The date is written at midnight UTC of its own fields, so the formatter
    // must read it in UTC.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
  }
  const UDate at = double(DateTime::utc(date.year(), date.month(), date.day()).millisecondsSinceEpoch());
  icu::UnicodeString out;
  format->format(at, out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace

bool AppDate::isFa(const QLocale& locale) { return locale.language() == QLocale::Persian; }

// Read through the widget's "locale" property, so that this layer needs no
// widgets: a widget without a locale of its own inherits its parent's.
bool AppDate::isFa(const QObject* screen) { return isFa(screen ? screen->property("locale").toLocale() : QLocale()); }

QString AppDate::formatFor(const DateTime& date, bool isFa, bool weekday) {
  if (!isFa) return formatEnglish(date, weekday ? u"yMMMMEEEEd" : u"yMMMd");
  const JalaliDate j = JalaliDate::fromDateTime(date);
  QString text = QString::number(j.day) + u' ' + jalaliMonthName(j.month) + u' ' +
                 QStringLiteral("%1").arg(j.year, 4, 10, QLatin1Char('0'));
  // dayOfWeek() counts from Monday = 1, the numbering weekdayNameFa expects; the Gregorian day
  // serves, as the weekday is the same in both calendars.
  if (weekday) text = weekdayNameFa(calendarDate(date).dayOfWeek()) + u' ' + text;
  // Digits are swapped on the finished text, so day and year change together.
  return faDigits(text);
}

QString AppDate::format(const QObject* screen, const DateTime& date, bool weekday) {
  return formatFor(date, isFa(screen), weekday);
}

// The day is settled before formatting: 21:00 UTC on 4 March is already 00:30 on 5 March for a
// clinic at UTC+3:30.
QString AppDate::formatAt(const QObject* screen, const DateTime& instant, bool weekday) {
  return formatFor(ClinicClock::dayOf(instant), isFa(screen), weekday);
}

QString AppDate::formatAtFor(const DateTime& instant, bool isFa, bool weekday) {
  return formatFor(ClinicClock::dayOf(instant), isFa, weekday);
}

QString AppDate::formatSkeleton(const DateTime& date, const char16_t* skeleton) {
  return formatEnglish(date, skeleton);
}

QString AppDate::weekdayShort(int weekday, bool isFa) {
  static const char16_t* const en[] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
  static const char16_t* const fa[] = {u"د", u"س", u"چ", u"پ", u"ج", u"ش", u"ی"};
  if (weekday < 1 || weekday > 7) return {};
  return QString::fromUtf16((isFa ? fa : en)[weekday - 1]);
}

QString AppDate::weekdayNameFa(int weekday) {
  static const char16_t* const names[] = {u"دوشنبه", u"سه\u200cشنبه", u"چهارشنبه", u"پنجشنبه",
                                          u"جمعه",   u"شنبه",         u"یکشنبه"};
  if (weekday < 1 || weekday > 7) return {};
  return QString::fromUtf16(names[weekday - 1]);
}

// The values are weekday numbers as weekdayShort takes them, not positions: 6 is Saturday, 7
// Sunday. The lists are static, so the reference stays valid.
const QList<int>& AppDate::weekdayOrder(bool isFa) {
  static const QList<int> fa{6, 7, 1, 2, 3, 4, 5};
  static const QList<int> en{7, 1, 2, 3, 4, 5, 6};
  return isFa ? fa : en;
}

}  // namespace qiv
