/*
 * Turns calendar fields and ISO-8601 text into a signed count of microseconds since the epoch, and
 * that count back into fields and text. Building goes through normalize, which rolls overflowing
 * fields over before an instant is worked out; reading goes through fields(), on which the single
 * accessors and the text writer rest. Local values first ask LocalZoneSpans for the offset and
 * turn to QDateTime when it has no answer or the year lies outside 1 to 9999. Parsing likewise
 * tries a reader by position before a regular expression. Divisions that may meet instants before
 * 1970 use floorDiv and floorMod, so the parts below a day or second stay non-negative.
 */
#include "core/utils/date_time.h"

#include "core/utils/local_zone_spans.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace qiv {
namespace {

constexpr qint64 kMicrosPerMilli = 1000;
constexpr qint64 kMicrosPerSecond = 1000 * kMicrosPerMilli;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;

// Date of the given fields after rolling months over, plus micros since its midnight.
std::pair<QDate, qint64> normalize(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                   int microsecond) {
  // Counting months from year 0 lets any month value roll either way: month 13 of 2024 gives
  // 24300, which is 2025 and remainder 0, so January 2025; month 0 gives 24287, which is December
  // 2023.
  const qint64 months = qint64(year) * 12 + (month - 1);
  // Built on the first of the month, which exists in every month; the day is added at the end, so
  // 31 February runs on into March instead of making an invalid date.
  QDate date(int(floorDiv(months, 12)), int(floorMod(months, 12)) + 1, 1);
  qint64 micros = ((qint64(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond +
                  qint64(millisecond) * kMicrosPerMilli + microsecond;
  // Floored, so a negative time borrows from the day before: hour -1 gives -1 day and 23:00, and
  // the micros returned stay within one day.
  const qint64 days = floorDiv(micros, kMicrosPerDay);
  micros -= days * kMicrosPerDay;
  return {date.addDays(day - 1 + days), micros};
}

// The fast paths keep to years whose calendar arithmetic is the toolkit's
// (it has no year 0).
constexpr qint64 kFirstFastDay = -719162;  // 0001-01-01
constexpr qint64 kLastFastDay = 2932896;   // 9999-12-31

// Days since the epoch of a proleptic Gregorian date, and back (the civil
// calendar algorithms of H. Hinnant).
qint64 daysFromCivil(qint64 y, int m, int d) {
  // The year is taken to begin in March, which puts the leap day at its very end; January and
  // February therefore count with the year before.
  y -= m <= 2;
  const qint64 era = floorDiv(y, 400);
  const qint64 yoe = y - era * 400;
  // Days before the month in a year starting in March: 0 for March, 31 for April, 61 for May. For
  // 1970-01-01 this gives 306, doe becomes 135080 and the result is 4 * 146097 + 135080 - 719468 =
  // 0.
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The input is a wall-clock reading counted as if it were UTC, so a local caller adds its offset
// first. One microsecond before the epoch falls on day -1 with 86399999999 micros in the day,
// which reads 23:59:59.999999.
DateTime::Fields fieldsOfWall(qint64 wallMicros) {
  const qint64 days = floorDiv(wallMicros, kMicrosPerDay);
  const qint64 inDay = wallMicros - days * kMicrosPerDay;
  const qint64 z = days + 719468;
  const qint64 era = floorDiv(z, 146097);
  const qint64 doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. The last term matters only on the final day of
  // a 400-year era: for doe 146096 the sum is 145999 and the year 399, where without it the year
  // would come out as 400.
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  // Month index 0 is March, so 10 and 11 are January and February, which get back the year that
  // daysFromCivil takes from them.
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  const int y = int(yoe + era * 400 + (m <= 2));
  const qint64 secs = inDay / kMicrosPerSecond;
  const qint64 sub = inDay % kMicrosPerSecond;
  // The weekday rests on day 0 being a Thursday: floorMod(0 + 3, 7) + 1 is 4.
  return {y,
          m,
          d,
          int(secs / 3600),
          int(secs / 60 % 60),
          int(secs % 60),
          int(sub / kMicrosPerMilli),
          int(sub % kMicrosPerMilli),
          int(floorMod(days + 3, 7)) + 1};
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 us, bool isUtc) { return {us, isUtc}; }

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 ms, bool isUtc) { return {ms * kMicrosPerMilli, isUtc}; }

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
  auto [date, micros] = normalize(year, month, day, hour, minute, second, millisecond, microsecond);
  const qint64 epochDays = QDate(1970, 1, 1).daysTo(date);
  return {epochDays * kMicrosPerDay + micros, true};
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
  const auto [date, micros] = normalize(year, month, day, hour, minute, second, millisecond, microsecond);
  if (date.year() >= 1 && date.year() <= 9999) {
    // The wall time as if it were UTC, not yet an instant. The zone lookup works in whole seconds,
    // so the part below a second is split off by floor and put back on its result.
    const qint64 wallMicros = daysFromCivil(date.year(), date.month(), date.day()) * kMicrosPerDay + micros;
    if (const auto at = LocalZoneSpans::current().instantOfWall(floorDiv(wallMicros, kMicrosPerSecond)))
      return {*at * kMicrosPerSecond + floorMod(wallMicros, kMicrosPerSecond), false};
  }
  // Gets the fields as they came in, since localByToolkit normalizes them itself.
  return localByToolkit(year, month, day, hour, minute, second, millisecond, microsecond);
}

DateTime DateTime::localByToolkit(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                  int microsecond) {
  auto [date, micros] = normalize(year, month, day, hour, minute, second, millisecond, microsecond);
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(micros / kMicrosPerMilli));
  const QDateTime local(date, time, Qt::LocalTime);
  qint64 ms = local.toMSecsSinceEpoch();
  // A wall time the clocks skip the C library places by the offset of its
  // last call, before the jump or after it: it is taken as read on the clock
  // before the jump, so it lands just after it and on its own day.
  const QDateTime back = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  // Reading the instant back shows whether the wall time exists: one that the clocks skipped comes
  // back as a different time or date.
  if (back.date() != date || back.time() != time) {
    const qint64 wallMs =
        QDate(1970, 1, 1).daysTo(date) * (kMicrosPerDay / kMicrosPerMilli) + time.msecsSinceStartOfDay();
    const qint64 before = ms - kMicrosPerDay / kMicrosPerMilli;
    // Uses the offset in force a day earlier. If clocks go from 02:00 at +1 h to 03:00 at +2 h,
    // 02:30 becomes 01:30 UTC and reads as 03:30.
    ms = wallMs - qint64(QDateTime::fromMSecsSinceEpoch(before, Qt::LocalTime).offsetFromUtc()) * 1000;
  }
  // QDateTime holds milliseconds only, so the microseconds below them are carried around it and
  // added here.
  return {ms * kMicrosPerMilli + micros % kMicrosPerMilli, false};
}

DateTime DateTime::fromQDateTime(const QDateTime& value) {
  // Only a Qt::UTC value keeps the UTC flag; one with a fixed offset keeps its instant but is read
  // in local time from here on.
  return {value.toMSecsSinceEpoch() * kMicrosPerMilli, value.timeSpec() == Qt::UTC};
}

DateTime DateTime::now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<Micros>(since).count(), false};
}

