// The stand-in's realtime service (Phoenix channels over a websocket): the
// clinic's private broadcast channel, which only the server writes to, and
// table change streams; both scoped to the member's clinic.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QHostAddress>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace qiv::local_backend {
namespace {
const QSet<QString> kLabRealtimeTables = {QStringLiteral("lab_cases"), QStringLiteral("patients"),
                                          QStringLiteral("clinic_settings")};

// The channels one socket may have joined at once: every change is checked
// against each of them, so a socket of thousands would slow every write.
constexpr qsizetype kMaxChannelsPerSocket = 100;

// The protocol version a socket asked for: 1.0.0 speaks frames as objects,
// 2.0.0 as arrays [join_ref, ref, topic, event, payload].
const char kArrayFrames[] = "qivArrayFrames";

bool speaksArrays(const QWebSocket* socket) { return socket->property(kArrayFrames).toBool(); }

// A `postgres_changes` entry as the realtime service reads it; none for one
// it refuses (an unknown event, or a filter other than one column compared
// by eq, neq, lt, lte, gt, gte or in).
std::optional<StandInTableChange> tableChangeOf(const Json& entry) {
  static const QStringList events = {QStringLiteral("*"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                     QStringLiteral("DELETE")};
  static const QStringList operators = {QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("lt"),
                                        QStringLiteral("lte"), QStringLiteral("gt"),  QStringLiteral("gte"),
                                        QStringLiteral("in")};
  StandInTableChange change;
  change.table = jsonString(entry, "table");
  change.event = jsonString(entry, "event", QStringLiteral("*"));
  if (!events.contains(change.event)) return std::nullopt;
  const QString filter = jsonString(entry, "filter");
  if (filter.isEmpty()) return change;
  const qsizetype equals = filter.indexOf(u'=');
  if (equals <= 0) return std::nullopt;
  try {
    change.filter = parseFilter(filter.left(equals), filter.mid(equals + 1));
  } catch (const StandInFilterError&) {
    return std::nullopt;
  }
  if (!change.filter || change.filter->negate || !change.filter->logic.isEmpty() ||
      !operators.contains(change.filter->op))
    return std::nullopt;
  return change;
}
}  // namespace

void BackendStandIn::onWebSocket(QWebSocket* socket) {
  socket->setParent(this);
  const QUrl url = socket->requestUrl();
  const QUrlQuery query(url);
  if (url.path() != u"/realtime/v1/websocket" || query.queryItemValue(QStringLiteral("apikey")) != d_->anonKey) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid api key"));
    socket->deleteLater();
    return;
  }
  const QString vsn = query.queryItemValue(QStringLiteral("vsn"));
  if (!vsn.isEmpty() && vsn != u"1.0.0" && vsn != u"2.0.0") {
    socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unsupported protocol version"));
    socket->deleteLater();
    return;
  }
  // One address keeps so many sockets that joined no member's channel at
  // most (each is held in memory); a new one makes room by closing the one
  // of them that came first, so strangers' sockets never shut a member's
  // out. A socket that joined is bounded by its member instead.
  const QHostAddress peer = socket->peerAddress();
  const auto joined = [this](const QWebSocket* other) {
    return std::any_of(d_->subscriptions.cbegin(), d_->subscriptions.cend(),
                       [other](const StandInSubscription& s) { return s.socket == other && !s.userId.isEmpty(); });
  };
  QList<QWebSocket*> waiting;   // oldest first
  QList<QWebSocket*> unjoined;  // of every address, oldest first
  qsizetype open = 0;
  for (QWebSocket* other : findChildren<QWebSocket*>()) {
    if (other == socket || other->state() != QAbstractSocket::ConnectedState) continue;
    ++open;
    if (joined(other)) continue;
    unjoined.append(other);
    if (other->peerAddress() == peer) waiting.append(other);
  }
  while (!waiting.isEmpty() && waiting.size() >= httpLimits_.websocketsPerAddress) {
    QWebSocket* first = waiting.takeFirst();
    unjoined.removeOne(first);
    --open;
    first->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
  }
  // Every address's together are bounded too (each holds a descriptor): the
  // first that joined no member's channel makes room, else the new one goes.
  if (open >= httpLimits_.websocketsTotal) {
    if (unjoined.isEmpty()) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
      socket->deleteLater();
      return;
    }
    unjoined.takeFirst()->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many connections"));
  }
  socket->setProperty(kArrayFrames, vsn == u"2.0.0");
  // A socket that says nothing, not even a heartbeat, for the idle time is closed.
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  idle->setInterval(httpLimits_.websocketIdleMs);
  connect(idle, &QTimer::timeout, socket,
          [socket] { socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle")); });
  idle->start();
  connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, idle](const QString& text) {
    idle->start();
    d_->onFrame(socket, text);
  });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] {
    d_->subscriptions.removeIf([socket](const StandInSubscription& s) { return !s.socket || s.socket == socket; });
    socket->deleteLater();
  });
}

