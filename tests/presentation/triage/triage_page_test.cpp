/*
 * Runs the triage page against in-memory lists and checks its rows, their buttons and its empty,
 * error and list states. The fixture fills the lists, a page is built with callbacks for rights
 * and clock, and the tests wait for its loads before they look at it. Rows and buttons are found
 * by key and label, so the checks follow what a member sees. The booking test goes further: it
 * puts the page in a router, clicks a button and catches the prefill handed to the booking form.
 */
#include "presentation/features/triage/triage_page.h"
#include "core/errors/not_available_yet.h"
#include "core/utils/clinic_clock.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScopeGuard>
#include <QTest>

namespace qiv::test {
namespace {

// The four lists a test sets; counts which were read.
class TriageOperations : public OperationsServiceNotYet {
 public:
  bool available() const override { return true; }
  QCoro::Task<QList<UnconfirmedAppointment>> upcomingUnconfirmed(Now) override {
    // This is a coroutine, so the exception is held in the task and comes out where the task is
    // awaited, not at the call.
    if (fail) throw NotAvailableYetException(QStringLiteral("worklists"));
    // The page gets a copy, so a later edit of the field reaches it only through another read.
    QList<UnconfirmedAppointment> list = unconfirmed;
    co_return list;
  }
  QCoro::Task<QList<BalanceDue>> overdueBalances() override {
    ++balanceReads;
    QList<BalanceDue> list = balances;
    co_return list;
  }
  QCoro::Task<QList<RecallCandidate>> recallsDue(bool, Now) override {
    QList<RecallCandidate> list = recalls;
    co_return list;
  }
  QCoro::Task<QList<WaitlistEntry>> waitlist() override {
    QList<WaitlistEntry> list = entries;
    co_return list;
  }
  QList<UnconfirmedAppointment> unconfirmed;
  QList<BalanceDue> balances;
  QList<RecallCandidate> recalls;
  QList<WaitlistEntry> entries;
  int balanceReads = 0;
  // Makes the unconfirmed read alone throw. The other three lists still answer, yet the page as a
  // whole goes to its error state.
  bool fail = false;
};

// One waiting request, as the store holds it.
class OneRequest : public AppointmentRequestRepository {
 public:
  QCoro::Task<QList<AppointmentRequest>> getRequests(bool) override { co_return QList<AppointmentRequest>{request}; }
  QCoro::Task<std::optional<AppointmentRequest>> getRequest(QString) override {
    // Counts reads of a single request, whichever id is asked for; getRequests leaves the count
    // alone.
    ++reads;
    co_return std::optional<AppointmentRequest>(request);
  }
  QCoro::Task<bool> saveRequest(AppointmentRequest) override { co_return true; }
  QCoro::Task<bool> setStatus(QString, QString) override { co_return true; }
  QCoro::Task<GuardedWrite> setStatusFrom(QString, QString, QString) override { co_return GuardedWrite{}; }
  QCoro::Task<bool> markBooked(QString, std::optional<QString>) override { co_return true; }
  QCoro::Task<int> moveLinked(QString, QString, QString) override { co_return 0; }
  QCoro::Task<> deleteRequest(QString) override { co_return; }
  QCoro::Task<bool> restoreRequest(QString) override { co_return true; }

  AppointmentRequest request;
  int reads = 0;
};

// Holds what the page's callbacks look at: the lists, the clock, the revoked flag and the rights
// object. A test may change the lists up to the call of open(). The page is declared last and so
// destroyed first, while the objects it was given pointers to still exist.
class TriagePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    // The first was declined and has a patient; the second is open with neither patient id nor
    // name, so it is titled "Unknown patient" and offers no "Call back".
    UnconfirmedAppointment declined{"a1", "p1", "Sara Ahmadi", now.add(std::chrono::hours(26)), "declined", {}};
    UnconfirmedAppointment open{"a2", "", "", now.add(std::chrono::hours(30)), "unconfirmed", {}};
    ops.unconfirmed = {declined, open};
    ops.balances = {BalanceDue{"p2", "Reza Karimi", Money::fromReal(120.5)}};
    RecallCandidate recall;
    recall.patientId = QStringLiteral("p3");
    recall.name = QStringLiteral("Mina Rad");
    // 24 * 12 hours is twelve whole days before the fixed clock, which gives the row "Overdue by
    // 12 days".
    recall.recallDue = now.add(-std::chrono::hours(24 * 12));
    ops.recalls = {recall};
    WaitlistEntry entry;
    entry.requestId = QStringLiteral("r1");
    entry.displayName = QStringLiteral("Online Sara");
    entry.fromPublic = true;
    ops.entries = {entry};
  }
  void TearDown() override { ClinicClock::setZoneProvider({}); }

