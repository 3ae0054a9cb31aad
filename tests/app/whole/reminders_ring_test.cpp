#include "app/notifications/dbus_notification_presenter.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/utils/clock.h"
#include "core/utils/sync_date.h"
#include "data/notifications/alarm_notifier.h"
#include "data/notifications/notification_service.h"
#include "data/sync/sync_engine.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/notifications/test_notification_bus.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>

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

// Signed in through the app's own wiring, with the tests' notification
// service on a bus of their own and the alarms on a virtual clock: a
// reminder pulled from another device rings at its time, its click opens
// the clinic's reminders, and signing out takes everything back.
TEST(RemindersRingTest, APulledReminderRingsAtItsTimeOpensItsPageAndSigningOutCancelsIt) {
  TestNotificationBus bus;
  ASSERT_TRUE(bus.ok());
  const DateTime start = Clock::now();
  auto timers = std::make_shared<VirtualTimers>(start);
  AppHarness app;
  app.overrides = [&bus, timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<DesktopNotifier>([&bus, timers] {
      std::vector<std::unique_ptr<NotificationPresenter>> presenters;
      presenters.push_back(std::make_unique<DbusNotificationPresenter>(bus.appConnection(QStringLiteral("qiv-app"))));
      return std::make_unique<AlarmNotifier>(std::move(presenters), timers);
    });
  };
  ASSERT_TRUE(app.start());
  EXPECT_TRUE(app.registry().get<NotificationService>().ready());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());

  const QString clinic = app.demoClinicId();
  app.backend().putRow(
      QStringLiteral("reminders"),
      remindersRowOf(clinic, QStringLiteral("rem-ring"), QStringLiteral("Order impression trays"), start.add(2h)));
  app.backend().putRow(
      QStringLiteral("reminders"),
      remindersRowOf(clinic, QStringLiteral("rem-shown"), QStringLiteral("Check the autoclave"), start.add(3h)));
  app.backend().putRow(QStringLiteral("reminders"), remindersRowOf(clinic, QStringLiteral("rem-later"),
                                                                   QStringLiteral("Call the lab"), start.add(5h)));
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return timers->activeTimers() >= 2; }));  // the minute check and the next alarm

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

}  // namespace
}  // namespace qiv::test
