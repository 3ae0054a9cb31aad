/*
 * Checks how locations are read and matched to routes, and how a router and its view move between
 * pages by go, push, replace, pop and refresh. A navigation runs asynchronously: the guard and the
 * redirects are worked out first, guarded pages that would close are asked, and only then do the
 * entries and the shown page change. Tests therefore wait until the router is idle or the expected
 * state appears before they check. Most share one route table whose order matters, and pages print
 * their own location so that the shown text tells which state reached them.
 */
#include "uikit/router/router.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/router/not_found_page.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace qiv;
using namespace std::chrono_literals;

namespace {

// A page that names the location it was built for.
class Page : public QLabel, public RoutedPage {
 public:
  explicit Page(const RouteState& state) : QLabel(state.full()) {}
  // Called when the router keeps the page for a new location. Going from /patients to
  // /patients?q=anna builds nothing, so without this the label would still show the old text.
  void routeStateChanged(const RouteState& state) override { setText(state.full()); }
};

PageBuilder page() {
  return [](const RouteState& state) { return new Page(state); };
}

// Order counts, since the first match wins: /patients/new stands before /patients/:id, which would
// take "new" as an id. /step/:n must stay at index 10, which the redirect test checks. "/" needs
// no page builder because its redirect leads away, and the builder of /missing gives null on
// purpose.
QList<Route> sampleRoutes() {
  return {
      {QStringLiteral("/"), nullptr, PageKey::route, [](const RouteState&) { return QStringLiteral("/home"); }},
      {QStringLiteral("/home"), page()},
      {QStringLiteral("/patients"), page()},
      {QStringLiteral("/patients/new"), page()},
      {QStringLiteral("/patients/:id"), page(), PageKey::path},
      {QStringLiteral("/patients/:id/chart"), page(), PageKey::path},
      {QStringLiteral("/login"), page(), PageKey::location},
      {QStringLiteral("/schedule"), page()},
      {QStringLiteral("/schedule/new"), page()},
      {QStringLiteral("/missing"), [](const RouteState&) -> QWidget* { return nullptr; }},
      {QStringLiteral("/step/:n"), page()},
      {QStringLiteral("/broken"), page(), PageKey::route,
       [](const RouteState&) -> std::optional<QString> { throw std::runtime_error("bad redirect"); }},
  };
}

// Goes and waits until the navigation has landed.
void goAndSettle(Router& router, const QString& location) {
  router.go(location);
  // A failed assertion leaves only this helper, not the test that called it.
  ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating(); }));
}

// Page is a QLabel, so the first cast covers it and the plain labels of some tests. With no page,
// or one of another kind, the answer is empty.
QString shownText(RouterView& view) {
  if (auto* label = qobject_cast<QLabel*>(view.page())) return label->text();
  if (auto* notFound = qobject_cast<NotFoundPage*>(view.page()))
    return QStringLiteral("not found: ") + notFound->path();
  return {};
}

}  // namespace

TEST(RouteLocationTest, ReadsPathAndQueryInOneForm) {
  struct Case {
    const char* text;
    const char* path;
    const char* full;
  };
  // A missing leading slash is added, trailing ones are dropped, and the fragment is left out:
  // "/patients/?q=anna#top" becomes "/patients?q=anna".
  const Case cases[] = {
      {"", "/", "/"},
      {"/", "/", "/"},
      {"/patients/", "/patients", "/patients"},
      {"/patients//", "/patients", "/patients"},
      {"patients", "/patients", "/patients"},
      {"/patients?q=anna", "/patients", "/patients?q=anna"},
      {"/patients/?q=anna#top", "/patients", "/patients?q=anna"},
  };
  for (const Case& c : cases) {
    const RouteLocation location = RouteLocation::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(location.path(), QString::fromUtf8(c.path)) << c.text;
    EXPECT_EQ(location.full(), QString::fromUtf8(c.full)) << c.text;
  }
  const RouteLocation location = RouteLocation::parse(QStringLiteral("/x?q=a%20b+c&flag&new=1&q=second"));
  // The first of two equal keys wins, and both %20 and + are read as a space. A key without a
  // value is present but empty, which differs from an absent one; the repeated q still counts
  // among the four items.
  EXPECT_EQ(location.query(QStringLiteral("q")), QStringLiteral("a b c"));
  EXPECT_EQ(location.query(QStringLiteral("flag")), QString());
  EXPECT_EQ(location.query(QStringLiteral("absent")), std::nullopt);
  EXPECT_EQ(location.queryItems().size(), 4u);
}

