/*
 * Checks which page's palette host is the current one as pages are pushed and closed, how recent
 * picks are stored, and whether a loaded help library is delivered. The host test drives a router
 * and view and waits after each navigation, because pages arrive from the event loop. The other
 * tests call static functions of one class, with a temporary store or a plain object standing for
 * the open palette.
 */
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"
#include "uikit/router/palette_host.h"
#include "uikit/router/palette_start.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <stdexcept>

using namespace qiv;
using namespace std::chrono_literals;

TEST(PaletteHostTest, ThePaletteOpensOnTheFirstHostOnTop) {
  // Every page hosts the palette, except the one of "/bare".
  const PageBuilder hosted = [](const RouteState& s) {
    auto* page = new QLabel(s.full());
    // The page is the parent, so the host is destroyed with it; the last check of this test
    // depends on that.
    new PaletteHost(page);
    return page;
  };
  Router router({Route(QStringLiteral("/a"), hosted), Route(QStringLiteral("/b"), hosted),
                 Route(QStringLiteral("/bare"), [](const RouteState&) { return new QLabel; })});
  RouterView view(router);
  EXPECT_EQ(PaletteHost::current(), nullptr);

  router.go(QStringLiteral("/a"));
  ASSERT_TRUE(test::waitUntil([&] { return view.page() != nullptr; }));
  PaletteHost* first = PaletteHost::current();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->page(), view.page());

  // The closure has a name because the suspended coroutine still reads its captures through it; a
  // temporary one would be gone before the push completes.
  auto pushB = [&]() -> QCoro::Task<> { co_await router.push(QStringLiteral("/b")); };
  pushB();
  ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 2; }));
  EXPECT_EQ(PaletteHost::hosts().size(), 2);
  EXPECT_EQ(PaletteHost::current()->page(), view.page());  // the page on top, not the first one

  auto pushBare = [&]() -> QCoro::Task<> { co_await router.push(QStringLiteral("/bare")); };
  pushBare();
  ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 3; }));
  // The hosts of the two pages below still exist, but a covered page must not answer for a top
  // page that has none.
  EXPECT_EQ(PaletteHost::current(), nullptr);

  router.go(QStringLiteral("/bare"));
  ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 1; }));
  // Pages removed with deleteLater go only when this event is delivered, so it is sent by hand
  // before counting hosts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(PaletteHost::hosts().isEmpty());  // a host leaves with its page
}

TEST(PaletteStartTest, RecentPicks) {
  test::TempPreferences store;
  EXPECT_TRUE(PaletteStart::recentPicks(&store.prefs()).isEmpty());  // first use on a device
  EXPECT_TRUE(PaletteStart::recentPicks(nullptr).isEmpty());

  // With a limit of 12, p2 to p13 remain. The action then pushes out p2, and picking p13 again
  // drops the action and moves p13 to the front: p13 down to p3, eleven picks.
  for (int i = 0; i < 14; ++i) PaletteStart::recordPick(&store.prefs(), QStringLiteral("nav:/p%1").arg(i));
  PaletteStart::recordPick(&store.prefs(), QStringLiteral("action:book"));
  PaletteStart::recordPick(&store.prefs(), QStringLiteral("nav:/p13"));
  QStringList picks = PaletteStart::recentPicks(&store.prefs());
  ASSERT_EQ(picks.size(), 11);  // the action went, the oldest had gone at the limit of 12
  // Newest first; only navigation picks are kept behind the newest; no repeats.
  EXPECT_EQ(picks.mid(0, 3),
            (QStringList{QStringLiteral("nav:/p13"), QStringLiteral("nav:/p12"), QStringLiteral("nav:/p11")}));
  EXPECT_FALSE(picks.contains(QStringLiteral("action:book")));
  EXPECT_EQ(picks.count(QStringLiteral("nav:/p13")), 1);
  PaletteStart::recordPick(&store.prefs(), QStringLiteral("nav:/x"));
  PaletteStart::recordPick(&store.prefs(), QStringLiteral("nav:/y"));
  // From eleven picks, x makes twelve and y would make thirteen, so the oldest is dropped.
  EXPECT_EQ(PaletteStart::recentPicks(&store.prefs()).size(), PaletteStart::kRecentLimit);

  test::FlakyPreferences flaky(store.prefs());
  flaky.failReads = true;
  // A store that fails to read counts as having no picks; the error does not reach the caller.
  EXPECT_TRUE(PaletteStart::recentPicks(&flaky).isEmpty());
}

TEST(PaletteStartTest, TheHelpLibraryIsKeptOnlyWhileThePaletteIsOpen) {
  struct Case {
    bool closeFirst;
    bool fail;
    bool kept;
  };
  for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
    auto palette = std::make_unique<QObject>();
    std::optional<QString> kept;
    bool finished = false;
    PaletteStart::loadHelp<QString>(
        palette.get(),
        [&]() -> QCoro::Task<QString> {
          co_await QCoro::sleepFor(10ms);
          // Set before the throw, so the wait below ends in the failing case too.
          finished = true;
          if (c.fail) throw std::runtime_error("no index");
          co_return QStringLiteral("guides");
        },
        [&](QString library) { kept = library; });
    if (c.closeFirst) palette.reset();
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    // The flag is raised before the loader returns its value, so the delivery gets one more turn
    // of the event loop before it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(kept.has_value(), c.kept);
  }
}
