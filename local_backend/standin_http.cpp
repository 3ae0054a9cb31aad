#include "local_backend/standin_http.h"

#include "core/utils/json.h"
#include "local_backend/standin_clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QUuid>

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
    case 206: return "Partial Content";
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
  // A burst of connections waits in the kernel's queue for the loop to take
  // it, instead of being dropped there and tried again a second later.
  server_->setListenBacklogSize(std::max(limits_.halfOpenTotal, 128));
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
  bool draining = false;                           // the answer is written and waits for the client to take it
  bool counted = false;                            // its request underway was counted against the bounds
  qint64 progressMark = 0;                         // the body's bytes read when the idle timer last started
  std::shared_ptr<StandInFileSource> sending;      // the answer's file still being sent
  std::shared_ptr<StandInSpooledFile> spilled;     // the file an answer's body was put in, while it is sent
  std::shared_ptr<void> untilTaken;                // the answer's, let go of once the client took it
  qint64 held = 0;                                 // the body's length, held against the budgets
  std::vector<std::shared_ptr<qint64>> heldPools;  // the budgets it is held against
  QHostAddress peer;                               // kept: a closed socket forgets it
  qint64 idleSince = 0;                            // when it last came or was answered
  qint64 bodySince = 0;                            // when the body being held began
  bool memberHold = false;                         // held against the members' budget
  QString group;                                   // whose share the body takes: a clinic, or an address
  QString account;                                 // and within it, the member's
  // The peer as a number, compared at every answer with every connection's:
  // an IPv4 address itself, else a hash that a full comparison confirms.
  quint64 peerKey = 0;
  bool peerIsV4 = false;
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
// A kept-alive connection idle this long has no request on its way.
constexpr qint64 kSettledIdleMs = 1000;
// An answer's body past this is sent from a file.
constexpr qint64 kSpillBytes = 1024 * 1024;
// Answers' bodies waiting for the spooler to put them in their files.
constexpr qint64 kSpillQueueBytes = 32 * 1024 * 1024;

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
      // An answer the client takes keeps its connection; one it leaves
      // unread for an idle time ends it.
      if (connection->sending || connection->draining) connection->idle.start();
      if (connection->sending) {
        sendFile(connection);
      } else if (connection->draining && connection->socket->bytesToWrite() <= kSendAheadBytes) {
        connection->draining = false;
        answered(connection);
      }
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A body is held by its announced length before a byte of it is read, so
    // that what bodies underway may take in all is bounded by their heads.
    connection->reader.setBodyHold([this, connection](qint64 length, const StandInHeadVerdict& owner, bool arrived) {
      return holdBody(connection, length, owner, arrived);
    });
    connection->peer = socket->peerAddress();
    bool v4 = false;
    const quint32 address = connection->peer.toIPv4Address(&v4);
    connection->peerIsV4 = v4;
    connection->peerKey = v4 ? address : (quint64(1) << 32) | quint64(qHash(connection->peer));
    connection->idleSince = nowMs();
    connection->idle.start();
    connections_.append(connection);
    capConnections(connection);
    if (!connection->closing && socket->bytesAvailable() > 0) onReadable(connection);
  }
}

qint64 StandInHttpServer::nowMs() const {
  if (limits_.idleClock) return limits_.idleClock->nowMs();
  return QDateTime::currentMSecsSinceEpoch();
}

namespace {

// How fast a body comes: its bytes a millisecond since it began.
double paceOf(qint64 received, qint64 since, qint64 now) {
  return double(received) / double(std::max<qint64>(1, now - since));
}

}  // namespace