TEST(RoutePatternTest, MatchesWholePathsOnly) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
    const char* id;
  };
  // An escaped slash does not split a segment: p%2F1 matches one :id and is decoded to p/1
  // afterwards. Letter case matters, so /Schedule does not match /schedule.
  const Case cases[] = {
      {"/", "/", true, ""},
      {"/patients", "/patients", true, ""},
      {"/patients", "/patients/7", false, ""},
      {"/patients/:id", "/patients/7", true, "7"},
      {"/patients/:id", "/patients", false, ""},
      {"/patients/:id", "/patients/7/chart", false, ""},
      {"/patients/:id/chart", "/patients/p%2F1/chart", true, "p/1"},
      {"/schedule", "/schedule/new", false, ""},
      {"/Schedule", "/schedule", false, ""},
  };
  for (const Case& c : cases) {
    const auto params = RoutePattern(QString::fromUtf8(c.pattern)).match(QString::fromUtf8(c.path));
    EXPECT_EQ(params.has_value(), c.matches) << c.pattern << " " << c.path;
    // An empty id in the table means there is no parameter to compare.
    if (params && *c.id) EXPECT_EQ(params->value(QStringLiteral("id")), QString::fromUtf8(c.id)) << c.path;
  }
  const RoutePattern pattern(QStringLiteral("/patients/:id/chart"));
  // There and back again: fill must escape the slash in "a b/c", or match would see one segment
  // too many and find nothing to dereference.
  EXPECT_EQ(pattern.match(pattern.fill({{QStringLiteral("id"), QStringLiteral("a b/c")}}))->value(QStringLiteral("id")),
            QStringLiteral("a b/c"));
}

TEST(RouterTest, FirstMatchingRouteWinsAndBuildersReadTheState) {
  Router router(sampleRoutes());
  int index = -1;
  // The index is an out parameter for the position in the route table, and it becomes -1 when no
  // route matches.
  RouteState state = router.match(QStringLiteral("/patients/new"), &index);
  EXPECT_EQ(state.pattern, QStringLiteral("/patients/new"));
  state = router.match(QStringLiteral("/patients/42?q=anna&fresh=1&new=true"), &index);
  EXPECT_EQ(state.pattern, QStringLiteral("/patients/:id"));
  EXPECT_EQ(state.param(QStringLiteral("id")), QStringLiteral("42"));
  EXPECT_EQ(state.param(QStringLiteral("other")), QString());
  EXPECT_TRUE(state.flag(QStringLiteral("fresh")));
  // Without a second argument a flag is on only for the value 1; new=true needs "true" named as
  // the expected value.
  EXPECT_FALSE(state.flag(QStringLiteral("new")));
  EXPECT_TRUE(state.flag(QStringLiteral("new"), QStringLiteral("true")));
  state = router.match(QStringLiteral("/nowhere"), &index);
  EXPECT_FALSE(state.matched());
  EXPECT_EQ(index, -1);
}

