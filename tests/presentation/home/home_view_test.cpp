/*
 * Tests the home page from its reads to its pixels. The cubit tests hold back the day's visits in
 * a fake repository and move a virtual clock, so that overlapping, hidden and past-midnight loads
 * happen in a chosen order. The derive tests skip loading: they hand inputs, the clinic's day, a
 * time and a route check straight to OrvaneHomeCubit::derive and compare the state, which the
 * presenter tests turn into words. The ribbon and view tests then paint widgets in English and
 * Persian and read back pixels, geometry and clicks. The look and ClinicConfig are process-wide,
 * so tests that change them put them back.
 */
#include "core/utils/clinic_clock.h"
#include "core/utils/signal_or_gone.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/reports/reports_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "domain/access/app_surface.h"
#include "presentation/features/home/orvane/day_ribbon.h"
#include "presentation/features/home/orvane_home_cubit.h"
#include "presentation/features/home/orvane_home_presenter.h"
#include "presentation/features/home/orvane_home_view.h"
#include "support/backend/run_task.h"
#include "support/offline_store_fixture.h"
#include "support/painted_text.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/fields/text_direction.h"
#include "uikit/router/route_location.h"
#include "uikit/theme/orvane_theme_x.h"

#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/components/initials_avatar.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QSemaphore>
#include <QTest>
#include <QToolTip>
#include <atomic>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// One fixed day shared by the tests, so expected dates and weekdays do not move with the real
// calendar.
DateTime homeDayAt(int hour, int minute = 0) { return DateTime::local(2026, 12, 16, hour, minute); }

// One read of the day that waits until the test answers it.
struct HomeReadGate : test::TestGate {
  QList<Appointment> rows;
  // Kept beside the signal so that an answer given before the read starts to wait is not missed:
  // the read looks at this flag first and then skips the wait.
  bool answered = false;
  // The rows and the flag are set before open(), because the waiting read may go on from inside
  // that call and must find them in place.
  void answer(QList<Appointment> r) {
    rows = std::move(r);
    answered = true;
    open();
  }
};

// The visits of the day, answered by the test one read at a time.
class GatedAppointments : public AppointmentRepository {
 public:
  // One gate per read, in the order of asking, so reads[0] is the first load's and reads[1] the
  // second's. Its size is also how the tests count loads. The gates are held by pointer because a
  // waiting read keeps the address of its gate while the vector grows.
  std::vector<std::unique_ptr<HomeReadGate>> reads;

  // Records the read, then suspends until the test answers its gate. Two loads can be out at once,
  // and the test may answer them in either order.
  QCoro::Task<QList<Appointment>> getAppointmentsForDate(DateTime) override {
    reads.push_back(std::make_unique<HomeReadGate>());
    // Taken as a plain pointer to the gate, not as a reference into the vector, which a later
    // push_back may move.
    HomeReadGate* gate = reads.back().get();
    // A read the test leaves unanswered ends with the repository.
    if (!gate->answered && !co_await signalOrGone(static_cast<test::TestGate*>(gate), &test::TestGate::opened))
      co_return {};
    // Reads the rows after the wait, so it returns whatever the answer put there.
    co_return gate->rows;
  }
  // From here on the interface replies at once with empty results, so getAppointmentsForDate is
  // the one call here that can hold up a load.
  QCoro::Task<QList<Appointment>> getAppointmentsForPatient(QString) override { co_return {}; }
  QCoro::Task<QList<Appointment>> getAppointmentsForSeries(QString) override { co_return {}; }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForPatient(QString) override { return ready(); }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForDate(DateTime) override { return ready(); }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsBetween(DateTime, DateTime) override {
    return ready();
  }
  // Does not go through ready(), whose watch carries a list of visits while this one carries a map
  // of counts.
  std::unique_ptr<ValueWatch<QMap<DateTime, int>>> watchVisitCountsBetween(DateTime, DateTime) override {
    auto w = std::make_unique<ValueWatch<QMap<DateTime, int>>>();
    w->publish({});
    return w;
  }
  QCoro::Task<> saveAppointment(Appointment) override { co_return; }
  QCoro::Task<> deleteAppointment(QString) override { co_return; }
  // Status writes report that nothing was written; these tests read the day and do not change it.
  QCoro::Task<bool> setVisitStatus(QString, QString) override { co_return false; }
  QCoro::Task<bool> setConfirmationStatus(QString, QString) override { co_return false; }
  QCoro::Task<GuardedWrite> setConfirmationStatusFrom(QString, QString, QString) override {
    co_return GuardedWrite::gone;
  }
  QCoro::Task<VisitStatusWritten> setVisitStatusFrom(VisitStatusAsked) override { co_return VisitStatusWritten{}; }
  QCoro::Task<VisitStatusWritten> undoVisitStatus(Appointment, Appointment) override { co_return VisitStatusWritten{}; }

 private:
  // Returns a new watch with an empty list already published, so a reader finds a first value and
  // has nothing to wait for. The caller owns it.
  static std::unique_ptr<ValueWatch<QList<Appointment>>> ready() {
    auto w = std::make_unique<ValueWatch<QList<Appointment>>>();
    w->publish({});
    return w;
  }
};

// Builds a visit one hour long with a patient id made from its own: "a" at 9 runs from 9:00 to
// 10:00 for "p-a". The visit status is left at its default, which derive counts as still to go.
Appointment homeVisitAt(const QString& id, int hour, const QString& chair = QStringLiteral("Op 1")) {
  Appointment a;
  a.id = id;
  a.patientId = QStringLiteral("p-") + id;
  a.operatoryId = chair;
  a.startTime = homeDayAt(hour);
  a.endTime = homeDayAt(hour + 1);
  return a;
}

// The member order matters. The cubit holds a raw pointer to the appointments, and members are
// destroyed in reverse, so the cubit, declared last, goes before the repository it reads from.
struct HomeCubitRig {
  GatedAppointments appointments;
  // Starts at 10:00 of the fixed day. Waits inside the cubit pass when a test calls advance(), not
  // with real time.
  std::shared_ptr<VirtualTimers> timers = std::make_shared<VirtualTimers>(homeDayAt(10));
  std::unique_ptr<OrvaneHomeCubit> cubit;
  HomeCubitRig() {
    OrvaneHomeServices s;
    s.appointments = &appointments;
    // Every route is allowed, so nothing is missing from the state for lack of a right.
    s.allowsLocation = [](const QString&) { return true; };
    s.timers = timers;
    cubit = std::make_unique<OrvaneHomeCubit>(std::move(s));
  }
  // Lists the visits on the lanes in drawing order. Blocks for open or closed time have no
  // appointment id and are passed over, so the result tells which load's answer is standing.
  QStringList laneIds() const {
    QStringList ids;
    for (const ChairLane& lane : cubit->state().lanes)
      for (const LaneBlock& b : lane.blocks)
        if (!b.appointmentId.isEmpty()) ids << b.appointmentId;
    return ids;
  }
};

// A load overtaken by a later one keeps nothing: the newest read stands.
TEST(HomeCubitTest, AnOvertakenReloadNeverOverwritesNewerFigures) {
  HomeCubitRig rig;
  rig.cubit->load(QStringLiteral("Sara"));
  // Asked while the first read is still out. The test waits for both reads before it answers one,
  // or the order could not be turned round.
  rig.cubit->reload();
  ASSERT_TRUE(waitUntil([&] { return rig.appointments.reads.size() == 2; }));
  // The later load is answered first and must reach the lanes before the earlier one comes back.
  rig.appointments.reads[1]->answer({homeVisitAt(QStringLiteral("newer"), 11)});
  ASSERT_TRUE(waitUntil([&] { return rig.laneIds() == QStringList{"newer"}; }));
  rig.appointments.reads[0]->answer({homeVisitAt(QStringLiteral("older"), 9)});
  // Nothing should change now, so there is no condition to wait for. The two turns give the
  // overtaken load time to do its damage if it were going to.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.laneIds(), QStringList{"newer"});
  // The name was given to load() alone; reload() must carry it on rather than clear it.
  EXPECT_EQ(rig.cubit->state().greetingName, QStringLiteral("Sara"));
}