void BackendStandIn::Impl::send(QWebSocket* socket, const QString& topic, const QString& event, const Json& payload,
                                const Json& ref, const Json& joinRef) {
  if (!socket) return;
  if (speaksArrays(socket)) {
    socket->sendTextMessage(toJsonText(Json::array({joinRef, ref, topic, event, payload})));
    return;
  }
  Json frame = {{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
  if (!joinRef.is_null()) frame["join_ref"] = joinRef;
  socket->sendTextMessage(toJsonText(frame));
}

void BackendStandIn::Impl::onFrame(QWebSocket* socket, const QString& text) {
  auto frame = readClientJson(text.toUtf8());
  if (!frame) return;
  QString topic, event;
  Json ref, joinRef, payload;
  if (speaksArrays(socket)) {
    if (!frame->is_array() || frame->size() != 5 || !(*frame)[2].is_string() || !(*frame)[3].is_string()) return;
    joinRef = (*frame)[0];
    ref = (*frame)[1];
    topic = jsonText((*frame)[2]);
    event = jsonText((*frame)[3]);
    payload = (*frame)[4];
  } else {
    if (!frame->is_object()) return;
    topic = jsonString(*frame, "topic");
    event = jsonString(*frame, "event");
    ref = frame->value("ref", Json());
    joinRef = frame->value("join_ref", Json());
    payload = frame->value("payload", Json::object());
  }
  if (!payload.is_object()) payload = Json::object();
  const StandInRealtimeMode& mode = q->realtimeMode_;
  const auto reply = [&](const QString& status, const Json& response) {
    send(socket, topic, QStringLiteral("phx_reply"), Json{{"status", status}, {"response", response}}, ref, joinRef);
  };

  if (topic == u"phoenix" && event == u"heartbeat") {
    q->heartbeats_++;
    if (!mode.ignoreHeartbeats) reply(QStringLiteral("ok"), Json::object());
    return;
  }
  if (event == u"phx_join") {
    q->joins_++;
    if (mode.dropSocketOnJoin) {
      socket->abort();
      return;
    }
    if (mode.neverReplyJoins) return;
    if (mode.refuseJoins) {
      reply(QStringLiteral("error"), Json{{"reason", mode.refuseReason}});
      return;
    }
    const qsizetype joined =
        std::count_if(subscriptions.cbegin(), subscriptions.cend(),
                      [&](const StandInSubscription& s) { return s.socket == socket && s.topic != topic; });
    if (joined >= kMaxChannelsPerSocket) {
      reply(QStringLiteral("error"), Json{{"reason", "too many channels"}});
      return;
    }
    StandInCaller caller;
    qint64 expiresAt = 0;
    try {
      const QString token = jsonString(payload, "access_token");
      caller = callerOfToken(token);
      expiresAt = jsonInt(verifyJwt(token), "exp", 0);
    } catch (const StandInRefusal& refusal) {
      reply(QStringLiteral("error"), Json{{"reason", jsonString(refusal.body, "message")}});
      return;
    }
    if (caller.deviceHeld) {
      reply(QStringLiteral("error"), Json{{"reason", jsonString(heldDeviceRefusal().body, "message")}});
      return;
    }
    // A member's sockets and channels are bounded over all its sockets, so
    // many sockets of one member weigh no more on every write than one.
    if (!caller.anon) {
      QSet<const QWebSocket*> sockets{socket};
      qsizetype channels = 0;
      for (const StandInSubscription& s : subscriptions) {
        if (s.userId != caller.userId || !s.socket || (s.socket == socket && s.topic == topic)) continue;
        sockets.insert(s.socket.data());
        ++channels;
      }
      if (channels >= q->httpLimits_.channelsPerMember) {
        reply(QStringLiteral("error"), Json{{"reason", "too many channels"}});
        return;
      }
      if (sockets.size() > q->httpLimits_.websocketsPerMember) {
        reply(QStringLiteral("error"), Json{{"reason", "too many connections"}});
        return;
      }
    }
    const QString name = topic.startsWith(QLatin1String("realtime:")) ? topic.mid(9) : topic;
    const Json config = payload.value("config", Json::object());
    StandInSubscription sub;
    sub.socket = socket;
    sub.topic = topic;
    sub.joinRef = jsonText(joinRef.is_null() ? ref : joinRef);
    sub.userId = caller.userId;
    sub.sessionId = caller.sessionId;
    sub.clinicId = caller.clinicId;
    sub.lab = caller.lab;
    sub.expiresAt = expiresAt;
    if (name.startsWith(QLatin1String("clinic:"))) {
      // The private channel of a clinic admits its members only.
      if (caller.anon || caller.clinicId.isEmpty() || name.mid(7) != caller.clinicId || !jsonBool(config, "private")) {
        reply(QStringLiteral("error"),
              Json{{"reason", "Unauthorized: You do not have permissions to read from this Channel topic: " +
                                  name.toStdString()}});
        return;
      }
      sub.broadcast = true;
    }
    Json accepted = Json::array();
    const Json changes = config.value("postgres_changes", Json::array());
    if (changes.is_array()) {
      int nextId = 1;
      for (const Json& entry : changes) {
        std::optional<StandInTableChange> change = entry.is_object() ? tableChangeOf(entry) : std::nullopt;
        if (!change) {
          reply(QStringLiteral("error"),
                Json{{"reason", "Invalid postgres_changes entry: " + (entry.is_object() ? entry.dump() : "")}});
          return;
        }
        if (caller.anon || (caller.lab && !kLabRealtimeTables.contains(change->table))) continue;
        change->id = nextId++;
        sub.tableChanges.append(*change);
        Json answered = entry;
        answered["id"] = change->id;
        accepted.push_back(answered);
      }
    }
    subscriptions.removeIf([&](const StandInSubscription& s) { return s.socket == socket && s.topic == topic; });
    subscriptions.append(sub);
    reply(QStringLiteral("ok"), Json{{"postgres_changes", accepted}});
    if (mode.closeAfterJoin) {
      subscriptions.removeIf([&](const StandInSubscription& s) { return s.socket == socket && s.topic == topic; });
      send(socket, topic, QStringLiteral("phx_close"), Json::object(), Json(), joinRef);
    }
    return;
  }
  if (event == u"access_token") {
    const QString token = jsonString(payload, "access_token");
    q->tokenUpdates_.append(token);
    try {
      const StandInCaller caller = callerOfToken(token);
      const qint64 expiresAt = jsonInt(verifyJwt(token), "exp", 0);
      for (auto& sub : subscriptions) {
        if (sub.socket != socket || sub.topic != topic || caller.userId != sub.userId) continue;
        sub.clinicId = caller.clinicId;
        sub.sessionId = caller.sessionId;
        sub.expiresAt = expiresAt;
      }
    } catch (const StandInRefusal&) {
      subscriptions.removeIf([&](const StandInSubscription& s) { return s.socket == socket && s.topic == topic; });
      send(socket, topic, QStringLiteral("phx_close"), Json::object(), Json(), joinRef);
    }
    return;
  }
  if (event == u"phx_leave") {
    subscriptions.removeIf([&](const StandInSubscription& s) { return s.socket == socket && s.topic == topic; });
    reply(QStringLiteral("ok"), Json::object());
    return;
  }
  // Members only listen: anything they broadcast is dropped.
}

void BackendStandIn::Impl::announce(const QString& table, const QString& operation, const Json& record,
                                    const Json& oldRecord) {
  if (table == u"clinic_members") realtimeMemberships.clear();
  if (subscriptions.isEmpty()) return;
  const Json& row = operation == u"DELETE" ? oldRecord : record;
  const QString clinic = clinicOfRow(table, row);
  const QString id = jsonText(row.value("id", Json()));
  // Each delivery checks the socket's right to it anew: a token that expired
  // or a membership that ended closes the channel instead.
  const qint64 now = nowSeconds();
  QList<StandInSubscription> ended;
  for (StandInSubscription& sub : subscriptions) {
    if (!sub.socket || clinic.isEmpty() || sub.clinicId != clinic) continue;
    if (!realtimeMemberships.contains(sub.userId)) realtimeMemberships.insert(sub.userId, membershipOf(sub.userId));
    const std::optional<Json> member = realtimeMemberships.value(sub.userId);
    // A disabled or paused member holds nothing, live events included.
    // Only an active member of a known role on a device that is not held back, as over REST.
    const bool active = member && memberStatusFromString(jsonString(*member, "status")) == MemberStatus::active &&
                        userRoleFromString(jsonString(*member, "role")) != UserRole::none;
    StandInCaller caller;
    caller.anon = false;
    caller.userId = sub.userId;
    caller.sessionId = sub.sessionId;
    if ((sub.expiresAt != 0 && sub.expiresAt <= now) || !active || jsonString(*member, "clinic_id") != sub.clinicId ||
        tokenRetired(Json{{"session_id", sub.sessionId}}) || boundDeviceHeld(caller)) {
      ended.append(sub);
      continue;
    }
    sub.lab = userRoleFromString(jsonString(*member, "role")) == UserRole::lab;
    caller.clinicId = sub.clinicId;
    caller.lab = sub.lab;
    // A deletion too reaches only those who could read the row, as they could read it.
    if (!visible(caller, table, row)) continue;
    const auto served = [&](const Json& r) { return r.is_object() ? servedRow(caller, table, r) : r; };
    if (sub.broadcast) {
      Json inner = {{"table", table},
                    {"operation", operation},
                    {"record", operation == u"DELETE" ? Json() : served(record)},
                    {"old_record", oldRecord.is_null() ? Json() : served(oldRecord)}};
      send(sub.socket, sub.topic, QStringLiteral("broadcast"),
           Json{{"type", "broadcast"}, {"event", operation}, {"payload", inner}});
    }
    // A filter reads the row as the member may read it: the new row of an
    // insert or update, the removed one of a deletion.
    std::optional<Json> filtered;
    Json ids = Json::array();
    for (const StandInTableChange& change : sub.tableChanges) {
      if (change.table != table || (change.event != u"*" && change.event != operation)) continue;
      if (change.filter) {
        if (!filtered) filtered = served(row);
        if (!change.filter->matches(*filtered)) continue;
      }
      ids.push_back(change.id);
    }
    if (!ids.empty()) {
      Json data = {{"schema", "public"},
                   {"table", table},
                   {"commit_timestamp", nowIso()},
                   {"type", operation},
                   {"record", operation == u"DELETE" ? Json::object() : served(record)},
                   {"old_record", operation == u"INSERT" ? Json::object() : Json{{"id", id}}},
                   {"errors", Json()}};
      send(sub.socket, sub.topic, QStringLiteral("postgres_changes"), Json{{"ids", ids}, {"data", data}});
    }
  }
  for (const StandInSubscription& sub : ended) {
    subscriptions.removeIf(
        [&sub](const StandInSubscription& s) { return s.socket == sub.socket && s.topic == sub.topic; });
    send(sub.socket, sub.topic, QStringLiteral("phx_close"), Json::object(), Json(sub.joinRef), Json(sub.joinRef));
  }
}

}  // namespace qiv::local_backend
