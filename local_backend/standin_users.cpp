// Accounts and their sessions: the tokens the stand-in signs, who a request's
// caller is, its membership, and the codes a sign-up mails.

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

namespace {

// The URL-safe alphabet has no dot and the padding is dropped, so parts joined with dots split
// back into exactly the same parts.
QByteArray b64(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

// The signature covers the encoded header and payload as sent, not the JSON behind them.
// signedClaims can therefore recompute it from the token's text without serialising the claims
// again.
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

// Returns the claims of a token whose signature matches, or throws a 401 refusal. Expiry is left
// out on purpose of the result: callerOfToken keeps these claims between requests and has to test
// the time on each use, while verifyJwt does both at once.
Json BackendStandIn::Impl::signedClaims(const QString& token) const {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3) throw tokenRefusal(QStringLiteral("Expected 3 parts in JWT; got %1").arg(parts.size()));
  const QByteArray expected =
      b64(QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256));
  if (expected != parts[2]) throw tokenRefusal(QStringLiteral("JWSError JWSInvalidSignature"));
  // The payload is parsed only after the signature has matched. The header is not read at all:
  // HMAC-SHA256 is used whatever algorithm it names.
  auto decoded = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding);
  auto claims = decoded ? tryParseJson(QString::fromUtf8(*decoded)) : std::nullopt;
  if (!claims || !claims->is_object()) throw tokenRefusal(QStringLiteral("JWT cannot be decoded"));
  return std::move(*claims);
}

// A token without an exp claim, or with 0, does not expire. The second named by exp is already too
// late: with exp 1000 the token passes at 999 and is refused at 1000.
void BackendStandIn::Impl::refuseExpired(const Json& claims) {
  const qint64 exp = jsonInt(claims, "exp", 0);
  if (exp != 0 && exp <= QDateTime::currentSecsSinceEpoch()) throw tokenRefusal(QStringLiteral("JWT expired"));
}

Json BackendStandIn::Impl::verifyJwt(const QString& token) const {
  Json claims = signedClaims(token);
  refuseExpired(claims);
  return claims;
}

// callerOfToken reads sub, email, role and session_id back, so a renamed claim has to change there
// too. The random jti keeps two tokens of one session apart even when they are issued within the
// same second.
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
  // The key is left out for an unconfirmed account, so its presence is what tells the two states
  // apart.
  if (user.confirmed) json["email_confirmed_at"] = user.createdAt;
  return json;
}

Json BackendStandIn::Impl::ownUserJson(const StandInUser& user) const {
  Json json = userJson(user);
  json["phone"] = user.mobile;
  return json;
}

// An empty existingSession starts a new session; otherwise the session id is carried on and gets a
// further refresh token. The older refresh tokens of that session are not touched here.
Json BackendStandIn::Impl::sessionFor(const StandInUser& user, const QString& existingSession) {
  const QString sessionId = existingSession.isEmpty() ? newId() : existingSession;
  const QString refresh = randomUrlText(24);
  const QString key = refreshKey(refresh);
  // The record is filed under what refreshKey makes of the token, so a later lookup has to go
  // through refreshKey as well. keepRefreshToken receives just the key, hence the record is put in
  // place first.
  refreshTokens[key] = Json{{"user_id", user.id}, {"session_id", sessionId}, {"revoked", false}};
  keepRefreshToken(key);
  // This clock reading precedes the one in issueAccessToken, so if the second turns in between,
  // expires_at is one second earlier than the token's own exp.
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
  // There is no order of eviction: with 10000 entries held, the next insert empties the map and
  // leaves its own entry alone in it. That costs only fresh reads, since what was dropped can be
  // worked out again.
  if (map.size() >= kCallerCacheEntries) map.clear();
  map.insert(key, value);
}
}  // namespace

// Rows may have been cached during a transaction that was then undone. A changed rollback count
// therefore empties the cache, and the lookups below call this before they trust a kept entry.
void BackendStandIn::Impl::checkCallerCache() {
  if (callerCache.rollbacks == store.rollbacks()) return;
  callerCache.rollbacks = store.rollbacks();
  callerCache.clear();
}

void BackendStandIn::Impl::forgetCallerRows(const QString& table) {
  // A membership is built from a profile and a member row, so a write to one table can outdate
  // entries of both maps, and both are dropped whole. Claims stay, as they depend on the token and
  // not on rows. A table read through callerRow belongs in this list, or its kept rows outlive a
  // write.
  if (table == u"profiles" || table == u"clinic_members" || table == u"clinic_roles" || table == u"devices") {
    callerCache.memberships.clear();
    callerCache.rows.clear();
  }
}

