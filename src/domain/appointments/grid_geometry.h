#pragma once

// The arithmetic of the per-chair day grid: the window it shows, where each
// visit block goes and how wide it is when visits overlap, the stretches
// outside opening hours, drags snapped to the quarter hour, and the text lines
// that fit a block. Times are whole minutes from midnight of the clinic day
// (0 to 1440); the caller turns visits into minutes on the clinic's clock.

#include <QString>
#include <optional>
#include <vector>

namespace qiv {

// A half-open span [start, end) of minutes; end may equal start.
struct GridSlot {
  qint64 start = 0;
  qint64 end = 0;
  QString toString() const { return QStringLiteral("GridSlot(%1, %2)").arg(start).arg(end); }
  friend bool operator==(const GridSlot&, const GridSlot&) = default;
};

// A block's share of its column: lane `index` of `count` equal lanes.
struct GridLane {
  qint64 index = 0;
  qint64 count = 1;
  QString toString() const { return QStringLiteral("GridLane(%1 of %2)").arg(index).arg(count); }
  friend bool operator==(const GridLane&, const GridLane&) = default;
};

struct PlacedBlock {
  GridSlot drawn;
  GridLane lane;
  friend bool operator==(const PlacedBlock&, const PlacedBlock&) = default;
};

// The opening hours widened to whole hours around every visit (each at least 20 minutes long), within the day.
GridSlot dayGridWindow(int openMin, int closeMin, const std::vector<GridSlot>& visits);
// Visits that overlap, directly or through a chain, share a cluster drawn side by side; back-to-back ones do not.
std::vector<GridLane> packLanes(const std::vector<GridSlot>& spans);
// The earliest packing start, later than block k's, of a block sharing horizontal space with it.
std::optional<qint64> nextStartAcross(size_t k, const std::vector<qint64>& starts, const std::vector<GridLane>& lanes);
// One block per visit, in input order: at least 20 minutes tall unless a later block across is in the way.
std::vector<PlacedBlock> layoutColumnBlocks(const std::vector<GridSlot>& visits, qint64 windowStart, qint64 windowEnd);
// Before opening, then after closing, as far as the window shows them.
std::vector<GridSlot> outsideHoursSpans(int openMin, int closeMin, qint64 windowStart, qint64 windowEnd);
// How many stacked lines (the head line always) fit the height.
int linesThatFit(const std::vector<double>& heights, double available);

// The pixels of one grid window: 1.1 pixels a minute, drags on a 15-minute step.
struct DayGridGeometry {
  static constexpr double pxPerMinute = 1.1;
  static constexpr int snapMinutes = 15;
  static constexpr int minMinutes = 15;
  qint64 windowStart = 0;
  qint64 windowEnd = 1440;

  // The nearest quarter hour, halves away from zero.
  static qint64 snap(double minutes);
  qint64 snappedStartForY(double y) const;
  // Keeps the length and stays in the window while the visit fits in it.
  GridSlot move(const GridSlot& slot, double dy) const;
  // Leaves at least 15 minutes, never past the window.
  GridSlot resizeEnd(const GridSlot& slot, double dy) const;
};

}  // namespace qiv
