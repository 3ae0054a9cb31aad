// Codes, tickets and passwords: refresh tokens, the waits wrong passwords and
// codes buy, the sends of codes, recovery codes and the server's clock.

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

QString BackendStandIn::Impl::ticketKey(const QString& ticket) { return refreshKey(ticket); }

QString BackendStandIn::Impl::refreshKey(const QString& token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

const QString kRefreshTokenPrefix = QStringLiteral("refresh_token/");

namespace {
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
  // So a client it holds is told a turn of its own, kept for it, and is
  // tried then whatever was tried meanwhile.
  const auto failures = accountSignInFailures.find(attempt.account);
  const qint64 whole = failures == accountSignInFailures.end()
                           ? account
                           : signInBackoffSeconds(failures->second.first, kAccountSignInFailures, kAccountWaitSeconds);
  return std::max(own, signInTurns.waitFor(attempt.account, attempt.client, attempt.peer, account, whole, now));
}

void BackendStandIn::Impl::noteSignIn(const SignInAttempt& attempt, bool succeeded) {
  // A turn serves one try: after a wrong password the client waits its turn again.
  signInTurns.taken(attempt.account, attempt.client);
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

static_assert(StandInCodeSends::kLifeSeconds == kCodeLifeSeconds);

bool BackendStandIn::Impl::codeSendThrottled(const StandInRequest& request, const QString& subject,
                                             const QList<const StandInUser*>& accounts) {
  const CodeClient client = codeClientOf(request, accounts);
  return !codeSends.admits({client.name, client.address, client.proven}, attemptDigest(subject), nowSeconds());
}

void BackendStandIn::Impl::noteCodeSend(const StandInRequest& request, const QString& subject,
                                        const QList<const StandInUser*>& accounts) {
  const CodeClient client = codeClientOf(request, accounts);
  codeSends.note({client.name, client.address, client.proven}, attemptDigest(subject), nowSeconds());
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

QByteArray recoveryDigest(const QStringList& stored, const QString& code) {
  return QCryptographicHash::hash(stored.join(u'\n').toUtf8() + '\0' + code.toUtf8(), QCryptographicHash::Sha256);
}

qsizetype matchingCode(const QStringList& stored, const QString& code, const QString& salt) {
  for (qsizetype i = 0; i < stored.size(); ++i)
    if (StandInPasswordHash::verify(stored[i], code, salt)) return i;
  return -1;
}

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

}  // namespace qiv::local_backend