namespace {

// A run of `n` ASCII digits at `at`, as a number; none when any is not a digit.
std::optional<int> digitsAt(QStringView s, qsizetype at, qsizetype n) {
  // There is no bounds check here: callers must have made sure that all n characters exist.
  int value = 0;
  for (qsizetype i = at; i < at + n; ++i) {
    const char16_t ch = s[i].unicode();
    if (ch < u'0' || ch > u'9') return std::nullopt;
    value = value * 10 + int(ch - u'0');
  }
  return value;
}

// A position past the end is simply no match, so callers may test for an optional mark without
// checking the length first.
bool charAt(QStringView s, qsizetype at, char16_t ch) { return at < s.size() && s[at].unicode() == ch; }

// The shapes instants take in the store and on the wire ("2026-01-31",
// "2026-01-31T09:05:00", an optional fraction, then "Z" or "+03:30"), read
// by position: a first download reads several for each of its rows. The
// pattern in tryParse reads these exactly so; any other text is left to it
// (the outer none).
std::optional<std::optional<DateTime>> tryParseCommon(QStringView s) {
  // The outer none hands the text to the pattern; an inner none is a final refusal that the
  // pattern never sees. A shape may be accepted here only if the pattern would give the same
  // value.
  if (s.size() < 10 || !charAt(s, 4, u'-') || !charAt(s, 7, u'-')) return std::nullopt;
  const auto year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  int hour = 0, minute = 0, second = 0, milli = 0, micro = 0;
  qsizetype at = 10;
  if (s.size() > 10) {
    if (s.size() < 19 || !(charAt(s, 10, u'T') || charAt(s, 10, u' ')) || !charAt(s, 13, u':') || !charAt(s, 16, u':'))
      return std::nullopt;
    const auto h = digitsAt(s, 11, 2), m = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2);
    if (!h || !m || !sec) return std::nullopt;
    hour = *h;
    minute = *m;
    second = *sec;
    at = 19;
    if (charAt(s, at, u'.') || charAt(s, at, u',')) {
      const qsizetype from = ++at;
      int fraction = 0;  // the first six digits; any beyond them are dropped
      for (; at < s.size() && s[at].unicode() >= u'0' && s[at].unicode() <= u'9'; ++at)
        if (at - from < 6) fraction = fraction * 10 + int(s[at].unicode() - u'0');
      if (at == from) return std::nullopt;
      // Scales a short fraction to microseconds: "5" becomes 500000, so 500 milliseconds and 0
      // microseconds.
      for (qsizetype n = std::min<qsizetype>(at - from, 6); n < 6; ++n) fraction *= 10;
      milli = fraction / 1000;
      micro = fraction % 1000;
    }
  }
  // Hour 24 and day 31 pass in any month and roll over later: "2026-01-31T24:00:00" is midnight on
  // 1 February, and "2026-02-31" is 3 March. tryParse tests the same ranges and the two must stay
  // in step.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || hour > 24 || minute > 59 || second > 59)
    return std::optional<DateTime>();
  if (at == s.size()) return DateTime::local(*year, *month, *day, hour, minute, second, milli, micro);
  const DateTime value = DateTime::utc(*year, *month, *day, hour, minute, second, milli, micro);
  if ((charAt(s, at, u'Z') || charAt(s, at, u'z')) && at + 1 == s.size()) return value;
  // Takes just "+hh:mm" or "-hh:mm" ending the text, which also keeps the digit reads below in
  // bounds; "+0330" or a blank before the zone goes to the pattern.
  if (!(charAt(s, at, u'+') || charAt(s, at, u'-')) || at + 6 != s.size() || !charAt(s, at + 3, u':'))
    return std::nullopt;
  const auto offsetHours = digitsAt(s, at + 1, 2), offsetMinutes = digitsAt(s, at + 4, 2);
  if (!offsetHours || !offsetMinutes) return std::nullopt;
  const Micros offset((qint64(*offsetHours) * 60 + *offsetMinutes) * 60 * kMicrosPerSecond);
  // A zone ahead of UTC reached that wall time earlier, so plus is subtracted: 09:05 at +03:30 is
  // 05:35 UTC.
  return charAt(s, at, u'-') ? value.add(offset) : value.subtract(offset);
}

}  // namespace

