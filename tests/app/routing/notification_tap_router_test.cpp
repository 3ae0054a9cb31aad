/*
 * Checks when the route of a tapped notification is opened and when it has to wait. The tap router
 * picks up a route that is pending when it is built, one announced by pendingChanged(), or one
 * left over when patient mode ends, and passes it to an opening callback. A route that cannot be
 * opened goes back to the source, so the tests read `source.pending` to tell a waiting route from
 * a delivered one.
 */
#include "app/routing/notification_tap_router.h"
#include "app/routing/patient_mode_state.h"
#include "support/backend/run_task.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <stdexcept>

using namespace qiv;

namespace {

class FakeSource : public TapRouteSource {
 public:
  std::optional<QString> pending;
  // Empties the slot as it reads it, so one request is handed out once.
  std::optional<QString> take() override { return std::exchange(pending, std::nullopt); }
  // Holds one route: a newer request replaces the older one. The route is stored before the
  // signal, because a listener may call take() while the signal is being emitted.
  void request(const QString& route) override {
    if (route.isEmpty()) return;
    pending = route;
    Q_EMIT pendingChanged();
  }
};

class FakeKiosk : public PatientModeState {
 public:
  bool on = false;
  bool active() const override { return on; }
  void set(bool value) {
    on = value;
    Q_EMIT activeChanged(on);
  }
};

}  // namespace

TEST(NotificationTapRouterTest, OpensTheTappedRouteOverTheCurrentPage) {
  Router router({Route(QStringLiteral("/home"), [](const RouteState&) { return new QLabel; }),
                 Route(QStringLiteral("/patients/:id"), [](const RouteState&) { return new QLabel; })});
  router.go(QStringLiteral("/home"));
  // The push needs a page beneath it, so wait until /home is in place.
  ASSERT_TRUE(test::waitUntil([&] { return !router.location().isEmpty(); }));
  FakeSource source;
  FakeKiosk kiosk;
  // A tap that launched the app: pending before the router host exists.
  source.pending = QStringLiteral("/patients/7");
  NotificationTapRouter tapRouter(source, kiosk, NotificationTapRouter::pushOnto(router));
  ASSERT_TRUE(test::waitUntil([&] { return router.entries().size() == 2; }));
  EXPECT_EQ(router.location(), QStringLiteral("/patients/7"));
  EXPECT_FALSE(source.pending.has_value());
  router.pop();
  EXPECT_EQ(router.location(), QStringLiteral("/home"));  // back returns to where the user was
}

TEST(NotificationTapRouterTest, WaitsForPatientModeToEnd) {
  FakeSource source;
  FakeKiosk kiosk;
  kiosk.on = true;
  QStringList opened;
  NotificationTapRouter tapRouter(source, kiosk, [&](const QString& route) { opened << route; });
  source.request(QStringLiteral("/alerts"));
  // Gives queued work its chance, so that an empty list means waiting and not merely late.
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(source.pending, QStringLiteral("/alerts"));
  kiosk.set(false);
  EXPECT_EQ(opened, QStringList{QStringLiteral("/alerts")});
  EXPECT_FALSE(source.pending.has_value());
}

TEST(NotificationTapRouterTest, ARouteThatFailsWaitsForTheNextChance) {
  FakeSource source;
  FakeKiosk kiosk;
  int attempts = 0;
  bool fail = true;
  NotificationTapRouter tapRouter(source, kiosk, [&](const QString&) {
    ++attempts;
    if (fail) throw std::runtime_error("not ready");
  });
  // If the failed route is put back through request(), pendingChanged() is emitted again from
  // inside the attempt; taking it up there would repeat without end.
  source.request(QStringLiteral("/alerts"));
  EXPECT_EQ(attempts, 1);  // put back, not tried again at once
  EXPECT_EQ(source.pending, QStringLiteral("/alerts"));
  fail = false;
  kiosk.set(true);
  kiosk.set(false);  // the end of patient mode is the next chance
  EXPECT_EQ(attempts, 2);
  EXPECT_FALSE(source.pending.has_value());
}

TEST(NotificationTapRouterTest, ARouterThatIsGoneDefersTheRoute) {
  FakeSource source;
  FakeKiosk kiosk;
  auto router = std::make_unique<Router>(QList<Route>{});
  NotificationTapRouter tapRouter(source, kiosk, NotificationTapRouter::pushOnto(*router));
  // The callback now outlives its router and must notice that instead of using it.
  router.reset();
  source.request(QStringLiteral("/alerts"));
  EXPECT_EQ(source.pending, QStringLiteral("/alerts"));
}