int StandInHttpServer::holdBody(Connection* connection, qint64 length, const StandInHeadVerdict& owner, bool arrived) {
  connection->releaseBody();
  connection->memberHold = owner.member;
  connection->group = owner.member ? owner.clinic : connection->peer.toString();
  connection->account = owner.member ? owner.account : connection->group;
  connection->bodySince = nowMs();
  std::shared_ptr<qint64> pool = owner.member ? heldBodies_ : strangerBodies_;
  const qint64 cap = owner.member ? limits_.bodyMemoryBytes : limits_.strangerBodyBytes;
  std::shared_ptr<qint64> share;
  if (!owner.member) {
    std::shared_ptr<qint64>& peerShare = strangerShares_[connection->group];
    if (!peerShare) peerShare = std::make_shared<qint64>(0);
    share = peerShare;
    // Every program of this computer shares 127.0.0.1, a member's sign-in
    // with them: a body that came whole with its head takes the room of the
    // address's (or, past the strangers' budget, anyone's) stranger bodies
    // still coming, the least of them come first, so that bodies sent
    // slowly never starve one sent at once. Those come to nothing held past
    // the turn that reads them, and are bounded by the connections.
    if (arrived && length <= limits_.strangerBodyBytesPerPeer) {
      const auto makeRoom = [&](const std::shared_ptr<qint64>& budget, qint64 bound, bool samePeer) {
        while (*budget + length > bound) {
          Connection* victim = nullptr;
          for (const auto& c : std::as_const(connections_)) {
            if (!c || c == connection || c->closing || c->held == 0 || c->memberHold || !c->reader.inBody() ||
                (samePeer && c->group != connection->group))
              continue;
            if (!victim || c->reader.bodyReceived() < victim->reader.bodyReceived()) victim = c;
          }
          if (!victim) return;
          endBody(victim);
        }
      };
      makeRoom(share, limits_.strangerBodyBytesPerPeer, true);
      makeRoom(pool, cap, false);
    }
    if (*share + length > limits_.strangerBodyBytesPerPeer) return 503;
    // Addresses that hold nothing any more are let go of now and then.
    if (strangerShares_.size() > 1024)
      strangerShares_.removeIf([](const auto& entry) { return *entry.value() == 0 && entry.value().use_count() == 1; });
  }
  // A full budget is shared fairly: each clinic (for strangers, each
  // address) holding bodies has an equal part, and within a clinic each
  // member an equal part of the clinic's. A body past its share's part, the
  // slowest first, makes room for one within its own; none within a fair
  // part is ever ended, and a caller past its own part is refused.
  while (*pool + length > cap) {
    QHash<QString, qint64> groups;
    QHash<QString, qint64> accounts;
    const auto accountKey = [](const Connection* c) { return c->group + u'\n' + c->account; };
    for (const auto& c : std::as_const(connections_)) {
      if (!c || c == connection || c->closing || c->held == 0 || c->memberHold != owner.member) continue;
      groups[c->group] += c->held;
      accounts[accountKey(c)] += c->held;
    }
    const qint64 fair = cap / (groups.size() + (groups.contains(connection->group) ? 0 : 1));
    const bool ownPast = groups.value(connection->group) + length > fair;
    qint64 accountFair = 0;
    if (ownPast) {
      // Room only from the clinic's own members past their part of it.
      qsizetype members = 0;
      for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
        members += it.key().startsWith(connection->group + u'\n') ? 1 : 0;
      if (!accounts.contains(accountKey(connection))) ++members;
      accountFair = fair / std::max<qsizetype>(1, members);
      if (accounts.value(accountKey(connection)) + length > accountFair) return 503;
    }
    Connection* victim = nullptr;
    const qint64 now = nowMs();
    const auto before = [&](const Connection* a, const Connection* b) {
      if (groups.value(a->group) != groups.value(b->group)) return groups.value(a->group) > groups.value(b->group);
      if (accounts.value(accountKey(a)) != accounts.value(accountKey(b)))
        return accounts.value(accountKey(a)) > accounts.value(accountKey(b));
      const double pa = paceOf(a->reader.bodyReceived(), a->bodySince, now);
      const double pb = paceOf(b->reader.bodyReceived(), b->bodySince, now);
      if (pa != pb) return pa < pb;
      return a->bodySince < b->bodySince;
    };
    for (const auto& c : std::as_const(connections_)) {
      if (!c || c == connection || c->closing || c->held == 0 || c->memberHold != owner.member) continue;
      const bool past = ownPast ? c->group == connection->group && accountKey(c) != accountKey(connection) &&
                                      accounts.value(accountKey(c)) > accountFair
                                : c->group != connection->group && groups.value(c->group) > fair;
      if (past && (!victim || before(c, victim))) victim = c;
    }
    if (!victim) return 503;
    endBody(victim);
  }
  connection->heldPools = {pool};
  if (share) connection->heldPools.push_back(share);
  for (const auto& held : connection->heldPools) *held += length;
  connection->held = length;
  return 0;
}

