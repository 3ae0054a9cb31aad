/*
 * Converts between instants and the clinic's wall time. A zone name, given by the caller or asked
 * from the provider, becomes a time zone in zoneFor; without a usable one the conversions fall
 * back to the device's local time. wall, today and dateAndTimeOf lead from an instant to clinic
 * fields, while instant, instantAt and dayStart lead back. What wall and today return holds clinic
 * fields in a device-local value, so where the zones differ its epoch is not the real instant, and
 * it must go through instant() or dayStart() to become one.
 */
#include "core/utils/clinic_clock.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clock.h"

#include <QHash>
#include <QTimeZone>
#include <mutex>

namespace qiv {
namespace {

std::mutex& stateMutex() {
  static std::mutex mutex;
  return mutex;
}

ClinicClock::ZoneProvider& provider() {
  static ClinicClock::ZoneProvider current;
  return current;
}

// Zones looked up once by name; an unknown name is remembered as invalid.
QTimeZone zoneNamed(const QString& name) {
  static std::mutex cacheMutex;
  static QHash<QString, QTimeZone> cache;
  std::lock_guard lock(cacheMutex);
  auto it = cache.constFind(name);
  if (it != cache.constEnd()) return *it;
  QTimeZone zone(name.toUtf8());
  cache.insert(name, zone);
  return zone;
}

QDateTime atZone(const DateTime& value, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(value.millisecondsSinceEpoch(), zone);
}

std::optional<Micros>& serverOffsetSlot() {
  static std::optional<Micros> offset;
  return offset;
}

}  // namespace

void ClinicClock::setZoneProvider(ZoneProvider next) {
  std::lock_guard lock(stateMutex());
  provider() = std::move(next);
}

ClinicClock::ZoneProvider ClinicClock::zoneProvider() {
  std::lock_guard lock(stateMutex());
  return provider();
}

QString ClinicClock::clinicZoneName() {
  ZoneProvider current;
  {
    // The provider is copied out and run after the lock is released: the mutex is not recursive,
    // so a provider calling back into zoneProvider() would deadlock.
    std::lock_guard lock(stateMutex());
    current = provider();
  }
  return current ? current() : QString();
}

std::optional<QTimeZone> ClinicClock::zoneFor(const std::optional<QString>& zone) {
  // A zone passed in wins even when blank: it then yields none, without asking the provider.
  const QString name = (zone ? *zone : clinicZoneName()).trimmed();
  if (name.isEmpty()) return std::nullopt;
  QTimeZone found = zoneNamed(name);
  if (!found.isValid()) return std::nullopt;
  return found;
}

DateTime ClinicClock::now() { return wall(Clock::now()); }

std::optional<Micros> ClinicClock::serverOffset() { return serverOffsetSlot(); }
void ClinicClock::setServerOffset(std::optional<Micros> offset) { serverOffsetSlot() = offset; }

QDateTime ClinicClock::wallNow() {
  const std::optional<Micros> offset = serverOffsetSlot();
  // The offset counts as device minus server: with +5 minutes, a device reading of 10:05 becomes
  // 10:00.
  const DateTime w = wall(offset ? Clock::now().subtract(*offset) : Clock::now());
  return QDateTime(calendarDate(w), QTime(w.hour(), w.minute(), w.second()));
}

DateTime ClinicClock::wall(const DateTime& instant, const std::optional<QString>& zone) {
  const DateTime local = instant.toLocal();
  const auto tz = zoneFor(zone);
  if (!tz) return local;
  const QDateTime at = atZone(local, *tz);
  // With equal offsets at this moment the fields agree already, so the value is kept and still
  // names its true instant.
  if (std::chrono::seconds(at.offsetFromUtc()) == local.timeZoneOffset()) return local;
  const QDate d = at.date();
  const QTime t = at.time();
  // The microseconds within the millisecond, without another conversion.
  const int micro = int(((local.microsecondsSinceEpoch() % 1000) + 1000) % 1000);
  // On a device in UTC, 12:00 UTC for a clinic at UTC+3:30 comes out as 15:30 device time: right
  // fields, another epoch.
  return DateTime::local(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), micro);
}

// Fields are read together: each read alone converts the instant again.
DateTime ClinicClock::today(const std::optional<DateTime>& instant, const std::optional<QString>& zone) {
  const DateTime::Fields w = wall(instant ? *instant : Clock::now(), zone).fields();
  return DateTime::local(w.year, w.month, w.day);
}

DateTime ClinicClock::dayOf(const DateTime& instant) { return today(instant); }

QTime ClinicClock::timeOf(const DateTime& instant) {
  const QTime t = dateAndTimeOf(instant).second;
  // Cut to the minute, not rounded: 09:41:58 gives 09:41.
  return QTime(t.hour(), t.minute());
}

std::pair<QDate, QTime> ClinicClock::dateAndTimeOf(const DateTime& instant, const std::optional<QString>& zone) {
  // Read in the clinic's zone itself: through a wall date-time of the device,
  // a clinic time the device's clocks skip (02:30 in Tehran on New York's
  // spring day) read an hour later.
  const DateTime local = instant.toLocal();
  const auto tz = zoneFor(zone);
  if (!tz) {
    const DateTime::Fields f = local.fields();
    return {QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.millisecond)};
  }
  const QDateTime at = atZone(local, *tz);
  return {at.date(), at.time()};
}

DateTime ClinicClock::instant(const DateTime& wallTime, const std::optional<QString>& zone) {
  // Only the fields of wallTime count; its own zone and epoch play no part.
  const DateTime::Fields f = wallTime.fields();
  return instantAt(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.millisecond), zone,
                   f.microsecond);
}

DateTime ClinicClock::instantAt(const QDate& d, const QTime& t, const std::optional<QString>& zone, int micro) {
  const DateTime deviceLocal =
      DateTime::local(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), micro);
  const auto tz = zoneFor(zone);
  if (!tz) return deviceLocal;
  const QDateTime inZone(d, t, *tz);
  // QDateTime stops at milliseconds, so the microseconds within the millisecond are added after
  // scaling.
  const DateTime zoned = DateTime::fromMicrosecondsSinceEpoch(inZone.toMSecsSinceEpoch() * 1000 + micro);
  // The device-local form is returned only if it names the same instant. Equal offsets alone do
  // not prove that when either zone skips or repeats the time.
  if (std::chrono::seconds(inZone.offsetFromUtc()) == deviceLocal.timeZoneOffset() &&
      zoned.millisecondsSinceEpoch() == deviceLocal.millisecondsSinceEpoch())
    return deviceLocal;
  return zoned;
}

// Reads only the fields of day, so pass a clinic day, as today() gives. At UTC+3:30 the start of 5
// March is 20:30 UTC on 4 March.
DateTime ClinicClock::dayStart(const DateTime& day, const std::optional<QString>& zone) {
  const DateTime::Fields f = day.fields();
  return instantAt(QDate(f.year, f.month, f.day), QTime(0, 0), zone);
}

}  // namespace qiv
