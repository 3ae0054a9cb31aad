#pragma once

#include <QSet>
#include <QString>

namespace qiv {

// The device's time-zone database and the device's own zone. Qt carries the
// database, so making it ready only builds the zone backend once, before the
// first conversion needs it.
class DeviceTimezone {
 public:
  // The first call makes the database ready; later calls return at once.
  static void ensureDatabase();
  // Every zone name the database knows.
  static QSet<QString> knownNames();
  // The device's zone as a name the database knows; empty when the device
  // names none, names UTC, or names one the database does not hold (logged
  // under "Timezone" when the platform cannot say).
  static QString resolve();
};

// The trimmed name when `known` holds it exactly; empty for an empty name,
// "UTC" in any letter case and a name longer than 64 characters.
QString normalizeTimezone(const QString& name, const QSet<QString>& known);

// The zone a clinic in a country (ISO 3166-1 alpha-2, any case) starts with:
// the country's one clock (its zones that keep the same time counted once),
// or, for a country of several clocks, the device's zone when it lies in that
// country. Empty when neither tells (an unknown code, a traveller's device).
QString countryTimezone(const QString& country, const QString& deviceZone);
// Whether the zone lies in the country.
bool timezoneInCountry(const QString& zone, const QString& country);

}  // namespace qiv
