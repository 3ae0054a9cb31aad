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

}  // namespace qiv
