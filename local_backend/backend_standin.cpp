#include "local_backend/backend_standin.h"

#include "local_backend/standin_client_json.h"
#include "local_backend/standin_clock.h"
#include "local_backend/standin_crash_reports.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_password_hash.h"
#include "local_backend/standin_update.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <cmath>
#include <limits>
#include <utility>

namespace qiv::local_backend {

StandInResponse jsonResponse(int status, const Json& body) {
  StandInResponse response;
  response.status = status;
  // The serializer's UTF-8 as it is, without a round trip through UTF-16.
  if (!body.is_null())
    response.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
  return response;
}

StandInResponse refusal(int status, const char* code) { return jsonResponse(status, Json{{"error", code}}); }

Json restError(const QString& code, const QString& message, const Json& details, const Json& hint) {
  return Json{{"code", code}, {"details", details}, {"hint", hint}, {"message", message}};
}

QString randomUrlText(int bytes) {
  // Whole words are drawn, then cut to the bytes asked for: every byte is random.
  QByteArray raw((bytes + 3) / 4 * 4, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
  raw.truncate(bytes);
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace {

QByteArray b64(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

Json toJsonStrings(const QStringList& list) {
  Json array = Json::array();
  for (const QString& s : list) array.push_back(s);
  return array;
}

QStringList fromJsonStrings(const Json& json) {
  QStringList list;
  if (json.is_array()) {
    for (const Json& s : json) list.append(jsonText(s));
  }
  return list;
}

}  // namespace

// ---------------- Impl: persistence ----------------

Json BackendStandIn::Impl::toJson() const {
  Json json = Json::object();
  json["secret"] = QString::fromLatin1(secret);
  json["anon_key"] = anonKey;
  json["seq"] = seq;
  Json u = Json::array();
  for (const auto& [id, user] : users) {
    u.push_back(Json{{"id", user.id},
                     {"email", user.email},
                     {"password_hash", user.passwordHash},
                     {"salt", user.salt},
                     {"username", user.username},
                     {"mobile", user.mobile},
                     {"created_at", user.createdAt},
                     {"metadata", user.metadata},
                     {"confirmed", user.confirmed},
                     {"recovery", toJsonStrings(user.recoveryHashes)},
                     {"recovery_tries", user.recoveryTries},
                     {"recovery_tries_since", user.recoveryTriesSince}});
  }
  json["users"] = u;
  auto mapOf = [](const std::map<QString, Json>& m) {
    Json o = Json::object();
    for (const auto& [k, v] : m) o[k.toStdString()] = v;
    return o;
  };
  json["invites"] = mapOf(invites);
  json["team"] = team;
  Json off = Json::array();
  for (const QString& clinic : smsOffClinics) off.push_back(clinic);
  json["sms_off"] = off;
  return json;
}

void BackendStandIn::Impl::fromJson(const Json& json) {
  secret = jsonString(json, "secret").toLatin1();
  anonKey = jsonString(json, "anon_key");
  seq = jsonInt(json, "seq");
  users.clear();
  if (auto it = json.find("users"); it != json.end() && it->is_array()) {
    for (const Json& u : *it) {
      StandInUser user;
      user.id = jsonString(u, "id");
      user.email = jsonString(u, "email");
      user.passwordHash = jsonString(u, "password_hash");
      user.salt = jsonString(u, "salt");
      user.username = jsonString(u, "username");
      user.mobile = jsonString(u, "mobile");
      user.createdAt = jsonString(u, "created_at");
      user.metadata = u.value("metadata", Json::object());
      user.confirmed = jsonBool(u, "confirmed");
      user.recoveryHashes = fromJsonStrings(u.value("recovery", Json::array()));
      user.recoveryTries = int(jsonInt(u, "recovery_tries"));
      user.recoveryTriesSince = jsonInt(u, "recovery_tries_since");
      users[user.id] = user;
    }
  }
  auto readMap = [&](const char* key, std::map<QString, Json>& out) {
    out.clear();
    if (auto it = json.find(key); it != json.end() && it->is_object()) {
      for (auto e = it->begin(); e != it->end(); ++e) out[QString::fromStdString(e.key())] = e.value();
    }
  };
  // Refresh tokens of a store that kept them in the state, as they were handed out.
  refreshTokens.clear();
  if (auto it = json.find("refresh_tokens"); it != json.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e)
      refreshTokens[refreshKey(QString::fromStdString(e.key()))] = e.value();
  readMap("invites", invites);
  team = json.value("team", Json::object());
  if (!team.is_object()) team = Json::object();
  // Kept as values of their own (moveOutOfState), not in the state.
  team.erase("sessions");
  team.erase("ended_sessions");
  smsOffClinics.clear();
  if (auto it = json.find("sms_off"); it != json.end() && it->is_array())
    for (const Json& clinic : *it)
      if (clinic.is_string()) smsOffClinics.insert(jsonText(clinic));
}

void BackendStandIn::Impl::moveOutOfState(const Json& state) {
  const Json oldTeam = state.value("team", Json::object());
  const qint64 now = nowSeconds();
  // Codes and tickets of a store that kept them in its state, each a value of its own.
  const auto moveEach = [&](const char* key, StandInKeptMap& to, auto&& keyOf) {
    if (const auto it = state.find(key); it != state.end() && it->is_object())
      for (auto e = it->begin(); e != it->end(); ++e) {
        Json entry = e.value();
        // A code of a store that kept only the code lives from this start on.
        if (!entry.is_object()) entry = Json{{"code", jsonText(entry)}, {"sent_at", now}};
        entry.erase("tries");
        entry.erase("tries_since");
        to.put(store, keyOf(QString::fromStdString(e.key())), std::move(entry));
      }
  };
  const auto same = [](const QString& k) { return k; };
  moveEach("email_codes", emailCodes, same);
  moveEach("sms_codes", smsCodes, same);
  moveEach("tickets", tickets, [](const QString& ticket) { return ticketKey(ticket); });
  if (const auto it = oldTeam.find("sessions"); it != oldTeam.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e)
      deviceSessions.put(store, QString::fromStdString(e.key()), Json{{"row", jsonText(e.value())}, {"at", now}});
  if (const auto it = oldTeam.find("ended_sessions"); it != oldTeam.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e) endedSessions.put(store, QString::fromStdString(e.key()), now);
  if (const auto it = state.find("objects"); it != state.end() && it->is_object())
    for (auto e = it->begin(); e != it->end(); ++e) keepObject(QString::fromStdString(e.key()), e.value());
  if (const auto it = state.find("messages"); it != state.end() && it->is_array())
    for (const Json& m : *it)
      if (m.is_object()) keepMessage(m);
}

void BackendStandIn::Impl::keepMessage(const Json& message) {
  // Keys in the order the messages were sent: the second, then a count.
  const QString key = QStringLiteral("%1-%2")
                          .arg(jsonInt(message, "at"), 12, 10, QChar(u'0'))
                          .arg(++messageSerial, 12, 10, QChar(u'0'));
  messages.put(store, key, message);
}

void StandInKeptMap::load(StandInStore& store) {
  entries_.clear();
  store.eachValue(prefix_, [this](const QString& key, const QByteArray& value) {
    if (auto entry = tryParseJson(QString::fromUtf8(value))) entries_[key] = *entry;
  });
}

const Json* StandInKeptMap::find(const QString& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void StandInKeptMap::put(StandInStore& store, const QString& key, Json value) {
  if (store.isOpen()) store.setValue(prefix_ + key, QByteArray::fromStdString(value.dump()));
  entries_[key] = std::move(value);
}

void StandInKeptMap::erase(StandInStore& store, const QString& key) {
  if (entries_.erase(key) != 0 && store.isOpen()) store.removeValue(prefix_ + key);
}

void StandInKeptMap::eraseIf(StandInStore& store, const std::function<bool(const QString&, const Json&)>& drop) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!drop(it->first, it->second)) {
      ++it;
      continue;
    }
    if (store.isOpen()) store.removeValue(prefix_ + it->first);
    it = entries_.erase(it);
  }
}

void BackendStandIn::Impl::pruneSessions() {
  const qint64 now = nowSeconds();
  sessionsPrunedAt = now;
  // When each session was last handed a token: now while a refresh token of
  // it serves, else when its last one was used or revoked.
  QHash<QString, qint64> lastHanded;
  for (const auto& [key, entry] : refreshTokens) {
    const qint64 at = jsonBool(entry, "revoked") ? jsonInt(entry, "revoked_at", now) : now;
    qint64& last = lastHanded[jsonString(entry, "session_id")];
    last = std::max(last, at);
  }
  // Past its access token's life (and a margin for clocks), nothing of the session serves.
  const qint64 serves = std::max<qint64>(q->tokenLifetime_, 0) + 300;
  const auto over = [&](const QString& session, qint64 since) {
    return now - std::max(lastHanded.value(session, 0), since) > serves;
  };
  StandInStore::Transaction transaction(store);
  deviceSessions.eraseIf(
      store, [&](const QString& session, const Json& entry) { return over(session, jsonInt(entry, "at")); });
  endedSessions.eraseIf(store, [&](const QString& session, const Json& at) {
    return over(session, at.is_number() ? at.get<qint64>() : now);
  });
  transaction.commit();
}

void BackendStandIn::Impl::importTables(const Json& json) {
  if (!json.is_object()) return;
  std::vector<std::tuple<qint64, QString, Json, bool>> records;  // seq, table, row or tombstone's clinic, tombstone
  for (auto e = json.begin(); e != json.end(); ++e) {
    const QString table = QString::fromStdString(e.key());
    for (const Json& r : e.value().value("rows", Json::array()))
      records.emplace_back(jsonInt(r, "seq"), table, r.value("row", Json::object()), false);
    for (const Json& tomb : e.value().value("tombstones", Json::array()))
      records.emplace_back(jsonInt(tomb, "seq"), table,
                           Json{{"id", jsonString(tomb, "id")}, {"clinic_id", jsonString(tomb, "clinic_id")}}, true);
  }
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  StandInStore::Transaction transaction(store);
  for (auto& [s, table, row, tombstone] : records) {
    const QString id = jsonText(row.value("id", Json()));
    if (tombstone) store.putTombstone(table, id, s, jsonString(row, "clinic_id"), std::nullopt);
    else storeRow(table, row, s);
  }
  transaction.commit();
}

// ---------------- Impl: what a request may send ----------------

namespace {

// The most a body of each route may hold: a REST write may carry a whole
// page of rows (the connection's budget); sign-ins, server functions and
// crash envelopes are small.
constexpr qint64 kAuthBodyBytes = 64 * 1024;
constexpr qint64 kFunctionBodyBytes = 4 * 1024 * 1024;
constexpr qint64 kModelFunctionBodyBytes = 24 * 1024 * 1024;
constexpr qint64 kCrashBodyBytes = 2 * 1024 * 1024;
// The JSON values a body of each route may hold, counted before any is
// built (the library's value of an empty object takes tens of bytes): a
// REST write a thousand values for each row it may carry.
constexpr qint64 kFunctionBodyValues = 250000;
// A REST write's values for each row it may carry: the app's widest row is
// 45 columns, sent with its "changed_columns" list of as many names, in one
// object (92 values); its largest write is a push batch of 200 such rows
// (18,401 values in all).
constexpr qint64 kRestValuesPerRow = 100;
// A REST body this large is counted and parsed on a worker, not on the
// thread that serves every clinic.
constexpr qint64 kParsedOffLoopBytes = 64 * 1024;
constexpr qint64 kModelFunctionBodyValues = 10000;
// A line of the request log at most (a query string may run to the header budget).
constexpr qsizetype kLoggedLineChars = 2048;

}  // namespace

std::optional<StandInCaller> BackendStandIn::Impl::memberSession(const StandInRequest& head) {
  try {
    StandInCaller caller = callerOf(head);
    if (caller.anon || caller.clinicId.isEmpty() || caller.deviceHeld) return std::nullopt;
    return caller;
  } catch (const StandInRefusal&) {
    return std::nullopt;
  }
}

StandInHeadVerdict BackendStandIn::Impl::acceptHead(const StandInRequest& head, qint64 length) {
  // Every route asks for its own key before a byte of a body is read, and a
  // path that is no route is refused on its head; a body is a member's only
  // with a member's valid session.
  StandInHeadVerdict verdict;
  verdict.member = false;
  const QString& path = head.path;
  const StandInHeadVerdict noRoute = StandInHeadVerdict::refused(404, QStringLiteral("no route"));
  const QString upload = QStringLiteral("/storage/v1/upload/");
  if (head.method == "PUT" && path.startsWith(upload)) {
    // Only an address this server signed, and only what the quota still holds, is spooled.
    const QString key = path.mid(upload.size());
    if (!signatureValid(head, key, QStringLiteral("upload")))
      return StandInHeadVerdict::refused(403, QStringLiteral("invalid signature"));
    if (length > head.queryValue(QStringLiteral("max")).toLongLong())
      return StandInHeadVerdict::refused(413, QStringLiteral("the object is larger than its address allows"));
    if (storageQuota && clinicStoredBytes(key) + length > *storageQuota)
      return StandInHeadVerdict::refused(507, QStringLiteral("storage full"));
    // Only a member's session is signed an address: its upload is a member's body.
    verdict.member = true;
    return verdict;
  }
  // A download is a signed address's GET: no other storage request has a body to read.
  if (path.startsWith(QLatin1String("/storage/v1/"))) return length > 0 ? noRoute : verdict;
  if (path.startsWith(QLatin1String("/rest/v1")) || path.startsWith(QLatin1String("/auth/v1/")) ||
      path.startsWith(QLatin1String("/functions/v1/")))
    return acceptKeyedHead(head, length);
  if (path.startsWith(QLatin1String("/api/"))) {
    if (const int status = length > 0 ? crashEnvelopeHeadStatus(*q, head) : 0; status != 0)
      return StandInHeadVerdict::refused(
          status, status == 403 ? QStringLiteral("invalid project key") : QStringLiteral("missing authorization"));
    verdict.bodyBytes = kCrashBodyBytes;
    return verdict;
  }
  if (path.startsWith(QLatin1String("/interview-link/"))) {
    // A patient's code or one page of answers, to a link that is there.
    const QString token = path.mid(int(qstrlen("/interview-link/"))).section(u'/', 0, 0);
    if (length > 0 && (token.isEmpty() || !patientLinks.find(refreshKey(token)))) return noRoute;
    verdict.bodyBytes = kAuthBodyBytes;
    return verdict;
  }
  if (path.startsWith(QLatin1String("/operator/v1/"))) {
    // Only the operator's own requests are read.
    if (length > 0 && !operatorAdmitted(head))
      return StandInHeadVerdict::refused(401, QStringLiteral("bad operator token"));
    verdict.bodyBytes = kAuthBodyBytes;
    return verdict;
  }
  if (path.startsWith(QLatin1String("/test/v1/"))) {
    if (!testRoutes) return noRoute;
    verdict.bodyBytes = kFunctionBodyBytes;
    return verdict;
  }
  // Realtime's websocket upgrade, which sends no body.
  if (path == u"/realtime/v1/websocket") return length > 0 ? noRoute : verdict;
  // The update's manifest and files are read, never written.
  if (path == u"/update.json" || path == u"/update.json.sig" || q->updateFile(path)) {
    verdict.bodyBytes = 0;
    return verdict;
  }
  return noRoute;
}

StandInHeadVerdict BackendStandIn::Impl::acceptKeyedHead(const StandInRequest& head, qint64 length) {
  StandInHeadVerdict verdict;
  verdict.member = false;
  const QString& path = head.path;
  // A body is read only for a caller with the project's key.
  if (length > 0 && QString::fromUtf8(head.header("apikey")) != anonKey)
    return StandInHeadVerdict::refused(401, QStringLiteral("Invalid API key"));
  // Who writes a table is known from the head: a write no table takes from
  // its caller (signed out, a token that does not hold, a held device) is
  // refused before a byte of its body is read.
  // (A signed-out update or removal reaches no row and is answered so;
  // its body is held to a sign-in's.)
  if (path.startsWith(QLatin1String("/rest/v1/")) && !path.startsWith(QLatin1String("/rest/v1/rpc/")) && length > 0 &&
      head.method != "GET" && head.method != "HEAD") {
    const QString table = path.mid(9);
    try {
      const StandInCaller caller = callerOf(head);
      if (caller.anon && (head.method == "POST" || head.method == "PUT"))
        return StandInHeadVerdict::refused(
            401, QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
      if (caller.anon) verdict.bodyBytes = kAuthBodyBytes;
      if (caller.deviceHeld && table != u"client_config")
        return StandInHeadVerdict::refused(403, QStringLiteral("device held back"));
      // A table the caller writes no row of, whatever the row says: an
      // insert is refused as the write would be, and an update or removal,
      // which reaches no row, holds no more than a sign-in's body.
      if (!caller.anon && !caller.deviceHeld && servesTable(table) && !mayWriteSomeRowOf(caller, table)) {
        if (head.method == "POST" || head.method == "PUT")
          return StandInHeadVerdict::refused(
              403, QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table),
              QStringLiteral("42501"));
        verdict.bodyBytes = kAuthBodyBytes;
      }
      // A clinic's rows hold their bound: a write that would take them past
      // it, or any once they are past it, is refused before its body comes
      // (a removal, which frees, is not).
      if (rowQuota && !caller.anon && !caller.clinicId.isEmpty() && head.method != "DELETE") {
        const qint64 held = store.clinicBytes(caller.clinicId, syncedTableNames());
        if (held > *rowQuota || held + length > *rowQuota + kAuthBodyBytes)
          return StandInHeadVerdict::refused(507, QStringLiteral("the clinic's rows are at their bound"),
                                             QStringLiteral("53100"));
      }
    } catch (const StandInRefusal& refused) {
      return StandInHeadVerdict::refused(refused.status, jsonString(refused.body, "message"));
    }
  }
  // A bearer header alone lifts no bound: only a member's valid session does.
  if (const auto member = length > 0 ? memberSession(head) : std::nullopt) {
    verdict.member = true;
    verdict.clinic = member->clinicId;
    verdict.account = member->userId;
  }
  if (path.startsWith(QLatin1String("/auth/v1/"))) verdict.bodyBytes = kAuthBodyBytes;
  // What a signed-out caller may send (a username, a code, a link name) is small.
  else if (!verdict.member &&
           (path.startsWith(QLatin1String("/functions/v1/")) || path.startsWith(QLatin1String("/rest/v1/rpc/"))))
    verdict.bodyBytes = kAuthBodyBytes;
  // A model's prompt carries its images (Base64).
  else if (path == u"/functions/v1/zuvu-ai-proxy") verdict.bodyBytes = kModelFunctionBodyBytes;
  else if (path.startsWith(QLatin1String("/functions/v1/"))) verdict.bodyBytes = kFunctionBodyBytes;
  return verdict;
}

qint64 BackendStandIn::Impl::bodyValuesOf(const StandInRequest& request) const {
  const QString& path = request.path;
  if (path.startsWith(QLatin1String("/rest/v1/rpc/"))) return kFunctionBodyValues;
  if (path.startsWith(QLatin1String("/rest/v1/"))) return qint64(q->httpLimits_.rowsPerRequest) * kRestValuesPerRow;
  if (path == u"/functions/v1/zuvu-ai-proxy") return kModelFunctionBodyValues;
  if (path.startsWith(QLatin1String("/functions/v1/"))) return kFunctionBodyValues;
  // The other routes' bodies are held to 64 KiB: their size bounds their values.
  return -1;
}

std::optional<Json> BackendStandIn::Impl::clientJsonOf(const StandInRequest& request) {
  if (const auto it = parsedBodies.find(request.body.constData());
      it != parsedBodies.end() && !request.body.isEmpty()) {
    std::optional<Json> parsed = std::move(it->second);
    parsedBodies.erase(it);
    return parsed;
  }
  return readClientJson(request.body);
}

// ---------------- Impl: tokens ----------------

QString BackendStandIn::Impl::signJwt(const Json& claims) const {
  const QByteArray header = b64(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray payload = b64(toJsonText(claims).toUtf8());
  const QByteArray signature =
      b64(QMessageAuthenticationCode::hash(header + '.' + payload, secret, QCryptographicHash::Sha256));
  return QString::fromLatin1(header + '.' + payload + '.' + signature);
}

namespace {
StandInRefusal tokenRefusal(const QString& message) {
  return StandInRefusal{401, restError(QStringLiteral("PGRST301"), message)};
}
}  // namespace

Json BackendStandIn::Impl::signedClaims(const QString& token) const {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3) throw tokenRefusal(QStringLiteral("Expected 3 parts in JWT; got %1").arg(parts.size()));
  const QByteArray expected =
      b64(QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256));
  if (expected != parts[2]) throw tokenRefusal(QStringLiteral("JWSError JWSInvalidSignature"));
  auto decoded = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
  auto claims = decoded ? tryParseJson(QString::fromUtf8(*decoded)) : std::nullopt;
  if (!claims || !claims->is_object()) throw tokenRefusal(QStringLiteral("JWT cannot be decoded"));
  return std::move(*claims);
}

void BackendStandIn::Impl::refuseExpired(const Json& claims) {
  const qint64 exp = jsonInt(claims, "exp", 0);
  if (exp != 0 && exp <= QDateTime::currentSecsSinceEpoch()) throw tokenRefusal(QStringLiteral("JWT expired"));
}

Json BackendStandIn::Impl::verifyJwt(const QString& token) const {
  Json claims = signedClaims(token);
  refuseExpired(claims);
  return claims;
}

QString BackendStandIn::Impl::issueAccessToken(const StandInUser& user, const QString& sessionId) const {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  return signJwt(Json{{"sub", user.id},
                      {"email", user.email},
                      {"role", "authenticated"},
                      {"aud", "authenticated"},
                      {"session_id", sessionId},
                      {"jti", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                      {"iat", now},
                      {"exp", now + q->tokenLifetime_}});
}

Json BackendStandIn::Impl::userJson(const StandInUser& user) const {
  Json identities = Json::array();
  identities.push_back(Json{{"id", user.id},
                            {"user_id", user.id},
                            {"provider", "email"},
                            {"identity_data", Json{{"email", user.email}, {"sub", user.id}}}});
  Json json = {{"id", user.id},
               {"aud", "authenticated"},
               {"role", "authenticated"},
               {"email", user.email},
               {"app_metadata", Json{{"provider", "email"}, {"providers", Json::array({"email"})}}},
               {"user_metadata", user.metadata},
               {"identities", identities},
               {"created_at", user.createdAt}};
  if (user.confirmed) json["email_confirmed_at"] = user.createdAt;
  return json;
}

Json BackendStandIn::Impl::ownUserJson(const StandInUser& user) const {
  Json json = userJson(user);
  json["phone"] = user.mobile;
  return json;
}

Json BackendStandIn::Impl::sessionFor(const StandInUser& user, const QString& existingSession) {
  const QString sessionId = existingSession.isEmpty() ? newId() : existingSession;
  const QString refresh = randomUrlText(24);
  const QString key = refreshKey(refresh);
  refreshTokens[key] = Json{{"user_id", user.id}, {"session_id", sessionId}, {"revoked", false}};
  keepRefreshToken(key);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  return Json{{"access_token", issueAccessToken(user, sessionId)},
              {"token_type", "bearer"},
              {"expires_in", q->tokenLifetime_},
              {"expires_at", now + q->tokenLifetime_},
              {"refresh_token", refresh},
              {"user", ownUserJson(user)}};
}

// The membership of the clinic the account's profile names (sign-up and
// joining set it; no client writes it): a row of another clinic naming the
namespace {
// Entries of each of the caller cache's maps at most; past it the map starts over.
constexpr qsizetype kCallerCacheEntries = 10000;

template <typename Value>
void keepBounded(QHash<QString, Value>& map, const QString& key, const Value& value) {
  if (map.size() >= kCallerCacheEntries) map.clear();
  map.insert(key, value);
}
}  // namespace

void BackendStandIn::Impl::checkCallerCache() {
  if (callerCache.rollbacks == store.rollbacks()) return;
  callerCache.rollbacks = store.rollbacks();
  callerCache.clear();
}

void BackendStandIn::Impl::forgetCallerRows(const QString& table) {
  if (table == u"profiles" || table == u"clinic_members" || table == u"clinic_roles" || table == u"devices") {
    callerCache.memberships.clear();
    callerCache.rows.clear();
  }
}

std::optional<Json> BackendStandIn::Impl::callerRow(const QString& table, const QString& id) {
  checkCallerCache();
  const QString key = table + u'/' + id;
  if (const auto kept = callerCache.rows.constFind(key); kept != callerCache.rows.cend()) return *kept;
  std::optional<Json> row = storedRow(table, id);
  keepBounded(callerCache.rows, key, row);
  return row;
}

std::optional<Json> BackendStandIn::Impl::membershipOf(const QString& userId) {
  checkCallerCache();
  if (const auto kept = callerCache.memberships.constFind(userId); kept != callerCache.memberships.cend()) return *kept;
  std::optional<Json> member = readMembership(userId);
  keepBounded(callerCache.memberships, userId, member);
  return member;
}

// The membership of the clinic the account's profile names (sign-up and
// joining set it; no client writes it): a row of another clinic naming the
// account never makes it a member there.
std::optional<Json> BackendStandIn::Impl::readMembership(const QString& userId) {
  const auto profile = storedRow(QStringLiteral("profiles"), userId);
  const QString clinic = profile ? jsonText(profile->value("clinic_id", Json())) : QString();
  if (clinic.isEmpty()) return std::nullopt;
  // The account's rows looked up by key; of two in the clinic, the first written.
  std::optional<std::pair<qint64, Json>> member;
  for (const QString& id : indexed(membersByUser, userId)) {
    const auto stored = store.row(QStringLiteral("clinic_members"), id);
    if (!stored || stored->clinic != clinic || (member && member->first < stored->seq)) continue;
    Json row = Json::parse(stored->body.constData(), stored->body.constData() + stored->body.size(), nullptr, false);
    if (row.is_object() && jsonString(row, "user_id") == userId && !jsonBool(row, "deleted"))
      member = std::pair{stored->seq, std::move(row)};
  }
  if (!member) return std::nullopt;
  return std::move(member->second);
}

StandInCaller BackendStandIn::Impl::callerOfToken(const QString& token) {
  StandInCaller caller;
  checkCallerCache();
  Json claims;
  if (const auto kept = callerCache.claims.constFind(token); kept != callerCache.claims.cend()) {
    claims = *kept;
  } else {
    claims = signedClaims(token);
    keepBounded(callerCache.claims, token, claims);
  }
  refuseExpired(claims);
  if (jsonString(claims, "role") != u"authenticated") return caller;
  if (tokenRetired(claims))
    throw StandInRefusal{401, restError(QStringLiteral("PGRST301"), QStringLiteral("JWT session ended"))};
  caller.anon = false;
  caller.userId = jsonString(claims, "sub");
  caller.email = jsonString(claims, "email");
  caller.sessionId = jsonString(claims, "session_id");
  // Only an active member of a role this backend knows holds the clinic: a
  // disabled, paused or invited one, or a status or role of no meaning,
  // holds nothing of it.
  if (auto member = membershipOf(caller.userId);
      member && memberStatusFromString(jsonString(*member, "status")) == MemberStatus::active &&
      userRoleFromString(jsonString(*member, "role")) != UserRole::none) {
    caller.clinicId = jsonString(*member, "clinic_id");
    caller.role = jsonString(*member, "role");
    caller.lab = userRoleFromString(caller.role) == UserRole::lab;
  }
  if (const auto device = boundDevice(caller)) {
    caller.deviceRow = jsonString(*device, "id");
    caller.deviceHeld = jsonBool(*device, "revoked") || jsonBool(*device, "blocked");
  }
  return caller;
}

StandInCaller BackendStandIn::Impl::callerOf(const StandInRequest& request) {
  if (QString::fromUtf8(request.header("apikey")) != anonKey)
    throw StandInRefusal{401, Json{{"message", "Invalid API key"}, {"hint", "Double check your Supabase `anon` key."}}};
  QByteArray authorization = request.header("authorization");
  if (!authorization.startsWith("Bearer ")) return {};
  return callerOfToken(QString::fromUtf8(authorization.mid(7)));
}

StandInUser* BackendStandIn::Impl::userByEmail(const QString& email) {
  for (auto& [id, user] : users) {
    if (user.email.compare(email, Qt::CaseInsensitive) == 0) return &user;
  }
  return nullptr;
}

StandInUser* BackendStandIn::Impl::userByUsername(const QString& username) {
  for (auto& [id, user] : users) {
    if (!user.username.isEmpty() && user.username == username.toLower()) return &user;
  }
  return nullptr;
}

void BackendStandIn::Impl::issueEmailCode(const QString& email, const Json& signUp) {
  const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
  const qint64 now = nowSeconds();
  // After a later sign-up the codes sent before still serve their life, each
  // confirming the sign-up it was sent for; a code sent again replaces them
  // and confirms the latest sign-up. Wrong tries count by who typed them
  // over a code's life (codeTries), whatever codes were sent since: asking
  // for a new code never buys more guesses.
  Json earlier = Json::array();
  Json carried = signUp;
  const Json* kept = emailCodes.find(email);
  if (kept && kept->is_object() && !signUp.is_object()) {
    carried = kept->value("sign_up", Json());
  } else if (kept && kept->is_object()) {
    for (const Json& e : kept->value("earlier", Json::array()))
      if (e.is_object() && now - jsonInt(e, "sent_at") <= kCodeLifeSeconds) earlier.push_back(e);
    Json last = *kept;
    last.erase("earlier");
    if (now - jsonInt(last, "sent_at") <= kCodeLifeSeconds) earlier.push_back(last);
    while (earlier.size() > 4) earlier.erase(earlier.begin());
  }
  Json entry{{"code", code}, {"sent_at", now}, {"earlier", earlier}};
  if (carried.is_object()) entry["sign_up"] = carried;
  emailCodes.put(store, email, std::move(entry));
}

QString BackendStandIn::Impl::ticketKey(const QString& ticket) { return refreshKey(ticket); }

QString BackendStandIn::Impl::refreshKey(const QString& token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {
const QString kRefreshTokenPrefix = QStringLiteral("refresh_token/");
constexpr qint64 kUsedTokenLifeSeconds = 24 * 3600;
// Wrong passwords one client may try at one account freely; each one after
// waits twice as long as the one before (2 s, 4 s, ... at most the window).
constexpr int kSignInFailures = 5;
constexpr qint64 kSignInWindowSeconds = 15 * 60;
// Wrong passwords an account takes from all clients together before a
// client that never signed in to it waits too; that wait stays short, so a
// member on a new computer is slowed down, never locked out.
constexpr int kAccountSignInFailures = 20;
constexpr qint64 kAccountWaitSeconds = 60;
constexpr qsizetype kSignedInClientsKept = 16;
// Clients of one address that may hold a turn at one account at once: a
// guesser rotating install ids buys no more than these few.
constexpr int kSignInTurnsPerAddress = 4;
// Entries each map of strangers' attempts keeps at most (their keys are
// digests, so each entry is of one small size); past it the stale go, then
// the oldest half.
constexpr size_t kAttemptEntries = 20000;
}  // namespace

void BackendStandIn::Impl::keepRefreshToken(const QString& key) {
  auto it = refreshTokens.find(key);
  if (!store.isOpen()) return;
  if (it == refreshTokens.end()) store.removeValue(kRefreshTokenPrefix + key);
  else store.setValue(kRefreshTokenPrefix + key, QByteArray::fromStdString(it->second.dump()));
}

void BackendStandIn::Impl::pruneRefreshTokens(const QString& sessionId) {
  const qint64 now = nowSeconds();
  for (auto it = refreshTokens.begin(); it != refreshTokens.end();) {
    const Json& entry = it->second;
    const bool drop = jsonBool(entry, "revoked") && (jsonString(entry, "session_id") == sessionId ||
                                                     now - jsonInt(entry, "revoked_at", now) > kUsedTokenLifeSeconds);
    if (!drop) {
      ++it;
      continue;
    }
    if (store.isOpen()) store.removeValue(kRefreshTokenPrefix + it->first);
    it = refreshTokens.erase(it);
  }
}

namespace {

// How long a wrong password makes the next attempt wait: nothing for the
// first `free` ones, then twice as long after each (2 s, 4 s, ...) up to `cap`.
qint64 signInBackoffSeconds(int failures, int free, qint64 cap) {
  if (failures < free) return 0;
  return std::min<qint64>(qint64(2) << std::min(failures - free, 10), cap);
}

// Seconds still to wait after the wrong passwords kept under `key`; an entry whose
// last wrong password left the window is forgotten.
qint64 signInWaitOf(std::map<QString, std::pair<int, qint64>>& failures, const QString& key, int free, qint64 cap,
                    qint64 now) {
  auto it = failures.find(key);
  if (it == failures.end()) return 0;
  const auto [count, last] = it->second;
  if (now - last > kSignInWindowSeconds) {
    failures.erase(it);
    return 0;
  }
  return std::max<qint64>(0, last + signInBackoffSeconds(count, free, cap) - now);
}

// Keeps a map of attempts within its bound: the entries past `life` go,
// then, while it is still full, those of the oldest half by `when`.
template <typename Value, typename When>
void boundEntries(std::map<QString, Value>& map, qint64 now, qint64 life, When when) {
  if (map.size() <= kAttemptEntries) return;
  std::erase_if(map, [&](const auto& e) { return now - when(e.second) > life; });
  if (map.size() <= kAttemptEntries / 2) return;
  std::vector<qint64> times;
  times.reserve(map.size());
  for (const auto& [key, value] : map) times.push_back(when(value));
  auto middle = times.begin() + qsizetype(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  const qint64 cut = *middle;
  std::erase_if(map, [&](const auto& e) { return when(e.second) < cut; });
  // Entries of one time (a flood within a second) go all the same.
  while (map.size() > kAttemptEntries / 2) map.erase(map.begin());
}

void noteSignInFailure(std::map<QString, std::pair<int, qint64>>& failures, const QString& key, qint64 now) {
  // The wait runs from the last wrong password.
  auto& [count, last] = failures[key];
  last = now;
  ++count;
  boundEntries(failures, now, kSignInWindowSeconds, [](const std::pair<int, qint64>& e) { return e.second; });
}

// A short digest of what a stranger sent, as the key it is kept under.
QString attemptDigest(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                 .left(16)
                                 .toBase64(QByteArray::OmitTrailingEquals));
}

// An install id as the app mints it (a UUID), or anything short of the same
// alphabet; other values name no client.
bool usableSignInClient(const QByteArray& id) {
  if (id.size() < 8 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(uchar(c)) || c == '-' || c == '_'; });
}

}  // namespace

void boundAttempts(std::map<QString, std::pair<int, qint64>>& map, qint64 now, qint64 life) {
  boundEntries(map, now, life, [](const std::pair<int, qint64>& e) { return e.second; });
}

BackendStandIn::Impl::SignInAttempt BackendStandIn::Impl::signInAttemptOf(const StandInRequest& request,
                                                                          const QString& email) {
  const QByteArray id = request.header("x-client-id").trimmed();
  const QString peer = QString::fromLatin1(request.header(":peer").left(64));
  SignInAttempt attempt{
      attemptDigest(email.trimmed().toLower()),
      usableSignInClient(id) ? QStringLiteral("id:") + QString::fromLatin1(id) : QStringLiteral("peer:") + peer, peer};
  const QByteArray device = request.header("x-device-id").trimmed();
  const QByteArray secret = request.header("x-device-secret").trimmed();
  if (usableSignInClient(device) && !secret.isEmpty()) {
    if (const StandInUser* user = userByEmail(email.trimmed());
        user && clinicInstallProves(user->id, QString::fromLatin1(device), QString::fromLatin1(secret))) {
      attempt.client = QStringLiteral("device:") + QString::fromLatin1(device);
      attempt.proven = true;
      return attempt;
    }
  }
  if (const auto reset = resetBy.find(attempt.account);
      reset != resetBy.end() && reset->second.client == attempt.client && usableSignInClient(id))
    attempt.proven = nowSeconds() - reset->second.at <= kCodeLifeSeconds;
  return attempt;
}

void BackendStandIn::Impl::noteResetBy(const StandInRequest& request, const StandInUser& user) {
  const QByteArray id = request.header("x-client-id").trimmed();
  if (!usableSignInClient(id)) return;
  const qint64 now = nowSeconds();
  resetBy[attemptDigest(user.email.trimmed().toLower())] =
      ResetBy{QStringLiteral("id:") + QString::fromLatin1(id), now};
  boundEntries(resetBy, now, kCodeLifeSeconds, [](const ResetBy& r) { return r.at; });
}

qint64 BackendStandIn::Impl::signInWaitSeconds(const SignInAttempt& attempt) {
  const qint64 now = nowSeconds();
  const qint64 own =
      signInWaitOf(signInFailures, attempt.account + u'|' + attempt.client, kSignInFailures, kSignInWindowSeconds, now);
  const qint64 account =
      signInWaitOf(accountSignInFailures, attempt.account, kAccountSignInFailures, kAccountWaitSeconds, now);
  const auto known = signedInClients.find(attempt.account);
  const bool signedInHere = known != signedInClients.end() && known->second.contains(attempt.client);
  // An install the account registered, or one that just set its password
  // with the member's own code, is no stranger's to name: others' guesses
  // never hold it.
  if (signedInHere || attempt.proven || account == 0) return own;
  // The account's wait restarts at every wrong password: a guesser who sends
  // one as each wait ends would hold a member's new install out for ever.
  // So a client it holds is told a turn of its own, at the end of the wait,
  // and is tried then whatever was tried meanwhile.
  const QString key = attempt.account + u'|' + attempt.client;
  if (const auto turn = signInTurns.find(key); turn != signInTurns.end()) {
    // A turn not taken within the account's longest wait is given up.
    if (now - turn->second.at > kAccountWaitSeconds) signInTurns.erase(turn);
    else return std::max(own, turn->second.at - now);
  }
  int fromPeer = 0;
  for (auto it = signInTurns.lower_bound(attempt.account + u'|');
       it != signInTurns.end() && it->first.startsWith(attempt.account + u'|'); ++it)
    fromPeer += it->second.peer == attempt.peer ? 1 : 0;
  if (fromPeer < kSignInTurnsPerAddress) {
    signInTurns[key] = SignInTurn{now + account, attempt.peer};
    boundEntries(signInTurns, now, kAccountWaitSeconds, [](const SignInTurn& t) { return t.at; });
  }
  return std::max(own, account);
}

void BackendStandIn::Impl::noteSignIn(const SignInAttempt& attempt, bool succeeded) {
  // A turn serves one try: after a wrong password the client waits its turn again.
  signInTurns.erase(attempt.account + u'|' + attempt.client);
  if (succeeded) {
    // Only this client's count ends: the account's stays until its window
    // does, so a success does not buy guessers a fresh start.
    signInFailures.erase(attempt.account + u'|' + attempt.client);
    QStringList& clients = signedInClients[attempt.account];
    clients.removeAll(attempt.client);
    clients.append(attempt.client);
    while (clients.size() > kSignedInClientsKept) clients.removeFirst();
    return;
  }
  const qint64 now = nowSeconds();
  noteSignInFailure(signInFailures, attempt.account + u'|' + attempt.client, now);
  noteSignInFailure(accountSignInFailures, attempt.account, now);
}

namespace {
// Sign-ups an hour from all addresses together: far past what clinics
// founding themselves need, short of what fills the accounts' state.
constexpr qsizetype kSignUpsPerHourInAll = 1000;
}  // namespace

namespace {
// The address sign-ups are counted by. The app and every other program of
// this computer come from 127.0.0.1; the rest of the loopback range is this
// same computer under millions of names, counted as one, so that rotating
// through them never spends the ceiling of all addresses and a real
// clinic still signs up.
QString signUpAddressOf(const StandInRequest& request) {
  const QHostAddress peer(QString::fromLatin1(request.header(":peer")));
  if (peer.isLoopback() && peer != QHostAddress(QHostAddress::LocalHost) &&
      peer != QHostAddress(QHostAddress::LocalHostIPv6))
    return QStringLiteral("loopback");
  return QString::fromLatin1(request.header(":peer").left(64));
}
}  // namespace

bool BackendStandIn::Impl::signUpThrottled(const StandInRequest& request) {
  const qint64 now = nowSeconds();
  while (!signUps.isEmpty() && now - signUps.first().first > 3600) signUps.removeFirst();
  if (signUps.size() >= kSignUpsPerHourInAll) return true;
  const QString address = signUpAddressOf(request);
  return std::count_if(signUps.begin(), signUps.end(), [&](const auto& s) { return s.second == address; }) >=
         q->signUpsPerHour_;
}

void BackendStandIn::Impl::noteSignUp(const StandInRequest& request) {
  signUps.append({nowSeconds(), signUpAddressOf(request)});
}

BackendStandIn::Impl::CodeClient BackendStandIn::Impl::codeClientOf(const StandInRequest& request,
                                                                    const QList<const StandInUser*>& accounts) {
  // An install of the account that proves itself by its secret is its own:
  // no stranger can name it.
  const QString address = signUpAddressOf(request);
  const QByteArray device = request.header("x-device-id").trimmed();
  const QByteArray secret = request.header("x-device-secret").trimmed();
  if (usableSignInClient(device) && !secret.isEmpty())
    for (const StandInUser* user : accounts)
      if (user && clinicInstallProves(user->id, QString::fromLatin1(device), QString::fromLatin1(secret)))
        return {QStringLiteral("device:") + QString::fromLatin1(device), address, true};
  // Every program of this computer comes from one address: an install is
  // told by the id it names itself with, a caller without one by its address.
  const QByteArray id = request.header("x-client-id").trimmed();
  if (usableSignInClient(id)) return {QStringLiteral("id:") + QString::fromLatin1(id), address, false};
  return {QStringLiteral("peer:") + address, address, false};
}

namespace {
// Whether an address may take one more of a bound over all addresses: while
// the bound is not reached, and once it is, while the address holds less
// than an equal part of it among those holding some (its own counted), so
// that what one address's callers spent never closes another's.
bool withinEqualPart(const QHash<QString, qsizetype>& byAddress, const QString& address, qsizetype bound) {
  qsizetype all = 0;
  for (const qsizetype count : byAddress) all += count;
  if (all < bound) return true;
  const qsizetype holders = byAddress.size() + (byAddress.contains(address) ? 0 : 1);
  return byAddress.value(address) * holders < bound;
}
}  // namespace

QString BackendStandIn::Impl::codeTriesKey(const StandInRequest& request, const QString& subject,
                                           const QList<const StandInUser*>& accounts) {
  const CodeClient client = codeClientOf(request, accounts);
  return attemptDigest(subject) + u'|' + client.address + u'|' + client.name;
}

void BackendStandIn::Impl::forgetCodeTries(const QString& subject) {
  // Codes handed to the member just now were never guessed at: no lockout
  // of the codes before holds them.
  const QString prefix = attemptDigest(subject) + u'|';
  for (auto it = codeTries.lower_bound(prefix); it != codeTries.end() && it->first.startsWith(prefix);)
    it = codeTries.erase(it);
}

namespace {
// A code typist's key ("<digest>|<address>|<client>"): its address, and
// whether it is an install that proved itself.
QString typistAddress(const QString& key) { return key.section(u'|', 1, 1); }
bool typistProven(const QString& key) { return key.section(u'|', 2).startsWith(QLatin1String("device:")); }
}  // namespace

bool BackendStandIn::Impl::codeTriesSpent(const QString& key, bool inAll) {
  const qint64 now = nowSeconds();
  const QString prefix = key.section(u'|', 0, 0) + u'|';
  // Wrong codes of the callers that prove nothing, by their address.
  QHash<QString, qsizetype> unproven;
  bool spent = false;
  for (auto it = codeTries.lower_bound(prefix); it != codeTries.end() && it->first.startsWith(prefix);) {
    if (now - it->second.second > kCodeLifeSeconds) {
      it = codeTries.erase(it);
      continue;
    }
    if (!typistProven(it->first)) unproven[typistAddress(it->first)] += it->second.first;
    spent = spent || (it->first == key && it->second.first >= kMaxCodeTries);
    ++it;
  }
  if (spent) return true;
  return inAll && !typistProven(key) && !withinEqualPart(unproven, typistAddress(key), kCodeTriesInAll);
}

void BackendStandIn::Impl::noteWrongCode(const QString& key) {
  const qint64 now = nowSeconds();
  auto& [tries, since] = codeTries[key];
  if (tries++ == 0) since = now;
  boundAttempts(codeTries, now, kCodeLifeSeconds);
}

namespace {
// Codes sent within a code's life. To one install: a clinic's own resets and
// sign-ups many times over. To the callers of one address that prove
// nothing, whatever ids they name: a clinic's computers behind one address
// several times over, so that fresh ids buy no more than their address's.
// To one number from callers that do not prove themselves as its account's:
// a few, so that no caller fills a member's phone. From all of those
// together: far past what the clinics of one server ask for, short of what
// keeps the server writing codes. The last two, once reached, still serve an
// address holding less than an equal part of them, so that one address's
// sends never close another's. An install of the number's account that
// proves itself is bounded alone, so that no stranger's sends hold its reset.
constexpr qsizetype kCodeSendsPerClient = 20;
constexpr qsizetype kCodeSendsPerAddress = 60;
constexpr qsizetype kCodeSendsPerSubject = 10;
constexpr qsizetype kCodeSendsInAll = 200;
}  // namespace

bool BackendStandIn::Impl::codeSendThrottled(const StandInRequest& request, const QString& subject,
                                             const QList<const StandInUser*>& accounts) {
  const qint64 now = nowSeconds();
  while (!codeSends.isEmpty() && now - codeSends.first().at > kCodeLifeSeconds) codeSends.removeFirst();
  const CodeClient client = codeClientOf(request, accounts);
  const QString to = attemptDigest(subject);
  qsizetype byClient = 0;
  // The sends of callers that prove nothing, by their address.
  QHash<QString, qsizetype> toSubject, inAll;
  for (const CodeSend& send : codeSends) {
    byClient += send.client == client.name ? 1 : 0;
    if (send.proven) continue;
    if (send.subject == to) ++toSubject[send.address];
    ++inAll[send.address];
  }
  if (byClient >= kCodeSendsPerClient) return true;
  if (client.proven) return false;
  return inAll.value(client.address) >= kCodeSendsPerAddress ||
         !withinEqualPart(toSubject, client.address, kCodeSendsPerSubject) ||
         !withinEqualPart(inAll, client.address, kCodeSendsInAll);
}

void BackendStandIn::Impl::noteCodeSend(const StandInRequest& request, const QString& subject,
                                        const QList<const StandInUser*>& accounts) {
  const CodeClient client = codeClientOf(request, accounts);
  codeSends.append(CodeSend{nowSeconds(), client.name, client.address, attemptDigest(subject), client.proven});
}

QString BackendStandIn::Impl::smsCodeKey(const QString& mobile, const CodeClient& client) const {
  return mobile + u'|' + attemptDigest(client.name);
}

QByteArray BackendStandIn::Impl::checkDigest(const QString& stored, const QString& password) {
  return QCryptographicHash::hash(stored.toUtf8() + '\0' + password.toUtf8(), QCryptographicHash::Sha256);
}

namespace {
constexpr int kRecoveryCodes = 10;

QString recoveryCode() {
  const auto digits = [] {
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10, QChar(u'0'));
  };
  return digits() + u'-' + digits();
}
}  // namespace

std::optional<BackendStandIn::Impl::OffLoopWork> BackendStandIn::Impl::offLoopWorkOf(const StandInRequest& request) {
  if (QString::fromUtf8(request.header("apikey")) != anonKey) return std::nullopt;
  // Only sign-ins, sign-ups and the account functions hash or check secrets:
  // no other body (a REST write of many rows) is parsed here, on the event loop.
  if (!request.path.startsWith(QLatin1String("/auth/v1/")) && !request.path.startsWith(QLatin1String("/functions/v1/")))
    return std::nullopt;
  const auto body = readClientJson(request.body);
  if (!body || !body->is_object()) return std::nullopt;
  const QString password = jsonString(*body, "password");
  OffLoopWork work;
  // A new password of a signed-in account: checked against the old one, and hashed.
  if (request.method == "PUT" && request.path == u"/auth/v1/user") {
    const QByteArray authorization = request.header("authorization");
    if (!body->contains("password") || passwordProblem(password) || !authorization.startsWith("Bearer "))
      return std::nullopt;
    try {
      const Json claims = verifyJwt(QString::fromUtf8(authorization.mid(7)));
      const auto user = users.find(jsonString(claims, "sub"));
      if (tokenRetired(claims) || user == users.end()) return std::nullopt;
      work.check = PasswordCheck{user->second.id, user->second.passwordHash, user->second.salt, password};
    } catch (const StandInRefusal&) {
      return std::nullopt;
    }
    work.secrets.append(password);
    return work;
  }
  if (request.method != "POST") return std::nullopt;
  const auto withCodes = [&work] {
    for (int i = 0; i < kRecoveryCodes; ++i) work.codes.append(recoveryCode());
    work.secrets += work.codes;
  };
  if (request.path == u"/auth/v1/token") {
    if (request.queryValue(QStringLiteral("grant_type")) != u"password") return std::nullopt;
    const QString email = jsonString(*body, "email");
    if (signInWaitSeconds(signInAttemptOf(request, email)) > 0) return std::nullopt;
    StandInUser* user = userByEmail(email);
    if (!user) return std::nullopt;
    work.check = PasswordCheck{user->id, user->passwordHash, user->salt, password};
    return work;
  }
  // Only what the request's own checks would let through is hashed: a
  // refused sign-up spends no worker on it.
  if (request.path == u"/auth/v1/signup") {
    if (passwordProblem(password) || signUpThrottled(request)) return std::nullopt;
    work.secrets.append(password);
    return work;
  }
  if (request.path == u"/functions/v1/create-clinic") {
    // A member the clinic invited signs up outside the strangers' budget.
    const bool invited =
        jsonBool(*body, "invite_signup") && invitationOf(jsonString(*body, "invite_code")) != invites.end();
    if (!(jsonBool(*body, "self_signup") || invited) || passwordProblem(password) ||
        (!invited && signUpThrottled(request)))
      return std::nullopt;
    work.secrets.append(password);
    withCodes();
    return work;
  }
  if (request.path == u"/functions/v1/recovery-code-reset") {
    const QString newPassword = jsonString(*body, "new_password");
    const QString code = jsonString(*body, "code").trimmed();
    const QString username = jsonString(*body, "username").trimmed().toLower();
    StandInUser* user = userByUsername(username);
    if (!user || code.isEmpty() || passwordProblem(newPassword)) return std::nullopt;
    if (codeTriesSpent(codeTriesKey(request, QStringLiteral("recovery:") + username, {user}))) return std::nullopt;
    work.recovery = RecoveryCheck{user->id, user->recoveryHashes, user->salt, code};
    work.secrets.append(newPassword);
    return work;
  }
  if (request.path == u"/functions/v1/regenerate-recovery-codes") {
    try {
      if (callerOf(request).anon) return std::nullopt;
    } catch (const StandInRefusal&) {
      return std::nullopt;
    }
    withCodes();
    return work;
  }
  return std::nullopt;
}

namespace {
QByteArray recoveryDigest(const QStringList& stored, const QString& code) {
  return QCryptographicHash::hash(stored.join(u'\n').toUtf8() + '\0' + code.toUtf8(), QCryptographicHash::Sha256);
}

qsizetype matchingCode(const QStringList& stored, const QString& code, const QString& salt) {
  for (qsizetype i = 0; i < stored.size(); ++i)
    if (StandInPasswordHash::verify(stored[i], code, salt)) return i;
  return -1;
}
}  // namespace

qsizetype BackendStandIn::Impl::recoveryCodeIndex(const StandInUser& user, const QString& code) {
  if (auto it = checkedRecoveryCodes.find(user.id);
      it != checkedRecoveryCodes.end() && it->second.first == recoveryDigest(user.recoveryHashes, code)) {
    const qsizetype index = it->second.second;
    checkedRecoveryCodes.erase(it);
    return index;
  }
  return matchingCode(user.recoveryHashes, code, user.salt);
}

QString BackendStandIn::Impl::hashSecret(const QString& secret) {
  if (auto it = preparedHashes.find(checkDigest({}, secret)); it != preparedHashes.end()) {
    QString stored = it->second;
    preparedHashes.erase(it);
    return stored;
  }
  return StandInPasswordHash::hash(secret);
}

QStringList BackendStandIn::Impl::mintRecoveryCodes() {
  QStringList codes = std::exchange(preparedCodes, {});
  if (codes.size() != kRecoveryCodes) {
    codes.clear();
    for (int i = 0; i < kRecoveryCodes; ++i) codes.append(recoveryCode());
  }
  return codes;
}

bool BackendStandIn::Impl::passwordMatches(StandInUser& user, const QString& password) {
  bool matches = false;
  auto checked = checkedPasswords.find(user.id);
  if (checked != checkedPasswords.end() && checked->second.first == checkDigest(user.passwordHash, password)) {
    matches = checked->second.second;
    checkedPasswords.erase(checked);
  } else {
    matches = StandInPasswordHash::verify(user.passwordHash, password, user.salt);
  }
  if (!matches) return false;
  if (StandInPasswordHash::isLegacy(user.passwordHash)) {
    user.passwordHash = StandInPasswordHash::hash(password);
    for (QString& code : user.recoveryHashes) code = StandInPasswordHash::wrapLegacy(code);
    q->scheduleSave();
  }
  return true;
}

void BackendStandIn::Impl::setPassword(StandInUser& user, const QString& password) {
  user.passwordHash = hashSecret(password);
  q->scheduleSave();
}

qint64 BackendStandIn::Impl::nowSeconds() const { return QDateTime::currentSecsSinceEpoch() + q->clockOffset_; }

qint64 BackendStandIn::Impl::nowMicros() const {
  return (QDateTime::currentMSecsSinceEpoch() + q->clockOffset_ * 1000) * 1000;
}

QString BackendStandIn::Impl::nowIso() const {
  const qint64 ms = QDateTime::currentMSecsSinceEpoch() + q->clockOffset_ * 1000;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000+00:00"));
}

// ---------------- BackendStandIn ----------------

BackendStandIn::BackendStandIn(QString dataDir, QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)), d_(std::make_unique<Impl>()) {
  d_->q = this;
  const auto text = [](const char* column) {
    return [column](const Json& row) { return jsonText(row.value(column, Json())); };
  };
  d_->labCasesByPatient = {QStringLiteral("lab_cases"),
                           [](const Json& row) {
                             const QString patient = jsonText(row.value("patient_id", Json()));
                             return patient.isEmpty() ? QString()
                                                      : jsonText(row.value("clinic_id", Json())) + u'|' + patient;
                           },
                           false,
                           {},
                           {}};
  d_->membersByUser = {QStringLiteral("clinic_members"), text("user_id"), false, {}, {}};
  d_->settingsBySlug = {
      QStringLiteral("clinic_settings"),
      [](const Json& row) { return jsonOptString(row, "public_booking_slug").value_or(QString()).trimmed().toLower(); },
      false,
      {},
      {}};
  // Reads that scan a table share a few threads: more would only share the cores.
  d_->readers.setMaxThreadCount(Impl::kReadThreads);
  // Open at once, so that a test may seed the store before it listens.
  load();
}

