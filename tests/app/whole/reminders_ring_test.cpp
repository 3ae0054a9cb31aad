#include "app/notifications/dbus_notification_presenter.h"
#include "app/routing/patient_mode_state.h"
#include "app/session/session_services.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "core/utils/sync_date.h"
#include "data/notifications/alarm_notifier.h"
#include "data/notifications/notification_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/exit_code.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/self_check_in_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/notifications/test_notification_bus.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// A reminder another device of the clinic wrote, as the backend holds it.
Json remindersRowOf(const QString& clinicId, const QString& id, const QString& title, const DateTime& due) {
  return Json{{"id", id},
              {"patient_id", ""},
              {"type", "custom"},
              {"title", title},
              {"due_date", SyncDate::toIso(due)},
              {"channel", "notification"},
              {"status", "pending"},
              {"note", "from the front desk"},
              {"related_id", nullptr},
              {"clinic_id", clinicId},
              {"updated_at", SyncDate::toIso(DateTime::now())},
              {"deleted", false}};
}

// The app signed in as the owner, its notifications going to the tests'
// notification service on a bus of its own and its alarms on a virtual clock.
class RemindersRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.ok());
    app.overrides = [this](ServiceRegistry& registry) {
      registry.registerLazySingleton<DesktopNotifier>([this] {
        std::vector<std::unique_ptr<NotificationPresenter>> presenters;
        presenters.push_back(std::make_unique<DbusNotificationPresenter>(bus.appConnection(QStringLiteral("qiv-app"))));
        return std::make_unique<AlarmNotifier>(std::move(presenters), timers);
      });
    };
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.registry().get<NotificationService>().ready());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
    ASSERT_TRUE(app.waitForSession());
  }

  // Reminders another device wrote, pulled: waits until the minute check and
  // the next alarm are armed.
  void pull(std::initializer_list<Json> reminders) {
    for (const Json& row : reminders) app.backend().putRow(QStringLiteral("reminders"), row);
    runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return timers->activeTimers() >= 2; }));
  }

  TestNotificationBus bus;
  const DateTime start = Clock::now();
  std::shared_ptr<VirtualTimers> timers = std::make_shared<VirtualTimers>(start);
  AppHarness app;
};

// Signed in through the app's own wiring, with the tests' notification
// service on a bus of their own and the alarms on a virtual clock: a
// reminder pulled from another device rings at its time, its click opens
// the clinic's reminders, and signing out takes everything back.
TEST_F(RemindersRingTest, APulledReminderRingsAtItsTimeOpensItsPageAndSigningOutCancelsIt) {
  const QString clinic = app.demoClinicId();
  ASSERT_NO_FATAL_FAILURE(
      pull({remindersRowOf(clinic, QStringLiteral("rem-ring"), QStringLiteral("Order impression trays"), start.add(2h)),
            remindersRowOf(clinic, QStringLiteral("rem-shown"), QStringLiteral("Check the autoclave"), start.add(3h)),
            remindersRowOf(clinic, QStringLiteral("rem-later"), QStringLiteral("Call the lab"), start.add(5h))}));

  RecordingNotificationServer& server = bus.server();
  timers->advance(2h - 1min);
  EXPECT_TRUE(server.notified.empty());
  timers->advance(1min);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !server.notified.empty(); }));
  EXPECT_EQ(server.notified[0].appName, QStringLiteral("Qiv"));
  EXPECT_EQ(server.notified[0].summary, QStringLiteral("Reminder"));
  EXPECT_TRUE(server.notified[0].body.contains(QStringLiteral("Order impression trays")));

  server.click(server.notified[0].id);
  EXPECT_TRUE(app.waitForRoute(QStringLiteral("/reminders")))
      << app.location().toStdString() << AppHarness::logLines(QString()).join(QLatin1Char('\n')).toStdString();

  timers->advance(1h);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return server.notified.size() == 2; }));

  // Signing out takes back the one on show (the clicked one is gone already) and drops the later alarm.
  runTask(app.registry().get<BackendClient>().auth().signOut(), 30s);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !server.closed.empty(); }))
      << AppHarness::logLines(QStringLiteral("Auth")).join(QLatin1Char('\n')).toStdString()
      << AppHarness::logLines(QStringLiteral("Notif")).join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(server.closed, std::vector<uint>{server.notified[1].id});
  timers->advance(3h);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.notified.size(), 2u);
}