// A home closed while its reading of the member's own production is out
// asks nothing of itself when the read comes back: the load stops before it
// asks the gone home for the member's provider (through a dangling pointer
// otherwise, which a whole suite on two busy cores crashed on).
class HomeOwnProductionTest : public OfflineStoreTest {};

// The timing is forced in steps: hold the store, answer the visits so that the production read
// queues behind the hold, close the home, and only then let the store go on. The read thus comes
// back after the cubit has been destroyed.
TEST_F(HomeOwnProductionTest, AHomeClosedWhileItsOwnProductionIsReadAsksItForNothing) {
  openStore();
  GatedAppointments appointments;
  ReportsService reports(*db_);
  // Declared before the cubit and captured by reference, so the counter outlives the home whose
  // late call it would record.
  int providerAsked = 0;
  OrvaneHomeServices s;
  s.appointments = &appointments;
  s.allowsLocation = [](const QString&) { return true; };
  // Without the right to reporting, the load turns to the member's own production, the path on
  // trial here.
  s.seesReporting = [] { return false; };
  s.reports = &reports;
  s.providerId = [&providerAsked]() -> std::optional<QString> {
    ++providerAsked;
    return QStringLiteral("prov-1");
  };
  s.timers = std::make_shared<VirtualTimers>(homeDayAt(10));
  auto cubit = std::make_unique<OrvaneHomeCubit>(std::move(s));
  cubit->load(QStringLiteral("Sara"));
  ASSERT_TRUE(waitUntil([&] { return appointments.reads.size() == 1; }));
  // The store is held, so that the production read the load asks next waits behind it.
  QSemaphore release;
  // Atomic because the store's unit sets it while the test's own thread polls it.
  std::atomic<bool> held = false;
  auto holding = db_->run([&](Connection&) {
    held = true;
    // Blocks the unit, and with it the store, until the test releases the semaphore.
    release.acquire();
    return 0;
  });
  // The hold must really be running before the visits are answered; otherwise the production read
  // could get in ahead of it and finish too early.
  ASSERT_TRUE(waitUntil([&] { return held.load(); }));
  appointments.reads[0]->answer({});
  // Two units are the hold and the production read waiting behind it, which shows that the load
  // has reached the point where the home is to be closed.
  ASSERT_TRUE(waitUntil([&] { return db_->unitsInFlight() == 2; })) << "the production read is asked";
  // Closed before the release. The other way round, the read could come back to a living cubit and
  // the test would show nothing.
  cubit.reset();
  release.release();
  // Brings the hold to its end, so its unit no longer uses the semaphore and the flag when these
  // locals go out of scope.
  runTask(std::move(holding));
  ASSERT_TRUE(waitUntil([&] { return db_->unitsInFlight() == 0; }));
  // The units are done, but the load's continuation still needs the event loop. These turns let it
  // run, so that a count of 0 means it stopped by itself.
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(providerAsked, 0);
}

// Changes while another page is on top make exactly one reload on return.
TEST(HomeCubitTest, ChangesWhileHiddenMakeOneReloadOnReturn) {
  HomeCubitRig rig;
  rig.cubit->load(QString());
  ASSERT_TRUE(waitUntil([&] { return rig.appointments.reads.size() == 1; }));
  // The first load has to be finished, so that any further read comes from the two scheduled
  // reloads.
  rig.appointments.reads[0]->answer({});
  ASSERT_TRUE(waitUntil([&] { return !rig.cubit->state().loading; }));
  rig.cubit->setRouteCurrent(false);
  // Two changes arrive while the page is covered. They must be remembered as one pending reload,
  // not as two and not as none.
  rig.cubit->scheduleReload();
  rig.cubit->scheduleReload();
  // Lets the wait of a scheduled reload run out. The read count stays at 1, so the covered page
  // holds the reload back even when its time has come.
  rig.timers->advance(1s);
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.appointments.reads.size(), 1u);
  rig.cubit->setRouteCurrent(true);
  ASSERT_TRUE(waitUntil([&] { return rig.appointments.reads.size() == 2; }));
  rig.appointments.reads[1]->answer({homeVisitAt(QStringLiteral("back"), 12)});
  ASSERT_TRUE(waitUntil([&] { return rig.laneIds() == QStringList{"back"}; }));
  // A reload left over from the second change would start in this second and show up as a third
  // read.
  rig.timers->advance(1s);
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.appointments.reads.size(), 2u);
}

// After midnight the first tick reads the new day instead of re-deriving.
TEST(HomeCubitTest, TheFirstTickAfterMidnightReloads) {
  HomeCubitRig rig;
  // Set before the load, half a minute short of midnight. Advancing 30 seconds then lands on 00:00
  // of the next day.
  rig.timers->setWallClock(DateTime::local(2026, 12, 16, 23, 59, 30));
  rig.cubit->load(QString());
  ASSERT_TRUE(waitUntil([&] { return rig.appointments.reads.size() == 1; }));
  rig.appointments.reads[0]->answer({});
  ASSERT_TRUE(waitUntil([&] { return !rig.cubit->state().loading; }));
  rig.timers->advance(30s);
  // A tick that only worked the state out again would leave the count at 1 and keep showing
  // yesterday's visits.
  ASSERT_TRUE(waitUntil([&] { return rig.appointments.reads.size() == 2; }));
}

// A closed day still counts its visits: the one at 9 gives visitCount 1 and toGoCount 1. What
// disappears is the offer of free time, in the queue, on the lanes and in the booked/open label.
TEST(HomeDeriveTest, AClosedDayHasNoGapsAndClosedLanes) {
  HomeInputs inputs;
  inputs.at = homeDayAt(9);
  inputs.todayAppointments = {homeVisitAt(QStringLiteral("a"), 9)};
  HomeDayConfig day;
  day.operatories = {QStringLiteral("Op 1"), QStringLiteral("Op 2")};
  // Names one working day, the weekday after the tested one, so today is closed. The remainder
  // wraps the week: 3 gives 4 and 7 gives 1.
  day.workingDays = {homeDayAt(9).weekday() % 7 + 1};
  const OrvaneHomeState s = OrvaneHomeCubit::derive(inputs, day, homeDayAt(9), [](const QString&) { return true; });
  EXPECT_FALSE(s.openToday);
  EXPECT_TRUE(s.needs.isEmpty());
  for (const ChairLane& lane : s.lanes)
    for (const LaneBlock& b : lane.blocks) EXPECT_NE(b.status, LaneBlockStatus::open);
  EXPECT_FALSE(OrvaneHomePresenter::bookedOpenLabel(false, s, homeDayAt(9)));
  EXPECT_EQ(s.visitCount, 1);
  EXPECT_EQ(s.toGoCount, 1);
}