// A missing row is cached too, as an empty optional. Inserting a row must therefore reach
// forgetCallerRows just as an update does, or the row goes on being reported as absent.
// membershipOf keeps "no membership" in the same way.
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
    // The lowest seq wins whatever order the index gives. With rows 7 and 4, row 7 is held first
    // and then replaced by 4; met the other way round, 7 is skipped because 4 is smaller.
    if (!stored || stored->clinic != clinic || (member && member->first < stored->seq)) continue;
    // Parsing without exceptions turns a damaged body into a value that is no object, so the row
    // is passed over. A deleted row, or one whose body names another user, is passed over as well
    // and does not block a later valid row.
    Json row = Json::parse(stored->body.constData(), stored->body.constData() + stored->body.size(), nullptr, false);
    if (row.is_object() && jsonString(row, "user_id") == userId && !jsonBool(row, "deleted"))
      member = std::pair{stored->seq, std::move(row)};
  }
  if (!member) return std::nullopt;
  return std::move(member->second);
}

// Turns a token into the caller's rights in a fixed order: signature, expiry, role, retired
// session, membership, device. The first, second and fourth can throw a 401.
StandInCaller BackendStandIn::Impl::callerOfToken(const QString& token) {
  StandInCaller caller;
  checkCallerCache();
  Json claims;
  if (const auto kept = callerCache.claims.constFind(token); kept != callerCache.claims.cend()) {
    claims = *kept;
  } else {
    claims = signedClaims(token);
    // Reached only when signedClaims did not throw, so a token with a bad signature is not kept
    // and is checked afresh each time.
    keepBounded(callerCache.claims, token, claims);
  }
  // Cached claims pass through here too, since a token that was valid when it was kept may have
  // run out since.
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
    // Without a fitting membership these fields keep their defaults, yet the caller still counts
    // as signed in with its user id.
    caller.clinicId = jsonString(*member, "clinic_id");
    caller.role = jsonString(*member, "role");
    caller.lab = userRoleFromString(caller.role) == UserRole::lab;
  }
  // boundDevice is handed the caller as filled so far, so this step follows the user, session and
  // clinic fields. A revoked or blocked device is only marked here, not refused.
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
  // No bearer token gives a default caller, but a bearer token that fails its checks throws and
  // does not fall back to that. The match is case-sensitive, and 7 is the length of the prefix
  // with its space.
  if (!authorization.startsWith("Bearer ")) return {};
  return callerOfToken(QString::fromUtf8(authorization.mid(7)));
}

// The result points into users itself, so changes through it alter the account, and it must not be
// held past the removal of that entry.
StandInUser* BackendStandIn::Impl::userByEmail(const QString& email) {
  for (auto& [id, user] : users) {
    if (user.email.compare(email, Qt::CaseInsensitive) == 0) return &user;
  }
  return nullptr;
}

StandInUser* BackendStandIn::Impl::userByUsername(const QString& username) {
  for (auto& [id, user] : users) {
    // Without the test for an empty name, looking up an empty text would return the first account
    // that has no username. Only the name asked for is lowered, so stored usernames have to be
    // lower case to be found.
    if (!user.username.isEmpty() && user.username == username.toLower()) return &user;
  }
  return nullptr;
}

void BackendStandIn::Impl::issueEmailCode(const QString& email, const Json& signUp) {
  // The draw runs from 0 to 999999 and is padded to six digits, so 42 is mailed as 000042. The
  // code has to stay text, as a number would lose the zeros.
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
  // A call without sign-up data is a resend: it takes over the sign-up already kept, and earlier
  // stays empty, so the previous codes stop counting.
  if (kept && kept->is_object() && !signUp.is_object()) {
    carried = kept->value("sign_up", Json());
  } else if (kept && kept->is_object()) {
    for (const Json& e : kept->value("earlier", Json::array()))
      if (e.is_object() && now - jsonInt(e, "sent_at") <= kCodeLifeSeconds) earlier.push_back(e);
    Json last = *kept;
    // The nested list is taken off before the entry joins earlier, which keeps the list flat. At
    // most four are kept, oldest dropped first: on a sixth sign-up within the life of the codes,
    // codes 2 to 5 remain beside the new one.
    last.erase("earlier");
    if (now - jsonInt(last, "sent_at") <= kCodeLifeSeconds) earlier.push_back(last);
    while (earlier.size() > 4) earlier.erase(earlier.begin());
  }
  Json entry{{"code", code}, {"sent_at", now}, {"earlier", earlier}};
  if (carried.is_object()) entry["sign_up"] = carried;
  // kept points into emailCodes, so whatever is needed from it has been copied by now, before put
  // replaces the entry.
  emailCodes.put(store, email, std::move(entry));
}

}  // namespace qiv::local_backend
