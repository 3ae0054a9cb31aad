#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <compare>
#include <optional>

namespace qiv {

using Micros = std::chrono::microseconds;

// Division and remainder rounded towards minus infinity, as calendar sums over
// instants before the epoch need them (the remainder takes the divisor's sign).
constexpr qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
constexpr qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// An instant with microsecond precision and a flag saying whether it is read
// as UTC or in the device's local time. Ordering compares instants only;
// equality needs the same instant and the same flag.
class DateTime {
 public:
  // The epoch, in UTC.
  DateTime() = default;

  static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool isUtc = false);
  static DateTime fromMillisecondsSinceEpoch(qint64 ms, bool isUtc = false);
  // Fields out of range roll over (month 13 is January of the next year).
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0, int microsecond = 0);
  static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);
  static DateTime fromQDateTime(const QDateTime& value);
  // The device's wall clock, in local time.
  static DateTime now();

  // Any ISO-8601 form ("2024-03-01", "2024-03-01T10:00", "...T10:00:00.123456Z",
  // "... +03:30", "20240301T100000"); UTC when the text names a zone or offset,
  // local otherwise. Nothing when the text is not such a date.
  static std::optional<DateTime> tryParse(QStringView text);
  // An offset from UTC as files write it: "Z", "+hh", "+hhmm" or "+hh:mm"
  // (or "-"); nothing for any other text or one beyond 14 hours.
  static std::optional<std::chrono::seconds> parseUtcOffset(QStringView text);
  // A wall-clock time written at `offset` from UTC: its instant, read in
  // local time. Fields out of range roll over, as in utc().
  static DateTime atUtcOffset(std::chrono::seconds offset, int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0);

  qint64 microsecondsSinceEpoch() const { return us_; }
  qint64 millisecondsSinceEpoch() const;
  qint64 secondsSinceEpoch() const;
  bool isUtc() const { return utc_; }

  DateTime toUtc() const { return {us_, true}; }
  DateTime toLocal() const { return {us_, false}; }

  // Calendar fields, in UTC or local time according to the flag.
  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  int millisecond() const;
  int microsecond() const;
  // 1 = Monday ... 7 = Sunday.
  int weekday() const;
  // Offset of local time from UTC at this instant (zero for UTC values).
  std::chrono::seconds timeZoneOffset() const;

  DateTime add(Micros d) const { return {us_ + d.count(), utc_}; }
  DateTime subtract(Micros d) const { return {us_ - d.count(), utc_}; }
  Micros difference(const DateTime& other) const { return Micros(us_ - other.us_); }
  bool isBefore(const DateTime& o) const { return us_ < o.us_; }
  bool isAfter(const DateTime& o) const { return us_ > o.us_; }
  bool isAtSameMomentAs(const DateTime& o) const { return us_ == o.us_; }

  // Whole seconds, as the local store keeps them.
  DateTime truncatedToSeconds() const;

  QDateTime toQDateTime() const;
  // "2024-03-01T10:00:00.000Z" for UTC values, without the "Z" for local ones;
  // three more digits when the microseconds are not zero.
  QString toIso8601String() const;

  friend bool operator==(const DateTime& a, const DateTime& b) { return a.us_ == b.us_ && a.utc_ == b.utc_; }
  friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) { return a.us_ <=> b.us_; }

  // Every calendar field at once, in the value's own zone. Each field read
  // alone converts the instant again (a time-zone lookup for local values),
  // so code that needs several of them reads them here.
  struct Fields {
    int year, month, day, hour, minute, second, millisecond, microsecond, weekday;
  };
  Fields fields() const;

  // The local conversions above through the toolkit alone, which asks the C
  // library and so looks the zone file up on disk each time. The ones above
  // use the device's steady stretches of offset (LocalZoneSpans) where they
  // hold and these elsewhere; the stretches are checked against these.
  static DateTime localByToolkit(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                                 int millisecond = 0, int microsecond = 0);
  Fields fieldsByToolkit() const;
  std::chrono::seconds offsetByToolkit() const;

 private:
  DateTime(qint64 us, bool utc) : us_(us), utc_(utc) {}

  qint64 us_ = 0;
  bool utc_ = true;
};

}  // namespace qiv
