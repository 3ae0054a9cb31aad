/*
 * Shows a TopBar in English and in Persian, feeds it unread counts, clicks its two buttons and
 * saves a picture of each language. The callbacks count into local variables, which outlive the
 * bar because they are declared before it.
 */
#include "presentation/features/navigation/top_bar.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTest>

namespace qiv::test {
namespace {

TEST(TopBarTest, BellKeepsItsWidthAndCallsItsAction) {
  for (const bool fa : {false, true}) {
    int bells = 0, searches = 0;
    TopBarOptions o;
    o.subtitle = fa ? QStringLiteral("کلینیک لبخند · امروز ۸ نوبت") : QStringLiteral("Smile Dental · 8 visits today");
    o.onBell = [&] { ++bells; };
    o.onSearch = [&] { ++searches; };
    TopBar bar(o);
    if (fa) {
      bar.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      bar.setLayoutDirection(Qt::RightToLeft);
    }
    bar.resize(420, TopBar::kHeight);
    bar.show();
    bar.setUnread(1);
    // One digit sets the reference width; 100 is then past the badge's limit, so an equal size
    // hint means the count does not push its neighbours about. The spoken description still gives
    // the full 100.
    const int narrow = bar.bell()->sizeHint().width();
    bar.setUnread(100);
    EXPECT_EQ(bar.bell()->sizeHint().width(), narrow);
    EXPECT_EQ(bar.bell()->accessibleDescription(),
              fa ? QStringLiteral("۱۰۰ هشدار جدید") : QStringLiteral("100 new alerts"));
    QTest::mouseClick(bar.bell(), Qt::LeftButton);
    QTest::mouseClick(bar.search(), Qt::LeftButton);
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(searches, 1);
    QTest::qWait(30);
    QDir().mkpath(qiv::test::testBuildDir() + QStringLiteral("/../shots"));
    savePicture(bar.grab(),
                (qiv::test::testBuildDir() + QStringLiteral("/../shots/top_bar_%1.png")).arg(fa ? "fa" : "en"));
  }
}

}  // namespace
}  // namespace qiv::test
