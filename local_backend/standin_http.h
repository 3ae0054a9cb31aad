#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;
class QWebSocket;

namespace qiv::local_backend {

// One HTTP/1.1 request as the stand-in received it. The query keeps its
// pairs in order, percent-decoded exactly once.
struct StandInRequest {
  QByteArray method;
  QString path;  // percent-decoded
  QList<QPair<QString, QString>> query;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QString queryValue(const QString& key) const;
  QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct StandInResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // The fault injection's ways of not answering normally.
  bool drop = false;     // close the connection without an answer
  bool noReply = false;  // keep the connection and never answer
  int delayMs = 0;       // answer this much later
};

// A small HTTP/1.1 server on 127.0.0.1 (keep-alive, Content-Length bodies).
// Websocket upgrades are handed to a websocket server on the same port.
class StandInHttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const StandInRequest&, std::function<void(StandInResponse)> reply)>;
  explicit StandInHttpServer(Handler handler, QObject* parent = nullptr);
  ~StandInHttpServer() override;

  // With `tls`, the port speaks HTTPS (and wss) only.
  bool listen(quint16 port = 0, std::optional<QSslConfiguration> tls = std::nullopt);
  void close();
  quint16 port() const;
  QWebSocketServer* webSockets() const { return webSockets_; }

 Q_SIGNALS:
  // A websocket connection with the path and query of its upgrade request.
  void webSocketConnected(QWebSocket* socket);

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);

  Handler handler_;
  QTcpServer* server_;
  QWebSocketServer* webSockets_;
};

}  // namespace qiv::local_backend
