#pragma once

#include <QByteArray>
#include <QTimeZone>
#include <chrono>
#include <optional>
#include <vector>

namespace qiv {

// Stretches of time over which the device's offset from UTC holds, so that
// many instants can be put on the local calendar with arithmetic alone. Each
// local conversion of the toolkit asks the C library, which looks the zone
// file up on disk every time: reading tens of thousands of stored days that
// way costs more than the rest of the read.
//
// The stretches come from the zone's transitions, and one is used only when
// the toolkit's own local conversion gives the same offset at its first and
// last second; anything else (a stretch the two disagree on, a day with a
// transition near it) is left to the toolkit. The spans of a thread are read
// afresh when TZ changes and at least every second, so a zone changed while
// the app runs is followed.
class LocalZoneSpans {
 public:
  // The spans of the calling thread for the device's zone as it is now.
  static LocalZoneSpans& current();

  // The instant (whole seconds since the epoch) of the local midnight that
  // starts the local day of `seconds`, when the offset holds through that
  // day's start and `seconds` and a day either side of the midnight; nothing
  // otherwise.
  std::optional<qint64> midnightOfDay(qint64 seconds);
  // The offset (seconds east of UTC) at `seconds`, where a trusted stretch
  // holds it; nothing otherwise.
  std::optional<int> offsetAt(qint64 seconds);
  // The instant of a wall time (its fields counted as seconds since the
  // epoch, as if on UTC), where one trusted stretch holds that instant two
  // days either side, so that no transition repeats the wall time or skips
  // it; nothing otherwise.
  std::optional<qint64> instantOfWall(qint64 wallSeconds);

 private:
  struct Span {
    qint64 from;  // first second
    qint64 to;    // last second
    int offset;
    bool trusted;
  };

  LocalZoneSpans() = default;
  void reset(QByteArray tz);
  const Span& spanAt(qint64 seconds);

  QByteArray tz_;
  std::chrono::steady_clock::time_point readAt_{};
  QTimeZone zone_;
  std::vector<Span> spans_;
  const Span* last_ = nullptr;
};

}  // namespace qiv
