#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QSslConfiguration;
class QWebSocket;

namespace qiv {

class RealtimeClient;

enum class RealtimeChannelStatus { subscribed, channelError, timedOut, closed };
QString realtimeChannelStatusName(RealtimeChannelStatus status);  // "SUBSCRIBED", ...

// What a channel listens to. A broadcast channel of the clinic is private;
// table change streams name one entry per table.
struct RealtimeChannelConfig {
  bool broadcastAck = false;
  bool broadcastSelf = false;
  QString presenceKey;
  bool isPrivate = false;
  struct TableChange {
    QString event = QStringLiteral("*");
    QString schema = QStringLiteral("public");
    QString table;
    QString filter;  // empty: every row
  };
  QList<TableChange> tableChanges;

  Json toJson() const;
};

// One channel of the realtime connection. It reports its subscription once
// per join (subscribed, channel error, timed out, closed); a channel that
// failed stays failed: the owner builds a new one.
class RealtimeChannel : public QObject {
  Q_OBJECT
 public:
  const QString& topic() const { return topic_; }  // "realtime:clinic:<id>"
  const QString& name() const { return name_; }    // "clinic:<id>"
  bool isJoined() const { return joined_; }
  // Sends the join; the answer arrives as statusChanged.
  void subscribe();

 Q_SIGNALS:
  void statusChanged(qiv::RealtimeChannelStatus status, const QString& detail);
  // The broadcast payload: {"type":"broadcast","event":...,"payload":{...}}.
  void broadcastReceived(const qiv::Json& message);
  // The change of a table change stream: {"table","type","record","old_record",...}.
  void tableChangeReceived(const qiv::Json& change);

 private:
  friend class RealtimeClient;
  RealtimeChannel(RealtimeClient* client, QString name, RealtimeChannelConfig config);
  void sendJoin();
  void handle(const QString& event, const Json& payload, const QString& ref);
  void finish(RealtimeChannelStatus status, const QString& detail);

  RealtimeClient* client_;
  QString name_;
  QString topic_;
  RealtimeChannelConfig config_;
  QString joinRef_;
  bool joined_ = false;
  bool joining_ = false;
  bool finished_ = false;
  QTimer joinTimer_;
};

// The websocket connection to the backend's realtime service (Phoenix
// protocol, version 1.0.0 JSON frames). Connects when a channel first joins,
// keeps the socket alive with heartbeats on the "phoenix" topic, and hands a
// refreshed access token to every joined channel. A lost socket or a missed
// heartbeat fails every channel; nothing reconnects on its own.
class RealtimeClient : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QUrl url;  // ws(s)://.../realtime/v1/websocket?apikey=...&vsn=1.0.0
    std::chrono::milliseconds heartbeat{25000};
    std::chrono::milliseconds joinTimeout{10000};
  };
  explicit RealtimeClient(Options options, QObject* parent = nullptr);
  ~RealtimeClient() override;

  // The token sent with joins and, when it changes, to joined channels.
  void setAuth(const QString& accessToken);
  // TLS settings of the socket (used from the next connection on).
  void setSslConfiguration(const QSslConfiguration& configuration);
  const QString& accessToken() const { return accessToken_; }

  // A new channel for "clinic:<id>" or "db-changes-<n>"; owned by the client
  // until removeChannel.
  RealtimeChannel* channel(const QString& name, RealtimeChannelConfig config);
  // Leaves the channel and deletes it; never fails.
  void removeChannel(RealtimeChannel* channel);
  QList<RealtimeChannel*> channels() const;
  bool isConnected() const;
  // Closes the socket; every channel reports closed.
  void disconnectSocket();

 Q_SIGNALS:
  void socketStateChanged(bool connected);

 private:
  friend class RealtimeChannel;
  QString push(const QString& topic, const QString& event, const Json& payload, const QString& joinRef = {});
  void ensureConnected();
  QCoro::Task<> openOnceTrusted();
  void openSocket();
  void onText(const QString& text);
  void onSocketLost(const QString& why);
  void heartbeat();

  Options options_;
  std::unique_ptr<QWebSocket> socket_;
  // The socket is asked for and waits for the app's trust before it is made.
  bool awaitingTrust_ = false;
  bool open_ = false;
  QList<QString> pendingFrames_;
  QList<QPointer<RealtimeChannel>> channels_;
  QString accessToken_;
  qint64 nextRef_ = 1;
  QString pendingHeartbeat_;
  QTimer heartbeatTimer_;
  // Held apart: the header stays free of the TLS headers most of its includers never use.
  std::unique_ptr<QSslConfiguration> ssl_;
};

}  // namespace qiv
