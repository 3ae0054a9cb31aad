#include "local_backend/standin_http.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace qiv::local_backend {

QString StandInRequest::queryValue(const QString& key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return {};
}

namespace {

QString percentDecode(const QByteArray& text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text)); }

QByteArray reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

}  // namespace

StandInHttpServer::StandInHttpServer(Handler handler, QObject* parent)
    : QObject(parent),
      handler_(std::move(handler)),
      server_(nullptr),
      webSockets_(new QWebSocketServer(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode, this)) {
  connect(webSockets_, &QWebSocketServer::newConnection, this, [this] {
    while (webSockets_->hasPendingConnections()) Q_EMIT webSocketConnected(webSockets_->nextPendingConnection());
  });
}

StandInHttpServer::~StandInHttpServer() { close(); }

bool StandInHttpServer::listen(quint16 port, std::optional<QSslConfiguration> tls) {
  if (!server_) {
    if (tls) {
      auto* secure = new QSslServer(this);
      secure->setSslConfiguration(*tls);
      server_ = secure;
    } else {
      server_ = new QTcpServer(this);
    }
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &StandInHttpServer::onConnection);
  }
  return server_->listen(QHostAddress::LocalHost, port);
}

void StandInHttpServer::close() {
  if (!server_) return;
  server_->close();
  for (QTcpSocket* socket : server_->findChildren<QTcpSocket*>()) socket->abort();
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
}

quint16 StandInHttpServer::port() const { return server_ ? server_->serverPort() : 0; }

namespace {

// A client that writes a request's headers and body apart waits for the
// acknowledgement of the headers before the body goes (Nagle); the kernel
// would hold that acknowledgement back for up to 40 ms. Quick
// acknowledgement lapses after use, so it is asked for at every read.
void acknowledgeAtOnce(QTcpSocket* socket) {
#ifdef Q_OS_LINUX
  const int one = 1;
  if (const qintptr fd = socket->socketDescriptor(); fd >= 0)
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
  Q_UNUSED(socket);
#endif
}

}  // namespace

void StandInHttpServer::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void StandInHttpServer::onReadable(QTcpSocket* socket) {
  acknowledgeAtOnce(socket);
  if (socket->property("busy").toBool()) return;  // an answer is pending; later requests wait
  const QByteArray buffered = socket->peek(socket->bytesAvailable());
  const int headerEnd = buffered.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;
  const QList<QByteArray> lines = buffered.left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() < 3) {
    socket->abort();
    return;
  }
  StandInRequest request;
  request.method = requestLine[0];
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const int colon = line.indexOf(':');
    if (colon > 0) request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  if (request.header("upgrade").toLower() == "websocket") {
    // The websocket server reads the upgrade request itself.
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(nullptr);
    webSockets_->handleConnection(socket);
    return;
  }
  const qint64 length = request.header("content-length").toLongLong();
  if (buffered.size() < headerEnd + 4 + length) return;
  socket->read(headerEnd + 4);
  request.body = socket->read(length);

  const QByteArray target = requestLine[1];
  const int question = target.indexOf('?');
  request.path = percentDecode(question < 0 ? target : target.left(question));
  if (question >= 0) {
    for (const QByteArray& pair : target.mid(question + 1).split('&')) {
      if (pair.isEmpty()) continue;
      const int eq = pair.indexOf('=');
      // '+' is a literal plus here, as the REST interface reads it.
      request.query.append(
          {percentDecode(eq < 0 ? pair : pair.left(eq)), percentDecode(eq < 0 ? QByteArray() : pair.mid(eq + 1))});
    }
  }
  const bool head = request.method == "HEAD";
  socket->setProperty("busy", true);
  QPointer<QTcpSocket> guard(socket);
  auto send = [this, guard, head](StandInResponse response) {
    if (!guard) return;
    if (response.drop) {
      guard->abort();
      return;
    }
    if (response.noReply) return;
    auto write = [this, guard, head, response] {
      if (!guard) return;
      QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
      bool hasType = false;
      for (const auto& [k, v] : response.headers) {
        out += k + ": " + v + "\r\n";
        hasType = hasType || k.toLower() == "content-type";
      }
      if (!hasType && !response.body.isEmpty()) out += "Content-Type: application/json; charset=utf-8\r\n";
      out += "Content-Length: " + QByteArray::number(head ? 0 : response.body.size()) + "\r\n";
      out += "Connection: keep-alive\r\n\r\n";
      if (!head) out += response.body;
      guard->write(out);
      guard->setProperty("busy", false);
      if (guard->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this, guard] {
          if (guard) onReadable(guard);
        });
    };
    if (response.delayMs > 0) QTimer::singleShot(response.delayMs, this, write);
    else write();
  };
  handler_(request, send);
}

}  // namespace qiv::local_backend