  // Shows a page with the given rights and returns after its first load. The fixture keeps
  // ownership, so the returned pointer ends with it. The wait uses EXPECT because a gtest ASSERT
  // can't be used in a function that returns a value.
  TriagePage* open(bool schedule, bool payments) {
    TriagePageDeps deps;
    deps.operations = &ops;
    // Reads revoked at each call, so a test can take the right away from a page that is already
    // open.
    deps.canSchedule = [this, schedule] { return schedule && !revoked; };
    deps.canTakePayments = [payments] { return payments; };
    // Renaming the rights object serves as the change notice. The signal comes only when the name
    // really differs, and passing the receiver ends the connection when the receiver is destroyed.
    deps.watchRights = [this](QObject* receiver, std::function<void()> changed) {
      QObject::connect(&rights, &QObject::objectNameChanged, receiver, [changed] { changed(); });
    };
    deps.clock = [this] { return now; };
    page = std::make_unique<TriagePage>(std::move(deps));
    page->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    page->resize(700, 900);
    page->show();
    EXPECT_TRUE(waitUntil([this] { return page->loadsDone() == 1; }));
    return page.get();
  }

  // The buttons of a row, by their labels.
  QStringList actions(const QString& key) const {
    QStringList out;
    if (QWidget* row = page->rowFor(key))
      for (OrvaneButton* b : row->findChildren<OrvaneButton*>()) out << b->shownLabel();
    return out;
  }

  TriageOperations ops;
  DateTime now = ClinicClock::instant(DateTime::local(2026, 12, 20, 9, 0));
  QObject rights;
  bool revoked = false;
  std::unique_ptr<TriagePage> page;
};

TEST_F(TriagePageTest, SectionsInOrderWithTheirGatedActions) {
  open(true, true);
  // A heading's key is "section:" and its category. A row's key is its category and an id: the
  // appointment's for unconfirmed, the patient's for balances and recalls, the request's for the
  // waitlist.
  EXPECT_EQ(page->shownRows(), (QStringList{"section:unconfirmed", "unconfirmed:a1", "unconfirmed:a2",
                                            "section:overdueBalance", "overdueBalance:p2", "section:overdueRecall",
                                            "overdueRecall:p3", "section:gapFill", "gapFill:r1"}));
  EXPECT_EQ(actions("unconfirmed:a1"), (QStringList{"Confirm", "Call back"}));
  EXPECT_EQ(actions("unconfirmed:a2"), QStringList{"Confirm"});
  EXPECT_EQ(actions("overdueBalance:p2"), QStringList{"Take payment"});
  EXPECT_EQ(actions("overdueRecall:p3"), QStringList{"Book"});
  EXPECT_EQ(actions("gapFill:r1"), QStringList{"Schedule"});
  EXPECT_EQ(page->rowFor("overdueRecall:p3")->findChild<QLabel*>("subtitle")->text(), "Overdue by 12 days");
  EXPECT_EQ(page->rowFor("unconfirmed:a2")->findChild<QLabel*>("title")->text(), "Unknown patient");
  EXPECT_TRUE(page->rowFor("unconfirmed:a1")->findChild<QLabel*>("subtitle")->text().endsWith(" · Can't come"));

  // Rights withdrawn: the rows follow without a new read; payments and call-backs stay.
  const int loads = page->loadsDone();
  // The flag changes before the rename, because the rename is what tells the page to ask about its
  // rights again.
  revoked = true;
  rights.setObjectName(QStringLiteral("changed"));
  QApplication::processEvents();
  EXPECT_EQ(actions("unconfirmed:a1"), QStringList{"Call back"});
  EXPECT_EQ(actions("unconfirmed:a2"), QStringList{});
  EXPECT_EQ(actions("overdueRecall:p3"), QStringList{});
  EXPECT_EQ(actions("overdueBalance:p2"), QStringList{"Take payment"});
  EXPECT_EQ(page->loadsDone(), loads);
}