// The day's visits are counted as the today board counts them: a cancelled
// or missed visit is none of the day's.
// A visit booked at 20:00 on a day the clinic closes at 17:00 stands on the
// day strip, which widens to take it in; the hours past closing stay closed.
TEST(HomeDeriveTest, AVisitPastClosingStandsOnTheStripAndTheLateHoursStayClosed) {
  HomeInputs inputs;
  inputs.at = homeDayAt(10);
  // The late visit runs from 20:00 to 21:00, so the strip must end at 21 * 60 = 1260 minutes
  // instead of 1020.
  inputs.todayAppointments = {homeVisitAt(QStringLiteral("day"), 10), homeVisitAt(QStringLiteral("late"), 20)};
  HomeDayConfig day;
  day.operatories = {QStringLiteral("Op 1")};
  day.dayStartHour = 9;
  day.dayEndHour = 17;
  const OrvaneHomeState s = OrvaneHomeCubit::derive(inputs, day, homeDayAt(10), [](const QString&) { return true; });
  EXPECT_EQ(s.ribbonWindow, (RibbonWindow{9 * 60, 21 * 60}));
  ASSERT_EQ(s.lanes.size(), 1);
  bool lateShown = false;
  for (const LaneBlock& b : s.lanes[0].blocks) {
    if (b.appointmentId == u"late") lateShown = true;
    // A block without an appointment that starts at 17:00 or later is time past closing. Showing
    // it as open would offer chair time the clinic does not have.
    if (b.appointmentId.isEmpty() && !b.start.isBefore(homeDayAt(17)))
      EXPECT_EQ(b.status, LaneBlockStatus::closed) << b.start.toIso8601String().toStdString();
    // Starts at 11:00 because the day visit takes up 10 to 11. From there to 17:00 the chair is
    // free and must read as open, so widening the strip has not closed the ordinary hours.
    if (b.appointmentId.isEmpty() && b.start.isBefore(homeDayAt(17)) && !b.start.isBefore(homeDayAt(11)))
      EXPECT_EQ(b.status, LaneBlockStatus::open) << b.start.toIso8601String().toStdString();
  }
  // The flag is needed because the loop would pass in silence if the late visit had no block at
  // all.
  EXPECT_TRUE(lateShown) << "the late visit is on the strip";
  // Without it, the strip keeps the open hours.
  inputs.todayAppointments.removeLast();
  EXPECT_EQ(OrvaneHomeCubit::derive(inputs, day, homeDayAt(10), [](const QString&) { return true; }).ribbonWindow,
            (RibbonWindow{9 * 60, 17 * 60}));
}

TEST(HomeDeriveTest, TheDaysVisitsLeaveOutCancelledAndMissedOnes) {
  HomeInputs inputs;
  inputs.at = homeDayAt(9);
  const struct {
    const char* id;
    const char* status;
  } day[] = {{"a", "scheduled"}, {"b", "arrived"},   {"c", "in_chair"},
             {"d", "completed"}, {"e", "cancelled"}, {"f", "no_show"}};
  // The visits follow one another from 8 to 14 on one chair, so none overlaps another.
  int hour = 8;
  for (const auto& v : day) {
    Appointment a = homeVisitAt(QString::fromLatin1(v.id), hour++);
    a.visitStatus = QString::fromLatin1(v.status);
    inputs.todayAppointments.append(a);
  }
  HomeDayConfig config;
  config.operatories = {QStringLiteral("Op 1")};
  const OrvaneHomeState s = OrvaneHomeCubit::derive(inputs, config, homeDayAt(9), [](const QString&) { return true; });
  // Six visits less the cancelled e and the missed f leave 4, which split into 1 done, 1 in the
  // chair and 2 to go. Status decides, not time: visit a ran from 8 to 9 and the clock says 9:00,
  // yet it is still to go.
  EXPECT_EQ(s.visitCount, 4);
  EXPECT_EQ(s.doneCount, 1);
  EXPECT_EQ(s.inChairCount, 1);
  EXPECT_EQ(s.toGoCount, 2);
  // The arrived visit b is counted twice on purpose of the figures: as waiting and among those to
  // go, so waitingCount is not a further part of the total of 4.
  EXPECT_EQ(s.waitingCount, 1);
}

// With the front desk's day read, its counts join the queue, the brief and
// the front desk; a route the member may not open takes its row away.
TEST(HomeDeriveTest, TheBoardsCountsFollowTheMembersRoutes) {
  HomeInputs inputs;
  inputs.at = homeDayAt(9);
  TodayBoard board;
  board.labCasesDue = 2;
  board.lowStockItems = 1;
  board.followUps = FollowUpFigures{5, 3, {}};
  board.declinedSoon = 1;
  board.unconfirmedSoon = 3;
  board.recallsDue = 4;
  // The board is copied into the inputs. Later changes to the local one have no effect until it is
  // assigned again, as is done further down.
  inputs.board = board;
  HomeDayConfig day;
  day.operatories = {QStringLiteral("Op 1")};
  // Keeps the order of the rows, so the comparisons below check the sequence as well as which
  // kinds are there.
  const auto kindsOf = [](const OrvaneHomeState& s) {
    QList<NeedsKind> kinds;
    for (const NeedsQueueItem& i : s.needs) kinds << i.kind;
    return kinds;
  };
  const auto briefOf = [](const OrvaneHomeState& s) {
    QList<BriefKind> kinds;
    for (const MorningBriefItem& i : s.morningBrief) kinds << i.kind;
    return kinds;
  };
  const DateTime evening = homeDayAt(19, 30);  // no chair time left to fill
  OrvaneHomeState s = OrvaneHomeCubit::derive(inputs, day, evening, [](const QString&) { return true; });
  EXPECT_EQ(kindsOf(s), (QList<NeedsKind>{NeedsKind::labCase, NeedsKind::followUps, NeedsKind::lowStock}));
  EXPECT_EQ(briefOf(s), (QList<BriefKind>{BriefKind::recalls, BriefKind::declined, BriefKind::unconfirmed}));
  // Three unconfirmed less the one who declined leaves 2: a patient who said no is not still being
  // waited for.
  EXPECT_EQ(s.unconfirmedCount, 2);
  EXPECT_TRUE(s.frontDeskAvailable);
  EXPECT_TRUE(s.briefComplete);

  board = TodayBoard{};
  board.lowStockItems = 2;
  inputs.board = board;
  // The board holds low stock and nothing else, and its route is the one refused, so the queue
  // ends up empty.
  s = OrvaneHomeCubit::derive(inputs, day, evening, [](const QString& r) { return r != u"/inventory"; });
  EXPECT_TRUE(kindsOf(s).isEmpty());
  // Nothing left that the member may see: all clear, since the counts were read.
  EXPECT_EQ(briefOf(s), QList<BriefKind>{BriefKind::allClear});
  inputs.board.reset();
  s = OrvaneHomeCubit::derive(inputs, day, evening, [](const QString&) { return true; });
  // Empty is not the same as all clear. Without a board nobody knows whether there is work, so the
  // brief stays silent and the front desk counts as unavailable.
  EXPECT_TRUE(briefOf(s).isEmpty());
  EXPECT_FALSE(s.frontDeskAvailable);
}

// Home's words of the urgent pre-visit interviews follow each one's tier, as
// the board counts them: an emergency calls for the dentist now, "see today"
// asks for the patient to be seen today, and a mix says how many of each.
TEST(HomePresenterTest, UrgentInterviewsAreToldByTheirOwnTiers) {
  struct Case {
    // The two counts are kept apart here, while the board holds the total and the part that is for
    // now.
    int now;
    int today;
    bool fa;
    const char16_t* title;
    const char16_t* subtitle;
  } cases[] = {
      {1, 0, false, u"1 urgent pre-visit interview", u"A patient's answers call for the dentist now"},
      {2, 0, false, u"2 urgent pre-visit interviews", u"Patients' answers call for the dentist now"},
      {0, 1, false, u"1 pre-visit interview to see today", u"A patient's answers ask for them to be seen today"},
      {0, 3, false, u"3 pre-visit interviews to see today", u"Patients' answers ask for them to be seen today"},
      {1, 1, false, u"2 urgent pre-visit interviews", u"1 calls for the dentist now · 1 must be seen today"},
      {2, 1, false, u"3 urgent pre-visit interviews", u"2 call for the dentist now · 1 must be seen today"},
      {1, 0, true, u"۱ مصاحبهٔ فوری پیش از ویزیت",
       u"جواب‌های بیمار همین حالا دکتر را لازم دارد"},
      {0, 1, true, u"۱ مصاحبهٔ پیش از ویزیت: امروز دیده شود",
       u"جواب‌های بیمار می‌گوید همین امروز دیده شود"},
      {0, 2, true, u"۲ مصاحبهٔ پیش از ویزیت: امروز دیده شوند",
       u"جواب‌های این بیماران می‌گوید همین امروز دیده شوند"},
      {1, 1, true, u"۲ مصاحبهٔ فوری پیش از ویزیت", u"۱ همین حالا دکتر را لازم دارد · ۱ امروز دیده شود"},
  };
  HomeInputs inputs;
  inputs.at = homeDayAt(9);
  HomeDayConfig day;
  day.operatories = {QStringLiteral("Op 1")};
  for (const Case& c : cases) {
    // Names the case in each failure below, for example "2 now, 1 today".
    SCOPED_TRACE(std::to_string(c.now) + " now, " + std::to_string(c.today) + " today" + (c.fa ? " (fa)" : ""));
    TodayBoard board;
    // The total covers both tiers, so the number to see today is the difference: 3 in total with 2
    // for now leaves 1.
    board.urgentInterviews = c.now + c.today;
    board.urgentInterviewsNow = c.now;
    inputs.board = board;
    const OrvaneHomeState s =
        OrvaneHomeCubit::derive(inputs, day, homeDayAt(19, 30), [](const QString&) { return true; });
    // Fatal, since first() on an empty list is not allowed. The check of the kind is fatal too, as
    // the words of another kind would only add noise.
    ASSERT_FALSE(s.needs.isEmpty());
    const NeedsQueueItem& item = s.needs.first();
    ASSERT_EQ(item.kind, NeedsKind::urgentInterview);
    EXPECT_EQ(OrvaneHomePresenter::needsTitle(c.fa, item), QString::fromUtf16(c.title));
    EXPECT_EQ(OrvaneHomePresenter::needsSubtitle(c.fa, item), QString::fromUtf16(c.subtitle));
  }
}