BackendStandIn::~BackendStandIn() {
  stop();
  setReadsHeld(false);
  d_->readers.waitForDone();
  // A store seeded without listening keeps what was seeded.
  if (stateDirty_ && d_->store.isOpen()) saveState();
  d_->store.close();
}

bool BackendStandIn::start(quint16 port) {
  if (http_) return true;
  if (!d_->store.isOpen() && !load()) return false;
  http_ = new StandInHttpServer(
      [this](const StandInRequest& r, std::function<void(StandInResponse)> reply) { handle(r, std::move(reply)); },
      this);
  connect(http_, &StandInHttpServer::webSocketConnected, this, &BackendStandIn::onWebSocket);
  StandInLimits limits = httpLimits_;
  limits.uploadPathPrefix = QStringLiteral("/storage/v1/upload/");
  limits.uploadFolder = dataDir_ + QStringLiteral("/incoming");
  limits.acceptHead = [this](const StandInRequest& head, qint64 length) { return d_->acceptHead(head, length); };
  QDir(limits.uploadFolder).removeRecursively();  // uploads a crash cut short
  http_->setLimits(limits);
  std::optional<QSslConfiguration> tls;
  if (!tlsCertificate_.isEmpty()) {
    QFile cert(tlsCertificate_), key(tlsKey_);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
    config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls = config;
  }
  if (!http_->listen(port, tls)) {
    delete http_;
    http_ = nullptr;
    return false;
  }
  return true;
}