TEST(RouterTest, ShowsTheRoutedPageOrTheNotFoundPage) {
  Router router(sampleRoutes());
  RouterView view(router);
  QSignalSpy changed(&router, &Router::locationChanged);

  goAndSettle(router, QStringLiteral("/"));  // the route's own redirect
  EXPECT_EQ(router.location(), QStringLiteral("/home"));
  EXPECT_EQ(shownText(view), QStringLiteral("/home"));
  // The redirect from / to /home is announced once, with the place where it landed, and not for
  // the location that was asked for.
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("/home"));

  goAndSettle(router, QStringLiteral("/nowhere?x=1"));
  EXPECT_EQ(router.location(), QStringLiteral("/nowhere?x=1"));
  EXPECT_EQ(shownText(view), QStringLiteral("not found: /nowhere?x=1"));

  // A route whose page this build does not have shows the same page.
  goAndSettle(router, QStringLiteral("/missing"));
  EXPECT_EQ(shownText(view), QStringLiteral("not found: /missing"));
  // Three navigations by go, still one page: each takes the place of the page before it.
  EXPECT_EQ(view.count(), 1);

  // The app's own not-found page, and the plain one when that fails.
  router.setNotFoundPage(
      [](const RouteState& s, const QString&) { return new QLabel(QStringLiteral("app: ") + s.path()); });
  goAndSettle(router, QStringLiteral("/nowhere"));
  EXPECT_EQ(shownText(view), QStringLiteral("app: /nowhere"));
  router.setNotFoundPage([](const RouteState&, const QString&) -> QWidget* { throw std::runtime_error("no texts"); });
  goAndSettle(router, QStringLiteral("/elsewhere"));
  EXPECT_EQ(shownText(view), QStringLiteral("not found: /elsewhere"));
}

TEST(RouterTest, GuardRedirectsAtMostFiveTimesInARow) {
  struct Case {
    int steps;  // the guard sends /step/0 -> /step/1 -> ... -> /step/<steps>
    bool lands;
  };
  // Five hops are allowed, so the chain to /step/5 lands while the sixth hop of the last case is
  // refused.
  for (const Case c : {Case{1, true}, Case{5, true}, Case{6, false}}) {
    Router router(sampleRoutes());
    // The state is taken by value, as in the other guards, because a coroutine keeps only its own
    // copies of the arguments across a suspension.
    router.setGuard([c](RouteState state) -> QCoro::Task<GuardDecision> {
      const int n = state.param(QStringLiteral("n")).toInt();
      if (state.pattern == QStringLiteral("/step/:n") && n < c.steps)
        co_return GuardDecision::redirectTo(QStringLiteral("/step/%1").arg(n + 1));
      co_return GuardDecision::stay();
    });
    goAndSettle(router, QStringLiteral("/step/0"));
    const Router::Entry& top = router.entries().last();
    if (c.lands) {
      EXPECT_EQ(router.location(), QStringLiteral("/step/%1").arg(c.steps));
      // The position of /step/:n in the sample table, counted from 0; a route inserted before it
      // changes this number.
      EXPECT_EQ(top.route, 10);
    } else {
      // The error page stands at the location that was asked for.
      EXPECT_EQ(router.location(), QStringLiteral("/step/0"));
      // A route of -1 marks an entry that shows an error or not-found page instead of a routed
      // one.
      EXPECT_EQ(top.route, -1);
      EXPECT_FALSE(top.error.isEmpty());
    }
  }
}

TEST(RouterTest, LoopsDenialsAndSelfRedirects) {
  Router router(sampleRoutes());
  router.setGuard([](RouteState state) -> QCoro::Task<GuardDecision> {
    // These two send to each other, so the second hop comes back to a location already visited.
    // That is reported as a loop, well before the limit of five hops.
    if (state.path() == QStringLiteral("/patients")) co_return GuardDecision::redirectTo(QStringLiteral("/schedule"));
    if (state.path() == QStringLiteral("/schedule")) co_return GuardDecision::redirectTo(QStringLiteral("/patients"));
    // The target differs only by its trailing slash and reads as the same location, so it counts
    // as staying and not as a loop.
    if (state.path() == QStringLiteral("/login")) co_return GuardDecision::redirectTo(QStringLiteral("/login/"));
    if (state.path() == QStringLiteral("/schedule/new")) co_return GuardDecision::deny();
    co_return GuardDecision::stay();
  });
  goAndSettle(router, QStringLiteral("/patients"));
  EXPECT_EQ(router.entries().last().route, -1);
  EXPECT_EQ(router.entries().last().error, QStringLiteral("Redirect loop."));

  goAndSettle(router, QStringLiteral("/login"));  // the same location: no redirect
  EXPECT_EQ(router.state().pattern, QStringLiteral("/login"));

  goAndSettle(router, QStringLiteral("/schedule/new"));
  // A denied location is kept as the current one, with the error page standing on it.
  EXPECT_EQ(router.location(), QStringLiteral("/schedule/new"));
  EXPECT_EQ(router.entries().last().route, -1);
}

