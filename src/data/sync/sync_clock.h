#pragma once

#include "core/utils/date_time.h"

#include <QString>
#include <optional>

namespace qiv {

// The time every synced write is stamped with: the device clock corrected by
// the skew last measured against the server's clock. Devices of one clinic
// settle conflicting edits by the later stamp, so a wrong device clock would
// misorder them. The correction lives for the process.
class SyncClock {
 public:
  // Local time: the device clock minus the known skew (none: the device clock).
  static DateTime now();
  static std::optional<Micros> offset();
  static void setOffset(std::optional<Micros> skew);
};

// An HTTP-date in any of the three forms HTTP/1.1 accepts, else an ISO-8601
// date-time; UTC. None for blank or unreadable text.
std::optional<DateTime> parseHttpDate(const std::optional<QString>& text);
// Device time minus server time.
Micros estimateClockSkew(const DateTime& device, const DateTime& server);
// Two minutes or more either way.
bool clockSkewIsSignificant(const std::optional<Micros>& skew);
// Whole minutes of the skew, rounded, at least 1.
int clockSkewMinutes(Micros skew);
// The wall clock and a stopwatch started at the last probe disagree by more
// than a minute: someone moved the device clock.
bool clockMovedSince(const DateTime& lastProbe, Micros sinceByStopwatch, const DateTime& now);

}  // namespace qiv
