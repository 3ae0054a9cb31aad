// The view of the router's pages paints the theme's canvas under the page on
// top itself: a region the page leaves unpainted reads the canvas on screen,
// never the page shown before it, in either theme, started so or switched to
// at run time, whether or not the window under the view paints it.
#include "core/utils/detached_task.h"
#include "support/backend/run_task.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace qiv;

namespace {

constexpr int kBand = 80;
const QColor kLoud(255, 0, 255);

// A page that paints every pixel of itself, in a colour no theme has.
class LoudPage : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kLoud); }
};

// A page that paints nothing above its one line: its top band is see-through.
QWidget* quietPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, kBand, 16, 16);
  column->addWidget(new QLabel(QStringLiteral("Tooth chart")));
  column->addStretch(1);
  return page;
}

std::shared_ptr<const OrvaneTheme> themeOf(bool dark) {
  return dark ? OrvaneTheme::dark(QLocale(QLocale::English)) : OrvaneTheme::light(QLocale(QLocale::English));
}

// What the window's backing store holds: on the offscreen platform the
// screen's grab of a window reads its backing store, where a widget's own
// grab would paint it afresh.
QImage onScreen(QWidget& window) {
  test::settleEvents();
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

struct BandCount {
  int canvas = 0;
  int loud = 0;
  int other = 0;
};

BandCount countBand(const QImage& shot, const QColor& canvas) {
  BandCount n;
  for (int y = 0; y < kBand; ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb px = shot.pixel(x, y) & 0xFFFFFF;
      if (px == (canvas.rgb() & 0xFFFFFF)) ++n.canvas;
      else if (px == (kLoud.rgb() & 0xFFFFFF)) ++n.loud;
      else ++n.other;
    }
  return n;
}

}  // namespace

TEST(RouterViewCanvasTest, ATransparentBandOfThePageOnTopShowsTheCanvasNotThePageBefore) {
  struct Case {
    const char* name;
    bool dark;
    bool switched;  // shown in the other theme first, switched while it runs
    // The window under the view skips its own fill, as a window's root does
    // where Qt counts the region as covered by an opaque child.
    bool windowFills;
  };
  const Case cases[] = {
      {"light, started so", false, false, true},
      {"dark, started so", true, false, true},
      {"dark, switched to", true, true, true},
      {"light, started so, the window paints nothing", false, false, false},
      {"dark, started so, the window paints nothing", true, false, false},
      {"light, switched to, the window paints nothing", false, true, false},
      {"dark, switched to, the window paints nothing", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppTheme::instance().setTheme(themeOf(c.switched ? !c.dark : c.dark));
    Router router({
        {QStringLiteral("/home"), [](const RouteState&) { return new LoudPage; }},
        {QStringLiteral("/chart"), [](const RouteState&) { return quietPage(); }},
    });
    QWidget window;
    if (!c.windowFills) window.setAttribute(Qt::WA_NoSystemBackground);
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto* view = new RouterView(router, &window);
    box->addWidget(view);
    window.resize(480, 320);
    router.go(QStringLiteral("/home"));
    ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating(); }));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_GT(countBand(onScreen(window), QColor()).loud, 0) << "the first page is on screen";
    if (c.switched) AppTheme::instance().setTheme(themeOf(c.dark));
    ASSERT_GT(countBand(onScreen(window), QColor()).loud, 0) << "the first page is on screen";

    // Pushed over the first page, which stays alive under it.
    startDetached(router.push(QStringLiteral("/chart")), QStringLiteral("RouterViewCanvasTest"),
                  QStringLiteral("push"));
    ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating(); }));
    ASSERT_EQ(router.location(), QStringLiteral("/chart"));

    const QColor canvas = OrvaneThemeX::mc(view).canvas;
    const BandCount band = countBand(onScreen(window), canvas);
    EXPECT_EQ(band.loud, 0) << "the page shown before shows through";
    EXPECT_EQ(band.other, 0) << "the band holds what is neither the canvas nor the page before";
    EXPECT_EQ(band.canvas, window.width() * kBand);
  }
  AppTheme::instance().setTheme(themeOf(false));
}
