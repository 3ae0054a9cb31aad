/*
 * Runs the sign-in state of one client: it sends requests to the auth service, keeps the resulting
 * session in memory and in a store, and renews it before it expires. Sign-in answers pass through
 * takeSessionAnswer into setSession, which saves the session, restarts the timer and signals the
 * change. Calls that need the user's token get it from validAccessToken, which renews through
 * refreshSession when needed; concurrent renewals share one request. The client may be destroyed
 * during a wait, so coroutines that touch members afterwards check a QPointer first.
 */
#include "backend/auth_client.h"

#include "core/errors/backend_errors.h"
#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "core/utils/signal_or_gone.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <algorithm>

namespace qiv {
namespace {

const QString kAuthClientTag = QStringLiteral("AuthClient");

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

QString otpTypeName(OtpType type) {
  switch (type) {
    case OtpType::signup: return QStringLiteral("signup");
    case OtpType::recovery: return QStringLiteral("recovery");
    case OtpType::email: return QStringLiteral("email");
  }
  return QStringLiteral("signup");
}

// The wait an answer asks for in its "Retry-After": seconds, or the moment as an HTTP date.
std::optional<int> retryAfterOf(const HttpResponse& response) {
  // A wait is capped at 7 days, 604800 seconds: "120" gives 120, "9999999" gives 604800, a
  // negative number gives none, and a date already past gives 0.
  const QByteArray text = response.header("Retry-After").trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 seconds = text.toLongLong(&ok);
  if (ok) return seconds < 0 ? std::nullopt : std::optional<int>(int(std::min<qint64>(seconds, 7 * 24 * 3600)));
  const QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
  if (!at.isValid()) return std::nullopt;
  return int(std::clamp<qint64>(at.toSecsSinceEpoch() - nowSeconds(), 0, 7 * 24 * 3600));
}

[[noreturn]] void throwAuthRefusal(const HttpResponse& response) {
  const QString status = QString::number(response.status);
  QString message = QString::fromUtf8(response.body);
  QString code;
  QString reason;
  if (auto json = tryParseJson(message); json && json->is_object()) {
    code = jsonString(*json, "error_code");
    reason = jsonString(*json, "reason");
    // Older answers name their code in "error" ("invalid_grant").
    if (code.isEmpty()) code = jsonString(*json, "error");
    // The first non-empty key wins: an answer with "error" set to "invalid_grant" and
    // "error_description" set to "expired" ends with that code and the message "expired".
    for (const char* key : {"msg", "message", "error_description", "error"}) {
      const QString text = jsonString(*json, key);
      if (!text.isEmpty()) {
        message = text;
        break;
      }
    }
  }
  // 502 to 504 set the same retryable flag as an answer that never came, since they say nothing
  // about the credentials.
  const bool gateway = response.status >= 502 && response.status <= 504;
  throw AuthApiException(message, status, code, gateway, reason, retryAfterOf(response));
}

// The PKCE code verifier: 56 characters, within the 43 to 128 the standard allows, drawn from the
// system's random source because it must not be guessable.
QString randomVerifier() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  QString verifier;
  // sizeof(alphabet) counts the closing NUL as well, 67 for 66 characters; the minus one keeps the
  // index within 0 to 65.
  for (int i = 0; i < 56; ++i)
    verifier.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
  return verifier;
}

// The S256 challenge: the SHA-256 of the verifier, 32 bytes, as 43 characters of URL-safe base64
// without padding. Only this goes out with the sign-up; the verifier itself follows at the code
// exchange.
QString challengeOf(const QString& verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A call whose client was destroyed while it waited ends as one called off.
[[noreturn]] void clientGone(const QString& operation) {
  throw NetworkException(NetworkException::Kind::aborted, operation + QStringLiteral(" ended with its client"));
}

}  // namespace

AuthClient::AuthClient(HttpTransport* transport, AuthClientOptions options, QObject* parent)
    : QObject(parent), transport_(transport), options_(std::move(options)) {
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    // A failure here is left for the next call to meet; it refreshes on demand.
    if (session_) refreshInBackground(QStringLiteral("background refresh failed: "));
  });
}

void AuthClient::refreshInBackground(QString why) {
  // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
  // after this statement, whereas parameters are copied into the coroutine's own frame.
  [](QPointer<AuthClient> self, QString why) -> QCoro::Task<> {
    try {
      co_await self->refreshSession();
    } catch (const std::exception& e) {
      AppLogger::info(kAuthClientTag, why + errorLogText(e));
      if (self) Q_EMIT self->sessionFailed(std::current_exception());
    }
  }(this, std::move(why));
}

