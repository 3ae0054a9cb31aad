// The support inbox through the app's own wiring, on the local backend: a
// ticket opened while the server is away waits to be sent, reaches the
// clinic's backend once it is back (without its diagnostics staying on the
// device), the support desk numbers it and answers, and the reply comes back
// unread, announced on the desktop once, counted on the rail's feed, and
// read once the thread is marked seen.

#include "app/notifications/dbus_notification_presenter.h"
#include "core/di/service_registry.h"
#include "data/notifications/alarm_notifier.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/support/support_repository.h"
#include "presentation/features/navigation/shell_seams.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/backend/support_desk.h"
#include "support/notifications/test_notification_bus.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

TEST(WholeAppSupportInbox, ATicketOpenedOfflineIsSentAndTheDesksReplyArrivesUnreadOnce) {
  TestNotificationBus bus;
  ASSERT_TRUE(bus.ok());
  AppHarness app;
  app.overrides = [&bus](ServiceRegistry& registry) {
    registry.registerLazySingleton<DesktopNotifier>([&bus] {
      std::vector<std::unique_ptr<NotificationPresenter>> presenters;
      presenters.push_back(std::make_unique<DbusNotificationPresenter>(bus.appConnection(QStringLiteral("qiv-app"))));
      return std::make_unique<AlarmNotifier>(std::move(presenters), std::make_shared<QtSyncTimers>());
    });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  SupportRepository& store = app.registry().get<SupportRepository>();
  SupportUnreadFeed& unread = app.registry().get<SupportUnreadFeed>();
  auto threads = store.watchThreads();

  app.stopBackend();
  const SupportTicket opened = runTask(store.openTicket({QStringLiteral("support/shot-1.png")}, Json{{"v", 1}},
                                                        SupportKind::problem, QStringLiteral("The printer stops")));
  ASSERT_TRUE(waitUntil([&] {
    return threads->value() && threads->value()->size() == 1 && supportWaitingToSend(threads->value()->front());
  }));
  EXPECT_EQ(threads->value()->front().ticket.id, opened.id);
  EXPECT_FALSE(threads->value()->front().ticket.number);

  ASSERT_TRUE(app.startBackend());
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  const auto firstMessageSent = [&] {
    for (const Json& m : app.backend().rows(QStringLiteral("support_messages")))
      if (m.value("ticket_id", std::string()) == opened.id.toStdString()) return m;
    return Json();
  };
  // The ticket and its first message are separate rows: either may reach the server first.
  ASSERT_TRUE(waitUntil([&] {
    return app.backend().row(QStringLiteral("support_tickets"), opened.id).has_value() && !firstMessageSent().is_null();
  })) << AppHarness::logLines(QStringLiteral("support")).join(u'\n').toStdString();
  const Json sent = *app.backend().row(QStringLiteral("support_tickets"), opened.id);
  EXPECT_EQ(sent.value("title", std::string()), "The printer stops");
  EXPECT_EQ(sent.value("status", std::string()), "new") << "the desk numbers and opens it";
  ASSERT_TRUE(sent.value("number", Json()).is_number());
  const int number = sent["number"].get<int>();
  EXPECT_EQ(firstMessageSent().value("attachments", Json()), Json::parse(R"(["support/shot-1.png"])"));
  ASSERT_TRUE(waitUntil([&] { return threads->value() && !supportWaitingToSend(threads->value()->front()); }));
  EXPECT_EQ(unread.count(), 0);

  // The support desk takes the ticket and answers, through the backend's operator routes.
  SupportDesk desk(app.backend());
  desk.move(opened.id, Json{{"assignee_name", "Sara"}});
  desk.answer(opened.id, QStringLiteral("Please restart the printer and try again."), QStringLiteral("Sara"));
  // The second pull starts after the answer, whatever sync was under way.
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  ASSERT_TRUE(waitUntil([&] {
    if (!threads->value() || threads->value()->isEmpty()) return false;
    const SupportThread& t = threads->value()->front();
    return t.ticket.number == number && t.messages.size() == 2 && t.ticket.status == SupportStatus::waiting;
  }));
  const SupportThread thread = threads->value()->front();
  EXPECT_EQ(thread.ticket.status, SupportStatus::waiting);
  EXPECT_EQ(supportTicketLabel(thread.ticket.number), QStringLiteral("T-%1").arg(number));
  EXPECT_TRUE(supportThreadUnread(thread));
  ASSERT_TRUE(waitUntil([&] { return unread.count() == 1; }));
  // Announced on the desktop once, its tap opening the thread.
  ASSERT_TRUE(waitUntil([&] { return bus.server().notified.size() == 1; }));
  EXPECT_EQ(bus.server().notified[0].summary, u"Qiv support replied");
  EXPECT_TRUE(bus.server().notified[0].body.startsWith(QStringLiteral("T-%1 · ").arg(number)))
      << bus.server().notified[0].body.toStdString();
  EXPECT_TRUE(bus.server().notified[0].body.contains(u"Please restart the printer"));

  // Pulled again, the reply is not new again; marked seen, it is read.
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  EXPECT_EQ(unread.count(), 1);
  EXPECT_EQ(bus.server().notified.size(), 1u);
  runTask(store.markSeen(opened.id));
  ASSERT_TRUE(waitUntil([&] { return unread.count() == 0; }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
