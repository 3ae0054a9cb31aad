#pragma once

namespace qiv {

// The device's time-zone database. Qt carries its own, so making it ready
// only builds the zone backend once, before the first conversion needs it.
class DeviceTimezone {
 public:
  // The first call makes the database ready; later calls return at once.
  static void ensureDatabase();
};

}  // namespace qiv
