#include "local_backend/standin_http.h"

#include "core/utils/json.h"
#include "local_backend/standin_clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <vector>

namespace qiv::local_backend {

namespace {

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
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 507: return "Insufficient Storage";
    default: return "Status";
  }
}

}  // namespace

StandInHttpServer::StandInHttpServer(Handler handler, QObject* parent)
    : QObject(parent),
      handler_(std::move(handler)),
      spooler_(std::make_unique<StandInSpooler>(this)),
      server_(nullptr),
      webSockets_(new QWebSocketServer(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode, this)) {
  connect(webSockets_, &QWebSocketServer::newConnection, this, [this] {
    while (webSockets_->hasPendingConnections()) {
      QWebSocket* socket = webSockets_->nextPendingConnection();
      // A frame's length is checked as its header arrives, before its payload is held.
      socket->setMaxAllowedIncomingFrameSize(quint64(limits_.websocketMessageBytes));
      socket->setMaxAllowedIncomingMessageSize(quint64(limits_.websocketMessageBytes));
      Q_EMIT webSocketConnected(socket);
    }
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

// The descriptor a body may be read from past the socket's buffer: a plain
// TCP socket's (an encrypted one's bytes are the TLS layer's to read).
qintptr plainDescriptor(QTcpSocket* socket) {
  if (qobject_cast<QSslSocket*>(socket) || socket->state() != QAbstractSocket::ConnectedState) return -1;
  return socket->socketDescriptor();
}

}  // namespace

namespace {

// A connection's idle limit: a Qt timer, or a limit on the limits' manual clock.
class IdleLimit {
 public:
  IdleLimit(QObject* owner, const StandInLimits& limits, std::function<void()> fire)
      : clock_(limits.idleClock), ms_(limits.idleTimeoutMs), fire_(std::move(fire)) {
    if (clock_) return;
    timer_ = new QTimer(owner);
    timer_->setSingleShot(true);
    timer_->setInterval(ms_);
    QObject::connect(timer_, &QTimer::timeout, owner, [this] { fire_(); });
  }
  ~IdleLimit() {
    if (clock_) clock_->disarm(armed_);
  }
  IdleLimit(const IdleLimit&) = delete;
  IdleLimit& operator=(const IdleLimit&) = delete;

  void start() {
    if (!clock_) {
      timer_->start();
      return;
    }
    clock_->disarm(armed_);
    armed_ = clock_->arm(ms_, [this] {
      armed_ = 0;
      fire_();
    });
  }
  void stop() {
    if (!clock_) {
      timer_->stop();
      return;
    }
    clock_->disarm(std::exchange(armed_, 0));
  }

 private:
  std::shared_ptr<StandInManualClock> clock_;
  int ms_;
  std::function<void()> fire_;
  QTimer* timer_ = nullptr;
  quint64 armed_ = 0;
};

}  // namespace

// The reading state of one connection, which goes with its socket.
struct StandInHttpServer::Connection : QObject {
  Connection(QTcpSocket* s, const StandInLimits& limits, StandInSpooler* spooler,
             std::function<void(Connection*)> onReadable, std::function<void(Connection*)> onIdle)
      : QObject(s),
        socket(s),
        reader(limits, spooler,
               [self = QPointer<Connection>(this), onReadable] {
                 if (self) onReadable(self);
               }),
        idle(this, limits, [this, onIdle] { onIdle(this); }) {}
  ~Connection() override {
    if (sending) sending->cancel();
    releaseBody();
  }
  // The body's bytes held against the server's budgets go back to them.
  void releaseBody() {
    const qint64 length = std::exchange(held, 0);
    for (const auto& pool : heldPools) *pool -= length;
    heldPools.clear();
  }
  QTcpSocket* socket;
  StandInRequestReader reader;
  IdleLimit idle;
  bool busy = false;                               // an answer is pending; later requests wait in the socket
  bool closing = false;                            // refused: what still comes is read and dropped
  bool served = false;                             // a whole request came
  qint64 progressMark = 0;                         // the body's bytes read when the idle timer last started
  std::shared_ptr<StandInFileSource> sending;      // the answer's file still being sent
  qint64 held = 0;                                 // the body's length, held against the budgets
  std::vector<std::shared_ptr<qint64>> heldPools;  // the budgets it is held against
};

namespace {

// How long a refused connection is read on for its client to take the answer.
constexpr int kLingerMs = 2000;
// Room past the header budget in a socket's buffer, so that a head over
// budget is seen as such; a socket holds no more while its answer is pending.
constexpr qint64 kBufferSlack = 8 * 1024;
// What a socket takes in at a time while a body is read: a film's upload
// comes in a few turns of the event loop, each of which serves every other
// connection too, instead of one turn per head-sized piece.
constexpr qint64 kBodyBufferBytes = 1024 * 1024;
// What an answer's file may have waiting in a socket's buffer.
constexpr qint64 kSendAheadBytes = 512 * 1024;

// The answer has gone out: the client sees the end of it, and may still send.
void closeWriting(QTcpSocket* socket) {
#ifdef Q_OS_LINUX
  if (!qobject_cast<QSslSocket*>(socket) && socket->socketDescriptor() >= 0) {
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    return;
  }
#endif
  socket->disconnectFromHost();
}

}  // namespace

void StandInHttpServer::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    socket->setReadBufferSize(limits_.headerBytes + 4 + kBufferSlack);
    // An answer's last partial segment goes at once, not after the client's
    // (possibly delayed) acknowledgement of the ones before it.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto* connection = new Connection(
        socket, limits_, spooler_.get(), [this](Connection* c) { onReadable(c); },
        [this](Connection* c) { onIdle(c); });
    connect(socket, &QTcpSocket::readyRead, connection, [this, connection] {
      onReadable(connection);
      takeSpoolerWork();
    });
    connect(socket, &QTcpSocket::bytesWritten, connection, [this, connection] {
      if (connection->sending) sendFile(connection);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A body is held by its announced length before a byte of it is read, so
    // that what bodies underway may take in all is bounded by their heads: a
    // member's against the members' budget, a stranger's against its
    // address's share and the strangers' budget.
    connection->reader.setBodyHold([this, connection](qint64 length, bool member) {
      connection->heldPools.clear();
      if (member) {
        if (*heldBodies_ + length > limits_.bodyMemoryBytes) return 503;
        connection->heldPools.push_back(heldBodies_);
      } else {
        const QString peer = connection->socket->peerAddress().toString();
        std::shared_ptr<qint64>& share = strangerShares_[peer];
        if (!share) share = std::make_shared<qint64>(0);
        if (*share + length > limits_.strangerBodyBytesPerPeer || *strangerBodies_ + length > limits_.strangerBodyBytes)
          return 503;
        connection->heldPools = {share, strangerBodies_};
        // Addresses that hold nothing any more are let go of now and then.
        if (strangerShares_.size() > 1024)
          strangerShares_.removeIf(
              [](const auto& entry) { return *entry.value() == 0 && entry.value().use_count() == 1; });
      }
      for (const auto& pool : connection->heldPools) *pool += length;
      connection->held = length;
      return 0;
    });
    connection->idle.start();
    halfOpen_.append(connection);
    capHalfOpen(connection);
    if (!connection->closing && socket->bytesAvailable() > 0) onReadable(connection);
  }
}

void StandInHttpServer::capHalfOpen(const Connection* latest) {
  halfOpen_.removeIf([](const QPointer<Connection>& c) { return !c || c->served || c->closing; });
  // A request whose body is being read counts, so that an address cannot
  // hold more than its share by sending bodies slowly. Past a limit a
  // stranger's body goes first, then the connections still waiting for a
  // head (the newest last: it may be a member's), and a member's body never.
  const QHostAddress peer = latest->socket->peerAddress();
  qsizetype fromPeer = 0;
  qsizetype total = 0;
  for (const auto& c : halfOpen_) {
    ++total;
    fromPeer += c->socket->peerAddress() == peer ? 1 : 0;
  }
  const auto over = [&] { return total > limits_.halfOpenTotal || fromPeer > limits_.halfOpenPerPeer; };
  const auto closeIf = [&](const auto& closable) {
    for (qsizetype i = 0; i < halfOpen_.size() && over();) {
      Connection* c = halfOpen_[i];
      const bool samePeer = c->socket->peerAddress() == peer;
      // Within the total, only the address past its own limit gives up one.
      if (!closable(c) || (total <= limits_.halfOpenTotal && !samePeer)) {
        ++i;
        continue;
      }
      halfOpen_.removeAt(i);
      --total;
      if (samePeer) --fromPeer;
      c->closing = true;
      c->socket->abort();
    }
  };
  closeIf([](const Connection* c) { return c->reader.inBody() && !c->reader.memberBody(); });
  closeIf([latest](const Connection* c) { return !c->reader.inBody() && c != latest; });
  closeIf([latest](const Connection* c) { return c == latest; });
}

int StandInHttpServer::awaiting(bool underwayOnly) const {
  int count = 0;
  for (const auto& c : halfOpen_)
    if (c && !c->served && !c->closing && (!underwayOnly || c->reader.midRequest(*c->socket))) ++count;
  return count;
}

void StandInHttpServer::onReadable(Connection* connection) {
  QTcpSocket* socket = connection->socket;
  if (connection->closing) {
    socket->readAll();
    return;
  }
  acknowledgeAtOnce(socket);
  if (connection->busy) return;
  const StandInRequestReader::Step step = connection->reader.read(*socket, plainDescriptor(socket));
  // Only a body's progress restarts the idle timer: a head, or bytes that
  // trickle in, must come within the time the timer gave at the start.
  if (const qint64 read = connection->reader.bodyReceived();
      read - connection->progressMark >= limits_.bodyProgressBytes) {
    connection->progressMark = read;
    connection->idle.start();
  }
  if (step != StandInRequestReader::Step::refused && connection->reader.takeContinue())
    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
  const qint64 buffer = connection->reader.inBody() ? kBodyBufferBytes : limits_.headerBytes + 4 + kBufferSlack;
  if (step != StandInRequestReader::Step::upgrade && socket->readBufferSize() != buffer)
    socket->setReadBufferSize(buffer);
  switch (step) {
    case StandInRequestReader::Step::needMore: return;
    case StandInRequestReader::Step::refused:
      refuse(connection, connection->reader.refusalStatus(), connection->reader.refusalReason());
      return;
    case StandInRequestReader::Step::upgrade:
      connection->served = true;
      // The websocket server reads the upgrade request itself.
      disconnect(socket, nullptr, this, nullptr);
      disconnect(socket, nullptr, connection, nullptr);
      connection->idle.stop();
      connection->deleteLater();
      // The websocket server keeps a socket whose handshake has not come yet
      // without owning it: one still waiting when the server closes (a
      // client's realtime connect as the backend stops) was left to the
      // process's end. Held by the websocket server, it goes with it; a
      // finished handshake hands it on to its websocket.
      socket->setParent(webSockets_);
      socket->setReadBufferSize(0);
      webSockets_->handleConnection(socket);
      return;
    case StandInRequestReader::Step::request: break;
  }

  StandInRequest request = connection->reader.takeRequest();
  // Where the request came from, under a name no header of a client can have.
  request.headers.insert(QByteArrayLiteral(":peer"), socket->peerAddress().toString().toLatin1());
  const bool head = request.method == "HEAD";
  connection->served = true;
  connection->progressMark = 0;
  connection->busy = true;
  connection->idle.stop();
  QPointer<Connection> guard(connection);
  auto send = [this, guard, head](StandInResponse response) {
    if (!guard) return;
    if (response.drop) {
      guard->socket->abort();
      return;
    }
    if (response.noReply) return;
    const auto deliver = [this, guard, head](const StandInResponse& response) {
      auto write = [this, guard, head, response] {
        if (guard) answer(guard, response, head);
      };
      if (response.delayMs > 0) QTimer::singleShot(response.delayMs, this, write);
      else write();
    };
    if (!response.moveFile) return deliver(response);
    std::shared_ptr<StandInSpooledFile> file = std::move(response.moveFile);
    const QString target = response.moveTarget;
    spooler_->move(std::move(file), target, limits_.beforeSpoolWrite,
                   [deliver, response = std::move(response)](bool moved) mutable {
                     if (!moved && response.moveFailed) response = response.moveFailed();
                     response.moveFailed = nullptr;
                     deliver(response);
                   });
  };
  handler_(request, send);
}

void StandInHttpServer::takeSpoolerWork() {
  if (takingSpoolerWork_) return;
  const QScopedValueRollback taking(takingSpoolerWork_, true);
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void StandInHttpServer::answer(Connection* connection, const StandInResponse& response, bool head) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
  bool hasType = false;
  for (const auto& [k, v] : response.headers) {
    out += k + ": " + v + "\r\n";
    hasType = hasType || k.toLower() == "content-type";
  }
  const bool fromFile = !response.bodyFile.isEmpty();
  const qint64 length = fromFile ? response.bodyFileLength : response.body.size();
  if (!hasType && length > 0) out += "Content-Type: application/json; charset=utf-8\r\n";
  out += "Content-Length: " + QByteArray::number(head ? 0 : length) + "\r\n";
  out += "Connection: keep-alive\r\n\r\n";
  QTcpSocket* socket = connection->socket;
  // The body goes after the head as it is, not copied behind it first.
  socket->write(out);
  if (!head && fromFile && length > 0) {
    QPointer<Connection> guard(connection);
    connection->sending = spooler_->read(
        response.bodyFile, length,
        [this, guard] {
          if (guard && guard->sending) sendFile(guard);
        },
        limits_.beforeFileRead);
    return;
  }
  if (!head && !response.body.isEmpty()) socket->write(response.body);
  socket->flush();
  answered(connection);
}

void StandInHttpServer::sendFile(Connection* connection) {
  QTcpSocket* socket = connection->socket;
  while (connection->sending && socket->bytesToWrite() < kSendAheadBytes) {
    const QByteArray piece = connection->sending->take();
    if (!piece.isEmpty()) {
      socket->write(piece);
      continue;
    }
    if (connection->sending->failed()) {
      // Its head went out: the client sees the answer cut short, never other bytes.
      connection->sending.reset();
      socket->abort();
      return;
    }
    if (connection->sending->done()) {
      connection->sending.reset();
      answered(connection);
    }
    return;
  }
}

void StandInHttpServer::answered(Connection* connection) {
  QTcpSocket* socket = connection->socket;
  connection->releaseBody();
  connection->busy = false;
  connection->idle.start();
  if (socket->bytesAvailable() > 0) {
    QPointer<Connection> guard(connection);
    QTimer::singleShot(0, connection, [this, guard] {
      if (guard) onReadable(guard);
    });
  }
}

void StandInHttpServer::onIdle(Connection* connection) {
  if (connection->busy || connection->closing) return;
  if (connection->reader.midRequest(*connection->socket)) {
    connection->reader.refuse(408, QStringLiteral("Request Timeout"));
    refuse(connection, 408, QStringLiteral("Request Timeout"));
    return;
  }
  connection->socket->disconnectFromHost();
}

void StandInHttpServer::refuse(Connection* connection, int status, const QString& reason) {
  connection->closing = true;
  connection->releaseBody();
  connection->idle.stop();
  QTcpSocket* socket = connection->socket;
  const QByteArray body = QByteArray::fromStdString(Json{{"message", reason}}.dump());
  socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  socket->readAll();
  QPointer<QTcpSocket> guard(socket);
  const auto closeOnceWritten = [guard] {
    if (guard && guard->bytesToWrite() == 0) closeWriting(guard);
  };
  connect(socket, &QTcpSocket::bytesWritten, connection, closeOnceWritten);
  socket->flush();
  closeOnceWritten();
  QTimer::singleShot(kLingerMs, connection, [guard] {
    if (guard) guard->abort();
  });
}

}  // namespace qiv::local_backend
