#include "app/notifications/dbus_notification_presenter.h"

#include "support/backend/run_task.h"
#include "support/notifications/test_notification_bus.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

DesktopNotification note(int id, const QString& body, const QString& payload) {
  return {id, QStringLiteral("Recall due"), body, payload};
}

TEST(DbusNotificationPresenterTest, NotifiesAsQivAndOnlyItsOwnClicksAreTaps) {
  TestNotificationBus bus;
  ASSERT_TRUE(bus.ok());
  DbusNotificationPresenter presenter(bus.appConnection(QStringLiteral("app-a")));
  ASSERT_TRUE(runTask(presenter.initialize()));
  EXPECT_FALSE(presenter.bodyMarkup());
  QStringList taps;
  QObject::connect(&presenter, &NotificationPresenter::tapped, [&taps](const QString& p) { taps.append(p); });

  runTask(presenter.show(note(7, QStringLiteral("Sara <b>"), QStringLiteral("/patients/p1/reminders"))));
  RecordingNotificationServer& server = bus.server();
  ASSERT_EQ(server.notified.size(), 1u);
  const auto& sent = server.notified[0];
  EXPECT_EQ(sent.appName, QStringLiteral("Qiv"));
  EXPECT_EQ(sent.summary, QStringLiteral("Recall due"));
  EXPECT_EQ(sent.body, QStringLiteral("Sara <b>"));  // no markup on this server: sent as it is
  ASSERT_FALSE(sent.actions.isEmpty());
  EXPECT_EQ(sent.actions[0], QStringLiteral("default"));

  // Another program's notification, and an action the app never offered, are no taps.
  server.click(sent.id + 1000);
  server.click(sent.id, QStringLiteral("snooze"));
  // The bus delivers in order: once the real click arrived, the two before it were heard and dropped.
  server.click(sent.id);
  ASSERT_TRUE(waitUntil([&] { return !taps.isEmpty(); }));
  EXPECT_EQ(taps, QStringList{QStringLiteral("/patients/p1/reminders")});

  // Shown again under the same app id: the service replaces it; closing names the service's id.
  runTask(presenter.show(note(8, QString(), QStringLiteral("/reminders"))));
  runTask(presenter.show(note(8, QStringLiteral("later"), QStringLiteral("/reminders"))));
  ASSERT_EQ(server.notified.size(), 3u);
  EXPECT_EQ(server.notified[2].replaces, server.notified[1].id);
  runTask(presenter.close(8));
  EXPECT_EQ(server.closed, std::vector<uint>{server.notified[1].id});
  runTask(presenter.close(8));  // gone already: nothing asked
  EXPECT_EQ(server.closed.size(), 1u);

  // Taken back while the service had not answered yet: closed as soon as it has its id.
  auto showing = presenter.show(note(9, QStringLiteral("soon gone"), QStringLiteral("/reminders")));
  runTask(presenter.closeAll());
  runTask(std::move(showing));
  ASSERT_EQ(server.notified.size(), 4u);
  EXPECT_EQ(server.closed.back(), server.notified[3].id);
}

TEST(DbusNotificationPresenterTest, MarkupIsEscapedWhereTheServiceReadsIt) {
  TestNotificationBus bus;
  ASSERT_TRUE(bus.ok());
  bus.server().capabilities.append(QStringLiteral("body-markup"));
  DbusNotificationPresenter presenter(bus.appConnection(QStringLiteral("app-b")));
  ASSERT_TRUE(runTask(presenter.initialize()));
  EXPECT_TRUE(presenter.bodyMarkup());
  runTask(presenter.show(note(1, QStringLiteral("Tom & Jerry <i>\"x\""), QStringLiteral("/alerts"))));
  EXPECT_EQ(bus.server().notified.at(0).body, QStringLiteral("Tom &amp; Jerry &lt;i&gt;\"x\""));
}

TEST(DbusNotificationPresenterTest, NoServiceOnTheBusMeansNotThere) {
  TestNotificationBus bus(false);
  ASSERT_TRUE(bus.ok());
  DbusNotificationPresenter presenter(bus.appConnection(QStringLiteral("app-c")));
  EXPECT_FALSE(runTask(presenter.initialize()));
  DbusNotificationPresenter unconnected(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("app-d")));
  EXPECT_FALSE(runTask(unconnected.initialize()));
  QDBusConnection::disconnectFromBus(QStringLiteral("app-d"));
}

}  // namespace
}  // namespace qiv::test