// A waiting request whose preferred day has passed is booked from here on
// the clinic's today, as the waitlist books it; one still ahead on its own day.
TEST_F(TriagePageTest, ARequestIsBookedOnTheDayTheWaitlistBooksItOn) {
  // The id matches the waitlist entry from SetUp, whose row carries the "Schedule" button.
  // Declared before the router and the view, this object outlives the page that points to it.
  OneRequest requests;
  requests.request.id = QStringLiteral("r1");
  requests.request.patientId = QStringLiteral("p1");
  std::optional<BookingPrefill> seen;
  // Keeps the prefill for the checks and returns a plain label in place of a real form.
  QuickActions::setBookingForm([&](const BookingPrefill& prefill) {
    seen = prefill;
    return new QLabel(QStringLiteral("form"));
  });
  BookGate::setAccessCheck([](const QString&) { return true; });
  // Put back however the test ends: the form writes into this test's locals.
  const auto putBack = qScopeGuard([] {
    QuickActions::setBookingForm(nullptr);
    BookGate::setAccessCheck(nullptr);
  });
  Router router({Route(QStringLiteral("/triage"), [&](const RouteState&) -> QWidget* {
    TriagePageDeps deps;
    deps.operations = &ops;
    deps.requests = &requests;
    deps.canSchedule = [] { return true; };
    deps.canTakePayments = [] { return true; };
    deps.clock = [this] { return now; };
    return new TriagePage(std::move(deps));
  })});
  RouterView view(router);
  view.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  view.resize(700, 900);
  view.show();
  router.go(QStringLiteral("/triage"));
  // Waits for the row and not just the page, since the row needs the lists to have been loaded.
  ASSERT_TRUE(waitUntil([&] {
    auto* shown = qobject_cast<TriagePage*>(view.page());
    return shown && shown->rowFor(QStringLiteral("gapFill:r1"));
  }));
  auto* shown = qobject_cast<TriagePage*>(view.page());
  // The clock stands at 20 December 2026: 1 December has passed, so the booking moves to the 20th,
  // while 27 December is still ahead and stays.
  const struct {
    DateTime preferred;
    QDate booked;
  } cases[] = {
      {DateTime::utc(2026, 12, 1), QDate(2026, 12, 20)},
      {DateTime::utc(2026, 12, 27), QDate(2026, 12, 27)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferred.toIso8601String().toStdString());
    // The entry on the page has no preferred date and the page is not reloaded, so this day can
    // reach the form only through the read made on the click.
    requests.request.preferredDate = c.preferred;
    // Without this, the second round's wait would end at once on the first round's prefill.
    seen.reset();
    requests.reads = 0;
    OrvaneButton* schedule = nullptr;
    for (OrvaneButton* b : shown->rowFor(QStringLiteral("gapFill:r1"))->findChildren<OrvaneButton*>())
      if (b->shownLabel() == QStringLiteral("Schedule")) schedule = b;
    ASSERT_NE(schedule, nullptr);
    schedule->click();
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(requests.reads, 1) << "read again before it is booked";
    ASSERT_TRUE(seen->date);
    EXPECT_EQ(seen->date->date(), c.booked);
    router.pop();
    // The next round uses the same page pointer, so the form must be gone and that very page back
    // in the view.
    ASSERT_TRUE(waitUntil([&] { return view.page() == shown; }));
  }
}

// Narrow cards put their actions under the text: two actions below 576 px, one below 440 px.
TEST_F(TriagePageTest, NarrowCardsStackTheirActions) {
  open(true, true);
  // Stacked means that the first button starts below the title's bottom edge. Both positions are
  // mapped to the row, as the two may have different parents. The row must have a button, since
  // value(0) of an empty list is null.
  const auto stacked = [this](const QString& key) {
    QWidget* row = page->rowFor(key);
    QWidget* title = row->findChild<QLabel*>("title");
    QWidget* button = row->findChildren<OrvaneButton*>().value(0);
    return button->mapTo(row, QPoint(0, 0)).y() > title->mapTo(row, QPoint(0, 0)).y() + title->height();
  };
  struct Case {
    int width;
    bool twoActions, oneAction;
  };
  // The card's text and actions get the page's width less 58 px of margins, up to 622 px.
  const Case cases[] = {{1000, false, false}, {620, true, false}, {480, true, true}};
  // Width 1000 is capped at 622, above both limits. 620 leaves 562, which is under 576 but not
  // 440, so only the row with two actions stacks. 480 leaves 422, under both.
  for (const Case& c : cases) {
    page->resize(c.width, 900);
    QApplication::processEvents();
    // Runs the event loop once more, so that layout work posted during the first pass is done
    // before positions are read.
    QTest::qWait(0);
    EXPECT_EQ(stacked("unconfirmed:a1"), c.twoActions) << c.width;
    EXPECT_EQ(stacked("unconfirmed:a2"), c.oneAction) << c.width;
  }
}

TEST_F(TriagePageTest, BalancesOnlyForAMemberWhoMayTakePayments) {
  open(true, false);
  // Zero reads means that the balances are not even fetched without the right, rather than fetched
  // and hidden.
  EXPECT_EQ(ops.balanceReads, 0);
  EXPECT_FALSE(page->shownRows().contains("section:overdueBalance"));
  EXPECT_TRUE(page->shownRows().contains("section:overdueRecall"));
}

TEST_F(TriagePageTest, AllClearAndTheFailedLoad) {
  ops.unconfirmed.clear();
  ops.balances.clear();
  ops.recalls.clear();
  ops.entries.clear();
  open(true, true);
  EXPECT_EQ(page->shown(), "empty");
  EXPECT_EQ(page->emptyState()->title(), "All clear");

  ops.fail = true;
  page->reload();
  // A failed load is counted too. Waiting for 2 here, and for 3 after the next reload, keeps the
  // checks from looking at the state before.
  ASSERT_TRUE(waitUntil([this] { return page->loadsDone() == 2; }));
  EXPECT_EQ(page->shown(), "error");
  ops.fail = false;
  ops.entries.append(WaitlistEntry{});
  page->reload();
  ASSERT_TRUE(waitUntil([this] { return page->loadsDone() == 3; }));
  EXPECT_EQ(page->shown(), "list");
  // One waitlist entry gives two rows, its section heading and itself.
  EXPECT_EQ(page->shownRows().size(), 2);
}

}  // namespace
}  // namespace qiv::test