TEST(RouterTest, AGuardOrRedirectThatFailsShowsTheErrorPage) {
  Router router(sampleRoutes());
  // Here the route's own redirect throws; the guard set further down covers the other source of
  // failure.
  goAndSettle(router, QStringLiteral("/broken"));
  EXPECT_EQ(router.location(), QStringLiteral("/broken"));
  EXPECT_EQ(router.entries().last().route, -1);
  EXPECT_FALSE(router.entries().last().error.isEmpty());

  router.setGuard([](RouteState) -> QCoro::Task<GuardDecision> {
    throw std::runtime_error("boom");
    // Never reached, but its co_return makes the lambda a coroutine. Without it the exception
    // would leave the call itself instead of being carried by the task.
    co_return GuardDecision::stay();
  });
  goAndSettle(router, QStringLiteral("/home"));
  EXPECT_EQ(router.entries().last().route, -1);
  EXPECT_FALSE(router.entries().last().error.isEmpty());
}

TEST(RouterTest, TheLatestNavigationWins) {
  Router router(sampleRoutes());
  router.setGuard([](RouteState state) -> QCoro::Task<GuardDecision> {
    // The first location's check is slow; the second one overtakes it.
    if (state.path() == QStringLiteral("/patients")) co_await QCoro::sleepFor(50ms);
    co_return GuardDecision::stay();
  });
  router.go(QStringLiteral("/patients"));
  router.go(QStringLiteral("/schedule"));
  ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating(); }));
  // Waits well past the 50 ms of the slow check, so that the overtaken navigation would have had
  // the time to land if it still could.
  test::runTask(QCoro::sleepFor(100ms));
  EXPECT_EQ(router.location(), QStringLiteral("/schedule"));
  EXPECT_EQ(router.entries().size(), 1);
}

TEST(RouterTest, PushCompletesWithThePageResult) {
  Router router(sampleRoutes());
  RouterView view(router);
  goAndSettle(router, QStringLiteral("/patients"));
  QWidget* list = view.page();

  std::optional<QVariant> result;
  // The closure is kept in a variable because the coroutine uses its captures until the page is
  // popped, long after this line.
  auto pusher = [&]() -> QCoro::Task<> { result = co_await router.push(QStringLiteral("/patients/7")); };
  pusher();
  ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 2; }));
  EXPECT_EQ(router.location(), QStringLiteral("/patients/7"));
  EXPECT_EQ(router.settledState().full(), QStringLiteral("/patients"));  // a pushed page is not where go settled
  EXPECT_TRUE(router.canPop());
  EXPECT_EQ(shownText(view), QStringLiteral("/patients/7"));

  // Replacing the top page hands its pusher over to the new page.
  router.replace(QStringLiteral("/patients/7/chart"));
  ASSERT_TRUE(test::waitUntil([&] { return router.location() == QStringLiteral("/patients/7/chart"); }));
  // The replaced page was not popped, so whoever pushed it goes on waiting and gets the result of
  // the page now in its place.
  EXPECT_FALSE(result.has_value());

  EXPECT_TRUE(router.pop(QStringLiteral("saved")));
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->toString(), QStringLiteral("saved"));
  EXPECT_EQ(router.location(), QStringLiteral("/patients"));
  EXPECT_EQ(view.page(), list);  // the page below was kept as it was
  // The last remaining page has nothing below it, so pop refuses and changes nothing.
  EXPECT_FALSE(router.pop());
}

