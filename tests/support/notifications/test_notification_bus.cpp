/*
 * Runs a private dbus-daemon and, when asked, registers a recording notification service on it.
 * The constructor goes through process, address, connection and registration in turn, and any step
 * that fails leaves ok() false. The service and the app's side use separate named connections to
 * the one address, and the destructor closes them before it ends the daemon.
 */
#include "support/notifications/test_notification_bus.h"
#include "support/test_time.h"

#include <QDBusConnectionInterface>

namespace qiv::test {

namespace {
// Qt keeps connections by name for the whole process. The destructor disconnects this one, so that
// the next bus can use the name for its own daemon.
const QString kServerConnection = QStringLiteral("qiv-test-notification-server");
}  // namespace

uint RecordingNotificationServer::Notify(const QString& appName, uint replacesId, const QString&,
                                         const QString& summary, const QString& body, const QStringList& actions,
                                         const QVariantMap&, int) {
  // A replacement keeps the id it replaces, and a new notification counts up from 100. Both are
  // appended to notified, so an update adds an entry and leaves the earlier one standing.
  const uint id = replacesId != 0 ? replacesId : next_++;
  notified.push_back({id, appName, replacesId, summary, body, actions});
  return id;
}

void RecordingNotificationServer::CloseNotification(uint id) {
  closed.push_back(id);
  // Reason 3 marks a close the app asked for; click() sends 2, a dismissal by the user.
  Q_EMIT NotificationClosed(id, 3);
}

QStringList RecordingNotificationServer::GetCapabilities() { return capabilities; }

QString RecordingNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
  vendor = QStringLiteral("tests");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  return QStringLiteral("recording-notifications");
}

void RecordingNotificationServer::click(uint id, const QString& action) {
  Q_EMIT ActionInvoked(id, action);
  // A click on the notification itself dismisses it.
  if (action == u"default") Q_EMIT NotificationClosed(id, 2);
}

TestNotificationBus::TestNotificationBus(bool withServer) {
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  // Without a fork the daemon stays the child that QProcess holds, so terminate() and kill() reach
  // it. The address goes to descriptor 1, the output read below.
  daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  daemon_.start();
  if (!daemon_.waitForStarted(safetyNetMs(10000))) return;
  // The daemon prints its address once it listens.
  while (!daemon_.canReadLine())
    if (!daemon_.waitForReadyRead(safetyNetMs(10000))) return;
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  if (address_.isEmpty()) return;
  if (!withServer) {
    ok_ = true;
    return;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(address_, kServerConnection);
  connections_.append(kServerConnection);
  if (!bus.isConnected()) return;
  server_ = std::make_unique<RecordingNotificationServer>();
  // The object is exported before the service name is claimed, so whoever sees the name appear can
  // already call it.
  ok_ = bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server_.get(),
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

TestNotificationBus::~TestNotificationBus() {
  for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
  server_.reset();
  daemon_.terminate();
  // The daemon gets five seconds, as scaled by safetyNetMs, to end by itself before it is killed;
  // the second wait collects the killed process.
  if (!daemon_.waitForFinished(safetyNetMs(5000))) daemon_.kill();
  daemon_.waitForFinished(safetyNetMs(5000));
}

QDBusConnection TestNotificationBus::appConnection(const QString& name) {
  connections_.append(name);
  return QDBusConnection::connectToBus(address_, name);
}

}  // namespace qiv::test
