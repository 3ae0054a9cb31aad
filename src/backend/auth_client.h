#pragma once

#include "backend/auth_session.h"
#include "backend/auth_session_store.h"
#include "backend/http_transport.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>

namespace qiv {

class SecureStorage;

enum class AuthChangeEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated };
enum class OtpType { signup, recovery, email };

struct AuthClientOptions {
  QUrl authUrl;  // {base}/auth/v1
  QString anonKey;
  // Headers sent with every call besides "apikey" and "Authorization".
  QList<QPair<QByteArray, QByteArray>> headers;
  // Keeps the session between runs; none: the session lives in memory only.
  AuthSessionStore* sessionStore = nullptr;
  // Keeps the PKCE code verifier of a sign-up until its link is exchanged.
  SecureStorage* verifierStorage = nullptr;
  QString verifierKey = QStringLiteral("sb_session_v1-code-verifier");
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds signOutTimeout{5000};
  std::chrono::seconds refreshMargin{60};
  // Refreshes the session shortly before it expires, without being asked.
  bool autoRefresh = true;
};

// The client of the backend's authentication service, with the PKCE flow:
// password sign-in, sign-up, one-time codes, refresh, password update and
// sign-out. It holds the current session, keeps it in secure storage and
// announces every change. A refusal throws AuthApiException with the HTTP
// status and the service's code; a failed request throws AuthApiException
// marked as a retryable fetch (no status, or 502-504); a time-out throws
// TimeoutException and a failed TLS handshake its NetworkException.
class AuthClient : public QObject {
  Q_OBJECT
 public:
  AuthClient(HttpTransport* transport, AuthClientOptions options, QObject* parent = nullptr);
  ~AuthClient() override;

  // Restores a stored session, refreshing it when it has expired. Announces
  // `initialSession` either way.
  QCoro::Task<> initialize();

  const std::optional<AuthSession>& currentSession() const { return session_; }
  std::optional<AuthUser> currentUser() const;

  QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
  // `data` becomes the account's user metadata.
  QCoro::Task<AuthResponse> signUp(QString email, QString password, Json data = Json::object());
  QCoro::Task<AuthResponse> verifyOtp(OtpType type, QString email, QString token);
  QCoro::Task<> resend(OtpType type, QString email);
  // Exchanges the code of a confirmation link for a session (PKCE).
  QCoro::Task<AuthResponse> exchangeCodeForSession(QString authCode);
  QCoro::Task<AuthUser> updatePassword(QString newPassword);
  QCoro::Task<AuthUser> getUser();
  // A new access token from the refresh token. Concurrent callers share one
  // request. A refused refresh token ends the session.
  QCoro::Task<AuthSession> refreshSession();
  // The access token to send now: refreshed first when it is due. Empty
  // without a session.
  QCoro::Task<QString> validAccessToken();
  // Drops the local session at once (and announces it), then revokes this
  // session at the server within the sign-out limit; the statuses 401, 403
  // and 404 count as done.
  QCoro::Task<> signOut();

  const AuthClientOptions& options() const { return options_; }
  // Names this install on every later call ("X-Client-Id", authClientIdOf):
  // a service that sees many installs behind one address holds each one's
  // wrong passwords to that install.
  void setClientId(const QString& id);
  // Proves this install on every later call as its registration in the
  // clinic does ("X-Device-Id", "X-Device-Secret": its id and the secret
  // kept beside it): a guesser's wrong passwords or recovery codes from the
  // same computer then never take this install's turn.
  void setInstallProof(const QString& deviceId, const QString& secret);
  // Those two headers and the install's name, for a call of another client
  // that names the account (a reset by a recovery code or an SMS code).
  QList<Header> installProof() const;
  // A call sent with `accessToken` was refused as unauthorized (401): the
  // session is checked by a refresh, once per access token, so a session the
  // server ended (a new password, a removal) ends here too, and an expired
  // token is replaced.
  void noteRefusedToken(const QString& accessToken);
  // The e-mail of the account whose session the server ended (its refresh
  // token refused) since the last sign-in; none after a sign-out of one's own.
  const std::optional<QString>& endedByServer() const { return endedByServer_; }
  const QString& endedByServerWhy() const { return endedWhy_; }

 Q_SIGNALS:
  void authStateChanged(qiv::AuthChangeEvent event);
  void tokenRefreshed(const QString& accessToken);
  // A refresh nobody asked for, or the restore of the stored session, failed.
  void sessionFailed(const std::exception_ptr& error);
  // The server refused the session's refresh token: the account's session
  // ended elsewhere (its password changed, its access ended). Emitted just
  // before the session is dropped. `why` is the server's reason
  // ("password_changed", "member_off"), empty when it gave none.
  void sessionEndedByServer(const QString& email, const QString& why);

 private:
  QCoro::Task<Json> call(QByteArray method, QString path, Json body, QString bearer, std::chrono::milliseconds timeout);
  QCoro::Task<> setSession(AuthSession session, AuthChangeEvent event);
  QCoro::Task<> clearSession();
  QCoro::Task<> persist();
  QCoro::Task<AuthResponse> takeSessionAnswer(Json answer, AuthChangeEvent event);
  void scheduleRefresh();
  // A refresh nobody waits on; a failure is logged under `why` and told as
  // sessionFailed (a refused refresh token has ended the session, a missing
  // connection keeps it).
  void refreshInBackground(QString why);

  HttpTransport* transport_;
  AuthClientOptions options_;
  std::optional<AuthSession> session_;
  bool refreshing_ = false;
  std::exception_ptr refreshError_;
  QString checkedToken_;
  std::optional<QString> endedByServer_;
  QString endedWhy_;
  QTimer refreshTimer_;

 Q_SIGNALS:
  void refreshFinished();
};

}  // namespace qiv