TEST(RouterTest, GoClosesPushedPagesWithAnEmptyResult) {
  Router router(sampleRoutes());
  goAndSettle(router, QStringLiteral("/home"));
  std::optional<QVariant> pushed;
  std::optional<QVariant> direct;
  auto pushRoute = [&]() -> QCoro::Task<> { pushed = co_await router.push(QStringLiteral("/patients/new")); };
  auto pushForm = [&]() -> QCoro::Task<> {
    direct = co_await router.pushPage([] { return new QLabel(QStringLiteral("form")); });
  };
  pushRoute();
  ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 2; }));
  pushForm();
  // Checked without waiting: a page pushed directly has no location to match or guard, so its
  // entry is there at once, unlike that of the pushed route above.
  EXPECT_EQ(router.entries().size(), 3);
  EXPECT_EQ(router.location(), QStringLiteral("/patients/new"));  // a direct page has no location of its own

  goAndSettle(router, QStringLiteral("/schedule"));
  ASSERT_TRUE(test::waitUntil([&] { return pushed.has_value() && direct.has_value(); }));
  // An invalid QVariant tells the pushers that their pages were closed without a result.
  EXPECT_FALSE(pushed->isValid());
  EXPECT_FALSE(direct->isValid());
  EXPECT_EQ(router.entries().size(), 1);
}

TEST(RouterTest, RefreshRunsTheGuardAgain) {
  Router router(sampleRoutes());
  bool signedIn = true;
  int runs = 0;
  router.setGuard([&](RouteState state) -> QCoro::Task<GuardDecision> {
    ++runs;
    co_await QCoro::sleepFor(5ms);
    // Read after the pause, so a change of signedIn during a check already counts for that check.
    if (!signedIn && state.path() != QStringLiteral("/login"))
      co_return GuardDecision::redirectTo(QStringLiteral("/login"));
    co_return GuardDecision::stay();
  });
  RouterView view(router);
  goAndSettle(router, QStringLiteral("/home"));
  QWidget* home = view.page();

  // Nothing changed: the page stays as it is.
  router.refresh();
  ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating(); }));
  // The refresh ran the guard again, which agreed, so the same widget must still be shown.
  EXPECT_EQ(view.page(), home);

  // A refresh while a navigation is in flight looks again once it lands.
  router.go(QStringLiteral("/schedule"));
  signedIn = false;
  router.refresh();
  // The spy is created before the event loop runs again, so the signal cannot slip by unseen.
  QSignalSpy settled(&router, &Router::settled);
  ASSERT_TRUE(settled.wait(test::safetyNetMs(2000)));
  EXPECT_EQ(router.location(), QStringLiteral("/login"));
  // One run for /home, one for its refresh, one for /schedule, one for /login after the redirect,
  // and at least one more for the refresh that was held back.
  EXPECT_GE(runs, 5);
}

TEST(RouterViewTest, PageKeysDecideWhenAPageIsBuiltAfresh) {
  Router router(sampleRoutes());
  RouterView view(router);
  struct Step {
    const char* location;
    bool fresh;
  };
  // /patients keeps its page across queries; /patients/:id builds one per
  // patient; /login builds one per query.
  const Step steps[] = {
      {"/patients", true},   {"/patients?q=anna", false},  {"/patients/A", true}, {"/patients/A?tab=2", false},
      {"/patients/B", true}, {"/login?mode=signup", true}, {"/login", true},      {"/login", false},
  };
  QWidget* before = nullptr;
  for (const Step& s : steps) {
    // A QPointer turns null when its widget is destroyed, which is how the check below sees that
    // the old page is gone.
    QPointer<QWidget> previous = before;
    goAndSettle(router, QString::fromUtf8(s.location));
    // Old pages go through deleteLater; without delivering these events they would still exist
    // when the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.page() != before, s.fresh) << s.location;
    // Holds for kept pages too, because they are given the new state and rewrite their text.
    EXPECT_EQ(shownText(view), RouteLocation::parse(QString::fromUtf8(s.location)).full()) << s.location;
    if (s.fresh && before) EXPECT_TRUE(previous.isNull()) << s.location;  // the old page is gone
    before = view.page();
  }
}

