// The tooth chart opened from the palette over Home: wherever the chart page
// paints nothing of its own (its margins, the gaps between its parts), the
// window shows the theme's canvas, never Home's greeting or cards, in both
// themes, started so and switched to at run time, even where the window under
// the pages paints nothing there.
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTest>

namespace qiv::test {
namespace {

// What the window's backing store holds (the offscreen platform's grab of a
// window reads it; a widget's own grab would paint it afresh).
QImage onScreen(QWidget* window) {
  settleEvents();
  return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The part of the page, in the window's coordinates, that no widget inside
// it covers, nor one the frame lays over it (the first download's progress
// strip along its top, shown while a slower build still syncs): what only
// the page itself (or what lies under it) paints.
QRegion uncovered(QWidget* page, QWidget* window) {
  QRegion region(QRect(page->mapTo(window, QPoint(0, 0)), page->size()));
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w == page || w->isAncestorOf(page) || !w->isVisibleTo(window)) continue;
    region -= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
  }
  return region;
}

// The pixels of `region` that are not `canvas`.
int notCanvas(const QImage& shot, const QRegion& region, const QColor& canvas) {
  int n = 0;
  for (const QRect& r : region)
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) != (canvas.rgb() & 0xFFFFFF)) ++n;
  return n;
}

bool openChartFromPalette(AppHarness& app) {
  if (!app.frame()->openPalette()) {
    ADD_FAILURE() << "no palette";
    return false;
  }
  QPointer<CommandPalette> palette = app.frame()->palette();
  auto* query = palette ? palette->findChild<QLineEdit*>(QStringLiteral("paletteQuery")) : nullptr;
  if (!query) return false;
  app.type(query, QStringLiteral("Sara"));
  if (!AppHarness::waitUntil([&] { return palette && palette->rows()->count() > 1; })) {
    ADD_FAILURE() << "no patient offered";
    return false;
  }
  QTest::keyClick(query, Qt::Key_Return);
  QListWidgetItem* chart = nullptr;
  AppHarness::waitUntil([&] {
    for (int i = 0; palette && i < palette->actions()->count() && !chart; ++i)
      if (palette->actions()->item(i)->text().startsWith(u"Tooth chart")) chart = palette->actions()->item(i);
    return chart != nullptr;
  });
  if (!chart) {
    ADD_FAILURE() << "no tooth chart among the patient's actions";
    return false;
  }
  QTest::mouseClick(palette->actions()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    palette->actions()->visualItemRect(chart).center());
  return app.waitForRoute(QStringLiteral("/patients/")) && app.waitIdle();
}

TEST(PageCanvasAppTest, TheChartFromThePaletteShowsTheCanvasWhereItPaintsNothingNotHome) {
  struct Case {
    const char* name;
    bool dark;
    bool switched;  // started light, switched while the app runs
    // The window under the pages skips its own fill, as a window's root does
    // where Qt counts the region as covered by an opaque child.
    bool windowFills;
  };
  const Case cases[] = {
      {"light", false, false, true},
      {"dark, started so", true, false, true},
      {"light, the window paints nothing", false, false, false},
      {"dark, started so, the window paints nothing", true, false, false},
      {"dark, switched to, the window paints nothing", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
    ASSERT_TRUE(app.waitForSplashDone());
    // English, in the theme it starts in.
    app.setLook(false, c.dark && !c.switched);
    if (c.dark && !c.switched) {
      ASSERT_TRUE(app.restart());
      ASSERT_TRUE(app.waitForSplashDone());
    }
    QWidget* window = app.appWindow();
    window->resize(1280, 780);
    if (!c.windowFills) window->setAttribute(Qt::WA_NoSystemBackground);
    ASSERT_TRUE(app.go(QStringLiteral("/home")));
    ASSERT_TRUE(app.waitIdle());
    if (c.switched) app.setLook(false, true);
    QWidget* home = app.page();
    const QColor canvas = OrvaneThemeX::mc(home).canvas;
    ASSERT_GT(notCanvas(onScreen(window), QRect(home->mapTo(window, QPoint(0, 0)), home->size()), canvas), 0)
        << "Home is on screen";

    ASSERT_TRUE(openChartFromPalette(app));
    QWidget* chart = app.page();
    ASSERT_NE(chart, home);
    const QRegion bare = uncovered(chart, window);
    ASSERT_FALSE(bare.isEmpty());
    EXPECT_EQ(notCanvas(onScreen(window), bare, canvas), 0) << "the chart's bare parts show what was there before";
  }
}

}  // namespace
}  // namespace qiv::test
