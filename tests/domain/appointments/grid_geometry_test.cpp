/*
 * Pins down the minute arithmetic of a one-day appointment grid, where a time is minutes from
 * midnight: 480 is 8:00 and 1440 the end of the day. The window is widened to hold the visits,
 * overlapping visits share lanes, and blocks and drags stay inside the window. The PrintTo
 * overloads sit outside the unnamed namespace because GoogleTest looks them up by the argument's
 * type when a comparison fails.
 */
#include "domain/appointments/grid_geometry.h"

#include <gtest/gtest.h>

namespace qiv {

void PrintTo(const GridSlot& s, std::ostream* os) { *os << s.toString().toStdString(); }
void PrintTo(const GridLane& l, std::ostream* os) { *os << l.toString().toStdString(); }

namespace {

// An edge that has to move goes out to a whole hour, so a visit at 460 opens the window at 420.
// The last row clips hours past midnight to 1440 and steps the start back to 1380.
TEST(GridGeometryTest, WindowFromHoursAndVisits) {
  const struct {
    int open, close;
    std::vector<GridSlot> visits;
    GridSlot window;
  } cases[] = {
      {480, 1140, {}, {480, 1140}},
      {0, 1440, {}, {0, 1440}},
      {480, 1140, {{460, 470}}, {420, 1140}},
      {480, 1140, {{1130, 1145}}, {480, 1200}},
      {480, 1140, {{1410, 1439}}, {480, 1440}},
      {660, 720, {{600, 600}}, {600, 720}},  // a zero-length visit counts as 20 minutes
      {1440, 1500, {}, {1380, 1440}},
  };
  for (const auto& c : cases) EXPECT_EQ(dayGridWindow(c.open, c.close, c.visits), c.window) << c.open;
}

TEST(GridGeometryTest, LanesShareClustersOfOverlaps) {
  EXPECT_EQ(packLanes({{540, 600}, {540, 600}}), (std::vector<GridLane>{{0, 2}, {1, 2}}));
  // The first and third visits never meet and share lane 0, but the middle one joins them into a
  // cluster, so all three report a width of 2.
  EXPECT_EQ(packLanes({{540, 600}, {570, 630}, {615, 660}}), (std::vector<GridLane>{{0, 2}, {1, 2}, {0, 2}}));
  EXPECT_EQ(packLanes({{540, 570}, {570, 600}}), (std::vector<GridLane>{{0, 1}, {0, 1}}));
  // Equal starts: the longer takes lane 0.
  EXPECT_EQ(packLanes({{540, 570}, {540, 600}}), (std::vector<GridLane>{{1, 2}, {0, 2}}));
}

TEST(GridGeometryTest, BlocksAndTheirMinimumHeight) {
  // A short visit's 20 minutes stop where a later block in its space starts.
  EXPECT_EQ(layoutColumnBlocks({{540, 545}, {550, 580}}, 480, 1140),
            (std::vector<PlacedBlock>{{{540, 550}, {0, 1}}, {{550, 580}, {0, 1}}}));
  // A visit in the window's last minutes is drawn as its last 20.
  EXPECT_EQ(layoutColumnBlocks({{1130, 1135}}, 480, 1140), (std::vector<PlacedBlock>{{{1120, 1140}, {0, 1}}}));
  EXPECT_EQ(outsideHoursSpans(480, 1140, 420, 1200), (std::vector<GridSlot>{{420, 480}, {1140, 1200}}));
  EXPECT_TRUE(outsideHoursSpans(480, 1140, 480, 1140).empty());
  EXPECT_EQ(linesThatFit({16, 14, 14}, 30), 2);
  EXPECT_EQ(linesThatFit({40}, 10), 1);
  EXPECT_EQ(linesThatFit({}, 10), 0);
}

TEST(GridGeometryTest, DragsSnapToTheQuarterHour) {
  const DayGridGeometry g{.windowStart = 480, .windowEnd = 1140};
  EXPECT_EQ(DayGridGeometry::snap(7.5), 15);
  EXPECT_EQ(DayGridGeometry::snap(-7.5), -15);
  // The visit already ends with the window, so the move is stopped. Shrinking stops too, at 15
  // minutes after the start.
  EXPECT_EQ(g.move({1080, 1140}, 100), (GridSlot{1080, 1140}));
  EXPECT_EQ(g.move({540, 600}, 20), (GridSlot{555, 615}));
  EXPECT_EQ(g.resizeEnd({540, 600}, -200), (GridSlot{540, 555}));
  EXPECT_EQ(g.resizeEnd({540, 600}, 1000), (GridSlot{540, 1140}));
  EXPECT_EQ(g.snappedStartForY(0), 480);
  EXPECT_EQ(g.snappedStartForY(5000), 1140);
}

}  // namespace
}  // namespace qiv