void BackendStandIn::stop() {
  if (!http_) return;
  if (stateDirty_) saveState();
  for (auto& sub : d_->subscriptions) {
    if (sub.socket) sub.socket->abort();
  }
  d_->subscriptions.clear();
  for (QWebSocket* socket : findChildren<QWebSocket*>()) socket->abort();
  http_->close();
  delete http_;
  http_ = nullptr;
}

bool BackendStandIn::isRunning() const { return http_ != nullptr; }

int BackendStandIn::connectionsAwaitingRequest() const { return http_ ? http_->connectionsAwaitingRequest() : 0; }

int BackendStandIn::requestsUnderway() const { return http_ ? http_->requestsUnderway() : 0; }

int BackendStandIn::httpAnswersBeingSent() const { return http_ ? http_->answersBeingSent() : 0; }
bool BackendStandIn::hasUsers() const { return !d_->users.empty(); }
quint16 BackendStandIn::port() const { return http_ ? http_->port() : 0; }
QUrl BackendStandIn::baseUrl() const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tlsCertificate_.isEmpty() ? "http" : "https").arg(port()));
}

void BackendStandIn::setTls(const QString& certificatePemPath, const QString& keyPemPath) {
  tlsCertificate_ = certificatePemPath;
  tlsKey_ = keyPemPath;
}

