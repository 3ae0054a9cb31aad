#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/alerts/alert_engine.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/home/lab_bench_home.h"
#include "presentation/features/home/orvane/day_ribbon.h"
#include "presentation/features/home/orvane/home_lists.h"
#include "presentation/features/home/orvane_home_cubit.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The home's clock stands at 10:00 on a fixed day, moved only by the test.
DateTime homeMorning() { return DateTime::local(2027, 3, 10, 10, 0); }

struct DemoPatient {
  QString id;
  QString name;
};

QList<DemoPatient> demoPatients(AppHarness& app, int n) {
  QList<DemoPatient> out;
  for (const Json& row : app.backend().rows(QStringLiteral("patients"))) {
    out.append(
        {jsonString(row, "id"), (jsonString(row, "first_name") + u' ' + jsonString(row, "last_name")).trimmed()});
    if (out.size() == n) break;
  }
  return out;
}

QStringList upNextNames(const OrvaneHomeState& state) {
  QStringList names;
  for (const UpNextItem& item : state.upNext) names << item.patientName;
  return names;
}

bool lanesHold(const OrvaneHomeState& state, const QString& appointmentId) {
  for (const ChairLane& lane : state.lanes)
    for (const LaneBlock& b : lane.blocks)
      if (b.appointmentId == appointmentId) return true;
  return false;
}

// Beside the minute tick, a timer means a reload waits for its debounce: let it run.
void settleHomeReloads(VirtualTimers& timers) {
  if (timers.activeTimers() > 1) timers.advance(OrvaneHomeCubit::kReloadDelay);
}

void shootHome(AppHarness& app, const QString& name, int width) {
  app.shootEveryLook(QStringLiteral("home"), name, width);
}

// Signed in through the app's own wiring: the owner lands on the home, which
// shows the day's visits from the store, takes a visit booked on another
// device in live, and moves "up next" on with the minute, all on the home's
// virtual clock.
TEST(HomeAppTest, TheOwnerSeesTheDayLiveAndTheMinuteMovesUpNextOn) {
  auto timers = std::make_shared<VirtualTimers>(homeMorning());
  AppHarness app;
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<OrvaneHomeTimers>(
        [timers] { return std::make_unique<OrvaneHomeTimers>(OrvaneHomeTimers{timers}); });
  };
  const QString clinic = app.demoClinicId();
  const QList<DemoPatient> patients = demoPatients(app, 3);
  ASSERT_EQ(patients.size(), 3);
  const DateTime t0 = homeMorning();
  // Began 59 minutes ago and not arrived: still expected for one more minute.
  app.backend().putRow(
      QStringLiteral("appointments"),
      backendVisitRow(QStringLiteral("home-late"), clinic, patients[0].id, t0.subtract(59min),
                      QStringLiteral("scheduled"), QStringLiteral("Op 1"), 90, QStringLiteral("confirmed")));
  app.backend().putRow(
      QStringLiteral("appointments"),
      backendVisitRow(QStringLiteral("home-next"), clinic, patients[1].id, t0.add(30min), QStringLiteral("scheduled"),
                      QStringLiteral("Op 2"), 60, QStringLiteral("confirmed")));
  // Charged this morning on another device: the owner's money figures read it.
  const QString stamp = t0.toUtc().toIso8601String();
  app.backend().putRow(QStringLiteral("ledger_entries"), Json{{"id", "home-charge"},
                                                              {"patient_id", patients[0].id},
                                                              {"type", "Charge"},
                                                              {"amount", 1250},
                                                              {"date", t0.subtract(1h).toUtc().toIso8601String()},
                                                              {"description", "Filling"},
                                                              {"clinic_id", clinic},
                                                              {"updated_at", stamp},
                                                              {"deleted", false}});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home"))) << app.location().toStdString();
  auto* page = app.pageAs<OrvaneHomePage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->cubit());
  SyncEngine& sync = app.registry().get<SyncEngine>();
  runTask(sync.syncNow(), 30s);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    settleHomeReloads(*timers);
    return upNextNames(page->cubit()->state()) == QStringList{patients[0].name, patients[1].name};
  })) << upNextNames(page->cubit()->state()).join(u',').toStdString()
      << " loading " << page->cubit()->state().loading << " visits " << page->cubit()->state().visitCount << " loads "
      << page->cubit()->loadsStarted() << " rows "
      << AppHarness::logLines(QStringLiteral("OrvaneHome")).join(u'\n').toStdString();
  EXPECT_TRUE(lanesHold(page->cubit()->state(), QStringLiteral("home-next")));
  ASSERT_TRUE(page->view());
  EXPECT_TRUE(page->view()->wide());
  EXPECT_EQ(page->view()->upNext()->rows().size(), 2);
  EXPECT_EQ(page->view()->upNext()->rows()[0].name, patients[0].name);
  // The operations service is registered: the front desk and the brief stand on its counts.
  EXPECT_TRUE(page->cubit()->state().frontDeskAvailable);
  EXPECT_TRUE(page->cubit()->state().briefComplete);
  // The owner may see the reports: today's and the month's production, what is owed and its age.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    settleHomeReloads(*timers);
    return page->cubit()->state().productionMtd.toReal() >= 1250;
  })) << AppHarness::logLines(QStringLiteral("OrvaneHome")).join(u'\n').toStdString();
  const OrvaneHomeState& money = page->cubit()->state();
  EXPECT_TRUE(money.moneyAvailable);
  EXPECT_GE(money.productionToday, 1250);
  EXPECT_GE(money.outstandingAr.toReal(), 1250);
  EXPECT_EQ(money.aging.total, money.outstandingAr);
  EXPECT_TRUE(money.needsComplete) << "the balances were read";
  EXPECT_TRUE(page->view()->kpiHost()->isVisible());

  // Booked on another device: pulled, and on the home after the debounce.
  app.backend().putRow(
      QStringLiteral("appointments"),
      backendVisitRow(QStringLiteral("home-remote"), clinic, patients[2].id, t0.add(2h), QStringLiteral("scheduled"),
                      QStringLiteral("Op 3"), 45, QStringLiteral("confirmed")));
  runTask(sync.syncNow(), 30s);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    settleHomeReloads(*timers);
    return lanesHold(page->cubit()->state(), QStringLiteral("home-remote"));
  }));
  EXPECT_EQ(upNextNames(page->cubit()->state()), (QStringList{patients[0].name, patients[1].name, patients[2].name}));

  shootHome(app, QStringLiteral("owner_wide"), 1280);
  shootHome(app, QStringLiteral("owner_narrow"), 900);
  EXPECT_FALSE(page->view()->wide());
  app.root()->window()->resize(1000, 860);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->view()->wide(); }));
  app.root()->window()->resize(999, 860);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->view()->wide(); }));

  // The minute turns: up next moves on from the kept inputs, without a read.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    settleHomeReloads(*timers);
    return timers->activeTimers() == 1;
  }));
  const int loads = page->cubit()->loadsStarted();
  timers->advance(std::chrono::duration_cast<Micros>(HomeMetrics::durationToNextMinute(timers->now())));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return upNextNames(page->cubit()->state()) == QStringList{patients[1].name, patients[2].name};
  })) << upNextNames(page->cubit()->state()).join(u',').toStdString();
  EXPECT_EQ(page->cubit()->loadsStarted(), loads);
  EXPECT_EQ(page->cubit()->state().now, t0.add(1min));
}

