#include "app/notifications/dbus_notification_presenter.h"

#include "core/utils/app_logger.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

namespace qiv {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage callOf(const QString& method) {
  return QDBusMessage::createMethodCall(DbusNotificationPresenter::kService, DbusNotificationPresenter::kPath,
                                        kInterface, method);
}

// The reply, or a thrown error naming the D-Bus failure.
QDBusMessage checked(const QDBusMessage& reply, const char* method) {
  if (reply.type() != QDBusMessage::ReplyMessage)
    throw std::runtime_error(std::string(method) + ": " + reply.errorMessage().toStdString());
  return reply;
}

}  // namespace

DbusNotificationPresenter::DbusNotificationPresenter(QDBusConnection bus, QObject* parent)
    : NotificationPresenter(parent), bus_(std::move(bus)) {}

QCoro::Task<bool> DbusNotificationPresenter::initialize() {
  QPointer<DbusNotificationPresenter> self(this);
  if (started_) co_return true;
  if (!bus_.isConnected()) co_return false;
  const int limit = int(kAnswerLimit.count());
  const QDBusMessage info = co_await bus_.asyncCall(callOf(QStringLiteral("GetServerInformation")), limit);
  if (!self || info.type() != QDBusMessage::ReplyMessage) co_return false;
  const QDBusMessage caps = co_await bus_.asyncCall(callOf(QStringLiteral("GetCapabilities")), limit);
  if (!self) co_return false;
  if (caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty())
    bodyMarkup_ = caps.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
  // The signals come from whichever connection holds the name: listen by path and interface.
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
  started_ = true;
  co_return true;
}

QCoro::Task<> DbusNotificationPresenter::show(DesktopNotification notification) {
  QPointer<DbusNotificationPresenter> self(this);
  if (!started_) co_return;
  QString body = notification.body.value_or(QString());
  if (bodyMarkup_) body = body.toHtmlEscaped().replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  QDBusMessage call = callOf(QStringLiteral("Notify"));
  const uint replaces = serverIdOf_.value(notification.id, 0);
  call << QStringLiteral("Qiv") << replaces << QString() << notification.title << body
       << QStringList{QStringLiteral("default"), notification.title} << QVariantMap() << int(-1);
  const int id = notification.id;
  ++showing_[id];
  const QDBusMessage reply = co_await bus_.asyncCall(call, int(kAnswerLimit.count()));
  if (!self) co_return;
  if (--showing_[id] == 0) showing_.remove(id);
  const bool takenBack = closedWhileShowing_.remove(id);
  checked(reply, "Notify");
  if (reply.arguments().isEmpty()) co_return;
  const uint serverId = reply.arguments().constFirst().toUInt();
  if (replaces != 0 && replaces != serverId) byServerId_.remove(replaces);
  byServerId_.insert(serverId, Shown{id, notification.payload});
  serverIdOf_.insert(id, serverId);
  // Taken back while it was on its way: it goes as soon as it has an id.
  if (takenBack) co_await close(id);
}

QCoro::Task<> DbusNotificationPresenter::close(int id) {
  if (showing_.contains(id)) closedWhileShowing_.insert(id);
  if (!started_ || !serverIdOf_.contains(id)) co_return;
  const uint serverId = serverIdOf_.take(id);
  byServerId_.remove(serverId);
  QDBusMessage call = callOf(QStringLiteral("CloseNotification"));
  call << serverId;
  checked(co_await bus_.asyncCall(call, int(kAnswerLimit.count())), "CloseNotification");
}

QCoro::Task<> DbusNotificationPresenter::closeAll() {
  QPointer<DbusNotificationPresenter> self(this);
  for (auto it = showing_.cbegin(); it != showing_.cend(); ++it) closedWhileShowing_.insert(it.key());
  const QList<int> ids = serverIdOf_.keys();
  for (int id : ids) {
    if (!self) co_return;
    co_await close(id);
  }
}

void DbusNotificationPresenter::onActionInvoked(uint serverId, const QString& action) {
  // Only a notification this process put up, and only its click: an id the
  // service gave someone else, or an action the app never offered, is not a tap.
  if (action != u"default") return;
  const auto it = byServerId_.constFind(serverId);
  if (it == byServerId_.constEnd() || !it->payload) return;
  Q_EMIT tapped(*it->payload);
}

void DbusNotificationPresenter::onClosed(uint serverId, uint) {
  const auto it = byServerId_.find(serverId);
  if (it == byServerId_.end()) return;
  // A click closes the notification too; ActionInvoked came first.
  serverIdOf_.remove(it->id);
  byServerId_.erase(it);
}

}  // namespace qiv