QString BackendStandIn::anonKey() const { return d_->anonKey; }

bool BackendStandIn::load() {
  QDir().mkpath(dataDir_);
  if (!d_->store.open(dataDir_ + QStringLiteral("/standin.db"))) return false;
  d_->deviceSessions.load(d_->store);
  d_->endedSessions.load(d_->store);
  d_->objects.load(d_->store);
  d_->emailCodes.load(d_->store);
  d_->smsCodes.load(d_->store);
  d_->tickets.load(d_->store);
  d_->countStoredBytes();
  d_->messages.load(d_->store);
  d_->interviewEngines.load(d_->store);
  d_->patientLinks.load(d_->store);
  if (auto state = d_->store.value(QStringLiteral("state"))) {
    d_->callerCache.clear();
    if (auto json = tryParseJson(QString::fromUtf8(*state))) {
      d_->fromJson(*json);
      // What the state itself held of tokens, sessions and files goes to values of their own.
      const Json team = json->value("team", Json::object());
      if (!d_->refreshTokens.empty() || json->contains("objects") || json->contains("messages") ||
          json->contains("email_codes") || json->contains("sms_codes") || json->contains("tickets") ||
          team.contains("sessions") || team.contains("ended_sessions")) {
        StandInStore::Transaction transaction(d_->store);
        for (const auto& [key, entry] : d_->refreshTokens) d_->keepRefreshToken(key);
        d_->moveOutOfState(*json);
        saveState();
        transaction.commit();
      }
    }
    d_->store.eachValue(kRefreshTokenPrefix, [this](const QString& key, const QByteArray& value) {
      if (auto entry = tryParseJson(QString::fromUtf8(value))) d_->refreshTokens[key] = *entry;
    });
  } else {
    // A store of the JSON-file era moves in once; the file stays beside it, renamed.
    const QString legacy = dataDir_ + QStringLiteral("/standin_store.json");
    QFile file(legacy);
    if (file.open(QIODevice::ReadOnly)) {
      const auto json = tryParseJson(QString::fromUtf8(file.readAll()));
      file.close();
      if (json && json->is_object()) {
        d_->fromJson(*json);
        d_->importTables(json->value("tables", Json::object()));
        for (const auto& [key, entry] : d_->refreshTokens) d_->keepRefreshToken(key);
        d_->moveOutOfState(*json);
        saveState();
        QFile::remove(legacy + QStringLiteral(".imported"));
        QFile::rename(legacy, legacy + QStringLiteral(".imported"));
      }
    }
  }
  d_->seq = std::max(d_->seq, d_->store.lastSequence());
  d_->pruneSessions();
  if (d_->secret.isEmpty()) {
    d_->secret = randomUrlText(32).toLatin1();
    d_->anonKey = d_->signJwt(Json{{"role", "anon"}, {"iss", "qiv-stand-in"}});
    saveState();
  }
  return true;
}