std::optional<std::chrono::seconds> DateTime::parseUtcOffset(QStringView text) {
  text = text.trimmed();
  if (text == u"Z" || text == u"z") return std::chrono::seconds(0);
  static const QRegularExpression re(QStringLiteral(R"(^([-+])(\d\d)(?::?(\d\d))?$)"));
  const auto m = re.match(text.toString());
  if (!m.hasMatch()) return std::nullopt;
  const int hours = m.captured(2).toInt();
  const int minutes = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
  // The limit is on the sum, so "+14:00" (840 minutes) passes and "+14:01" does not.
  if (minutes > 59 || hours * 60 + minutes > 14 * 60) return std::nullopt;
  const std::chrono::seconds offset((hours * 60 + minutes) * 60);
  return m.captured(1) == u"-" ? -offset : offset;
}

DateTime DateTime::atUtcOffset(std::chrono::seconds offset, int year, int month, int day, int hour, int minute,
                               int second) {
  // toLocal changes the flag and leaves the instant alone: 10:00 written at two hours ahead is
  // 08:00 UTC, shown in device time.
  return utc(year, month, day, hour, minute, second).subtract(offset).toLocal();
}

std::optional<DateTime> DateTime::tryParse(QStringView text) {
  text = text.trimmed();
  // Strips the outer layer only, so a text refused for its ranges returns none right here.
  if (const auto common = tryParseCommon(text)) return *common;
  // In "20240301T100000" the year first grabs six digits, then gives back two so that month and
  // day can match. The zone sits inside the time group, so a date alone cannot carry one.
  static const QRegularExpression re(QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                                                    R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                                                    R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
  const auto m = re.match(text.toString());
  if (!m.hasMatch()) return std::nullopt;
  // A group that took no part reads as 0, so "2024-03-01T10" is ten o'clock sharp.
  auto num = [&](int group) { return m.capturedView(group).isEmpty() ? 0 : m.capturedView(group).toInt(); };
  const int year = num(1), month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return std::nullopt;
  int milli = 0, micro = 0;
  if (!m.capturedView(7).isEmpty()) {
    // Padded and then cut to six digits, so longer fractions are dropped, not rounded, as in
    // tryParseCommon.
    const QString frac = (m.captured(7) + QStringLiteral("000000")).left(6);
    milli = frac.left(3).toInt();
    micro = frac.mid(3).toInt();
  }
  if (m.capturedView(8).isEmpty()) return local(year, month, day, hour, minute, second, milli, micro);
  DateTime value = utc(year, month, day, hour, minute, second, milli, micro);
  // Group 9 is the sign; it is empty for "Z", whose value is already right.
  if (!m.capturedView(9).isEmpty()) {
    const qint64 offset = (qint64(num(10)) * 60 + num(11)) * 60 * kMicrosPerSecond;
    value.us_ += m.capturedView(9) == u"-" ? offset : -offset;
  }
  return value;
}

// Floored to match the floorMod in fieldsByToolkit: -1 microsecond is millisecond -1 plus 999
// microseconds, where plain division would give millisecond 0.
qint64 DateTime::millisecondsSinceEpoch() const { return floorDiv(us_, kMicrosPerMilli); }
qint64 DateTime::secondsSinceEpoch() const { return floorDiv(us_, kMicrosPerSecond); }

DateTime::Fields DateTime::fields() const {
  if (utc_) {
    if (us_ >= kFirstFastDay * kMicrosPerDay && us_ < (kLastFastDay + 1) * kMicrosPerDay) return fieldsOfWall(us_);
  } else if (const auto offset = LocalZoneSpans::current().offsetAt(secondsSinceEpoch())) {
    const qint64 wall = us_ + qint64(*offset) * kMicrosPerSecond;
    // The range is tested after the offset is added, since the shift can carry an instant over
    // either edge.
    if (wall >= kFirstFastDay * kMicrosPerDay && wall < (kLastFastDay + 1) * kMicrosPerDay) return fieldsOfWall(wall);
  }
  return fieldsByToolkit();
}

DateTime::Fields DateTime::fieldsByToolkit() const {
  const QDateTime dt = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
  const QDate d = dt.date();
  const QTime t = dt.time();
  return {d.year(),     d.month(),  d.day(),  t.hour(),
          t.minute(),   t.second(), t.msec(), int(floorMod(us_, kMicrosPerMilli)),
          d.dayOfWeek()};
}

int DateTime::year() const { return fields().year; }
int DateTime::month() const { return fields().month; }
int DateTime::day() const { return fields().day; }
int DateTime::hour() const { return fields().hour; }
int DateTime::minute() const { return fields().minute; }
int DateTime::second() const { return fields().second; }
int DateTime::millisecond() const { return fields().millisecond; }
int DateTime::microsecond() const { return fields().microsecond; }
int DateTime::weekday() const { return fields().weekday; }

std::chrono::seconds DateTime::timeZoneOffset() const {
  if (utc_) return std::chrono::seconds(0);
  if (const auto offset = LocalZoneSpans::current().offsetAt(secondsSinceEpoch())) return std::chrono::seconds(*offset);
  return offsetByToolkit();
}

std::chrono::seconds DateTime::offsetByToolkit() const {
  if (utc_) return std::chrono::seconds(0);
  return std::chrono::seconds(QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::LocalTime).offsetFromUtc());
}

