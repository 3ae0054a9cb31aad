#pragma once

// A session bus of the tests' own (a dbus-daemon started for the test) with a
// desktop notification service of the tests' own on it: it records what the
// app asks (Notify, CloseNotification) and clicks a notification when told.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace qiv::test {

class RecordingNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notified {
    uint id = 0;
    QString appName;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
  };

  QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
  std::vector<Notified> notified;
  std::vector<uint> closed;

 public Q_SLOTS:
  uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout);
  void CloseNotification(uint id);
  QStringList GetCapabilities();
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

 Q_SIGNALS:
  void ActionInvoked(uint id, const QString& actionKey);
  void NotificationClosed(uint id, uint reason);

 public:
  // A click on the notification, as the desktop reports it.
  void click(uint id, const QString& action = QStringLiteral("default"));

 private:
  uint next_ = 100;
};

class TestNotificationBus {
 public:
  // Starts the bus; `withServer` false leaves the service off it.
  explicit TestNotificationBus(bool withServer = true);
  ~TestNotificationBus();

  bool ok() const { return ok_; }
  QString address() const { return address_; }
  // A new connection of the app's side to the bus.
  QDBusConnection appConnection(const QString& name);
  RecordingNotificationServer& server() { return *server_; }

 private:
  QProcess daemon_;
  QString address_;
  bool ok_ = false;
  QStringList connections_;
  std::unique_ptr<RecordingNotificationServer> server_;
};

}  // namespace qiv::test