TEST(NotFoundPageTest, ShowsThePathAndGoesHome) {
  Router router(sampleRoutes());
  router.setHomeLocation(QStringLiteral("/home"));
  RouterView view(router);
  goAndSettle(router, QStringLiteral("/no/such/page"));
  auto* page = qobject_cast<NotFoundPage*>(view.page());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->title(), QStringLiteral("Page not found"));
  EXPECT_EQ(page->path(), QStringLiteral("/no/such/page"));
  // Emitting the page's signal does what its button would, and the home location set above decides
  // where it leads.
  Q_EMIT page->goHomeRequested();
  ASSERT_TRUE(test::waitUntil([&] { return router.location() == QStringLiteral("/home"); }));

  NotFoundPage persian(QString{});
  // Without a router: the title follows the locale of the widget, even when that is set after the
  // page was built.
  persian.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  EXPECT_EQ(persian.title(), QStringLiteral("صفحه پیدا نشد"));
}

TEST(RouterTest, NestedRoutesStandOnTheirParentsPages) {
  // The last argument names the parent by its pattern. A go to the chart therefore builds three
  // entries, with the list at the bottom and the chart on top.
  Router router(
      {Route(QStringLiteral("/patients"), page()),
       Route(QStringLiteral("/patients/:id"), page(), PageKey::path, {}, QStringLiteral("/patients")),
       Route(QStringLiteral("/patients/:id/chart"), page(), PageKey::path, {}, QStringLiteral("/patients/:id"))});
  RouterView view(router);
  const auto locations = [&] {
    QStringList out;
    for (const Router::Entry& e : router.entries()) out << e.state.full();
    return out;
  };

  goAndSettle(router, QStringLiteral("/patients/7/chart?tab=2"));
  // The parents get their locations from the parameters of the chart, here id 7, while the query
  // stays with the chart alone.
  EXPECT_EQ(locations(), (QStringList{QStringLiteral("/patients"), QStringLiteral("/patients/7"),
                                      QStringLiteral("/patients/7/chart?tab=2")}));
  EXPECT_EQ(router.entries()[1].state.param(QStringLiteral("id")), QStringLiteral("7"));
  EXPECT_EQ(router.settledState().pattern, QStringLiteral("/patients/:id/chart"));
  EXPECT_EQ(view.count(), 3);
  QWidget* list = view.widget(0);
  QWidget* profile = view.widget(1);

  // Another patient's chart keeps the list, not the profile.
  goAndSettle(router, QStringLiteral("/patients/8/chart"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view.count(), 3);
  EXPECT_EQ(view.widget(0), list);
  // The profile is keyed by its path, and /patients/7 is not /patients/8, so it is built afresh.
  // The location of the list is the same for both patients, so its widget is kept.
  EXPECT_NE(view.widget(1), profile);
  profile = view.widget(1);

  // Back goes to the patient, then to the list.
  EXPECT_TRUE(router.pop());
  // Pop works on parent pages just as on pushed ones, though a single go opened them all.
  EXPECT_EQ(router.location(), QStringLiteral("/patients/8"));
  EXPECT_EQ(view.page(), profile);
  EXPECT_TRUE(router.pop());
  EXPECT_EQ(router.location(), QStringLiteral("/patients"));
  EXPECT_EQ(view.page(), list);
  EXPECT_FALSE(router.canPop());
}

namespace {

// How the guarded page answers, and how often it was asked.
struct LeaveAnswer {
  // Refuses unless a test says otherwise. The two counters below differ while a question is open,
  // so a test can wait for the answer and still notice a second question.
  bool may = false;
  int asked = 0;
  int answered = 0;
};

// Holds a reference to the answer, so the LeaveAnswer must outlive the router and its pages; the
// tests declare it first for that reason.
class GuardedPage : public Page, public LeaveGuardedPage {
 public:
  GuardedPage(const RouteState& state, LeaveAnswer& answer) : Page(state), answer_(answer) {}
  QCoro::Task<bool> confirmLeaving() override {
    // Copied into the coroutine before it pauses, so what follows the pause no longer reads a
    // member of the page.
    LeaveAnswer& answer = answer_;
    ++answer.asked;
    co_await QCoro::sleepFor(5ms);  // the user takes a moment to answer
    ++answer.answered;
    co_return answer.may;
  }

 private:
  LeaveAnswer& answer_;
};

QList<Route> guardedRoutes(LeaveAnswer& answer) {
  QList<Route> routes = sampleRoutes();
  // Appended at the end, so the positions of the sample routes stay as they are.
  routes.append(
      {QStringLiteral("/form"), [&answer](const RouteState& state) { return new GuardedPage(state, answer); }});
  return routes;
}

// Pushes and keeps the result where it outlives the router: a router that
// goes away completes its pushers later, from the event loop.
QCoro::Task<> pushInto(Router& router, QString location, std::shared_ptr<std::optional<QVariant>> result) {
  *result = co_await router.push(location);
}

}  // namespace

TEST(RouterLeaveGuardTest, AGuardedPageRefusesOrAllowsAGoAReplaceAndAPop) {
  enum class Way { go, replace, pop };
  const struct {
    Way way;
    bool may;
    const char* landsAt;
  } cases[] = {
      {Way::go, false, "/form"},         {Way::go, true, "/schedule"}, {Way::replace, false, "/form"},
      {Way::replace, true, "/schedule"}, {Way::pop, false, "/form"},   {Way::pop, true, "/home"},
  };
  // Each case starts with /home below and /form pushed over it, so a pop has a page to go back to
  // and the pusher can be watched.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.way) << ' ' << c.may);
    LeaveAnswer answer{c.may};
    Router router(guardedRoutes(answer));
    RouterView view(router);
    goAndSettle(router, QStringLiteral("/home"));
    auto pushed = std::make_shared<std::optional<QVariant>>();
    pushInto(router, QStringLiteral("/form"), pushed);
    ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 2 && !router.isNavigating(); }));

    switch (c.way) {
      case Way::go: router.go(QStringLiteral("/schedule")); break;
      case Way::replace: router.replace(QStringLiteral("/schedule")); break;
      // True only says that there was a page to pop; the page may still refuse, as the case
      // without leave shows.
      case Way::pop: EXPECT_TRUE(router.pop(QStringLiteral("done"))); break;
    }
    // The page is asked before anything changes.
    EXPECT_EQ(router.location(), QStringLiteral("/form"));
    ASSERT_TRUE(test::waitUntil([&] { return answer.answered == 1 && !router.isNavigating(); }));
    // Leaves time for a second question or a late result to appear before the counts are checked.
    QTest::qWait(20);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(router.location(), QString::fromUtf8(c.landsAt));
    EXPECT_EQ(shownText(view), QString::fromUtf8(c.landsAt));
    if (!c.may || c.way == Way::replace) {
      // A refused page stays pushed; a replaced one hands its pusher over.
      EXPECT_FALSE(pushed->has_value());
    } else {
      ASSERT_TRUE(pushed->has_value());
      // A pop passes its own value on, while a go closes the page with an empty result, which
      // reads as an empty string.
      EXPECT_EQ((*pushed)->toString(), c.way == Way::pop ? QStringLiteral("done") : QString());
    }
  }
}