void BackendStandIn::scheduleSave() {
  // Requests write the small state before they are answered (see handle);
  // a change made outside a request is written once the caller returns to
  // the event loop, or at stop.
  stateDirty_ = true;
  if (saveScheduled_) return;
  saveScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    saveScheduled_ = false;
    if (stateDirty_) saveState();
  });
}

void BackendStandIn::saveState() {
  stateDirty_ = false;
  if (!d_->store.isOpen()) return;
  d_->store.setValue(QStringLiteral("state"), QByteArray::fromStdString(d_->toJson().dump()));
}

void BackendStandIn::setReadsHeld(bool held) {
  {
    const std::lock_guard lock(d_->readGate->mutex);
    d_->readGate->held = held;
  }
  d_->readGate->opened.notify_all();
}

int BackendStandIn::readsWaiting() const {
  const std::lock_guard lock(d_->readGate->mutex);
  return d_->readGate->waiting;
}

int BackendStandIn::readsQueued() const {
  qsizetype queued = 0;
  for (const Impl::ClinicReads& reads : std::as_const(d_->clinicReads)) queued += qsizetype(reads.waiting.size());
  return int(queued);
}

void BackendStandIn::addFault(StandInFault fault) { faults_.append(std::move(fault)); }

void BackendStandIn::setStorageQuota(std::optional<qint64> bytes) { d_->storageQuota = bytes; }