// A reminder that falls due while a patient holds the check-in tablet shows
// nothing of itself over the kiosk; it rings once staff take the device back.
TEST_F(RemindersRingTest, AReminderDueInPatientModeRingsOnlyAfterPatientModeEnds) {
  ASSERT_NO_FATAL_FAILURE(pull({remindersRowOf(app.demoClinicId(), QStringLiteral("rem-kiosk"),
                                               QStringLiteral("Call Mrs Karimi back"), start.add(1h))}));

  ASSERT_TRUE(app.setExitCode(QStringLiteral("246810")));
  ASSERT_TRUE(app.go(QStringLiteral("/interview-check-in")));
  SelfCheckInPage* tablet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (tablet = app.pageAs<SelfCheckInPage>()) != nullptr; }));
  ASSERT_TRUE(app.registry().get<PatientModeState>().active());
  RecordingNotificationServer& server = bus.server();
  DesktopNotifier& notifier = app.registry().get<DesktopNotifier>();
  const QList<int> armed = runTask(notifier.pendingIds());
  ASSERT_EQ(armed.size(), 1);
  timers->advance(2h);
  EXPECT_TRUE(waitForAppWorkBack(app.registry()));
  // Fallen due, and still waiting to be shown: nothing went to the desktop.
  EXPECT_EQ(runTask(notifier.pendingIds()), armed) << "nothing over the kiosk";
  EXPECT_TRUE(server.notified.empty());

  tablet->scope()->release();
  ASSERT_FALSE(app.registry().get<PatientModeState>().active());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return server.notified.size() == 1; }));
  EXPECT_TRUE(runTask(notifier.pendingIds()).isEmpty());
  EXPECT_TRUE(server.notified[0].body.contains(QStringLiteral("Call Mrs Karimi back")));
}

// The member's clinic changes while the session runs: the old clinic's data
// is wiped from the device, and with it go its alarms and the notification
// on show, before the session starts again for the new clinic.
TEST_F(RemindersRingTest, WipingTheOldClinicsDataCancelsItsAlarms) {
  const QString oldClinic = app.demoClinicId();
  ASSERT_NO_FATAL_FAILURE(
      pull({remindersRowOf(oldClinic, QStringLiteral("rem-due"), QStringLiteral("Sterilise the kits"), start.add(1h)),
            remindersRowOf(oldClinic, QStringLiteral("rem-armed"), QStringLiteral("Call the lab"), start.add(4h))}));
  RecordingNotificationServer& server = bus.server();
  timers->advance(1h);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return server.notified.size() == 1; }));
  EXPECT_TRUE(server.closed.empty());

  // The account moves to another clinic on the server; the session learns it.
  ClinicSession& session = app.registry().get<ClinicSession>();
  const QString userId = session.userId.value_or(QString());
  ASSERT_FALSE(userId.isEmpty());
  const auto other = app.backend().seedClinic(QStringLiteral("Cedar Dental"), QStringLiteral("owner-b@clinic.test"),
                                              QStringLiteral("owner-b-pass"));
  Json profile = *app.backend().row(QStringLiteral("profiles"), userId);
  profile["clinic_id"] = other.clinicId;
  app.backend().putRow(QStringLiteral("profiles"), profile);
  app.backend().putRow(QStringLiteral("clinic_members"), Json{{"id", "moved-member"},
                                                              {"clinic_id", other.clinicId},
                                                              {"user_id", userId},
                                                              {"role", "dentist"},
                                                              {"status", "active"},
                                                              {"capabilities", Json::object()},
                                                              {"updated_at", "2030-01-01T00:00:00.000Z"},
                                                              {"deleted", false}});
  runTask(session.load(), 30s);
  ASSERT_EQ(session.clinicId, other.clinicId);
  SessionServices& services = app.registry().get<SessionServices>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return services.sessionClinic() == other.clinicId && !services.isStarting();
  })) << AppHarness::logLines(QStringLiteral("Session")).join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(AppHarness::logLines(QStringLiteral("wiped local data of ") + oldClinic).size(), 1);
  EXPECT_EQ(server.closed, std::vector<uint>{server.notified[0].id});
  timers->advance(4h);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.notified.size(), 1u);
}

}  // namespace
}  // namespace qiv::test
