#pragma once

#include "core/utils/date_time.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <utility>

class QTimeZone;

namespace qiv {

// Time and calendar days as the clinic's wall clock shows them, in the clinic's
// IANA time zone whatever the zone of the device. Without a usable zone (none
// set, or a name the time-zone database does not know) every answer is the
// device's local one.
//
// Wall-clock results are local date-times whose fields are the clinic's wall
// fields: for display and calendar arithmetic, not instants. Results of
// instant() and dayStart() are true instants, in the device's local time.
// A day is local midnight of a calendar date.
//
// The optional zone argument overrides the clinic zone for one call.
class ClinicClock {
 public:
  using ZoneProvider = std::function<QString()>;

  // Where the clinic zone name comes from (the clinic configuration). Without
  // a provider the clinic has no zone.
  static void setZoneProvider(ZoneProvider provider);
  // The provider set last (none: an empty function).
  static ZoneProvider zoneProvider();
  // The clinic zone name as the provider gives it (empty when none).
  static QString clinicZoneName();

  static DateTime now();
  // How far the device clock runs from the server's (device minus server),
  // as the sync engine last measured it from the server's answers; none
  // when unknown or too small to tell. Held for the process.
  static std::optional<Micros> serverOffset();
  static void setServerOffset(std::optional<Micros> offset);
  // The clinic's wall clock now as a date and time of no zone: what a file
  // saved at the clinic is named by, whatever zone the machine keeps. Read
  // by the server's clock where the offset is known: a desk whose clock
  // runs fast names its papers by the clinic's time, not its own.
  static QDateTime wallNow();
  static DateTime wall(const DateTime& instant, const std::optional<QString>& zone = std::nullopt);
  static DateTime today(const std::optional<DateTime>& instant = std::nullopt,
                        const std::optional<QString>& zone = std::nullopt);
  static DateTime dayOf(const DateTime& instant);
  // Hour and minute of the clinic's wall clock at the instant.
  static QTime timeOf(const DateTime& instant);
  // The clinic's date and time of day (to the millisecond) at the instant,
  // read in its zone itself: the way back is instantAt(), so a time the
  // device's clocks skip survives the trip.
  static std::pair<QDate, QTime> dateAndTimeOf(const DateTime& instant,
                                               const std::optional<QString>& zone = std::nullopt);
  static DateTime instant(const DateTime& wallTime, const std::optional<QString>& zone = std::nullopt);
  // The instant of a date and time of day on the clinic's clock, taken as they
  // are: a wall date-time of the device cannot hold a time its clocks skip.
  static DateTime instantAt(const QDate& date, const QTime& time, const std::optional<QString>& zone = std::nullopt,
                            int microsecond = 0);
  static DateTime dayStart(const DateTime& day, const std::optional<QString>& zone = std::nullopt);

 private:
  static std::optional<QTimeZone> zoneFor(const std::optional<QString>& zone);
};

}  // namespace qiv