void BackendStandIn::setRowQuota(std::optional<qint64> bytes) { d_->rowQuota = bytes; }

void BackendStandIn::clearFaults() {
  faults_.clear();
  faultSeen_.clear();
}

void BackendStandIn::releaseHeld() {
  const QList<std::function<void()>> held = std::exchange(held_, {});
  for (const auto& serveNow : held) serveNow();
}

void BackendStandIn::setTableMissing(const QString& table, bool missing) {
  if (missing) d_->missingTables.insert(table);
  else d_->missingTables.remove(table);
}

void BackendStandIn::acceptTestTable(const QString& table) { d_->testTables.insert(table); }

QStringList BackendStandIn::syncedTables() { return Impl::syncedTableNames(); }

void BackendStandIn::setRequiredColumns(const QString& table, const QStringList& columns) {
  d_->requiredColumns[table] = columns;
}

int BackendStandIn::requestCount(const QString& pathPrefix) const {
  int n = 0;
  for (const QString& line : requestLog_) {
    const QString path = line.section(u' ', 1);
    if (pathPrefix.isEmpty() || path.startsWith(pathPrefix)) ++n;
  }
  return n;
}

QList<QString> BackendStandIn::requestLog() const { return requestLog_; }

qint64 BackendStandIn::storeRowsRead() const { return d_->store.rowsRead(); }

namespace {

// Whether a request names the row: in its body (object or array of objects
// with that "id") or in an id filter.
bool touchesRow(const StandInRequest& request, const QString& rowId) {
  if (auto body = readClientJson(request.body)) {
    const auto hasId = [&](const Json& row) { return row.is_object() && jsonText(row.value("id", Json())) == rowId; };
    if (hasId(*body)) return true;
    if (body->is_array()) {
      for (const Json& row : *body) {
        if (hasId(row)) return true;
      }
    }
  }
  for (const auto& [key, value] : request.query) {
    if (key == u"id" && value.contains(rowId)) return true;
  }
  return false;
}

}  // namespace

void BackendStandIn::handle(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  QString line = QString::fromLatin1(request.method) + u' ' + request.path;
  if (!request.query.isEmpty()) {
    QStringList pairs;
    for (const auto& [k, v] : request.query) pairs.append(k + u'=' + v);
    line += u'?' + pairs.join(u'&');
  }
  // A long-running program keeps the recent part, each line cut to a bound.
  requestLog_.append(line.size() > kLoggedLineChars ? line.left(kLoggedLineChars) + u'…' : line);
  if (requestLog_.size() > 20000) requestLog_.remove(0, 10000);
  Q_EMIT requestReceived(line);
  if (watcher_) watcher_(request);
  admit(request, std::move(reply));
}

namespace {
// An account that owes more than this much waiting is told to come back
// instead: the bodies it sent at once are not held for it meanwhile.
constexpr qint64 kWorkWaitMostMs = 5000;
}  // namespace

qint64 BackendStandIn::Impl::workClockMs() const {
  if (q->httpLimits_.idleClock) return q->httpLimits_.idleClock->nowMs();
  static const QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return started.elapsed();
}

BackendStandIn::Impl::WorkAccount BackendStandIn::Impl::workAccountOf(const StandInRequest& request) {
  if (request.body.isEmpty() || request.method == "GET" || request.method == "HEAD") return {};
  if (!request.path.startsWith(QLatin1String("/rest/v1/")) && !request.path.startsWith(QLatin1String("/functions/v1/")))
    return {};
  if (!request.header("authorization").startsWith("Bearer ")) return {};
  try {
    const StandInCaller caller = callerOf(request);
    if (caller.anon) return {};
    return {caller.userId, caller.clinicId};
  } catch (const StandInRefusal&) {
    return {};
  }
}

void BackendStandIn::Impl::chargeWork(const WorkAccount& account, double values) {
  workShares.charge(account.id, account.clinic, values, workClockMs());
}