void StandInHttpServer::endBody(Connection* connection) {
  connection->reader.refuse(503, QStringLiteral("Service Unavailable"));
  refuse(connection, 503, QStringLiteral("Service Unavailable"));
}

void StandInHttpServer::capConnections(const Connection* latest) {
  connections_.removeIf([](const QPointer<Connection>& c) { return !c || c->closing; });
  const auto fromLatestsPeer = [latest](const Connection* c) {
    return c->peerKey == latest->peerKey && (latest->peerIsV4 || c->peer == latest->peer);
  };
  const auto idle = [](const Connection* c) {
    return c->served && !c->busy && !c->closing && !c->reader.midRequest(*c->socket);
  };
  const auto halfOpen = [](const Connection* c) {
    return !c->busy && !c->closing && (!c->served || c->reader.midRequest(*c->socket));
  };
  const auto end = [this](Connection* c) {
    connections_.removeOne(c);
    c->closing = true;
    c->idle.stop();
    c->socket->abort();
  };

  // A kept-alive connection between requests counts as any other: past the
  // bounds, the one idle longest goes first.
  // A connection answered a moment ago may have its next request on the
  // way: it goes only when nothing else would bring the connections within
  // all their bound.
  const qint64 settled = nowMs() - kSettledIdleMs;
  const auto idlest = [&](bool samePeer, bool anyIdle) {
    Connection* found = nullptr;
    for (const auto& c : std::as_const(connections_))
      if (c != latest && idle(c) && (anyIdle || c->idleSince <= settled) && (!samePeer || fromLatestsPeer(c)) &&
          (!found || c->idleSince < found->idleSince))
        found = c;
    return found;
  };
  // One pass counts them all: this runs at every answer and every new connection.
  qsizetype idleFromPeer = 0;
  qsizetype idleTotal = 0;
  qsizetype total = 0;  // half-open
  qsizetype fromPeer = 0;
  for (const auto& c : std::as_const(connections_)) {
    if (c->busy || c->closing) continue;
    const bool samePeer = fromLatestsPeer(c);
    // Idle or half-open, as idle() and halfOpen() tell, the socket looked at once.
    if (!c->served || c->reader.midRequest(*c->socket)) {
      ++total;
      fromPeer += samePeer ? 1 : 0;
    } else {
      ++idleTotal;
      idleFromPeer += samePeer ? 1 : 0;
    }
  }
  while (idleFromPeer > limits_.keptAlivePerPeer) {
    Connection* c = idlest(true, false);
    if (!c) break;
    --idleFromPeer;
    --idleTotal;
    end(c);
  }
  while (idleTotal > limits_.keptAliveTotal || connections_.size() > limits_.connectionsTotal) {
    Connection* c = idlest(false, connections_.size() > limits_.connectionsTotal);
    if (!c) break;
    if (fromLatestsPeer(c)) --idleFromPeer;
    --idleTotal;
    end(c);
  }

  // A request whose body is being read counts, so that an address cannot
  // hold more than its share by sending bodies slowly. Past a limit a
  // stranger's body goes first, then the slowest member's body of a clinic
  // holding more than its fair part, then the connections still waiting
  // for a head (the newest last: it may be a member's).
  const auto overTotal = [&] {
    return total > limits_.halfOpenTotal || connections_.size() > limits_.connectionsTotal;
  };
  const auto over = [&] { return overTotal() || fromPeer > limits_.halfOpenPerPeer; };
  if (!over()) return;
  // Closed at once, not answered and read on: a connection the cap ends is
  // one of many a caller holds, and each lingering socket is one more the
  // loop looks at.
  const auto close = [&](Connection* c) {
    --total;
    if (fromLatestsPeer(c)) --fromPeer;
    c->releaseBody();
    end(c);
  };
  const auto closeIf = [&](const auto& closable) {
    for (qsizetype i = 0; i < connections_.size() && over();) {
      Connection* c = connections_[i];
      // Within the total, only the address past its own limit gives up one.
      if (!halfOpen(c) || !closable(c) || (!overTotal() && !fromLatestsPeer(c))) {
        ++i;
        continue;
      }
      close(c);
    }
  };
  closeIf([](const Connection* c) { return c->reader.inBody() && !c->reader.memberBody(); });
  // Members' bodies, by clinic: one holding more than its part (of the
  // limit passed, with a part kept for whoever comes next) gives up its
  // slowest.
  while (over()) {
    const bool byPeer = !overTotal();
    QHash<QString, qsizetype> clinics;
    for (const auto& c : std::as_const(connections_))
      if (halfOpen(c) && c->reader.memberBody() && (!byPeer || fromLatestsPeer(c))) ++clinics[c->group];
    const qsizetype fair = (byPeer ? limits_.halfOpenPerPeer : limits_.halfOpenTotal) / (clinics.size() + 1);
    const qint64 now = nowMs();
    Connection* victim = nullptr;
    for (const auto& c : std::as_const(connections_)) {
      if (!halfOpen(c) || !c->reader.memberBody() || (byPeer && !fromLatestsPeer(c)) || clinics.value(c->group) <= fair)
        continue;
      if (!victim || clinics.value(c->group) > clinics.value(victim->group) ||
          (clinics.value(c->group) == clinics.value(victim->group) &&
           paceOf(c->reader.bodyReceived(), c->bodySince, now) <
               paceOf(victim->reader.bodyReceived(), victim->bodySince, now)))
        victim = c;
    }
    if (!victim) break;
    close(victim);
  }
  closeIf([latest](const Connection* c) { return !c->reader.inBody() && c != latest; });
  closeIf([latest](const Connection* c) { return c == latest; });
}