TEST(RouterLeaveGuardTest, OnlyANavigationThatClosesThePageAsksIt) {
  LeaveAnswer answer;  // always refuses
  Router router(guardedRoutes(answer));
  bool signedIn = true;
  router.setGuard([&](RouteState state) -> QCoro::Task<GuardDecision> {
    if (!signedIn && state.path() != QStringLiteral("/login"))
      co_return GuardDecision::redirectTo(QStringLiteral("/login"));
    co_return GuardDecision::stay();
  });
  RouterView view(router);
  goAndSettle(router, QStringLiteral("/form"));
  QWidget* form = view.page();

  // A page pushed over it leaves it open, and closes at once (it has no guard).
  auto pusher = [&]() -> QCoro::Task<> { co_await router.push(QStringLiteral("/patients/7")); };
  pusher();
  ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 2 && !router.isNavigating(); }));
  EXPECT_TRUE(router.pop());
  EXPECT_EQ(router.location(), QStringLiteral("/form"));

  // A go that keeps the page hands it the new state.
  goAndSettle(router, QStringLiteral("/form?tab=2"));
  // The query changes, but the route keeps its page, so nothing closes and there is nothing to
  // ask.
  EXPECT_EQ(router.location(), QStringLiteral("/form?tab=2"));
  EXPECT_EQ(view.page(), form);
  EXPECT_EQ(answer.asked, 0);

  // The session ended: a refresh wins over the page's unsaved work.
  signedIn = false;
  router.refresh();
  ASSERT_TRUE(test::waitUntil([&] { return router.location() == QStringLiteral("/login") && !router.isNavigating(); }));
  // The page would have said no, so /login could not have been reached if the refresh had asked
  // it.
  EXPECT_EQ(answer.asked, 0);
}