TEST(HomePresenterTest, CountsTakeTheirPluralFormInBothLanguages) {
  // Fills in the kind and the "count" argument alone, which is all these titles draw on; route and
  // amount stay empty.
  const auto item = [](NeedsKind kind, int n) {
    return NeedsQueueItem{kind, {}, QVariantMap{{QStringLiteral("count"), n}}, std::nullopt, {}};
  };
  // Covers the edges of the plural rules: 1 against 2 in English, a spelled-out "one" in Persian
  // follow-ups against a digit elsewhere, and 1,200 for the grouping of thousands.
  struct Case {
    NeedsKind kind;
    int count;
    bool fa;
    const char16_t* expected;
  } cases[] = {
      {NeedsKind::labCase, 1, false, u"1 lab case due back"},
      {NeedsKind::labCase, 2, false, u"2 lab cases due back"},
      {NeedsKind::labCase, 1, true, u"۱ کار لابراتوار باید برگردد"},
      {NeedsKind::labCase, 2, true, u"۲ کار لابراتوار باید برگردد"},
      // Persian "one" spells the number: a count of 0 takes the count-first form.
      {NeedsKind::labCase, 0, true, u"۰ کار لابراتوار باید برگردد"},
      {NeedsKind::followUps, 0, true, u"امروز ۰ پیگیری با شماست"},
      {NeedsKind::followUps, 1, true, u"امروز یک پیگیری با شماست"},
      {NeedsKind::wrapups, 1, true, u"۱ ویزیت جمع‌بندی امضاشده ندارد"},
      {NeedsKind::balancesOwed, 1200, false, u"1,200 patients owe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OrvaneHomePresenter::needsTitle(c.fa, item(c.kind, c.count)), QString::fromUtf16(c.expected));

  OrvaneHomeState s;
  s.doneCount = 2;
  s.inChairCount = 1;
  s.toGoCount = 5;
  // English and Persian differ in the separator as well as the words: middle dots here, Persian
  // commas in the next check.
  EXPECT_EQ(OrvaneHomePresenter::flowCounts(false, s), QStringLiteral("2 done \u00B7 1 in \u00B7 5 to go"));
  EXPECT_EQ(OrvaneHomePresenter::flowCounts(true, s),
            QStringLiteral("۲ انجام‌شده، ۱ روی صندلی، ۵ باقی‌مانده"));
  // Without the confirmation service the front desk never says it is caught up.
  EXPECT_EQ(OrvaneHomePresenter::frontDeskLines(false, s), QStringList{"Confirmations: not available yet"});
  // The same state with the front desk's counts now available and all at 0, which is when being
  // caught up may be said.
  s.frontDeskAvailable = true;
  EXPECT_EQ(OrvaneHomePresenter::frontDeskLines(false, s), QStringList{"Front desk is all caught up"});
  // The two blocks differ in the patient id alone. Without one there is no record to open, so the
  // tap leads to the schedule; with "p1" it leads to that patient.
  EXPECT_EQ(OrvaneHomePresenter::ribbonRoute(LaneBlock{{}, 30, LaneBlockStatus::booked, "a", "", "", {}, 0}),
            QStringLiteral("/schedule"));
  EXPECT_EQ(OrvaneHomePresenter::ribbonRoute(LaneBlock{{}, 30, LaneBlockStatus::booked, "a", "p1", "", {}, 0}),
            QStringLiteral("/patients/p1"));
  EXPECT_EQ(OrvaneHomePresenter::statusLabel(false, QStringLiteral("cancelled"), QStringLiteral("confirmed")),
            QStringLiteral("Unconfirmed"));
  // The visit status still says scheduled, so the refusal has to come from the confirmation
  // status.
  EXPECT_EQ(OrvaneHomePresenter::statusLabel(false, QStringLiteral("scheduled"), QStringLiteral("declined")),
            QStringLiteral("Can't come"));
}

TEST(HomeRibbonTest, HourTicksAndShortChairLabels) {
  struct Case {
    // Minutes since midnight: {480, 1020} is 8:00 to 17:00. Nine hours get a tick each, about
    // fifteen get every second hour, and a full day every third. In {420, 1350} the end, 22:30, is
    // rounded up to 23; in {360, 1260} the closing 21 is added although it is off the two-hour
    // step.
    RibbonWindow window;
    QList<int> ticks;
  } cases[] = {
      {{480, 1020}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {{420, 1350}, {7, 9, 11, 13, 15, 17, 19, 21, 23}},
      {{360, 1260}, {6, 8, 10, 12, 14, 16, 18, 20, 21}},
      {{0, 1440}, {0, 3, 6, 9, 12, 15, 18, 21, 24}},
  };
  for (const Case& c : cases) EXPECT_EQ(RibbonLabels::hourTicks(c.window), c.ticks) << c.window.startMin;
  // With one shared word the numbers alone tell the chairs apart. In the next check the words
  // differ, so a letter or two is kept as well.
  EXPECT_EQ(RibbonLabels::compactChairLabels({"Chair 1", "Chair 2"}), (QStringList{"1", "2"}));
  EXPECT_EQ(RibbonLabels::compactChairLabels({"Op 3", "Surgery"}), (QStringList{"O3", "Su"}));
  // Both names would shorten to the same text, so they stay whole rather than become impossible to
  // tell apart.
  EXPECT_EQ(RibbonLabels::compactChairLabels({"Surgery A", "Surgery B"}), (QStringList{"Surgery A", "Surgery B"}));
  EXPECT_EQ(RibbonLabels::hourLabel(8, true), QStringLiteral("۸:۰۰"));
  // No double booking means no label at all, not a "+0".
  EXPECT_EQ(RibbonLabels::doubleBookedLabel(0, false), std::nullopt);
  EXPECT_EQ(RibbonLabels::doubleBookedLabel(2, true), QStringLiteral("+۲"));
}

// The now line and a booking lie where their times are, mirrored in Persian.
TEST(HomeRibbonTest, TheNowLineAndABookingSitAtTheirTimesInBothDirections) {
  for (const bool fa : {false, true}) {
    applyLook(nullptr, fa, false);
    OrvaneDayRibbon ribbon(false);
    applyLook(&ribbon, fa, false);
    ribbon.resize(600, 160);
    // A booked hour from 8 to 9 and then 480 open minutes fill the window of 8 to 17 exactly, so
    // the colour at each end of the track is known beforehand.
    ChairLane lane{QStringLiteral("Op 1"),
                   {LaneBlock{homeDayAt(8), 60, LaneBlockStatus::booked, "a", "p", "Sara", {}, 0},
                    LaneBlock{homeDayAt(9), 480, LaneBlockStatus::open, {}, {}, {}, {}, 0}},
                   false};
    ribbon.setDay({lane}, {QStringLiteral("Op 1")}, homeDayAt(12, 30), RibbonWindow{480, 1020});
    const QImage shot = ribbon.grab().toImage();
    const OrvaneColors colours = OrvaneThemeX::mc(&ribbon);
    const QRectF track = ribbon.trackRect(0);
    // 12:30 is minute 750, which is 270 past the start at 480, out of a window of 540: exactly
    // half way.
    const double f = 270.0 / 540.0;
    // Mirrored in Persian. The label column then stands on the right and the track begins at x 0,
    // so no left offset is added in that branch.
    const double x = fa ? (1 - f) * track.width() : track.left() + f * track.width();
    // Fatal because the optional is dereferenced on the next line.
    ASSERT_TRUE(ribbon.nowX());
    EXPECT_NEAR(*ribbon.nowX(), x, 0.5);
    // Probes the middle of the lane's height, where the line crosses the open block.
    const int y = int(track.center().y());
    EXPECT_EQ(shot.pixelColor(int(x), y), colours.nowLine) << (fa ? "fa" : "en");
    // The 8:00 booking sits at the start edge: left in English, right in Persian.
    // (Above its name, which the block draws across its middle.)
    const int bookedX = fa ? int(track.right() - 10) : int(track.left() + 10);
    const int bookedY = int(track.top() + 3);
    EXPECT_EQ(shot.pixelColor(bookedX, bookedY), colours.bookedBg) << (fa ? "fa" : "en");
    // The far end must have another colour; otherwise a lane painted as booked from end to end
    // would pass in both directions.
    EXPECT_NE(shot.pixelColor(fa ? int(track.left() + 10) : int(track.right() - 10), bookedY), colours.bookedBg);
    saveScreenshot(&ribbon, fa ? QStringLiteral("home/ribbon_fa") : QStringLiteral("home/ribbon_en"));
  }
  applyLook(nullptr, false, false);
}

// The now pill shows its whole time at any moment of the day: near either
// end it slides inward over its line instead of being cut by the ribbon's edge
// (at ten to the day's end the Persian pill read "۸:۵۰", half of it gone).
TEST(HomeRibbonTest, TheNowPillStaysWholeAtEitherEndOfTheDay) {
  // Both ends of the window, a moment five minutes inside each, and one in the middle where the
  // pill needs no shift.
  const struct {
    int hour, minute;
  } moments[] = {{8, 0}, {8, 5}, {12, 30}, {16, 55}, {17, 0}};
  for (const bool fa : {false, true})
    for (const auto& m : moments) {
      SCOPED_TRACE((fa ? "Persian " : "English ") + std::to_string(m.hour) + ":" + std::to_string(m.minute));
      applyLook(nullptr, fa, false);
      OrvaneDayRibbon ribbon(false);
      applyLook(&ribbon, fa, false);
      ribbon.resize(600, 160);
      // One open block over all nine hours; the pill's place then depends on the time alone.
      const ChairLane lane{
          QStringLiteral("Op 1"), {LaneBlock{homeDayAt(8), 540, LaneBlockStatus::open, {}, {}, {}, {}, 0}}, false};
      ribbon.setDay({lane}, {QStringLiteral("Op 1")}, homeDayAt(m.hour, m.minute), RibbonWindow::hours(8, 17));
      // Made with the ribbon's own label function, so the text searched for below has the digits
      // of the language in use.
      const QString time = RibbonLabels::clockLabel(homeDayAt(m.hour, m.minute), fa);
      // Collects the texts the ribbon draws with their places, which shows where the pill's text
      // lies even when part of it would be clipped from a picture.
      const QList<test::PaintedRun> runs = test::paintedRuns(&ribbon);
      const auto pill =
          std::find_if(runs.begin(), runs.end(), [&](const test::PaintedRun& r) { return r.text == time; });
      // Fatal, because the iterator is dereferenced next and end() points at nothing.
      ASSERT_NE(pill, runs.end());
      // The whole text has to lie between 0 and the ribbon's width: its left edge here, left edge
      // plus width in the next check.
      EXPECT_GE(pill->at.x(), 0);
      EXPECT_LE(pill->at.x() + pill->width, ribbon.width());
      // Its line still stands at its own time.
      ASSERT_TRUE(ribbon.nowX());
      // The pill may slide but the line may not. Even at 8:00 and 17:00 it has to stay within the
      // ribbon.
      EXPECT_GE(*ribbon.nowX(), 0);
      EXPECT_LE(*ribbon.nowX(), ribbon.width());
    }
  applyLook(nullptr, false, false);
}

// The wide form from 1000 logical pixels, the narrow one below.
TEST(HomeViewTest, TheFormFollowsTheWindowWidth) {
  OrvaneHomeActions actions;
  actions.allowsLocation = [](const QString&) { return true; };
  OrvaneHomeView view(actions);
  // The layout width is handed in directly and the widget is not resized, so the switch follows
  // this value. The limit itself, 1000, belongs to the wide form.
  view.setLayoutWidth(1000);
  EXPECT_TRUE(view.wide());
  EXPECT_FALSE(view.ribbon()->compact());
  view.setLayoutWidth(999);
  EXPECT_FALSE(view.wide());
  // The ribbon switches together with the page; a full-size ribbon left in the narrow form fails
  // here.
  EXPECT_TRUE(view.ribbon()->compact());
}

// One setup checklist card for both forms: below the greeting and the read
// notice wide, below the today card narrow, moved as the width changes; its
// slot takes room only while the card shows.
TEST(HomeViewTest, TheSetupChecklistMovesBetweenTheFormsAndTakesRoomOnlyWhileShown) {
  OrvaneHomeActions actions;
  actions.allowsLocation = [](const QString&) { return true; };
  OrvaneHomeView view(actions);
  view.resize(1200, 900);
  view.show();
  // Made without a parent. setChecklist puts it into a slot inside the view, and from then on Qt
  // deletes it together with its parent.
  auto* card = new QWidget;
  card->setMinimumHeight(60);
  // Hidden explicitly before it is handed over. Qt keeps such a widget hidden when its parent is
  // shown, so the card appears only through its own show().
  card->hide();
  view.setChecklist(card);
  view.setLayoutWidth(1200);
  // Asks the card for its parent each time, so the checks hold whether the slot moves between the
  // forms or the card changes slots.
  const auto slotOf = [card] { return card->parentWidget(); };
  // Both forms are looked up once and used throughout, as the switch of width has to move the card
  // between two forms that both exist.
  QWidget* wideForm = view.findChild<QWidget*>(QStringLiteral("home:wide"));
  QWidget* narrowForm = view.findChild<QWidget*>(QStringLiteral("home:narrow"));
  ASSERT_TRUE(slotOf());
  EXPECT_EQ(slotOf()->objectName(), u"home:checklistHost");
  EXPECT_TRUE(wideForm->isAncestorOf(card));
  // isVisibleTo asks whether the slot would show along with the view, so the answer does not
  // depend on the state of the window.
  EXPECT_FALSE(slotOf()->isVisibleTo(&view)) << "no room while the card draws nothing";
  // Nothing is called on the view here: the slot has to notice by itself that its card is now
  // shown.
  card->show();
  EXPECT_TRUE(slotOf()->isVisibleTo(&view));
  // Positions are valid only after the layout has run, so the events are processed before any y is
  // read.
  QApplication::processEvents();
  // The slot, the notice and the today card may have different parents. Mapping them into the form
  // puts them on one scale.
  const int slotTop = slotOf()->mapTo(wideForm, QPoint()).y();
  EXPECT_GT(slotTop, view.readNotice()->mapTo(wideForm, QPoint()).y());
  EXPECT_LT(slotTop, wideForm->findChild<QWidget*>(QStringLiteral("home:today"))->mapTo(wideForm, QPoint()).y())
      << "above the hero row";

  // Below the 1000 limit, so the card has to move while it is showing.
  view.setLayoutWidth(800);
  EXPECT_TRUE(narrowForm->isAncestorOf(card));
  // Qt hides a widget that is given a new parent, so a card that changes slots must be shown again
  // or it would vanish on narrowing.
  EXPECT_TRUE(card->isVisibleTo(slotOf()));
  QApplication::processEvents();
  EXPECT_GT(slotOf()->mapTo(narrowForm, QPoint()).y(),
            narrowForm->findChild<QWidget*>(QStringLiteral("home:today"))->mapTo(narrowForm, QPoint()).y())
      << "below the today card";
  card->hide();
  EXPECT_FALSE(slotOf()->isVisibleTo(&view));
  // The move back happens while the card is hidden. Whatever shows a card after a move must not
  // bring up one that had been put away.
  view.setLayoutWidth(1200);
  EXPECT_FALSE(slotOf()->isVisibleTo(&view));
  EXPECT_TRUE(card->isHidden());
}

// The narrow form's ribbon line: the title and the booked/open pill share a
// line when both fit, pushed to its two ends; otherwise the pill moves under
// the title whole rather than being cut. A Persian patient's name in up next
// keeps to the reading side of the list in either language.
TEST(HomeViewTest, NarrowRibbonPillIsNeverCutAndUpNextNamesKeepToTheReadingSide) {
  OrvaneHomeState state;
  state.loading = false;
  state.now = homeDayAt(9);
  state.ribbonWindow = RibbonWindow::hours(8, 17);
  // A single open block from 8:00 to 17:00, 540 minutes, which is enough for the booked/open pill
  // to have something to say.
  LaneBlock open;
  open.start = homeDayAt(8);
  open.minutes = 540;
  state.lanes = {ChairLane{QStringLiteral("O1"), {open}}};
  UpNextItem next;
  next.appointmentId = QStringLiteral("a1");
  next.patientId = QStringLiteral("p1");
  next.patientName = QStringLiteral("مریم احمدی");
  next.start = homeDayAt(10);
  next.visitStatus = QStringLiteral("scheduled");
  // A Persian name is used for both languages, since the point is a name whose own direction
  // differs from that of an English page.
  state.upNext = {next};

  OrvaneHomeActions actions;
  actions.allowsLocation = [](const QString&) { return true; };
  for (const bool fa : {false, true}) {
    // One roomy width and one tight width. Which arrangement is due is worked out below from the
    // real text sizes, as these vary with the fonts of the machine.
    for (const int width : {640, 240}) {
      SCOPED_TRACE((fa ? "Persian, " : "English, ") + std::to_string(width));
      OrvaneHomeView view(actions);
      applyLook(&view, fa, false);
      view.setLayoutWidth(width);
      view.setState(state);
      view.resize(width, 1400);
      view.show();
      QApplication::processEvents();

      auto* row = view.findChild<QWidget*>(QStringLiteral("home:ribbonTitleRow"));
      ASSERT_NE(row, nullptr);
      auto* title = row->findChild<QWidget*>(QStringLiteral("home:ribbonTitle"));
      auto* pill = row->findChild<QWidget*>(QStringLiteral("home:pill"));
      ASSERT_TRUE(title && pill);
      ASSERT_TRUE(pill->isVisible());
      // The size hint is the width at which the pill shows its text whole, so equality with it
      // means that nothing was cut.
      const int wanted = pill->sizeHint().width();
      // A precondition of the test, not a demand on the page: if even an empty line were too short
      // for the pill, the checks below would prove nothing.
      ASSERT_LE(wanted, row->width()) << "the test needs a line that can hold the pill alone";
      EXPECT_EQ(pill->width(), wanted);
      EXPECT_FALSE(pill->geometry().intersects(title->geometry()));
      // Title, 8 px of space and pill against the row. With a title of 120 and a pill of 100, a
      // row of 228 keeps one line and one of 227 does not.
      const bool oneLine = title->sizeHint().width() + 8 + wanted <= row->width();
      if (oneLine) {
        // Title and pill may differ in height, so their middles are compared, with one pixel for
        // rounding.
        EXPECT_LE(std::abs(pill->geometry().center().y() - title->geometry().center().y()), 1);
        // Pushed to the far end of the line: the left in Persian.
        EXPECT_EQ(fa ? pill->geometry().left() : pill->geometry().right(), fa ? 0 : row->width() - 1);
      } else {
        // On two lines the pill starts no higher than the title's last row.
        EXPECT_GE(pill->y(), title->geometry().bottom());
      }

      // The page may hold more than one name widget of this kind, one for each form; the one on
      // view is the one to check.
      DirectedText* name = nullptr;
      for (auto* candidate : view.findChildren<DirectedText*>(QStringLiteral("upNext:name")))
        if (candidate->isVisible()) name = candidate;
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text(), next.patientName);
      // The direction comes from the text and is right to left in both languages, while the
      // alignment in the next check follows the page. Tying the two together would push a Persian
      // name to the far side of an English list.
      EXPECT_EQ(name->textDirection(), Qt::RightToLeft);
      EXPECT_EQ(name->horizontalAlignment(), fa ? Qt::AlignRight : Qt::AlignLeft);
      // The shared initials avatar leads the row on its reading side.
      auto* avatar = name->parentWidget()->findChild<InitialsAvatar*>(QStringLiteral("upNext:avatar"));
      ASSERT_NE(avatar, nullptr);
      // Taken from the shell's own function, so that one person has the same initials in both
      // places.
      EXPECT_EQ(avatar->initials(), ShellNavigation::initials(next.patientName));
      EXPECT_EQ(avatar->width(), InitialsAvatar::kDefaultSize);
      // On a Persian page the avatar lies to the right of the name and on an English one to the
      // left. The name's x is mapped to the shared parent, because it may sit inside a further
      // container.
      if (fa) EXPECT_GT(avatar->geometry().left(), name->mapTo(name->parentWidget(), QPoint()).x());
      else EXPECT_LT(avatar->geometry().right(), name->mapTo(name->parentWidget(), QPoint()).x());
    }
  }
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Which balances the home reads follows the member's rights; what was read
// joins the queue with its amount, and the queue is complete only then.
TEST(HomeDeriveTest, BalancesFollowTheMembersRightsAndCompleteTheQueue) {
  // Builds a route check from a list. The inner function captures the list by value, since the
  // parameter is gone by the time the check is used.
  const auto routes = [](QStringList allowed) {
    return [allowed](const QString& route) { return allowed.contains(route); };
  };
  // Answers for the ledger surface and no other, so a question about some different right comes
  // back false.
  const auto ledger = [](bool on) {
    return [on](const QString& surface) { return on && surface == u"patients.ledger"; };
  };
  // The first case is allowed both routes, and past due wins over owed. The last has the ledger
  // right but no route, so the right alone opens no balances.
  const struct {
    const char* what;
    QStringList allowed;
    bool ledgerRight;
    BalancesRow row;
  } cases[] = {
      {"the past-due worklist", {"/insights/past-due", "/triage"}, true, BalancesRow::pastDue},
      {"triage with the ledger", {"/triage"}, true, BalancesRow::owed},
      {"triage without the ledger", {"/triage"}, false, BalancesRow::none},
      {"neither", {}, true, BalancesRow::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OrvaneHomeCubit::balancesRowFor(routes(c.allowed), ledger(c.ledgerRight)), c.row) << c.what;

  HomeInputs inputs;
  inputs.at = homeDayAt(9);
  inputs.board = TodayBoard{};
  // Says which balances this member is due to see. The list itself is still missing, so the queue
  // is not complete even though a board has been read.
  inputs.balancesRow = BalancesRow::pastDue;
  HomeDayConfig day;
  day.operatories = {QStringLiteral("Op 1")};
  const DateTime evening = homeDayAt(19, 30);
  const auto all = [](const QString&) { return true; };
  OrvaneHomeState s = OrvaneHomeCubit::derive(inputs, day, evening, all);
  EXPECT_FALSE(s.needsComplete) << "the balances were not read";

  // Two debts that add up to a round sum: 120.25 + 79.75 = 200. They become one row with the total
  // and a count of 2, not a row for each patient.
  inputs.pastDue = QList<BalanceDue>{{QStringLiteral("p1"), QStringLiteral("Sara"), Money::fromReal(120.25)},
                                     {QStringLiteral("p2"), QStringLiteral("Ali"), Money::fromReal(79.75)}};
  s = OrvaneHomeCubit::derive(inputs, day, evening, all);
  EXPECT_TRUE(s.needsComplete);
  ASSERT_EQ(s.needs.size(), 1);
  EXPECT_EQ(s.needs.front().kind, NeedsKind::overdueBalance);
  EXPECT_EQ(s.needs.front().amount, Money::fromReal(200));
  EXPECT_EQ(s.needs.front().args.value(QStringLiteral("count")).toInt(), 2);
  s = OrvaneHomeCubit::derive(inputs, day, evening, [](const QString& r) { return r != u"/insights/past-due"; });
  EXPECT_TRUE(s.needs.isEmpty()) << "a route the member may not open takes its row away";

  // Switches the member to the other reading; the past-due list is cleared so that the row can
  // come from the owed list alone.
  inputs.balancesRow = BalancesRow::owed;
  inputs.pastDue.reset();
  inputs.owed = QList<BalanceDue>{{QStringLiteral("p1"), QStringLiteral("Sara"), Money::fromReal(5)}};
  s = OrvaneHomeCubit::derive(inputs, day, evening, all);
  ASSERT_EQ(s.needs.size(), 1);
  EXPECT_EQ(s.needs.front().kind, NeedsKind::balancesOwed);
  // The owed row tells how many patients owe but carries no sum, unlike the past-due row above.
  EXPECT_FALSE(s.needs.front().amount);

  inputs.balancesRow = BalancesRow::none;
  inputs.owed.reset();
  s = OrvaneHomeCubit::derive(inputs, day, evening, all);
  // Complete here because nothing was expected. Together with the first check this shows that
  // completeness compares what the member should see with what was read.
  EXPECT_TRUE(s.needsComplete) << "no balances to show is not a missing read";
}

// Every route the home gates a tap or a figure on is one the access rules
// know: a location that matches no surface is refused, so a route missing
// from the surfaces would quietly take its figure away from everyone.
TEST(HomeGateRoutesTest, EveryRouteTheHomeOpensMatchesASurfaceAndAnUnknownOneIsRefused) {
  // One of each count, so that each of these sources puts its row in the queue. The overdue and
  // unscheduled pairs make one row each, which gives seven, and the 40-minute gap below makes the
  // eighth.
  NeedsCounts counts;
  counts.owedCount = 1;
  counts.followUpsMine = 1;
  counts.labCasesDue = 1;
  counts.lowStock = 1;
  counts.overdueCount = 1;
  counts.overdueAmount = Money::fromReal(10);
  counts.unscheduledValue = Money::fromReal(10);
  counts.unscheduledCount = 1;
  counts.wrapupsMine = 1;
  const QList<ScheduleGap> gaps{{QStringLiteral("Op 1"), homeDayAt(10), 40}};
  QStringList routes;
  // The routes are taken from the queue as it is built, so a changed route is tested without
  // touching a list here.
  for (const NeedsQueueItem& item : HomeMetrics::buildNeedsQueue(counts, gaps)) routes << item.route;
  EXPECT_EQ(routes.size(), 8) << "every kind of row";
  // Routes the home uses outside the queue, written out by hand. A new link on the home has to be
  // added to this list to be covered.
  routes << QStringLiteral("/insights/past-due") << QStringLiteral("/triage") << QStringLiteral("/reports/mine")
         << QStringLiteral("/insights/unscheduled-treatment") << QStringLiteral("/insights/outstanding-ar")
         << QStringLiteral("/reporting") << QStringLiteral("/today") << QStringLiteral("/ai")
         << QStringLiteral("/patients/new") << QStringLiteral("/patients/p-1") << QStringLiteral("/schedule")
         << QStringLiteral("/alerts") << QStringLiteral("/patients") << QStringLiteral("/lab-cases");
  // Matched by the path alone, as parse() splits off what follows it, so a route with a query is
  // still found.
  for (const QString& route : routes)
    EXPECT_NE(SurfaceRegistry::match(RouteLocation::parse(route).path()), nullptr) << route.toStdString();

  // An active owner, the member with the widest rights. When a location is refused below, the
  // reason is that no surface matches it, not that a right is missing.
  ClinicSession session;
  session.clinicId = QStringLiteral("clinic-1");
  session.role = UserRole::owner;
  session.isOwner = true;
  session.status = MemberStatus::active;
  session.scopeKnown = true;
  session.bumpRevision();
  Permissions permissions(session);
  Access access(permissions);
  EXPECT_TRUE(access.allowsLocation(QStringLiteral("/insights/past-due")));
  // Refused although "/insights/past-due" is known: a leading part of a known route is not a route
  // by itself.
  EXPECT_FALSE(access.allowsLocation(QStringLiteral("/insights")));
  EXPECT_FALSE(access.allowsLocation(QStringLiteral("/no-such-place")));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The narrow ribbon shows short chair labels where the names do not fit; a
// label's tooltip then names the chair in full, and only then.
TEST(HomeRibbonTest, ACompactLaneLabelNamesItsChairInFullOnlyWhenItShowsLess) {
  const struct {
    const char* what;
    QStringList labels;
    bool compact;
    // One entry for each label, in the same order; nullopt means that the label already shows the
    // full name.
    QList<std::optional<QString>> tips;
  } cases[] = {
      {"numbers of one kind of chair",
       {"Chair 1", "Chair 2"},
       true,
       {QStringLiteral("Chair 1"), QStringLiteral("Chair 2")}},
      {"short names that fit", {"1", "2"}, true, {std::nullopt, std::nullopt}},
      {"short forms that would collide stay whole", {"Room A", "Room B"}, true, {std::nullopt, std::nullopt}},
      {"the full form never", {"Chair 1", "Chair 2"}, false, {std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    OrvaneDayRibbon ribbon(c.compact);
    // Narrow enough that the compact form has a reason to shorten its labels.
    ribbon.resize(360, 120);
    QList<ChairLane> lanes;
    for (const QString& label : c.labels) lanes.append(ChairLane{label, {}, false});
    ribbon.setDay(lanes, c.labels, homeDayAt(10), RibbonWindow::hours(8, 18));
    // The loop runs over the labels, so each case needs exactly as many tips as labels.
    for (int i = 0; i < c.labels.size(); ++i) EXPECT_EQ(ribbon.labelTip(i), c.tips[i]) << c.what << " lane " << i;
  }

  // Resting on the label of a compact lane shows the tip, in both directions.
  for (bool rtl : {false, true}) {
    OrvaneDayRibbon ribbon(true);
    ribbon.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    ribbon.resize(360, 120);
    ribbon.setDay({ChairLane{QStringLiteral("Chair 1"), {}, false}}, {QStringLiteral("Chair 1")}, homeDayAt(10),
                  RibbonWindow::hours(8, 18));
    ribbon.show();
    // Asked of the ribbon after it has been shown and given its direction, since the label column
    // changes sides.
    const QPoint onLabel = ribbon.labelRect(0).center().toPoint();
    // Sent straight to the ribbon instead of waiting for a resting mouse, which takes a delay and
    // a real pointer. The event needs the place both within the widget and on the screen.
    QHelpEvent help(QEvent::ToolTip, onLabel, ribbon.mapToGlobal(onLabel));
    QApplication::sendEvent(&ribbon, &help);
    EXPECT_EQ(QToolTip::text(), u"Chair 1") << rtl;
    QToolTip::hideText();
    // One comparison covers both directions: in right-to-left the label lies in the right half,
    // and in left-to-right it must not.
    EXPECT_EQ(rtl, ribbon.labelRect(0).left() > ribbon.width() / 2) << "the label column at the start edge";
  }
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Next week's share is kept between the minute's re-derives of one load, and
// worked out again when the clinic's days or the date change.
TEST(HomeDeriveTest, NextWeekIsKeptForTheMinuteAndFollowsTheClinicsDays) {
  HomeInputs inputs;
  inputs.at = homeDayAt(9);
  // Takes patient and chair from the helper; only the times are moved to the next day.
  Appointment tomorrow = homeVisitAt(QStringLiteral("t"), 9);
  // Steps to the next day's midnight first and adds the hours afterwards, giving 9:00 to 10:00
  // tomorrow.
  tomorrow.startTime = dayPlus(homeDayAt(0), 1).add(9h);
  tomorrow.endTime = tomorrow.startTime.add(1h);
  inputs.nextWeek = QList<Appointment>{tomorrow};
  HomeDayConfig day;
  day.operatories = {QStringLiteral("Op 1")};
  const auto all = [](const QString&) { return true; };
  const OrvaneHomeState first = OrvaneHomeCubit::derive(inputs, day, homeDayAt(9), all);
  // No working days are set, which counts as working on all seven.
  ASSERT_EQ(first.nextWeek.size(), 7);
  // The week begins with tomorrow, so its first day carries the single booked hour.
  EXPECT_GT(first.nextWeek.front().capacity.bookedMinutes, 0);
  const OrvaneHomeState minuteLater = OrvaneHomeCubit::derive(inputs, day, homeDayAt(9, 1), all);
  // A minute later with the same inputs the week must be equal in every part, not just in its
  // length.
  EXPECT_EQ(minuteLater.nextWeek, first.nextWeek);

  // The clinic stops working on tomorrow's weekday: that day leaves the week.
  const int tomorrowWeekday = tomorrow.startTime.weekday();
  // Lists the six other weekdays. The inputs stay the same, so a week kept from before must not be
  // handed back when the clinic's days have changed.
  for (int d = 1; d <= 7; ++d)
    if (d != tomorrowWeekday) day.workingDays.append(d);
  const OrvaneHomeState fewer = OrvaneHomeCubit::derive(inputs, day, homeDayAt(9, 2), all);
  EXPECT_EQ(fewer.nextWeek.size(), 6);
  // The booked day is the one that left, so the six remaining days hold no booking and the share
  // falls to 0.
  EXPECT_EQ(fewer.nextWeekPct, 0);
  // The next day the week moves on.
  day.workingDays.clear();
  const OrvaneHomeState nextDay = OrvaneHomeCubit::derive(inputs, day, dayPlus(homeDayAt(0), 1).add(9h), all);
  // The clock is now at 9:00 tomorrow and all seven days work again, so the week starts one day
  // later than the first one did.
  EXPECT_EQ(nextDay.nextWeek.front().day, dayPlus(first.nextWeek.front().day, 1));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A clinic that has not said its currency or its time zone is told so on
// Home, and its figures carry no currency sign rather than a dollar that
// would read as real; a clinic that has said both is not.
TEST(HomeViewTest, AClinicWithoutItsCurrencyOrZoneIsToldAndPrintsNoDollar) {
  // A dollar sign alone does not decide. With Iran as the country it counts as not chosen, with
  // the US it stands. A blank symbol counts as unset, and so does a zone that is absent or empty.
  const struct {
    const char* what;
    QString currency;
    QString country;
    std::optional<QString> zone;
    bool currencyUnset;
    bool zoneUnset;
  } cases[] = {
      {"a server's bare row in Iran", QStringLiteral("$"), QStringLiteral("IR"), std::nullopt, true, true},
      {"a clinic in Iran that chose toman", QStringLiteral("تومان"), QStringLiteral("IR"),
       QStringLiteral("Asia/Tehran"), false, false},
      {"a clinic in the US keeps its dollar", QStringLiteral("$"), QStringLiteral("US"),
       QStringLiteral("America/Chicago"), false, false},
      {"a blank currency", QStringLiteral(" "), QStringLiteral("DE"), QStringLiteral("Europe/Berlin"), true, false},
      {"no zone", QStringLiteral("€"), QStringLiteral("DE"), QString(), false, true},
  };
  // The money texts are the process-wide clinic's.
  ClinicConfig& config = ClinicConfig::instance();
  // Clears the clinic from a destructor, so the process-wide settings are emptied on every way out
  // of the test.
  struct Cleared {
    ~Cleared() { ClinicConfig::instance().clear(); }
  } cleared;
  for (const auto& c : cases) {
    ClinicSettings settings;
    settings.currencySymbol = c.currency;
    settings.clinicCountry = c.country;
    settings.defaultTimezone = c.zone;
    // Applied before the day's configuration is taken from it; HomeDayConfig::of reads what the
    // clinic holds at that moment.
    config.apply(settings);
    const HomeDayConfig day = HomeDayConfig::of(config);
    EXPECT_EQ(day.currencyUnset, c.currencyUnset) << c.what;
    EXPECT_EQ(day.zoneUnset, c.zoneUnset) << c.what;
    HomeInputs inputs;
    inputs.at = homeDayAt(10);
    inputs.dashboard = DashboardData{};
    inputs.dashboard->productionMtd = Money::fromReal(500000);
    OrvaneHomeState s = OrvaneHomeCubit::derive(inputs, day, homeDayAt(10), [](const QString&) { return true; });
    s.loading = false;
    // The first tile is production, whose text has the amount together with its currency sign.
    const QString produced = OrvaneHomePresenter::kpiTiles(false, s).first().value;
    // True for the US clinic alone. The bare row in Iran has the dollar in its settings, yet its
    // figure must not show it.
    EXPECT_EQ(produced.contains(u'$'), c.currency == u"$" && !c.currencyUnset)
        << c.what << ": " << produced.toStdString();
    // Leaving out the sign must not take the figure with it.
    EXPECT_TRUE(produced.contains(QStringLiteral("500,000"))) << c.what << ": " << produced.toStdString();
    // One missing setting is enough for the notice; the last two cases each lack just one.
    EXPECT_EQ(OrvaneHomePresenter::regionNotice(false, s).has_value(), c.currencyUnset || c.zoneUnset) << c.what;
  }
}

TEST(HomeViewTest, TheRegionNoticeShowsWhereToSetItInEveryLook) {
  // Declared before the view and captured by reference, so it is still there for any click the
  // view passes on.
  QStringList went;
  OrvaneHomeActions actions;
  actions.allowsLocation = [](const QString&) { return true; };
  actions.showsMoney = [] { return true; };
  actions.navigate = [&went](const QString& route) { went << route; };
  OrvaneHomeView view(actions);
  view.resize(1200, 900);
  OrvaneHomeState s;
  s.loading = false;
  s.moneyAvailable = true;
  s.productionToday = 500000;
  // Both settings are missing, which calls for the wording that names currency and time zone
  // together.
  s.currencyUnset = true;
  s.zoneUnset = true;
  view.setState(s);
  view.setLayoutWidth(1200);
  view.show();
  ASSERT_TRUE(view.regionNotice()->isVisibleTo(&view));
  auto* set = view.regionNotice()->findChild<QAbstractButton*>(QStringLiteral("home:setRegion"));
  ASSERT_TRUE(set);
  QTest::mouseClick(set, Qt::LeftButton);
  // Compared with the whole list, so the click has to navigate once and to no other place.
  EXPECT_EQ(went, QStringList{QStringLiteral("/admin/clinic/region")});
  shootAndCheckEveryLook(
      QStringLiteral("home"), QStringLiteral("region_unset"), &view,
      [&](bool fa, bool dark) { applyLook(&view, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("واحد پول و منطقهٔ زمانی مطب تعیین نشده است")}
                  : QStringList{QStringLiteral("This clinic's currency and time zone are not set")};
      });
  applyLook(nullptr, false, false);
  s.currencyUnset = false;
  s.zoneUnset = false;
  // The same state with both flags cleared. The notice has to go on the next state, without a new
  // view.
  view.setState(s);
  EXPECT_FALSE(view.regionNotice()->isVisibleTo(&view));
}

}  // namespace
}  // namespace qiv::test