int StandInHttpServer::awaiting(bool underwayOnly) const {
  int count = 0;
  for (const auto& c : connections_)
    if (c && !c->busy && !c->closing && (!c->served || c->reader.midRequest(*c->socket)) &&
        (!underwayOnly || c->reader.midRequest(*c->socket)))
      ++count;
  return count;
}

int StandInHttpServer::answersBeingSent() const {
  return int(std::count_if(connections_.cbegin(), connections_.cend(), [](const auto& c) {
    return c && !c->closing && (c->sending || c->spilled || c->draining);
  }));
}

int StandInHttpServer::openConnections() const {
  return int(std::count_if(connections_.cbegin(), connections_.cend(), [](const auto& c) { return c && !c->closing; }));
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
  // A kept-alive connection that begins its next request is half-open again,
  // and counts as such.
  if (step == StandInRequestReader::Step::needMore && connection->served && !connection->counted) {
    connection->counted = true;
    capConnections(connection);
    if (connection->closing) return;
  }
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
      refuse(connection, connection->reader.refusalStatus(), connection->reader.refusalReason(),
             connection->reader.refusalCode());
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
  request.stillWanted = [guard] {
    return guard && !guard->closing && guard->socket->state() == QAbstractSocket::ConnectedState;
  };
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
  connection->untilTaken = response.untilTaken;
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
    sendFrom(connection, response.bodyFile, length);
    return;
  }
  // A large body waits in a file, not in memory, for a client that may take
  // its time or never read it.
  if (!head && response.body.size() > kSpillBytes && !limits_.uploadFolder.isEmpty()) {
    if (!spillFolderMade_) spillFolderMade_ = QDir().mkpath(limits_.uploadFolder);
    const QString path =
        limits_.uploadFolder + QStringLiteral("/answer-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto file = std::make_shared<StandInSpooledFile>(path);
    connection->spilled = file;
    QPointer<Connection> guard(connection);
    // What waits for the disk is bounded too: past it this thread writes
    // the file itself (into the page cache: a few milliseconds a page).
    if (spillQueued_ + length > kSpillQueueBytes) {
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly) || out.write(response.body) != length || !out.flush()) {
        connection->spilled.reset();
        socket->abort();
        return;
      }
      out.close();
      sendFrom(connection, path, length);
      return;
    }
    spillQueued_ += length;
    spooler_->spill(path, response.body, [this, guard, file, length](bool written) {
      spillQueued_ -= length;
      if (!guard || guard->spilled != file) return;
      if (!written) {
        // Its head went out: the client sees the answer cut short.
        guard->spilled.reset();
        guard->socket->abort();
        return;
      }
      sendFrom(guard, file->path(), length);
    });
    return;
  }
  if (!head && !response.body.isEmpty()) socket->write(response.body);
  socket->flush();
  // The next request is read once the client took this answer, so what
  // waits unread for one connection is one answer at most.
  if (socket->bytesToWrite() > kSendAheadBytes) {
    connection->draining = true;
    connection->idle.start();
    return;
  }
  answered(connection);
}

