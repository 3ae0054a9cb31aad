// The chart on medium and compact windows: the zoom buttons step through the
// scales, zooming keeps the middle of the view in place, and a wide window
// fits the arches with no zoom at all.
#include "presentation/features/chart/zoomable_chart.h"
#include "uikit/components/icon_button.h"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qiv {
namespace {

struct Chart {
  ArchChart* chart = new ArchChart;
  ZoomableChart view{chart};
  explicit Chart(int width, ArchLayout::Size size) {
    chart->setTeeth({18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28},
                    {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38});
    view.resize(width, 400);
    view.show();
    view.setLayoutSize(size);
  }
};

TEST(ZoomableChartTest, MediumWindowStepsFromReadableToMaxAndBackToTheWholeMouth) {
  Chart c(600, ArchLayout::Size::medium);
  EXPECT_DOUBLE_EQ(c.view.scale(), 1.375);
  EXPECT_EQ(c.chart->width(), qRound(741.5 * 1.375 + 16));
  EXPECT_TRUE(c.view.wholeMouthButton()->isEnabled());
  for (double expected : {2.2, 3.4375}) {
    ASSERT_TRUE(c.view.zoomInButton()->isEnabled());
    c.view.zoomInButton()->click();
    EXPECT_DOUBLE_EQ(c.view.scale(), expected);
  }
  EXPECT_FALSE(c.view.zoomInButton()->isEnabled());
  // The chart point in the middle of the view stays there.
  QTest::qWait(10);
  QScrollBar* bar = c.view.scrollArea()->horizontalScrollBar();
  bar->setValue(1000);
  const double before = (bar->value() + 300 - 8) / c.view.scale();
  c.view.zoomTo(2.2, 300);
  QTest::qWait(10);
  EXPECT_NEAR((bar->value() + 300 - 8) / c.view.scale(), before, 1);
  c.view.wholeMouthButton()->click();
  EXPECT_NEAR(c.view.scale(), 584 / 741.5, 1e-9);
  EXPECT_FALSE(c.view.wholeMouthButton()->isEnabled());
}

TEST(ZoomableChartTest, CompactStartsFittedAndWideHasNoZoom) {
  Chart compact(400, ArchLayout::Size::compact);
  EXPECT_NEAR(compact.view.scale(), 384 / 366.0, 1e-9);
  EXPECT_FALSE(compact.view.wholeMouthButton()->isEnabled());
  // Icon buttons named by their tooltips, in the interface's language.
  for (const bool fa : {false, true}) {
    compact.view.retranslate(fa);
    EXPECT_EQ(compact.view.zoomInButton()->accessibleName(),
              fa ? QStringLiteral("بزرگ‌نمایی") : QStringLiteral("Zoom in"));
    EXPECT_EQ(compact.view.wholeMouthButton()->toolTip(),
              fa ? QStringLiteral("نمایش کل دهان") : QStringLiteral("Show the whole mouth"));
  }
  QTest::mouseClick(compact.view.wholeMouthButton(), Qt::LeftButton);  // closed: nothing to show more of
  EXPECT_NEAR(compact.view.scale(), 384 / 366.0, 1e-9);
  QTest::mouseClick(compact.view.zoomInButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(compact.view.scale(), 1.375);
  EXPECT_TRUE(compact.view.wholeMouthButton()->isEnabled());

  Chart wide(1200, ArchLayout::Size::wide);
  EXPECT_FALSE(wide.view.zoomInButton()->isVisible());
  EXPECT_LE(wide.chart->width(), 1200);
}

}  // namespace
}  // namespace qiv