// Rounds towards the past also before the epoch: -1.5 s becomes -2 s.
DateTime DateTime::truncatedToSeconds() const { return {secondsSinceEpoch() * kMicrosPerSecond, utc_}; }

QDateTime DateTime::toQDateTime() const {
  // Microseconds below a millisecond are lost, so a round trip through fromQDateTime may not
  // compare equal.
  return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
}

namespace {

// Writes `value` (not negative) with at least `width` digits, zeros in front.
char16_t* putDigits(char16_t* out, qint64 value, int width) {
  // Enough for the 19 digits of the largest qint64.
  char16_t reversed[20];
  int n = 0;
  // Runs at least once, so that 0 still yields a digit.
  do {
    reversed[n++] = char16_t(u'0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int pad = width - n; pad > 0; --pad) *out++ = u'0';
  while (n > 0) *out++ = reversed[--n];
  return out;
}

}  // namespace

// Written digit by digit: every stored and sent instant passes through here,
// a bulk write thousands of times.
QString DateTime::toIso8601String() const {
  const Fields f = fields();
  // The longest text takes 30 units: a signed six-digit year, the other fields, six fraction
  // digits and the "Z". A qint64 of microseconds cannot reach a seven-digit year.
  char16_t text[40];
  char16_t* out = text;
  if (f.year < 0 || f.year > 9999) {
    *out++ = f.year < 0 ? u'-' : u'+';
    // Six digits with a sign, such as "+012024", is a form the pattern in tryParse reads back.
    out = putDigits(out, std::abs(qint64(f.year)), 6);
  } else {
    out = putDigits(out, f.year, 4);
  }
  const auto two = [&out](int v, char16_t after) {
    out = putDigits(out, v, 2);
    *out++ = after;
  };
  *out++ = u'-';
  two(f.month, u'-');
  two(f.day, u'T');
  two(f.hour, u':');
  two(f.minute, u':');
  two(f.second, u'.');
  out = putDigits(out, f.millisecond, 3);
  if (f.microsecond != 0) out = putDigits(out, f.microsecond, 3);
  // Without the "Z" tryParse takes the text as local, so a local value comes back as the same
  // instant only under the same zone rules.
  if (utc_) *out++ = u'Z';
  // The buffer has no terminator, so the length is passed; QString copies the characters before
  // the buffer goes.
  return QString(reinterpret_cast<const QChar*>(text), out - text);
}

}  // namespace qiv