void BackendStandIn::admit(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  // A body past its account's share waits while its writes wait together
  // with others' (another clinic's, or an account's past its own share):
  // each takes its own turns of the loop, whatever one sends.
  const Impl::WorkAccount account = d_->workAccountOf(request);
  const qint64 most = d_->bodyValuesOf(request);
  // What a waiting body is reckoned to cost: the most its bytes can hold.
  const double guessed =
      double(most < 0 ? request.body.size() / 2 : std::min<qint64>(most, request.body.size() / 2 + 1));
  if (!account.id.isEmpty()) {
    if (const qint64 wait = d_->workShares.admitWaitMs(account.id, account.clinic, d_->workClockMs()); wait > 0) {
      // Bodies past a few seconds' wait are told when to come back, not held.
      if (const qint64 backlog = d_->workShares.backlogMs(account.id); backlog > kWorkWaitMostMs) {
        StandInResponse busy = jsonResponse(
            429, restError(QStringLiteral("53400"), QStringLiteral("the account's writes are past its share")));
        busy.headers.append({"Retry-After", QByteArray::number((backlog + 999) / 1000)});
        return reply(std::move(busy));
      }
      d_->workShares.queue(account.id, guessed, d_->workClockMs());
      QPointer<BackendStandIn> self(this);
      const auto again = [self, request, reply, account, guessed] {
        if (!self) return;
        self->d_->workShares.queue(account.id, -guessed, self->d_->workClockMs());
        // A caller that left while its body waited costs nothing more.
        if (request.stillWanted && !request.stillWanted()) {
          StandInResponse gone;
          gone.drop = true;
          return reply(gone);
        }
        self->admit(request, reply);
      };
      if (httpLimits_.idleClock) httpLimits_.idleClock->arm(wait, again);
      else QTimer::singleShot(std::chrono::milliseconds(wait), this, again);
      return;
    }
  }
  // A large REST body is counted and parsed on a worker: another clinic's
  // read is not held while a free account's largest write is read. The
  // account's next bodies wait until it is counted and charged.
  if (request.path.startsWith(QLatin1String("/rest/v1/")) && request.body.size() >= kParsedOffLoopBytes) {
    d_->workShares.counting(account.id, 1);
    QPointer<BackendStandIn> self(this);
    QThreadPool::globalInstance()->start([self, request, reply, most, account]() mutable {
      const qint64 values = jsonValueCount(request.body, most < 0 ? std::numeric_limits<qint64>::max() - 1 : most);
      const bool within = most < 0 || values <= most;
      std::optional<Json> parsed = within ? readClientJson(request.body) : std::nullopt;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, within, values, account, parsed = std::move(parsed), request = std::move(request),
           reply = std::move(reply)]() mutable {
            if (!self) return;
            // A body refused by its count is neither parsed nor stored: it costs nobody's share.
            self->d_->workShares.counting(account.id, -1);
            if (!within) return reply(jsonResponse(413, Json{{"message", "the body holds too many values"}}));
            self->d_->chargeWork(account, double(values));
            Impl& d = *self->d_;
            d.parsedBodies[request.body.constData()] = std::move(parsed);
            self->handleCounted(request, std::move(reply));
            // What the request did not take (it is served later) goes, and
            // its values are freed off this thread.
            if (const auto it = d.parsedBodies.find(request.body.constData()); it != d.parsedBodies.end()) {
              auto left = std::make_shared<std::optional<Json>>(std::move(it->second));
              d.parsedBodies.erase(it);
              QThreadPool::globalInstance()->start([left] { left->reset(); });
            }
          },
          Qt::QueuedConnection);
    });
    return;
  }
  if (most >= 0 || !account.id.isEmpty()) {
    const qint64 values = jsonValueCount(request.body, most < 0 ? std::numeric_limits<qint64>::max() - 1 : most);
    if (most >= 0 && values > most) {
      reply(jsonResponse(413, Json{{"message", "the body holds too many values"}}));
      return;
    }
    d_->chargeWork(account, double(values));
  }
  handleCounted(request, std::move(reply));
}

void BackendStandIn::handleCounted(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  // A request's Argon2id work (milliseconds to a tenth of a second a hash)
  // runs on a worker thread; the request is served once it is done, and the
  // loop serves others meanwhile.
  if (auto work = d_->offLoopWorkOf(request)) {
    QPointer<BackendStandIn> self(this);
    QThreadPool::globalInstance()->start([self, work = std::move(*work), request, reply]() mutable {
      const bool matches =
          work.check && StandInPasswordHash::verify(work.check->stored, work.check->password, work.check->salt);
      const qsizetype recovered =
          work.recovery ? matchingCode(work.recovery->stored, work.recovery->code, work.recovery->salt) : -1;
      QStringList hashes;
      for (const QString& secret : work.secrets) hashes.append(StandInPasswordHash::hash(secret));
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, work = std::move(work), matches, recovered, hashes = std::move(hashes), request = std::move(request),
           reply = std::move(reply)] {
            if (!self) return;
            Impl& d = *self->d_;
            if (work.check)
              d.checkedPasswords[work.check->userId] = {Impl::checkDigest(work.check->stored, work.check->password),
                                                        matches};
            if (work.recovery)
              d.checkedRecoveryCodes[work.recovery->userId] = {
                  recoveryDigest(work.recovery->stored, work.recovery->code), recovered};
            QList<QByteArray> keys;
            for (qsizetype i = 0; i < work.secrets.size(); ++i) {
              keys.append(Impl::checkDigest({}, work.secrets[i]));
              d.preparedHashes[keys.last()] = hashes[i];
            }
            d.preparedCodes = work.codes;
            self->serveChecked(request, reply);
            // What the request did not take (it was refused, or is served later) goes.
            for (const QByteArray& key : keys) d.preparedHashes.erase(key);
            d.preparedCodes.clear();
            if (work.check) d.checkedPasswords.erase(work.check->userId);
            if (work.recovery) d.checkedRecoveryCodes.erase(work.recovery->userId);
          },
          Qt::QueuedConnection);
    });
    return;
  }
  serveChecked(request, std::move(reply));
}

void BackendStandIn::serveChecked(const StandInRequest& request, std::function<void(StandInResponse)> reply) {
  auto finish = [this, reply](StandInResponse response) {
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(clockOffset_);
    const QLocale c = QLocale::c();
    QString date;
    switch (dateStyle_) {
      case DateStyle::rfc1123: date = c.toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")); break;
      case DateStyle::rfc850: date = c.toString(now, QStringLiteral("dddd, dd-MMM-yy HH:mm:ss 'GMT'")); break;
      case DateStyle::asctime: {
        // "Sun Nov  6 08:49:37 1994": the day of the month padded with a blank.
        date = c.toString(now, QStringLiteral("ddd MMM ")) +
               QStringLiteral("%1").arg(now.date().day(), 2, 10, QChar(u' ')) +
               c.toString(now, QStringLiteral(" HH:mm:ss yyyy"));
        break;
      }
      case DateStyle::iso8601: date = now.toString(Qt::ISODate); break;
      case DateStyle::notADate: date = QStringLiteral("soon"); break;
      case DateStyle::none: break;
    }
    if (!date.isEmpty()) response.headers.append({"Date", date.toLatin1()});
    // What the answer reports is stored before it leaves.
    if (stateDirty_) saveState();
    reply(std::move(response));
  };
  auto serve = [this, request]() -> StandInResponse {
    try {
      const QString& path = request.path;
      if (path.startsWith(QLatin1String("/rest/v1"))) return d_->rest(request);
      if (path.startsWith(QLatin1String("/auth/v1/"))) return d_->auth(request);
      if (path.startsWith(QLatin1String("/functions/v1/"))) return d_->functionOnce(request, path.mid(14));
      if (path.startsWith(QLatin1String("/storage/v1/"))) return d_->storage(request);
      if (path.startsWith(QLatin1String("/api/"))) return serveCrashEnvelope(*this, request);
      if (path.startsWith(QLatin1String("/test/v1/"))) return d_->testRoute(request);
      if (path.startsWith(QLatin1String("/operator/v1/"))) return d_->operatorRoute(request);
      if (path.startsWith(QLatin1String("/interview-link/"))) return d_->patientLinkRoute(request);
      if (path == u"/update.json" || path == u"/update.json.sig") return serveUpdateManifest(*this, request);
      if (std::optional<QByteArray> file = updateFile(path)) {
        StandInResponse response;
        response.body = std::move(*file);
        return response;
      }
      return jsonResponse(404, Json{{"message", "no route"}});
    } catch (const std::exception& e) {
      return jsonResponse(500, restError(QStringLiteral("XX000"), QString::fromUtf8(e.what())));
    } catch (const StandInRefusal& refusal) {
      StandInResponse response = jsonResponse(refusal.status, refusal.body);
      // As the REST server words a refused token.
      if (jsonString(refusal.body, "code") == u"PGRST301")
        response.headers.append({"WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" +
                                                         jsonString(refusal.body, "message").toUtf8() + '"'});
      return response;
    }
  };

  // A route whose answer comes later (a model service's) answers through `finish` itself.
  auto serveNow = [this, request, serve, finish] {
    if (d_->answersLater(request)) return d_->serveLater(request, finish);
    auto read = d_->readAway(request);
    if (!read) return finish(serve());
    QString clinic;
    try {
      clinic = d_->callerOf(request).clinicId;
    } catch (const StandInRefusal&) {
    }
    QPointer<BackendStandIn> self(this);
    d_->startRead(clinic, request.stillWanted,
                  [this, self, clinic, read = std::move(*read),
                   finish = std::move(finish)](std::shared_ptr<void> untilTaken) mutable {
                    d_->readers.start([self, clinic, read = std::move(read), finish = std::move(finish),
                                       untilTaken = std::move(untilTaken)]() mutable {
                      StandInResponse response = read();
                      QMetaObject::invokeMethod(
                          QCoreApplication::instance(),
                          [self, clinic, finish = std::move(finish), response = std::move(response),
                           untilTaken = std::move(untilTaken)]() mutable {
                            if (!self) return;
                            self->d_->readDone(clinic);
                            response.untilTaken = std::move(untilTaken);
                            finish(std::move(response));
                          });
                    });
                  });
  };
  for (int i = 0; i < faults_.size(); ++i) {
    const StandInFault& fault = faults_[i];
    if (!fault.path.isEmpty() && !request.path.startsWith(fault.path)) continue;
    if (!fault.method.isEmpty() && fault.method != request.method) continue;
    if (!fault.rowId.isEmpty() && !touchesRow(request, fault.rowId)) continue;
    const int seen = faultSeen_[i]++;
    if (seen < fault.skip) continue;
    if (fault.times >= 0 && seen >= fault.skip + fault.times) continue;
    StandInResponse response;
    switch (fault.action) {
      case StandInFault::Action::respond: response = jsonResponse(fault.status, fault.body); break;
      case StandInFault::Action::drop: response.drop = true; break;
      case StandInFault::Action::noReply: response.noReply = true; break;
      case StandInFault::Action::delay: QTimer::singleShot(fault.delayMs, this, [serveNow] { serveNow(); }); return;
      case StandInFault::Action::hold: held_.append([serveNow] { serveNow(); }); return;
      case StandInFault::Action::applyThenHold: held_.append([finish, served = serve()] { finish(served); }); return;
      case StandInFault::Action::applyThenDelay:
        response = serve();
        response.delayMs = fault.delayMs;
        break;
      case StandInFault::Action::applyThenDrop:
        serve();
        response.drop = true;
        break;
    }
    finish(std::move(response));
    return;
  }
  serveNow();
}