AuthClient::~AuthClient() = default;

void AuthClient::setClientId(const QString& id) {
  static const QByteArray name = QByteArrayLiteral("X-Client-Id");
  // Removing first makes the call replace an earlier id rather than send two, and an empty id
  // simply drops the header.
  options_.headers.removeIf([](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
  if (!id.isEmpty()) options_.headers.append(Header{name, id.toLatin1()});
}

void AuthClient::setInstallProof(const QString& deviceId, const QString& secret) {
  static const QByteArray idName = QByteArrayLiteral("X-Device-Id");
  static const QByteArray secretName = QByteArrayLiteral("X-Device-Secret");
  options_.headers.removeIf([](const auto& header) {
    return header.first.compare(idName, Qt::CaseInsensitive) == 0 ||
           header.first.compare(secretName, Qt::CaseInsensitive) == 0;
  });
  // Id and secret go out as a pair or not at all; an earlier pair is already gone at this point.
  if (deviceId.isEmpty() || secret.isEmpty()) return;
  options_.headers.append(Header{idName, deviceId.toLatin1()});
  options_.headers.append(Header{secretName, secret.toLatin1()});
}

QList<Header> AuthClient::installProof() const {
  QList<Header> proof;
  for (const Header& header : options_.headers)
    if (header.first == "X-Device-Id" || header.first == "X-Device-Secret" || header.first == "X-Client-Id")
      proof.append(header);
  return proof;
}

// Renews the session after its access token was refused. A token other than the current one is
// ignored, since the session has moved on, and checkedToken_ keeps the same token from starting a
// second renewal, so repeated refusals do not cause a string of them.
void AuthClient::noteRefusedToken(const QString& accessToken) {
  if (!session_ || accessToken.isEmpty() || session_->accessToken != accessToken || checkedToken_ == accessToken)
    return;
  checkedToken_ = accessToken;
  refreshInBackground(QStringLiteral("refused token's session not refreshed: "));
}

std::optional<AuthUser> AuthClient::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

// The way the other methods reach the service. It returns the parsed answer, or null JSON for an
// empty or unreadable body, and throws AuthApiException for a refusal or a missing answer.
QCoro::Task<Json> AuthClient::call(QByteArray method, QString path, Json body, QString bearer,
                                   std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.method = method;
  QUrl url = options_.authUrl;
  // Path and query are set apart because setPath would take a "?" as part of the path. A base path
  // of "/auth/" and "/token?grant_type=pkce" give the path "/auth/token" and the query
  // "grant_type=pkce".
  const int query = path.indexOf(u'?');
  QString base = url.path();
  while (base.endsWith(u'/')) base.chop(1);
  url.setPath(base + (query < 0 ? path : path.left(query)));
  if (query >= 0) url.setQuery(path.mid(query + 1));
  request.url = url;
  request.headers = options_.headers;
  request.headers.append(Header{"apikey", options_.anonKey.toUtf8()});
  request.headers.append(Header{"Authorization", "Bearer " + (bearer.isEmpty() ? options_.anonKey : bearer).toUtf8()});
  request.headers.append(Header{"Content-Type", "application/json"});
  if (!body.is_null()) request.body = toJsonText(body).toUtf8();
  request.timeout = timeout;
  request.operation = QStringLiteral("auth ") + path;
  HttpResponse response;
  try {
    response = co_await transport_->send(std::move(request));
  } catch (const NetworkException& e) {
    // A failed handshake stays what it is, so that a certificate failure is
    // still seen as one.
    if (e.kind() == NetworkException::Kind::tlsHandshake) throw;
    // No answer at all: the service's own retryable failure, without status.
    throw AuthApiException(e.text(), {}, {}, true);
  }
  if (!response.ok()) throwAuthRefusal(response);
  if (response.body.trimmed().isEmpty()) co_return Json();
  auto json = tryParseJson(QString::fromUtf8(response.body));
  co_return json ? std::move(*json) : Json();
}

// Mirrors session_ into the store, or removes the stored copy when there is none. A store failure
// is only logged: the session in memory keeps working but may be missing after a restart.
QCoro::Task<> AuthClient::persist() {
  if (!options_.sessionStore) co_return;
  try {
    if (session_) co_await options_.sessionStore->persistSession(toJsonText(session_->toJson()));
    else co_await options_.sessionStore->removePersistedSession();
  } catch (const std::exception& e) {
    AppLogger::info(kAuthClientTag, QStringLiteral("session store failed: ") + errorLogText(e));
  }
}

// session_ changes before the store is awaited, so calls that run meanwhile already use the new
// tokens. Listeners hear of it only after the store was tried and the timer set.
QCoro::Task<> AuthClient::setSession(AuthSession session, AuthChangeEvent event) {
  QPointer<AuthClient> self(this);
  session_ = std::move(session);
  if (event == AuthChangeEvent::signedIn) endedByServer_.reset();
  co_await persist();
  if (!self) co_return;
  scheduleRefresh();
  Q_EMIT authStateChanged(event);
  if (event == AuthChangeEvent::tokenRefreshed) Q_EMIT tokenRefreshed(session_->accessToken);
}

QCoro::Task<> AuthClient::clearSession() {
  refreshTimer_.stop();
  QPointer<AuthClient> self(this);
  // Remembered before the reset: signedOut is sent only when there was a session to end, though
  // the stored copy is removed either way.
  const bool had = session_.has_value();
  session_.reset();
  co_await persist();
  if (self && had) Q_EMIT authStateChanged(AuthChangeEvent::signedOut);
}

void AuthClient::scheduleRefresh() {
  refreshTimer_.stop();
  if (!options_.autoRefresh || !session_ || session_->expiresAt <= 0) return;
  // With expiresAt 10000, a margin of 60 and the time 9000 the timer runs 940 seconds. A session
  // already inside its margin gives zero or less and is tried after one second.
  const qint64 dueIn = session_->expiresAt - options_.refreshMargin.count() - nowSeconds();
  refreshTimer_.start(std::chrono::milliseconds(std::max<qint64>(dueIn, 1) * 1000));
}

// Turns an answer into a result: a session is installed and announced with `event`; without one
// only the user is filled, and it stays empty when the answer has no "id".
QCoro::Task<AuthResponse> AuthClient::takeSessionAnswer(Json answer, AuthChangeEvent event) {
  AuthResponse result;
  if (auto session = AuthSession::fromJson(answer)) {
    result.user = session->user;
    result.session = session;
    co_await setSession(*session, event);
  } else if (answer.is_object()) {
    // Without a session the answer is the user itself (or holds it).
    auto it = answer.find("user");
    const Json& user = (it != answer.end() && it->is_object()) ? *it : answer;
    if (!jsonString(user, "id").isEmpty()) result.user = AuthUser::fromJson(user);
  }
  co_return result;
}

// Restores the stored session at start. initialSession is emitted at the end, with or without a
// session and also when reading or renewing failed, so listeners can wait for it; only a destroyed
// client stays silent.
QCoro::Task<> AuthClient::initialize() {
  QPointer<AuthClient> self(this);
  if (options_.sessionStore) {
    std::optional<QString> stored;
    AuthSessionStore* store = options_.sessionStore;
    try {
      co_await store->initialize();
      if (!self) co_return;
      const bool hasToken = co_await store->hasAccessToken();
      if (!self) co_return;
      if (hasToken) stored = co_await store->accessToken();
    } catch (const std::exception& e) {
      AppLogger::info(kAuthClientTag, QStringLiteral("session read failed: ") + errorLogText(e));
      if (self) Q_EMIT sessionFailed(std::current_exception());
    }
    if (!self) co_return;
    if (stored) {
      // The stored text is read as the whole session in JSON, the form persist writes, not as a
      // bare token. Text that does not parse leaves the client signed out.
      if (auto json = tryParseJson(*stored)) {
        if (auto session = AuthSession::fromJson(*json)) session_ = std::move(session);
      }
    }
  }
  if (session_ && session_->expiresWithin(nowSeconds(), options_.refreshMargin.count())) {
    try {
      co_await refreshSession();
    } catch (const std::exception& e) {
      // A refused refresh token already ended the session; a missing
      // connection keeps it for later.
      AppLogger::info(kAuthClientTag, QStringLiteral("stored session not refreshed: ") + errorLogText(e));
      if (self) Q_EMIT sessionFailed(std::current_exception());
    }
    if (!self) co_return;
  } else {
    scheduleRefresh();
  }
  Q_EMIT authStateChanged(AuthChangeEvent::initialSession);
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password) {
  Json body = {{"email", email}, {"password", password}};
  QPointer<AuthClient> self(this);
  Json answer = co_await call("POST", QStringLiteral("/token?grant_type=password"), body, {}, options_.timeout);
  if (!self) clientGone(QStringLiteral("sign-in"));
  co_return co_await takeSessionAnswer(std::move(answer), AuthChangeEvent::signedIn);
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, Json data) {
  QPointer<AuthClient> self(this);
  const QString verifier = randomVerifier();
  if (options_.verifierStorage) {
    try {
      // Stored before the request, because exchangeCodeForSession has to present this same
      // verifier later. A failed write is only logged and the sign-up goes on, since verifyOtp
      // works without a verifier.
      co_await options_.verifierStorage->write(options_.verifierKey, verifier);
    } catch (const std::exception& e) {
      AppLogger::info(kAuthClientTag, QStringLiteral("code verifier not stored: ") + errorLogText(e));
    }
    if (!self) clientGone(QStringLiteral("sign-up"));
  }
  Json body = {{"email", email},
               {"password", password},
               {"data", data.is_object() ? data : Json::object()},
               {"code_challenge", challengeOf(verifier)},
               {"code_challenge_method", "s256"}};
  Json answer = co_await call("POST", QStringLiteral("/signup"), body, {}, options_.timeout);
  if (!self) clientGone(QStringLiteral("sign-up"));
  co_return co_await takeSessionAnswer(std::move(answer), AuthChangeEvent::signedIn);
}

QCoro::Task<AuthResponse> AuthClient::verifyOtp(OtpType type, QString email, QString token) {
  QPointer<AuthClient> self(this);
  Json body = {{"type", otpTypeName(type)}, {"email", email}, {"token", token}};
  Json answer = co_await call("POST", QStringLiteral("/verify"), body, {}, options_.timeout);
  if (!self) clientGone(QStringLiteral("code check"));
  co_return co_await takeSessionAnswer(std::move(answer), AuthChangeEvent::signedIn);
}

QCoro::Task<> AuthClient::resend(OtpType type, QString email) {
  Json body = {{"type", otpTypeName(type)}, {"email", email}};
  co_await call("POST", QStringLiteral("/resend"), body, {}, options_.timeout);
}

QCoro::Task<AuthResponse> AuthClient::exchangeCodeForSession(QString authCode) {
  QPointer<AuthClient> self(this);
  std::optional<QString> verifier;
  const QString key = options_.verifierKey;
  if (options_.verifierStorage) verifier = co_await options_.verifierStorage->read(key);
  if (!self) clientGone(QStringLiteral("code exchange"));
  Json body = {{"auth_code", authCode}, {"code_verifier", verifier.value_or(QString())}};
  Json answer = co_await call("POST", QStringLiteral("/token?grant_type=pkce"), body, {}, options_.timeout);
  if (!self) clientGone(QStringLiteral("code exchange"));
  // Removed only after the exchange succeeded: a call that throws leaves the verifier in place for
  // another attempt.
  if (options_.verifierStorage) co_await options_.verifierStorage->remove(key);
  if (!self) clientGone(QStringLiteral("code exchange"));
  co_return co_await takeSessionAnswer(std::move(answer), AuthChangeEvent::signedIn);
}

QCoro::Task<AuthUser> AuthClient::updatePassword(QString newPassword) {
  QPointer<AuthClient> self(this);
  const QString token = co_await validAccessToken();
  if (!self) clientGone(QStringLiteral("password change"));
  if (token.isEmpty())
    throw AuthApiException(QStringLiteral("Auth session missing!"), QStringLiteral("400"),
                           QStringLiteral("session_missing"));
  Json body = Json::object();
  body["password"] = newPassword;
  Json answer = co_await call("PUT", QStringLiteral("/user"), body, token, options_.timeout);
  AuthUser user = AuthUser::fromJson(answer);
  // A sign-out during the request leaves no session to update, and the user is then only returned.
  // Otherwise the tokens stay and just the user part changes.
  if (self && session_) {
    AuthSession updated = *session_;
    updated.user = user;
    co_await setSession(std::move(updated), AuthChangeEvent::userUpdated);
  }
  co_return user;
}

QCoro::Task<AuthUser> AuthClient::getUser() {
  QPointer<AuthClient> self(this);
  const QString token = co_await validAccessToken();
  if (!self) clientGone(QStringLiteral("user read"));
  if (token.isEmpty())
    throw AuthApiException(QStringLiteral("Auth session missing!"), QStringLiteral("400"),
                           QStringLiteral("session_missing"));
  Json answer = co_await call("GET", QStringLiteral("/user"), Json(), token, options_.timeout);
  co_return AuthUser::fromJson(answer);
}

// Trades the refresh token for a new session. One renewal runs at a time: later callers wait for
// refreshFinished and take over its outcome, session or error, so the same refresh token is not
// sent twice in parallel.
QCoro::Task<AuthSession> AuthClient::refreshSession() {
  QPointer<AuthClient> self(this);
  if (refreshing_) {
    co_await signalOrGone(this, &AuthClient::refreshFinished);
    if (!self) clientGone(QStringLiteral("session refresh"));
    if (refreshError_) std::rethrow_exception(refreshError_);
    if (!session_)
      throw AuthApiException(QStringLiteral("Auth session missing!"), {}, QStringLiteral("session_missing"));
    co_return AuthSession(*session_);
  }
  if (!session_ || session_->refreshToken.isEmpty())
    throw AuthApiException(QStringLiteral("Auth session missing!"), QStringLiteral("400"),
                           QStringLiteral("session_missing"));
  refreshing_ = true;
  refreshError_ = nullptr;
  const QString refreshToken = session_->refreshToken;
  bool refused = false;
  QString why;
  try {
    Json body = Json::object();
    body["refresh_token"] = refreshToken;
    Json answer = co_await call("POST", QStringLiteral("/token?grant_type=refresh_token"), body, {}, options_.timeout);
    if (!self) clientGone(QStringLiteral("session refresh"));
    auto session = AuthSession::fromJson(answer);
    if (!session) throw AuthApiException(QStringLiteral("No session in the refresh answer"), {}, {});
    // A sign-out while the refresh ran wins.
    if (session_ && session_->refreshToken == refreshToken)
      co_await setSession(*session, AuthChangeEvent::tokenRefreshed);
  } catch (const AuthApiException& e) {
    if (!self) throw;
    // Held rather than thrown at once, so that the steps below still run and the waiting callers
    // can rethrow the same error.
    refreshError_ = std::current_exception();
    // Only a refusal of the token ends the session; a request that timed out
    // (408) or was rate-limited (429) is tried again later.
    const int status = e.statusCode().toInt();
    // The status text is empty, and so 0, when no answer came, which lies outside the 4xx range. A
    // 400 therefore ends the session, while a 503 or 429 keeps it.
    refused = !e.isRetryableFetch() && status >= 400 && status < 500 && status != 408 && status != 429;
    why = e.reason();
  } catch (...) {
    if (!self) throw;
    refreshError_ = std::current_exception();
  }
  if (!self) clientGone(QStringLiteral("session refresh"));
  // The server refused the refresh token: this session is over.
  if (refused && session_ && session_->refreshToken == refreshToken) {
    AppLogger::info(kAuthClientTag, QStringLiteral("refresh token refused; signing out locally"));
    endedByServer_ = session_->user.email;
    endedWhy_ = why;
    // Sent before clearSession, while session_ still holds the email. A listener may destroy the
    // client, hence the check that follows.
    Q_EMIT sessionEndedByServer(session_->user.email, why);
    if (!self) clientGone(QStringLiteral("session refresh"));
    co_await clearSession();
    if (!self) clientGone(QStringLiteral("session refresh"));
  }
  // Lowered only after a refused session was cleared, so calls arriving in between still wait, and
  // before the signal, so that a listener asking for a renewal starts a new one instead of waiting
  // for a signal already sent.
  refreshing_ = false;
  Q_EMIT refreshFinished();
  if (refreshError_) std::rethrow_exception(refreshError_);
  if (!session_) throw AuthApiException(QStringLiteral("Auth session missing!"), {}, QStringLiteral("session_missing"));
  co_return AuthSession(*session_);
}

QCoro::Task<QString> AuthClient::validAccessToken() {
  if (!session_) co_return QString();
  if (session_->expiresWithin(nowSeconds(), options_.refreshMargin.count()) || refreshing_) {
    const AuthSession fresh = co_await refreshSession();
    co_return fresh.accessToken;
  }
  // A copy: QCoro 0.8 moves from an lvalue given to co_return.
  co_return QString(session_->accessToken);
}

QCoro::Task<> AuthClient::signOut() {
  QPointer<AuthClient> self(this);
  // Copied because clearSession empties session_, and its access token is still needed for the
  // logout request.
  const std::optional<AuthSession> old = session_;
  endedByServer_.reset();
  // The local session ends first, so the user is signed out here even when the service cannot be
  // reached; that failure still goes to the caller.
  co_await clearSession();
  if (!self || !old) co_return;
  try {
    co_await call("POST", QStringLiteral("/logout?scope=local"), Json(), old->accessToken, options_.signOutTimeout);
  } catch (const AuthApiException& e) {
    const QString s = e.statusCode();
    // With these answers the service no longer accepts the token or knows the session, so nothing
    // is left to end there and the sign-out counts as done.
    if (s == u"401" || s == u"403" || s == u"404") co_return;
    throw;
  }
}

}  // namespace qiv