TEST(RouterLeaveGuardTest, AGoAsksAGuardedPageOnlyOnceThePagesOverItAreClosed) {
  for (const bool may : {false, true}) {
    SCOPED_TRACE(may);
    LeaveAnswer answer{may};
    Router router(guardedRoutes(answer));
    RouterView view(router);
    goAndSettle(router, QStringLiteral("/form"));
    QWidget* form = view.page();
    // What the user saw when the question came.
    QWidget* shownWhenAsked = nullptr;
    QString locationWhenAsked;
    // Sets a guard on the entry of the form that notes what is on screen and then asks the page as
    // usual. The entry id must be read now, while the form is still the last entry.
    router.setLeaveGuard(router.entries().last().id, [&]() -> QCoro::Task<bool> {
      shownWhenAsked = view.currentWidget();
      locationWhenAsked = router.location();
      co_return co_await dynamic_cast<GuardedPage*>(form)->confirmLeaving();
    });
    auto pushed = std::make_shared<std::optional<QVariant>>();
    pushInto(router, QStringLiteral("/patients/7"), pushed);
    ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 2 && !router.isNavigating(); }));

    router.go(QStringLiteral("/schedule"));
    ASSERT_TRUE(test::waitUntil([&] { return answer.answered == 1 && !router.isNavigating(); }));
    // The question stood over the form, with the page laid over it closed.
    EXPECT_EQ(shownWhenAsked, form);
    // The location is back at the form as well, so the pushed page was closed before the question
    // and not merely hidden.
    EXPECT_EQ(locationWhenAsked, QStringLiteral("/form"));
    // Kept, the form stays on top; let go, the navigation lands.
    EXPECT_EQ(router.location(), may ? QStringLiteral("/schedule") : QStringLiteral("/form"));
    EXPECT_EQ(shownText(view), router.location());
    ASSERT_TRUE(test::waitUntil([&] { return pushed->has_value(); }));
    // Holds for both answers: a refusal keeps the form but does not bring back the page that was
    // closed over it.
    EXPECT_FALSE((*pushed)->isValid());
  }
}

namespace {

// Before a sign-out every guarded page is asked; a no keeps every guard, a
// yes from all lets them go, so the closing that follows asks nothing twice.
TEST(RouterLeaveGuardTest, ReleasingEveryPageAsksEachOnceAndKeepsTheGuardsOnANo) {
  for (const bool may : {false, true}) {
    SCOPED_TRACE(may);
    LeaveAnswer answer{may};
    Router router(guardedRoutes(answer));
    RouterView view(router);
    goAndSettle(router, QStringLiteral("/form"));
    // The result is true only when the pages agreed to be left; the pages themselves stay open
    // either way.
    EXPECT_EQ(test::runTask(router.releaseEveryPage()), may);
    EXPECT_EQ(answer.asked, 1);
    router.go(QStringLiteral("/schedule"));
    // After a yes the guard is gone, so the total stays at one. After a no the go asks again and
    // is refused again, which makes two.
    ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating() && answer.answered == (may ? 1 : 2); }));
    EXPECT_EQ(answer.asked, may ? 1 : 2) << "a released page is not asked again; a kept one is";
  }
}

}  // namespace