void StandInHttpServer::sendFrom(Connection* connection, const QString& path, qint64 length) {
  QPointer<Connection> guard(connection);
  connection->idle.start();
  connection->sending = spooler_->read(
      path, length,
      [this, guard] {
        if (guard && guard->sending) sendFile(guard);
      },
      limits_.beforeFileRead);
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
      connection->spilled.reset();
      socket->abort();
      return;
    }
    if (connection->sending->done()) {
      connection->sending.reset();
      connection->spilled.reset();
      answered(connection);
    }
    return;
  }
}

void StandInHttpServer::answered(Connection* connection) {
  QTcpSocket* socket = connection->socket;
  connection->releaseBody();
  connection->untilTaken.reset();
  connection->busy = false;
  connection->counted = false;
  connection->idleSince = nowMs();
  connection->idle.start();
  // Kept alive, it counts against the bounds of kept-alive connections.
  capConnections(connection);
  if (connection->closing) return;
  if (socket->bytesAvailable() > 0) {
    QPointer<Connection> guard(connection);
    QTimer::singleShot(0, connection, [this, guard] {
      if (guard) onReadable(guard);
    });
  }
}

void StandInHttpServer::onIdle(Connection* connection) {
  if (connection->closing) return;
  // An answer left untaken for an idle time.
  if (connection->sending || connection->draining) {
    connection->closing = true;
    connection->socket->abort();
    return;
  }
  if (connection->busy) return;
  if (connection->reader.midRequest(*connection->socket)) {
    connection->reader.refuse(408, QStringLiteral("Request Timeout"));
    refuse(connection, 408, QStringLiteral("Request Timeout"));
    return;
  }
  connection->socket->disconnectFromHost();
}

void StandInHttpServer::refuse(Connection* connection, int status, const QString& reason, const QString& code) {
  connection->closing = true;
  connection->releaseBody();
  connection->idle.stop();
  QTcpSocket* socket = connection->socket;
  Json error{{"message", reason}};
  if (!code.isEmpty()) error["code"] = code;
  const QByteArray body = QByteArray::fromStdString(error.dump());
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
