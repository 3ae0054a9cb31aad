/*
 * Starts bookings from a child widget of a routed list page and checks the answer each one gives.
 * A booking passes an access check, opens a form on top of the list, and ends with what that form
 * is popped with; only a true bool counts as booked. The access check and the form builder are
 * static, so the fixture sets or clears them around each test. Results arrive through a coroutine,
 * so tests wait for them.
 */
#include "uikit/router/quick_actions.h"
#include "support/backend/run_task.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/router/not_found_page.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QVBoxLayout>

using namespace qiv;

namespace {

// A list page with a button-like child from which a booking starts.
class QuickBookingTest : public testing::Test {
 protected:
  void SetUp() override {
    routes.append(Route(QStringLiteral("/waitlist"), [this](const RouteState&) {
      auto* page = new QWidget;
      // The label belongs to the page and is held by a QPointer, so it turns null instead of
      // dangling if the page is destroyed.
      context = new QLabel(QStringLiteral("row"), page);
      return page;
    }));
    router = std::make_unique<Router>(routes);
    view = std::make_unique<RouterView>(*router);
    view->setLocale(QLocale(QLocale::English));
    view->resize(400, 300);
    view->show();
    router->go(QStringLiteral("/waitlist"));
    // The page is built once the navigation lands; until then there is no widget to start a
    // booking from.
    ASSERT_TRUE(test::waitUntil([&] { return context != nullptr; }));
    BookGate::setAccessCheck(
        [this](const QString& surface) { return mayBook && surface == QStringLiteral("schedule.new"); });
  }
  void TearDown() override {
    // The check captures this fixture, so it must not stay set after the fixture is gone. Clearing
    // the form also lets each test start without one.
    BookGate::setAccessCheck(nullptr);
    QuickActions::setBookingForm(nullptr);
  }

  // Starts a booking and answers its result once it is known.
  std::shared_ptr<std::optional<bool>> start(BookingPrefill prefill) {
    auto result = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes all it needs by value, because the closure is gone
    // after this statement while the coroutine is still waiting. The shared result stays valid for
    // whichever side finishes last.
    run = [](QWidget* ctx, BookingPrefill p, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
      *out = co_await QuickActions::book(ctx, std::move(p));
    }(context, std::move(prefill), result);
    return result;
  }

  QList<Route> routes;
  std::unique_ptr<Router> router;
  std::unique_ptr<RouterView> view;
  QPointer<QWidget> context;
  bool mayBook = true;
  std::optional<QCoro::Task<>> run;
};

}  // namespace

TEST_F(QuickBookingTest, AMemberWhoMayNotBookGetsNoForm) {
  mayBook = false;
  int formsBuilt = 0;
  QuickActions::setBookingForm([&](const BookingPrefill&) {
    ++formsBuilt;
    return new QLabel;
  });
  auto result = start({});
  ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
  EXPECT_FALSE(**result);
  // The refusal comes before any form is built or page pushed, so the list is still the only
  // entry.
  EXPECT_EQ(formsBuilt, 0);
  EXPECT_EQ(router->entries().size(), 1);
}

TEST_F(QuickBookingTest, AnswersWhetherTheFormClosedWithASavedBooking) {
  std::optional<BookingPrefill> seen;
  QuickActions::setBookingForm([&](const BookingPrefill& prefill) {
    seen = prefill;
    return new QLabel(QStringLiteral("form"));
  });
  const QDateTime slot(QDate(2026, 12, 18), QTime(10, 0));
  std::optional<QString> booked;

  struct Case {
    std::optional<QString> patient;
    QVariant closeWith;
    bool expected;
  };
  // The string "true" would convert to true through QVariant, yet it must answer false: only a
  // real bool counts. An empty result, as from a plain close, answers false as well.
  for (const Case& c : {Case{QStringLiteral("p1"), true, true}, Case{std::nullopt, QVariant(), false},
                        Case{QStringLiteral("p2"), QStringLiteral("true"), false}}) {
    BookingPrefill prefill;
    prefill.patientId = c.patient;
    prefill.date = slot;
    prefill.kind = AppointmentKind::recall;
    prefill.onBooked = [&](const Appointment& a) { booked = a.id; };
    auto result = start(std::move(prefill));
    ASSERT_TRUE(test::waitUntil([&] { return router->entries().size() == 2; }));
    // The form opens over the list, without a location of its own.
    EXPECT_EQ(router->location(), QStringLiteral("/waitlist"));
    EXPECT_EQ(qobject_cast<QLabel*>(view->page())->text(), QStringLiteral("form"));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->patientId, c.patient);
    EXPECT_EQ(seen->date, slot);
    EXPECT_EQ(seen->kind, AppointmentKind::recall);

    if (c.expected) {
      Appointment saved;
      saved.id = QStringLiteral("a1");
      // Calls the callback from the prefill the form received, which proves that it was passed on
      // and not just the plain values.
      seen->onBooked(saved);
    }
    router->pop(c.closeWith);
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, c.expected);
    // The top page again holds the very label the booking started from, so the list was kept and
    // not rebuilt.
    EXPECT_EQ(view->page()->findChild<QLabel*>(), context.data());
  }
  // Only the first case reports a saved appointment, and the two later ones must not disturb its
  // id.
  EXPECT_EQ(booked, QStringLiteral("a1"));
}

TEST_F(QuickBookingTest, WithoutTheFormThePlainNotFoundPageOpens) {
  // No form is set here. The fallback page is pushed like a form, so the booking stays open until
  // that page is popped.
  auto result = start({});
  ASSERT_TRUE(test::waitUntil([&] { return router->entries().size() == 2; }));
  EXPECT_NE(qobject_cast<NotFoundPage*>(view->page()), nullptr);
  router->pop();
  ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
  EXPECT_FALSE(**result);
}