void BackendStandIn::Impl::startRead(const QString& clinic, std::function<bool()> wanted,
                                     std::function<void(std::shared_ptr<void>)> job) {
  clinicReads[clinic].waiting.emplace_back(std::move(wanted), std::move(job));
  startWaitingReads(clinic);
}

void BackendStandIn::Impl::readDone(const QString& clinic) {
  const auto it = clinicReads.find(clinic);
  if (it == clinicReads.end()) return;
  --it->inPool;
  startWaitingReads(clinic);
}

void BackendStandIn::Impl::readTaken(const QString& clinic) {
  const auto it = clinicReads.find(clinic);
  if (it == clinicReads.end()) return;
  --it->untaken;
  startWaitingReads(clinic);
}

void BackendStandIn::Impl::startWaitingReads(const QString& clinic) {
  const auto it = clinicReads.find(clinic);
  if (it == clinicReads.end()) return;
  ClinicReads& reads = *it;
  // The clinic's next read takes its place in the pool, behind other clinics' reads.
  while (!reads.waiting.empty() && reads.inPool < kReadsPerClinic &&
         reads.untaken < q->httpLimits_.untakenReadsPerClinic) {
    auto [wanted, job] = std::move(reads.waiting.front());
    reads.waiting.pop_front();
    if (wanted && !wanted()) continue;
    ++reads.inPool;
    ++reads.untaken;
    // Let go of on the serving thread, where the answer ends.
    std::shared_ptr<void> untilTaken(nullptr, [self = QPointer<BackendStandIn>(q), clinic](void*) {
      if (self) self->d_->readTaken(clinic);
    });
    job(std::move(untilTaken));
  }
  if (reads.inPool == 0 && reads.untaken == 0 && reads.waiting.empty()) clinicReads.erase(it);
}

// ---------------- seeds and inspection ----------------

QString BackendStandIn::createUser(const QString& email, const QString& password, const QString& displayName,
                                   bool confirmed, const QString& username, const QString& mobile) {
  StandInUser user;
  user.id = newId();
  user.email = email.toLower();
  user.passwordHash = d_->hashSecret(password);
  user.confirmed = confirmed;
  user.username = username.toLower();
  user.mobile = mobile;
  user.createdAt = d_->nowIso();
  if (!displayName.isEmpty()) user.metadata["display_name"] = displayName;
  d_->users[user.id] = user;
  Json profile = {{"id", user.id},
                  {"display_name", displayName.isEmpty() ? Json() : Json(displayName)},
                  {"must_change_password", false},
                  {"updated_at", d_->nowIso()}};
  d_->writeRow(QStringLiteral("profiles"), profile, QStringLiteral("INSERT"), Json());
  scheduleSave();
  return user.id;
}

namespace {

// The account's profile names its clinic and role, as the hosted service's
// sign-up and invitation functions leave it.
void joinProfileToClinic(BackendStandIn& backend, const QString& userId, const QString& clinicId, const QString& role) {
  Json profile = backend.row(QStringLiteral("profiles"), userId).value_or(Json{{"id", userId}});
  profile["clinic_id"] = clinicId;
  profile["role"] = role;
  backend.putRow(QStringLiteral("profiles"), profile);
}

}  // namespace

BackendStandIn::Account BackendStandIn::seedClinic(const QString& clinicName, const QString& email,
                                                   const QString& password, const QString& displayName,
                                                   const QString& username) {
  Account account;
  account.email = email.toLower();
  account.password = password;
  account.username = username.toLower();
  account.userId = createUser(email, password, displayName, true, username);
  account.clinicId = newId();
  const QString now = d_->nowIso();
  d_->writeRow(QStringLiteral("clinics"),
               Json{{"id", account.clinicId},
                    {"name", clinicName},
                    {"region", "IR"},
                    {"owner_id", account.userId},
                    {"updated_at", now}},
               QStringLiteral("INSERT"), Json());
  // A clinic that has been set up: its wizard done and its six details given
  // (a clinic signed up through the app starts unfinished instead).
  d_->writeRow(QStringLiteral("clinic_settings"),
               Json{{"id", account.clinicId},
                    {"clinic_name", clinicName},
                    {"clinic_phone", "+98 21 4000 1000"},
                    {"clinic_mobile", "+98 912 000 1000"},
                    {"clinic_country", "IR"},
                    {"clinic_city", "Tehran"},
                    {"clinic_address", "1 Enghelab Street, Tehran"},
                    {"onboarding_json", R"({"wizard":true})"},
                    {"updated_at", now},
                    {"deleted", false}},
               QStringLiteral("INSERT"), Json());
  account.memberId = newId();
  d_->writeOwnerMember(account.memberId, account.clinicId, account.userId, displayName, now);
  joinProfileToClinic(*this, account.userId, account.clinicId, QStringLiteral("owner"));
  scheduleSave();
  return account;
}

void BackendStandIn::treatPatients(const QString& memberId) {
  if (const std::optional<Json> member = d_->storedRow(QStringLiteral("clinic_members"), memberId))
    d_->treatPatients(*member);
}

BackendStandIn::Account BackendStandIn::addMember(const QString& clinicId, const QString& email,
                                                  const QString& password, const QString& role,
                                                  const QString& displayName, const QString& username,
                                                  const QString& mobile) {
  Account account;
  account.email = email.toLower();
  account.password = password;
  account.clinicId = clinicId;
  account.username = username.toLower();
  const QString name = displayName.isEmpty() ? role : displayName;
  account.userId = createUser(email, password, name, true, username, mobile);
  account.memberId = newId();
  Json member{{"id", account.memberId},     {"clinic_id", clinicId},
              {"user_id", account.userId},  {"role", role},
              {"is_owner", false},          {"is_provider", role == u"dentist"},
              {"status", "active"},         {"capabilities", Json::object()},
              {"updated_at", d_->nowIso()}, {"deleted", false}};
  if (!displayName.isEmpty()) member["display_name"] = displayName;
  d_->writeRow(QStringLiteral("clinic_members"), member, QStringLiteral("INSERT"), Json());
  joinProfileToClinic(*this, account.userId, clinicId, role);
  scheduleSave();
  return account;
}

void BackendStandIn::addInvite(const QString& code, const QString& clinicId, const QString& role) {
  Invite invite;
  invite.role = role;
  addInvite(code, clinicId, invite);
}

void BackendStandIn::addInvite(const QString& code, const QString& clinicId, const Invite& invite) {
  const auto orNull = [](const QString& text) { return text.isEmpty() ? Json() : Json(text); };
  d_->invites[code] = Json{{"id", newId()},
                           {"clinic_id", clinicId},
                           {"role", invite.role},
                           {"is_provider", invite.isProvider},
                           {"provider_id", orNull(invite.providerId)},
                           {"doctor_member_id", orNull(invite.doctorMemberId)},
                           {"display_name", orNull(invite.displayName)},
                           {"expires_at_seconds", d_->nowSeconds() + invite.expiresIn}};
  scheduleSave();
}

QString BackendStandIn::lastEmailCode(const QString& email) const {
  const Json* entry = d_->emailCodes.find(email.toLower());
  return entry ? jsonString(*entry, "code") : QString();
}

QString BackendStandIn::confirmationLinkCode(const QString& email) {
  auto it = d_->codeChallenges.find(email.toLower());
  if (it == d_->codeChallenges.end()) return {};
  const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
  d_->authCodes[code] = {email.toLower(), it->second};
  return code;
}

QString BackendStandIn::lastSmsCode(const QString& mobile) const { return d_->lastSmsCodes.value(mobile); }

QStringList BackendStandIn::recoveryCodesOf(const QString& userId) const {
  auto it = d_->issuedCodes.find(userId);
  return it == d_->issuedCodes.end() ? QStringList() : it->second;
}

QStringList BackendStandIn::storedSecretsOf(const QString& userId) const {
  auto it = d_->users.find(userId);
  if (it == d_->users.end()) return {};
  return QStringList{it->second.passwordHash} + it->second.recoveryHashes;
}

std::optional<Json> BackendStandIn::row(const QString& table, const QString& id) const {
  return d_->storedRow(table, id);
}

QList<Json> BackendStandIn::rows(const QString& table) const {
  QList<Json> list;
  d_->eachRow(table, std::nullopt, [&list](const QString&, const Json& row) {
    list.append(row);
    return true;
  });
  return list;
}

void BackendStandIn::putRow(const QString& table, Json row) {
  const QString id = jsonText(row.value("id", Json()));
  auto old = this->row(table, id);
  d_->writeRow(table, std::move(row), old ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), old.value_or(Json()));
}

void BackendStandIn::putRows(const QString& table, const QList<Json>& rows) {
  StandInStore::Transaction transaction(d_->store);
  for (const Json& row : rows) putRow(table, row);
  transaction.commit();
}

void BackendStandIn::deleteRow(const QString& table, const QString& id) { d_->removeRow(table, id); }

QString BackendStandIn::addPublicRequest(const QString& clinicId, const PublicRequest& request) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  putRow(QStringLiteral("appointment_requests"),
         Json{{"id", id},
              {"clinic_id", clinicId},
              {"patient_id", nullptr},
              {"reason", request.reason},
              {"preferred_date", request.preferredDate ? Json(*request.preferredDate) : Json(nullptr)},
              {"preferred_window", request.preferredWindow},
              {"priority", request.priority},
              {"notes", ""},
              {"status", "waiting"},
              {"source", "public"},
              {"contact_name", request.contactName},
              {"contact_info", request.contactInfo},
              {"appointment_id", nullptr},
              {"created_at", now},
              {"updated_at", now},
              {"deleted", false}});
  return id;
}

bool BackendStandIn::answerFiling(const QString& submissionId, const QString& status, const QString& reference,
                                  const QString& message) {
  static const QStringList answers = {QStringLiteral("accepted"), QStringLiteral("rejected"), QStringLiteral("paid")};
  auto filing = row(QStringLiteral("claim_submissions"), submissionId);
  if (!filing || !answers.contains(status)) return false;
  Json answered = *filing;
  answered["response_status"] = status;
  answered["submission_ref"] = reference;
  answered["response_message"] = message;
  if (!answered.contains("submitted_at") || answered["submitted_at"].is_null()) answered["submitted_at"] = d_->nowIso();
  answered["updated_at"] = d_->nowIso();
  putRow(QStringLiteral("claim_submissions"), std::move(answered));
  return true;
}

QByteArray BackendStandIn::storedObject(const QString& publicUrl) const {
  const QString marker = QStringLiteral("/storage/v1/object/");
  const int at = publicUrl.indexOf(marker);
  if (at < 0) return {};
  QFile file(dataDir_ + QStringLiteral("/objects/") +
             QString::fromLatin1(QUrl::toPercentEncoding(publicUrl.mid(at + marker.size()))));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int BackendStandIn::storedObjectsHolding(const QByteArray& bytes) const {
  int held = 0;
  const QDir objects(dataDir_ + QStringLiteral("/objects"));
  for (const QString& name : objects.entryList(QDir::Files)) {
    QFile file(objects.filePath(name));
    if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes) ++held;
  }
  return held;
}

}  // namespace qiv::local_backend