// A lab member lands on the lab bench, whose counts come from the lab case store.
// The home greets the member by name, after a restart of a signed-in app as
// after the sign-in, whether the server answers on the restart or not.
TEST(HomeAppTest, TheGreetingNamesTheMemberAfterARestart) {
  for (const bool offline : {false, true}) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home"))) << app.location().toStdString();
    const auto greetingName = [&app]() -> QString {
      auto* page = app.pageAs<OrvaneHomePage>();
      return page && page->cubit() && !page->cubit()->state().loading ? page->cubit()->state().greetingName : QString();
    };
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !greetingName().isEmpty(); }));
    const QString member = greetingName();
    const QString clinicName = ClinicSession::instance().clinicName;
    ASSERT_NE(member, clinicName);

    app.quit();
    if (offline) app.stopBackend();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home"))) << app.location().toStdString();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !greetingName().isEmpty(); }));
    EXPECT_EQ(greetingName(), member) << "offline " << offline;
  }
}

// Runs what the app set off and the reloads it owed, until nothing is left.
bool settleHome(AppHarness& app, VirtualTimers& timers) {
  for (int i = 0; i < 4; ++i) {
    if (!app.waitIdle()) return false;
    settleHomeReloads(timers);
  }
  return app.waitIdle();
}

// A signed-in start reads the home once, with the server answering and
// without it: the clinic's settings cached on the device come in as the home
// opens, and the home begins with them rather than read by the defaults
// first; the first pull brings back the rows of the minutes before its mark
// as the store holds them, and the session's refresh brings the same rights,
// neither of which is a change to read again for. A later change of the
// settings reads again only when the reads take what changed; the rest is
// derived from what was read.
TEST(HomeAppTest, ASignedInStartReadsTheHomeOnceAndAgainOnlyForSettingsItsReadsTake) {
  auto timers = std::make_shared<VirtualTimers>(homeMorning());
  AppHarness app;
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<OrvaneHomeTimers>(
        [timers] { return std::make_unique<OrvaneHomeTimers>(OrvaneHomeTimers{timers}); });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  ASSERT_TRUE(settleHome(app, *timers));
  ASSERT_TRUE(ClinicConfig::instance().settings);
  // The clinic's alerts of the day stand before the starts are counted: the
  // alerts of the real day (tomorrow's unconfirmed visits, say) are raised
  // once, by this start, not by whichever start comes first after it.
  AlertEngine& alerts = app.registry().get<AlertEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !alerts.isStopped() && !alerts.isHolding(); }));
  runTask(alerts.evaluate());
  // Sent and pulled back, so that the store holds them as the server does.
  runTask(app.registry().get<SyncEngine>().syncNow(), std::chrono::seconds(30));
  runTask(app.registry().get<SyncEngine>().syncNow(), std::chrono::seconds(30));
  ASSERT_TRUE(settleHome(app, *timers));
  OrvaneHomePage* page = nullptr;
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "the server answers" : "no server");
    app.quit();
    if (!online) app.stopBackend();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home"))) << app.location().toStdString();
    page = app.pageAs<OrvaneHomePage>();
    ASSERT_TRUE(page && page->cubit());
    ASSERT_TRUE(settleHome(app, *timers));
    if (online) {
      // The first pull and the session's refresh are done, and the home settled after them.
      ASSERT_TRUE(AppHarness::waitUntil(
          [&] { return app.registry().get<SyncEngine>().snapshot().hasPulled(QStringLiteral("appointments")); }));
      ASSERT_TRUE(
          AppHarness::waitUntil([] { return ClinicSession::instance().lastLoad == ClinicSessionLoad::loaded; }));
      ASSERT_TRUE(settleHome(app, *timers));
    }
    ASSERT_TRUE(ClinicConfig::instance().settings);
    EXPECT_FALSE(page->cubit()->state().loading);
    EXPECT_EQ(page->cubit()->loadsStarted(), 1)
        << AppHarness::logLines(QStringLiteral("OrvaneHome")).join(u'\n').toStdString();
  }
  OrvaneHomeCubit& home = *page->cubit();

  struct Change {
    const char* what;
    std::function<void(ClinicSettings&)> change;
    bool reads;
  };
  const Change changes[] = {
      {"the daily goal", [](ClinicSettings& s) { s.dailyProductionGoal += 500; }, false},
      {"the day's hours", [](ClinicSettings& s) { s.dayEndHour = s.dayEndHour - 1; }, false},
      {"the clinic's phone", [](ClinicSettings& s) { s.clinicPhone += QStringLiteral("9"); }, false},
      {"the recall interval", [](ClinicSettings& s) { s.recallIntervalMonths += 6; }, true},
      {"the days of work",
       [](ClinicSettings& s) {
         s.workingDays = {1, 2, 3, 4, 5};
       },
       true},
      {"the clinic's zone", [](ClinicSettings& s) { s.defaultTimezone = QStringLiteral("Pacific/Auckland"); }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const int loads = home.loadsStarted();
    ClinicSettings next = *ClinicConfig::instance().settings;
    c.change(next);
    ClinicConfig::instance().apply(next);
    ASSERT_TRUE(settleHome(app, *timers));
    EXPECT_EQ(home.loadsStarted(), loads + (c.reads ? 1 : 0));
    // What the home shows follows the newest settings either way.
    EXPECT_EQ(home.state().dailyGoal, double(next.dailyProductionGoal));
    EXPECT_EQ(home.state().ribbonWindow, RibbonWindow::hours(next.dayStartHour, next.dayEndHour));
  }
}

TEST(HomeAppTest, ALabMemberLandsOnTheBench) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  app.backend().addMember(app.demoClinicId(), QStringLiteral("benchlab") + app.backend().syntheticDomain(),
                          QStringLiteral("bench-lab-pass-1"), QStringLiteral("lab"), QStringLiteral("Lab Bench"),
                          QStringLiteral("benchlab"));
  ASSERT_TRUE(app.signInWith(QStringLiteral("benchlab"), QStringLiteral("bench-lab-pass-1")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home"))) << app.location().toStdString();
  auto* page = app.pageAs<OrvaneHomePage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->showsLabBench(); }))
      << int(app.registry().get<ClinicSession>().role);
  EXPECT_FALSE(page->cubit());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->labBench()->counts().has_value(); }));
  EXPECT_EQ(*page->labBench()->counts(), (QList<int>{0, 0, 0}));
  EXPECT_TRUE(page->labBench()->rowTexts().isEmpty());
  shootHome(app, QStringLiteral("lab_wide"), 1280);
  shootHome(app, QStringLiteral("lab_narrow"), 900);
}

}  // namespace
}  // namespace qiv::test
