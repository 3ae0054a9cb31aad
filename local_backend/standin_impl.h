#pragma once

// Internals shared by the stand-in's source files.

#include "domain/access/permission_catalog.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "local_backend/backend_standin.h"
#include "local_backend/standin_client_json.h"
#include "local_backend/standin_code_sends.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_http.h"
#include "local_backend/standin_once.h"
#include "local_backend/standin_sign_in_turns.h"
#include "local_backend/standin_store.h"
#include "local_backend/standin_work_shares.h"

#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <condition_variable>
#include <map>
#include <mutex>
#include <unordered_map>

class QWebSocket;

namespace qiv {
enum class Capability;
struct Patient;
struct SignedLines;
}  // namespace qiv

namespace qiv::local_backend {

class ModelService;
struct SpeechJobs;
struct EngineTurnWrite;

struct StandInUser {
  QString id, email, passwordHash, salt, username, mobile, createdAt;
  Json metadata = Json::object();
  bool confirmed = false;
  QStringList recoveryHashes;
  // Wrong recovery codes since `recoveryTriesSince` (seconds).
  int recoveryTries = 0;
  qint64 recoveryTriesSince = 0;
};

// A REST body this large is counted and parsed on a worker, not on the
// thread that serves every clinic, and its values are let go of there too.
constexpr qint64 kParsedOffLoopBytes = 64 * 1024;

// One-time codes, by SMS or e-mail, and recovery codes: how often a wrong
// one may be tried, and how long a code lives.
constexpr int kMaxCodeTries = 5;
// Wrong codes for one subject from the callers that prove nothing together,
// at most, in a code's life (once reached, an address holding less than an
// equal part of them still tries).
constexpr int kCodeTriesInAll = 25;
constexpr qint64 kCodeLifeSeconds = 600;
// Whether a sign-up's or a new password breaks the app's own password rule
// (its length and libpwquality's judgement, and what is known of its owner),
// which the backend applies too.
inline bool passwordProblem(const QString& password, const VozePasswordOwner& owner = {}) {
  return vozePasswordProblem(password, owner).has_value();
}
// How long a signed storage address serves: long enough to start an
// upload or a download (the app keeps a download address four minutes).
constexpr qint64 kSignedUrlLifeSeconds = 900;
// The types of stored objects (an allow-list), and whether a type is one of them.
const QSet<QString>& storedTypes();
bool storableType(const QString& type);

// Who is calling, read from the bearer token and the caller's membership.
struct StandInCaller {
  bool anon = true;
  QString userId, email, clinicId, role;
  // The auth session the token belongs to; the team calls know its device by it.
  QString sessionId;
  bool lab = false;
  // The session is bound to a device row that is held back or removed: it
  // reaches none of the clinic's rows, only the device registration that
  // tells it so.
  bool deviceHeld = false;
  // The `devices` row the session is bound to (empty: none yet).
  QString deviceRow;
};

// One `postgres_changes` entry of a channel: the table's changes of one
// kind ("*", "INSERT", "UPDATE" or "DELETE"), narrowed by a row filter
// ("patient_id=eq.x": eq, neq, lt, lte, gt, gte or in) when it names one.
struct StandInTableChange {
  int id = 0;
  QString table, event;
  std::optional<StandInCondition> filter;
};

struct StandInSubscription {
  QPointer<QWebSocket> socket;
  QString topic, joinRef, clinicId, userId, sessionId;
  qint64 expiresAt = 0;  // of the token the socket joined (or last renewed) with; 0: none
  bool lab = false;
  bool broadcast = false;
  QList<StandInTableChange> tableChanges;
};

// `bytes` random bytes as URL-safe Base64 text (tokens, nonces, secrets).
QString randomUrlText(int bytes);

// Keeps a map of strangers' attempts (count, since when) within a bound of
// entries: the entries past `life` go, then the oldest half.
void boundAttempts(std::map<QString, std::pair<int, qint64>>& map, qint64 now, qint64 life);

// A refusal raised inside a handler, answered as it stands.
struct StandInRefusal {
  int status;
  Json body;
};

// A map of the small state whose entries are values of their own in the
// store ("<prefix><key>"): a change writes one small value, never the whole
// state, and the map can grow with the clinic (sessions, stored files).
class StandInKeptMap {
 public:
  explicit StandInKeptMap(QString prefix) : prefix_(std::move(prefix)) {}
  // The store's entries, replacing those held.
  void load(StandInStore& store);
  const Json* find(const QString& key) const;
  bool contains(const QString& key) const { return entries_.count(key) != 0; }
  void put(StandInStore& store, const QString& key, Json value);
  // Drops the entries `drop(key, value)` answers true for.
  void eraseIf(StandInStore& store, const std::function<bool(const QString&, const Json&)>& drop);
  void erase(StandInStore& store, const QString& key);
  const std::map<QString, Json>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  QString prefix_;
  std::map<QString, Json> entries_;
};

// Why a session was ended by a new password, as its refresh answers it.
inline const QString kPasswordChanged = QStringLiteral("password_changed");

struct BackendStandIn::Impl {
  BackendStandIn* q = nullptr;
  QByteArray secret;
  QString anonKey;
  qint64 seq = 0;
  // The newest stamp the server gave a write (nextServerStamp).
  qint64 lastServerStamp = 0;
  // Rows of the served tables live in the store; the small state below is
  // kept in memory and written to the store as one value when it changes.
  StandInStore store;
  std::map<QString, StandInUser> users;
  // Refresh tokens by their digest (refreshKey; no token is stored as it
  // was handed out): {"user_id", "session_id", "revoked", "revoked_at"}.
  // Each is a value of its own in the store, written when it changes, so a
  // rotation writes two small values and never the whole state.
  std::map<QString, Json> refreshTokens;
  static QString refreshKey(const QString& token);
  // The key a mobile ticket is kept under: its digest, so that the store never holds a ticket that serves.
  static QString ticketKey(const QString& ticket);
  void keepRefreshToken(const QString& key);
  // Drops the session's used tokens (the one used last stays, so that its
  // reuse is told as such) and every token used more than a day ago.
  void pruneRefreshTokens(const QString& sessionId);
  // A password sign-in: the account it names and the client that tries it.
  // Every local caller shares one address, so a client is the install id
  // the app sends ("x-client-id"); a caller without one is its address.
  // The account is kept as a digest of the address sent, so that what a
  // stranger's names take here is the same small size whatever they sent.
  // An install of the account's clinic that proves itself by its secret,
  // as its registration does ("x-device-id", "x-device-secret"), is the
  // client "device:<id>": no stranger can name it, so the turns of such
  // installs are their own and no guesser's fresh ids take them.
  struct SignInAttempt {
    QString account, client, peer;
    bool proven = false;
  };
  SignInAttempt signInAttemptOf(const StandInRequest& request, const QString& email);
  // Wrong passwords (count, the last one's seconds) by account and client,
  // and by account whatever the client: one client's guesses hold only that
  // client, many clients' guesses slow the account down for clients that
  // never signed in to it, and never lock out one that did.
  std::map<QString, std::pair<int, qint64>> signInFailures, accountSignInFailures;
  // A client the account's wait holds is tried at the turn it was told,
  // whatever others tried meanwhile (StandInSignInTurns). A proven client
  // (below) is held by its own wrong passwords alone and takes no turn.
  StandInSignInTurns signInTurns;
  // The clients that last signed in to each account, newest last.
  std::map<QString, QStringList> signedInClients;
  // The install that last set the account's password with a code sent to
  // the member (an SMS reset) or held by her (a recovery code), by account,
  // with when (seconds): for ten minutes its sign-ins there are proven as an
  // install the account registered is, so a member's brand-new install that
  // shows itself by such a code is never held by a guesser's wrong passwords.
  struct ResetBy {
    QString client;
    qint64 at = 0;
  };
  std::map<QString, ResetBy> resetBy;
  void noteResetBy(const StandInRequest& request, const StandInUser& user);
  // How many seconds the attempt still waits (0: it is tried).
  qint64 signInWaitSeconds(const SignInAttempt& attempt);
  // When the last accounts were signed up (seconds) and from which address, oldest first.
  QList<std::pair<qint64, QString>> signUps;
  void noteSignIn(const SignInAttempt& attempt, bool succeeded);
  // Whether another sign-up from the request's address would pass the
  // hour's bound, or all sign-ups the ceiling of all (each one is noted).
  bool signUpThrottled(const StandInRequest& request);
  void noteSignUp(const StandInRequest& request);
  // Who asks for a code or types one: an install of the code's account that
  // proves itself by its secret ("device:<id>", `proven`), else the install
  // id the caller names itself with ("id:<id>"), else the caller's address
  // (the loopback range beyond 127.0.0.1 as one): every program of this
  // computer shares 127.0.0.1, so the address alone is no caller. An id
  // proves nothing (anyone may name a fresh one at every request), so the
  // callers that prove nothing share their address's bounds (`address`).
  struct CodeClient {
    QString name, address;
    bool proven = false;
  };
  CodeClient codeClientOf(const StandInRequest& request, const QList<const StandInUser*>& accounts);
  // Wrong codes (count, since when) of every kind (recovery codes, SMS and
  // e-mail codes) by what the code is for ("recovery:<username>",
  // "sms:<mobile>", "email:<address>"), the typist's address and who typed
  // it (codeClientOf): "<digest>|<address>|<client>". A stranger's guesses
  // hold the stranger and never spend the code its owner will type; past
  // kCodeTriesInAll wrong ones from callers that prove nothing, those
  // callers wait out a code's life, but for an address holding less than an
  // equal part of them (`inAll`; an SMS code serves only the install that
  // asked for it, so its guessers are bounded by the sends). An install of
  // the account that proves itself is held by its own wrong codes alone.
  std::map<QString, std::pair<int, qint64>> codeTries;
  QString codeTriesKey(const StandInRequest& request, const QString& subject,
                       const QList<const StandInUser*>& accounts);
  // Regenerated codes start with no wrong tries anywhere.
  void forgetCodeTries(const QString& subject);
  bool codeTriesSpent(const QString& key, bool inAll = true);
  void noteWrongCode(const QString& key);
  // Codes sent (by SMS or e-mail) within a code's life: bounded per asker
  // and per number or e-mail address sent to (StandInCodeSends).
  StandInCodeSends codeSends;
  bool codeSendThrottled(const StandInRequest& request, const QString& subject,
                         const QList<const StandInUser*>& accounts);
  void noteCodeSend(const StandInRequest& request, const QString& subject, const QList<const StandInUser*>& accounts);
  // The key an SMS code is kept under: the number and who asked for it, so
  // that a code serves only the install that asked for it and a stranger's
  // requests for the number never replace the code the member was sent.
  QString smsCodeKey(const QString& mobile, const CodeClient& client) const;
  // The code last sent to each number, in memory only, for tests to use.
  QHash<QString, QString> lastSmsCodes;
  // A sign-in's password check, taken off the event loop: what it needs of the account.
  struct PasswordCheck {
    QString userId, stored, salt, password;
  };
  // The Argon2id work a request will need, done on a worker thread before it
  // is served, so that the event loop serves others meanwhile: a sign-in's
  // check, and the hashes of a sign-up's password and of the recovery codes
  // it hands out (create-clinic: eleven of them).
  // A recovery-code reset's check of the code against the account's codes.
  struct RecoveryCheck {
    QString userId;
    QStringList stored;
    QString salt, code;
  };
  struct OffLoopWork {
    std::optional<PasswordCheck> check;
    std::optional<RecoveryCheck> recovery;
    QStringList secrets;  // to hash
    QStringList codes;    // recovery codes minted for the request (among `secrets`)
  };
  std::optional<OffLoopWork> offLoopWorkOf(const StandInRequest& request);
  // Checks made on a worker thread, by user: the digest of the stored form and
  // the password checked, and whether they matched; used up by the sign-in's passwordMatches.
  std::map<QString, std::pair<QByteArray, bool>> checkedPasswords;
  static QByteArray checkDigest(const QString& stored, const QString& password);
  // Recovery codes checked on a worker thread, by user: the digest of the
  // stored codes and the code, and which one it matched (-1: none).
  std::map<QString, std::pair<QByteArray, qsizetype>> checkedRecoveryCodes;
  // Which of the account's recovery codes `code` is (-1: none): the worker's answer, else checked here.
  qsizetype recoveryCodeIndex(const StandInUser& user, const QString& code);
  // Hashes made on a worker for the request being served, by checkDigest({},
  // secret), and the recovery codes minted with them; dropped once it is answered.
  std::map<QByteArray, QString> preparedHashes;
  QStringList preparedCodes;
  // The stored form of a secret: the one made on a worker, else made here.
  QString hashSecret(const QString& secret);
  // Ten new recovery codes: those minted for the request, else new ones.
  QStringList mintRecoveryCodes();
  // Codes and tickets are one store value each, apart from the state that
  // requests rewrite: an anonymous request for a code writes its own small
  // value. E-mail codes by address ({"code", "sent_at" (seconds),
  // "earlier", "sign_up"}), SMS codes by mobile ({"code", "sent_at",
  // "purpose", "sent": false for a number without an account, for which no
  // SMS goes out}), mobile tickets by their digest ({"mobile", "at"}).
  StandInKeptMap emailCodes{QStringLiteral("email_code/")};
  StandInKeptMap smsCodes{QStringLiteral("sms_code/")};
  StandInKeptMap tickets{QStringLiteral("mobile_ticket/")};
  std::map<QString, Json> invites;
  // Stored files by key: {"content_type", "size"}, written through keepObject.
  StandInKeptMap objects{QStringLiteral("object/")};
  // The bytes each clinic's objects hold, kept with them, so that an upload's
  // check of its clinic's quota reads one figure instead of every object.
  QHash<QString, qint64> storedBytes;
  // Each clinic's share of the object storage.
  std::optional<qint64> storageQuota = 50LL * 1024 * 1024 * 1024;
  // The bytes of a clinic's rows (setRowQuota).
  std::optional<qint64> rowQuota = 16LL * 1024 * 1024 * 1024;
  QSet<QString> missingTables;
  // Tables of a test's own, served beside the app's under the generic rules.
  QSet<QString> testTables;
  QHash<QString, QStringList> requiredColumns;
  QList<StandInSubscription> subscriptions;
  // The memberships realtime deliveries were checked against, by user;
  // dropped at every change of "clinic_members".
  QHash<QString, std::optional<Json>> realtimeMemberships;
  // PKCE: the code challenge of each sign-up by address, and the codes of
  // confirmation links with the challenge they answer.
  std::map<QString, QString> codeChallenges;
  std::map<QString, std::pair<QString, QString>> authCodes;  // code -> (email, challenge)
  // The team's small state: "transfer_tries" (user id to wrong passwords of ownership moves).
  Json team = Json::object();
  // Auth sessions bound to their install's registry row: {"row", "at" (the
  // last registration, seconds)}; and sessions a password reset ended, with
  // when (seconds), whose tokens no longer serve.
  StandInKeptMap deviceSessions{QStringLiteral("device_session/")};
  StandInKeptMap endedSessions{QStringLiteral("ended_session/")};
  // Drops the binding and the end of every session that can serve no more:
  // none of its refresh tokens serves and its last access token has expired.
  // At start, then at most once an hour as sessions are bound.
  void pruneSessions();
  qint64 sessionsPrunedAt = 0;
  // The entries an older store kept in its state, moved to values of their own.
  void moveOutOfState(const Json& state);
  // The last recovery codes handed out, in memory only, for tests to use.
  std::map<QString, QStringList> issuedCodes;
  // Every patient message "sent" in the last month ({"function", "clinic_id",
  // "to", "text", "kind", "at" in seconds}), and the clinics whose SMS is
  // switched off: both outlive a restart, as the daily cap and the switch do.
  StandInKeptMap messages{QStringLiteral("message/")};
  qint64 messageSerial = 0;
  QSet<QString> smsOffClinics;
  // The first answers of calls that named a request id (standin_once.cpp).
  OnceAnswers onceAnswers;

  // The work each account's bodies cost the event loop every clinic shares
  // (standin_work_shares.h), on the limits' clock when one is set.
  StandInWorkShares workShares;
  // The account a request's body is charged to, with its clinic (empty:
  // none, a read's or an anonymous caller's, whose bodies are bounded by
  // their heads).
  struct WorkAccount {
    QString id, clinic;
  };
  WorkAccount workAccountOf(const StandInRequest& request);
  void chargeWork(const WorkAccount& account, double values);
  qint64 workClockMs() const;

  // The small state (everything but the rows) as one JSON value, and back.
  Json toJson() const;
  void fromJson(const Json& json);
  // The rows of a store of the JSON-file era, moved into the SQLite store.
  void importTables(const Json& tables);

  // ---- tokens and callers ----
  QString signJwt(const Json& claims) const;
  // The claims of a valid token; a refusal for an invalid or expired one.
  Json verifyJwt(const QString& token) const;
  // The claims of a token this server signed, expired or not; a refusal otherwise.
  Json signedClaims(const QString& token) const;
  static void refuseExpired(const Json& claims);
  QString issueAccessToken(const StandInUser& user, const QString& sessionId) const;
  Json sessionFor(const StandInUser& user, const QString& sessionId = {});
  StandInCaller callerOf(const StandInRequest& request);  // throws StandInRefusal
  StandInCaller callerOfToken(const QString& token);
  // The caller's membership, through the cache; readMembership reads it off the store.
  std::optional<Json> membershipOf(const QString& userId);
  std::optional<Json> readMembership(const QString& userId);
  // What every request reads of its caller, kept between requests: the
  // claims of tokens whose signature was checked (by the token's text; the
  // expiry is checked at every use), and the rows its rights come from: the
  // membership by user, the clinic's role rows and the devices sessions are
  // bound to. A write of any row of those tables, a rolled-back transaction
  // (rows read inside it may never have been stored) and a load drop them
  // all, so a change of rights holds from the next request on.
  struct CallerCache {
    QHash<QString, Json> claims;
    QHash<QString, std::optional<Json>> memberships;
    QHash<QString, std::optional<Json>> rows;  // "<table>/<id>"
    qint64 rollbacks = 0;
    void clear() {
      claims.clear();
      memberships.clear();
      rows.clear();
    }
  } callerCache;
  // Drops the cached rows when `table` is one they come from.
  void forgetCallerRows(const QString& table);
  // The stored row of clinic_roles or devices, through the cache.
  std::optional<Json> callerRow(const QString& table, const QString& id);
  // Drops the cache when a transaction was rolled back since it was last used.
  void checkCallerCache();
  // A clinic settings upsert merged into the stored row as the app merges it,
  // stamped later than both the stored stamp and its own; a refusal when the
  // caller may not change the settings or the link name is malformed.
  Json mergeSettingsWrite(const StandInCaller& caller, const std::optional<Json>& stored, const Json& write);
  // The account as a sign-up's answer shows it to whoever asked.
  Json userJson(const StandInUser& user) const;
  // The account as its own holder is shown it (a session, /user): with the
  // mobile it proved, under the service's "phone".
  Json ownUserJson(const StandInUser& user) const;
  StandInUser* userByEmail(const QString& email);
  StandInUser* userByUsername(const QString& username);
  // A new e-mail code for the address; the earlier ones serve out their life.
  // A code sent for a later sign-up of an unconfirmed address carries that
  // sign-up ({"password_hash", "metadata"}), which takes hold only when its
  // code is confirmed.
  void issueEmailCode(const QString& email, const Json& signUp = Json());
  // Whether the password is the account's; a store of the older hash is hashed anew.
  bool passwordMatches(StandInUser& user, const QString& password);
  void setPassword(StandInUser& user, const QString& password);
  qint64 nowSeconds() const;
  qint64 nowMicros() const;
  QString nowIso() const;

  // ---- tables ----
  // The ids of a table's rows by a key read off each row (empty: none), built
  // from the store at its first use and kept by every write after it, so a
  // question of one key reads the rows that hold it instead of the table.
  struct RowIndex {
    QString table;
    std::function<QString(const Json& row)> keyOf;
    bool built = false;
    QHash<QString, QString> keyOfRow;
    QHash<QString, QSet<QString>> rowsOfKey;
  };
  // Lab cases by "<clinic>|<patient id>" (which patients a lab seat reads),
  // memberships by user id, clinic settings by booking link name (trimmed,
  // in lower case).
  RowIndex labCasesByPatient, membersByUser, settingsBySlug;
  QSet<QString> indexed(RowIndex& index, const QString& key);
  // Keeps the indexes of the table at a write of one row (none: its tombstone).
  void reindex(const QString& table, const QString& id, const Json* row);
  std::optional<Json> storedRow(const QString& table, const QString& id);
  // The live rows of the table (of one clinic, when given) in change order,
  // until `visit` answers false.
  void eachRow(const QString& table, const std::optional<QString>& clinic,
               const std::function<bool(const QString& id, const Json& row)>& visit);
  bool visible(const StandInCaller& caller, const QString& table, const Json& row);
  QString clinicOfRow(const QString& table, const Json& row) const;
  // Stores the row under the next change sequence and announces it; answers the row as stored.
  Json writeRow(const QString& table, Json row, const QString& operation, const Json& oldRow);
  // Stores the row (timestamps as the server writes them) under `sequence`.
  void storeRow(const QString& table, Json& row, qint64 sequence);
  void removeRow(const QString& table, const QString& id);
  void announce(const QString& table, const QString& operation, const Json& record, const Json& oldRecord);

  // ---- the rules of client writes (standin_rules.cpp; the table is in README.md)
  enum class WriteKind { insert, update, remove };
  // Refuses (throws StandInRefusal) a client's write of one row: `existing`
  // is the stored row (none for an insert), `merged` the row as it would be
  // stored (empty for a removal).
  void checkWrite(const StandInCaller& caller, const QString& table, WriteKind kind,
                  const std::optional<Json>& existing, const Json& merged);
  // The interview tables' own rules: the engine's writes, the reviewers'
  // columns, appended turns and a finished interview's end.
  void checkInterviewWrite(const QString& table, WriteKind kind, const std::optional<Json>& existing,
                           const Json& merged, bool mayReview);
  // The server orders writes itself, as a row trigger does on the hosted
  // service: a write that lands anything is stamped with the server's clock,
  // later than every stamp it gave before and than the row's own, so every
  // device's pull meets it after what it replaced. The stamp a device sends
  // is read and ignored: a desk's clock, fast, slow or in another zone,
  // orders nothing. A write over a stored row that lands nothing keeps the
  // row's stamp, so it wakes no device.
  void stampWrite(const QString& table, const std::optional<Json>& existing, Json& merged);
  qint64 nextServerStamp(const std::optional<Json>& existing);
  // Refuses (409 "PT409") an insert of a row removed outright: a copy a
  // device kept never brings it back, whenever that device's clock says it
  // was made. Over a row taken off (`deleted`), in every table, a write
  // lands only when it brings the row back itself; one that removes it
  // again lands nothing (`merged` becomes the stored row), and any other
  // change of it is refused (409 "PT409").
  void checkNotRemoved(const QString& table, const std::optional<Json>& existing, const Json& write, Json& merged);
  // Whether the server stamps a write of the table: not the rows it merges
  // or appends itself (settings, the audit trail, profiles).
  static bool serverStamps(const QString& table, const Json& write);
  // Whether a write moves a record to signed, completed or filed.
  static bool signsOrCompletes(const QString& table, const Json& existing, const Json& merged);
  // Refuses a signature, completion or filing whose row is not the one it
  // was made over, whatever sent it (an insert, a whole row, named columns, a
  // patch): over a row removed elsewhere (409 "PT409"), and over what the
  // signature covers (checkSignedContent).
  void checkMadeOver(const QString& table, const std::optional<Json>& existing, const Json& write, const Json& merged,
                     const Json& bases);
  // What a signature covers, as domain/entities/signed_content.h declares it
  // for the table (standin_signed_content.cpp): a covered column stored
  // otherwise than the write carries it or names its base (409 "QV409",
  // naming those columns with their values now), the record's lines
  // (checkSignedLines), and a covered column the write neither carries nor
  // names while the row holds a value there (409 "QV426": a desk of a release
  // before this list signs content it never named, and is told to update).
  void checkSignedContent(const QString& table, const Json& existing, const Json& write, const Json& merged,
                          const Json& bases);
  // A visit's signature covers its lines: one that names other lines than
  // the record's live notes and rows held here (its answers' "shown_lines")
  // is refused (409 "QV409", naming "lines"); one that names none, or names
  // them by a digest of a release before every column of a line counted, is
  // refused where the record holds lines (409 "QV426"). `existing` is none
  // for a record the server never held.
  void checkSignedLines(const std::optional<Json>& existing, const Json& write, const Json& merged);
  // The lines of the record as this server holds them.
  SignedLines heldLines(const QString& clinic, const QString& recordId);
  // Notes a claim stored past its draft: taking it off stays a settings-level
  // removal once it is reopened (a claim is never removed outright).
  void noteClaimStatus(const Json& claim);
  // Whether the ledger entry stands: not voided, nor cancelled by its reversal.
  bool paymentInForce(const QString& entryId);
  // Whether the entry's reversal stands and takes back all of it.
  bool cancelledByItsReversal(const Json& entry, int depth);
  bool claimLeftItsDraft(const QString& claimId);
  // Notes who was handed an upload address (its query), so that an object
  // no record names yet is removed by that member only.
  void noteUploadAddress(const StandInCaller& caller, const QString& query);
  // The member and session (userId, sessionId) an object's upload address was
  // handed to; none where this server never noted it (standin_functions.cpp).
  std::optional<StandInCaller> uploaderOf(const QString& key);
  // A table of the app's schema.
  static bool knownTable(const QString& table);
  static QStringList syncedTableNames();
  // A table this server has: one of the app's, or a test's own, and not made missing.
  bool servesTable(const QString& table) const {
    return !missingTables.contains(table) && (knownTable(table) || testTables.contains(table));
  }
  // Refuses a money or stock count column that is no finite number (or empty where one is needed).
  static void checkNumbers(const QString& table, const Json& merged);
  // Sets what the server keeps of a client's write itself, on `merged` before
  // it is checked and stored: the author of a row from the caller's session
  // (on the first insert, kept afterwards), who completed a plan line, who
  // wrote a film's note and when (the server's clock), and a filing's answer,
  // which only the server writes. Client values of these are ignored.
  void ownServerColumns(const StandInCaller& caller, const QString& table, const std::optional<Json>& existing,
                        Json& merged);
  // The row as the caller may read it (a lab seat's patients lose their personal columns).
  static Json servedRow(const StandInCaller& caller, const QString& table, Json row);
  static bool cutsColumns(const StandInCaller& caller, const QString& table);

  // ---- handlers ----
  // A request's head before its body is read: the key, an upload's signature
  // and room, the route's body budget.
  StandInHeadVerdict acceptHead(const StandInRequest& head, qint64 length);
  // The head of a route of the project's key (REST, auth, functions).
  StandInHeadVerdict acceptKeyedHead(const StandInRequest& head, qint64 length);
  // The head carries a valid session of an active member of a clinic.
  // The caller of a member's valid session, else none.
  std::optional<StandInCaller> memberSession(const StandInRequest& head);
  // Whether some write of the table could be the caller's (what the head
  // alone tells: a lab seat's tables, those the server alone writes).
  bool mayWriteSomeRowOf(const StandInCaller& caller, const QString& table);
  // The JSON values the request's body may hold (-1: a body that is not JSON).
  qint64 bodyValuesOf(const StandInRequest& request) const;
  // Bodies parsed on a worker before their request is served, by their bytes
  // (none: the body is not JSON); the request takes its value once.
  std::unordered_map<const char*, std::optional<Json>> parsedBodies;
  // The request's body as JSON (as readClientJson reads it): the one parsed
  // on a worker when there is one, else parsed now.
  std::optional<Json> clientJsonOf(const StandInRequest& request);
  StandInResponse rest(const StandInRequest& request);
  StandInResponse rpc(const StandInRequest& request, const QString& function);
  // Whether a clinic other than `exceptClinic` holds the booking link name.
  bool slugHolder(const QString& slug, const QString& exceptClinic);
  StandInResponse syncPull(const StandInCaller& caller, const Json& params);
  StandInResponse auth(const StandInRequest& request);
  StandInResponse function(const StandInRequest& request, const QString& name);
  // `function`, answered once per request id (standin_once.cpp).
  StandInResponse functionOnce(const StandInRequest& request, const QString& name);
  StandInResponse storage(const StandInRequest& request);
  // A signed address's query ("token=…&expires=…", an upload's "&type=…&max=…")
  // for the key, serving until `expires` (seconds).
  QString signedQuery(const QString& key, const QString& kind, qint64 expires, const QString& type = {},
                      qint64 maxBytes = 0) const;
  // The bytes the key's clinic stores in other objects than the key's.
  qint64 clinicStoredBytes(const QString& key) const;
  void keepObject(const QString& key, Json meta);
  void dropObject(const QString& key);
  // A stored object that was not removed; a removed one keeps its name, so
  // that no address signs it again and no older address fills it anew.
  const Json* liveObject(const QString& key) const;
  // Whether the caller may take the object's bytes away: it may take off
  // every record of the clinic that names it (standin_rules.cpp).
  bool mayRemoveObject(const StandInCaller& caller, const QString& key);
  // The rows of the tables that name stored objects, by the objects they
  // name ("<clinic>/record/<name>"), built at first use and kept by every
  // write (and built again after a rolled-back transaction), so that
  // removing an object reads its few rows instead of every row of the clinic.
  struct ObjectNamers {
    bool built = false;
    qint64 rollbacks = 0;
    QHash<QString, QSet<QString>> rowsOfKey;  // rows as "<table>\n<id>"
    QHash<QString, QStringList> keysOfRow;
  };
  ObjectNamers objectNamers;
  static const QStringList& objectNamerTables();
  void reindexObjectNamer(const QString& table, const QString& id, const Json* row);
  // (table, row) of each row of the object's clinic that names it.
  std::vector<std::pair<QString, Json>> rowsNamingObject(const QString& key);
  // Whether an assistant linked to dentists may chart or take films of this
  // patient: one of the providers of the patient's appointments (removed
  // ones too) is a linked dentist's, as the app holds them; an assistant
  // without links, or any other member, is not narrowed (standin_rules.cpp).
  bool withinDoctorScope(const StandInCaller& caller, const QString& patientId);
  // Whether the folder of stored objects was made (once per run).
  bool objectsFolderMade = false;
  void countStoredBytes();
  // Whether the request's token signs its key for `kind` and has not expired.
  bool signatureValid(const StandInRequest& request, const QString& key, const QString& kind) const;

  // ---- the team (standin_team.cpp) ----
  // The team functions and device procedures; none for another name.
  std::optional<StandInResponse> teamFunction(const StandInCaller& caller, const QString& name, const Json& body);
  // "create-clinic" of a signed-in account and "accept-invitation".
  std::optional<StandInResponse> onboardingFunction(const StandInCaller& caller, const QString& name, const Json& body);
  // The owner's membership of a new clinic: active, a provider without a
  // schedule link yet, no personal exceptions; an empty name is none.
  Json writeOwnerMember(const QString& memberId, const QString& clinicId, const QString& userId,
                        const QString& displayName, const QString& at);
  // The member treats patients: a provider the schedule names her by (a new
  // one in her name when she has no link yet) and, for the owner, whose role
  // holds none of a dentist's clinical rights, those rights as personal
  // grants. The one road of a founder who treats patients, the demo's owner
  // included; answers the row as written.
  Json treatPatients(const Json& member);
  // The live invitation a typed code names (read as the app reads codes), or none.
  std::map<QString, Json>::iterator invitationOf(const QString& typed);
  // Makes the user a member of the invitation's clinic with the role, provider
  // and doctor link the invitation names, and uses the invitation up.
  void admitInvitee(const QString& userId, std::map<QString, Json>::iterator invitation, const QString& displayName);
  std::optional<StandInResponse> teamProcedure(const StandInCaller& caller, const QString& name, const Json& params);
  // "interview_tombstone" (standin_interview_tombstone.cpp).
  std::optional<StandInResponse> interviewProcedure(const StandInCaller& caller, const QString& name,
                                                    const Json& params);
  // A row of an interview erased on request, which no client write may change.
  bool interviewErased(const QString& table, const Json& row);
  // The refusal of a caller who may make no team call at all: signed out, no
  // active membership, or on a device held back or removed.
  std::optional<StandInResponse> teamCallerRefusal(const StandInCaller& caller, bool procedure);
  // The right by the backend's own rows: membership, status, owner flag, the
  // clinic's role overrides and the member's personal exceptions.
  bool memberHoldsRight(const Json& member, Capability capability);
  std::optional<Json> boundDevice(const StandInCaller& caller);
  // Whether `secret` is the install's: the one kept from its first
  // registration, or, with none kept, an install id no registry row names
  // yet, or one the caller's session is already bound to (an install
  // registered before installs sent secrets).
  bool deviceSecretHolds(const QString& deviceId, const QString& secret, bool sessionOnIt);
  // The install is registered by the account itself in its clinic (not
  // revoked nor blocked) and `secret` is the one kept beside its id.
  bool clinicInstallProves(const QString& userId, const QString& deviceId, const QString& secret);
  // Keeps the digest of the install's secret, unless one is kept already.
  void keepDeviceSecret(const QString& deviceId, const QString& secret);
  // Whether the caller's session is bound to a device row held back or removed.
  bool boundDeviceHeld(const StandInCaller& caller);
  // What the backend knows of the account that a guesser at its clinic's
  // desk knows too: its clinic's name, its person's name, user name, mobile.
  VozePasswordOwner passwordOwnerOf(const StandInUser& user);
  // A token of a session that was ended.
  bool tokenRetired(const Json& claims) const;
  // Ends the session at once: its refresh tokens are refused and its access
  // tokens serve no route from now on. `why` ("password_changed",
  // "member_off"; none: not told) is answered to its refresh.
  void endSession(const QString& sessionId, const QString& why = {});
  // Ends every session of the account but `keep` (the caller's own, when it
  // changed its own password): a new password or a removal leaves nobody in
  // who got in before it.
  void endSessionsOf(const QString& userId, const QString& keep = {}, const QString& why = {});
  void auditTeam(const StandInCaller& caller, const QString& table, const QString& rowId, const QString& operation);
  // Writes the row stamped later than the copy it replaces; answers it as stored.
  Json stampedWrite(const QString& table, Json row, const std::optional<Json>& before);

  // ---- electronic claim filing (standin_filing.cpp) ----
  // "tamin-submit-claim"; none for another name.
  std::optional<StandInResponse> filingFunction(const StandInCaller& caller, const QString& name, const Json& body);

  // ---- patient messages (standin_messages.cpp) ----
  // "send-sms", "send-telegram" and "send-reminder"; none for another name.
  std::optional<StandInResponse> messageFunction(const StandInCaller& caller, const QString& name, const Json& body);
  // The refusal ("no_contact_permission") of a caller who may not contact
  // patients: signed out (401); no seat in a clinic, a lab seat, a member
  // without the right, or a device held back or removed (403).
  std::optional<StandInResponse> contactCallerRefusal(const StandInCaller& caller);
  // The clinic's messages since its own midnight (its settings' zone).
  int messagesToday(const QString& clinic);
  // The clinic's set SMS of the template's kind, in Persian or English.
  QString setSmsText(const Json& settings, const Json& template_, bool fa) const;
  // Whether a patient of the clinic reads Persian: their own choice of
  // language, else the clinic's, else Persian.
  bool patientReadsFa(const QString& clinic, const QString& patientId, const Json& settings);
  // Stamps a live reminder of the clinic as sent and publishes it; false for any other id.
  bool stampReminder(const QString& clinic, const QString& reminderId);
  // Records a message as sent (and prints it): what it carries in `secrets`
  // (a link's token, its code) goes to the patient and the console only,
  // and is kept masked.
  void recordMessage(const QString& function, const QString& clinic, const QString& to, const QString& text,
                     const QString& kind, const QStringList& secrets = {});
  // Keeps one message record as a store value of its own, after those before it.
  void keepMessage(const Json& message);

  // ---- intake links and submissions (standin_intake.cpp) ----
  // "send-intake-link"; none for another name.
  std::optional<StandInResponse> intakeFunction(const StandInCaller& caller, const QString& name, const Json& body);

  // ---- the model-backed functions (standin_ai.cpp) ----
  // The model service the operator set up; none: AI is off.
  std::shared_ptr<ModelService> models;
  // Model calls in flight, by member and by clinic: one clinic's slow calls
  // take at most a few of the service's connections, and never make another
  // clinic's call wait behind them.
  static constexpr int kModelCallsPerMember = 2;
  static constexpr int kModelCallsPerClinic = 4;
  struct ModelCallCounts {
    QHash<QString, int> ofMember;
    QHash<QString, int> ofClinic;
  };
  std::shared_ptr<ModelCallCounts> modelCalls = std::make_shared<ModelCallCounts>();
  // A call's place among them, given back when its answer comes (release)
  // or the call is dropped unanswered (its last copy goes).
  class ModelCallSlot {
   public:
    ModelCallSlot(std::shared_ptr<ModelCallCounts> counts, QString member, QString clinic);
    ~ModelCallSlot() { release(); }
    void release();

   private:
    std::shared_ptr<ModelCallCounts> counts_;
    QString member_, clinic_;
  };
  // None past a limit, to be refused with 429 "rate_limited".
  std::shared_ptr<ModelCallSlot> modelCallSlot(const StandInCaller& caller);
  // Whether the request is served later, through `reply` (a model's answer).
  // A read that scans a clinic's rows, as work for a connection and thread
  // of its own (its statement limit ends it alone, and nobody waits behind
  // it); none for every other request, served on the loop.
  std::optional<std::function<StandInResponse()>> readAway(const StandInRequest& request);
  // The threads those reads run on, and the reads of each clinic that hold
  // or wait for one of them: a clinic has at most `kReadsPerClinic` in the
  // pool at once, so one clinic's heavy reads always leave a thread to
  // another's, and at most `untakenReadsPerClinic` started whose answers its
  // clients have not taken; its others wait in its own queue, in the order
  // they came, and one whose client has gone is never read.
  QThreadPool readers;
  static constexpr int kReadThreads = 3;
  static constexpr int kReadsPerClinic = 2;
  struct ClinicReads {
    int inPool = 0;
    int untaken = 0;
    std::deque<std::pair<std::function<bool()>, std::function<void(std::shared_ptr<void>)>>> waiting;
  };
  QHash<QString, ClinicReads> clinicReads;
  // Starts `job`, or queues it; a queued one is dropped once `wanted` no
  // longer holds (none: it always does). The job ends by calling readDone
  // with the clinic, and its answer holds what it is given until its client
  // took it.
  void startRead(const QString& clinic, std::function<bool()> wanted, std::function<void(std::shared_ptr<void>)> job);
  void readDone(const QString& clinic);
  void readTaken(const QString& clinic);
  void startWaitingReads(const QString& clinic);
  // Holds such reads before they read a row while a test asks it to.
  struct ReadGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    int waiting = 0;
    void pass() {
      std::unique_lock lock(mutex);
      ++waiting;
      opened.wait(lock, [this] { return !held; });
      --waiting;
    }
  };
  std::shared_ptr<ReadGate> readGate = std::make_shared<ReadGate>();
  bool answersLater(const StandInRequest& request) const;
  // Answered once per request id as every function is (standin_once.cpp):
  // a resend under the same "Idempotency-Key" asks the model nothing again.
  void serveLater(const StandInRequest& request, std::function<void(StandInResponse)> reply);
  void serveModelCall(const StandInRequest& request, std::function<void(StandInResponse)> reply);

  // ---- "visit-wrapup" (standin_wrapup.cpp) ----
  void serveWrapup(const StandInRequest& request, std::function<void(StandInResponse)> reply);
  // Answers tests queued per record, used before the model service, and
  // every call as it came.
  std::map<QString, QList<WrapupScriptStep>> wrapupScripts;
  QList<Json> wrapupCalls;

  // ---- "speech-to-text" (standin_speech.cpp) ----
  std::shared_ptr<SpeechJobs> speech;
  void serveSpeech(const StandInRequest& request, std::function<void(StandInResponse)> reply);

  // ---- the interviewing engine and patient links (standin_interview_engine.cpp) ----
  // "interview-session" and "patient-link"; none for another name.
  std::optional<StandInResponse> interviewFunction(const StandInCaller& caller, const QString& name, const Json& body);
  void writeEngineTurns(const StandInCaller& caller, const Json& interview, const std::vector<EngineTurnWrite>& turns);
  StandInResponse structureInterview(const StandInCaller& caller, const Json& interview, bool force);
  // One engine action on a stored interview of the caller's clinic.
  StandInResponse runInterviewEngine(const StandInCaller& caller, const Json& interview, const Json& body);
  // ---- the patient's phone link (standin_patient_link.cpp) ----
  // Sets or clears the interview's "link_locked" flag (synced, for its badge).
  void markLinkLocked(const Json& interview, bool locked);
  StandInResponse issuePatientLink(const StandInCaller& caller, const Json& interview, const QString& action);
  StandInResponse openPatientLink(const QString& token);
  // "/interview-link/<token>": the patient's page, its code and its form.
  StandInResponse patientLinkRoute(const StandInRequest& request);
  // One step of the base form a link interview runs (standin_link_form.cpp):
  // {"action": "current"} or {"action": "answers", "page", "answers"}.
  StandInResponse linkForm(const QString& clinicId, const Json& interviewRow, const Json& body);
  // What the engine keeps of each interview, and the live patient links by
  // the digest of their token.
  StandInKeptMap interviewEngines{QStringLiteral("interview_engine/")};
  StandInKeptMap patientLinks{QStringLiteral("patient_link/")};
  // Answers tests queued per interview, used before the engine's own, and
  // every call of the engine as it came.
  std::map<QString, QList<EngineScriptStep>> engineScripts;
  QList<Json> engineCalls;
  // The loopback test routes ("/test/v1/…"): off unless a test turns them on.
  bool testRoutes = false;
  StandInResponse testRoute(const StandInRequest& request);

  // ---- the support desk (standin_support_desk.cpp) ----
  // The SHA-256 of the operator's admin token; empty: the operator routes are off.
  QByteArray operatorTokenDigest;
  bool operatorAdmitted(const StandInRequest& request) const;
  StandInResponse operatorRoute(const StandInRequest& request);
  // "support_ticket_feedback"; none for another name.
  std::optional<StandInResponse> supportProcedure(const StandInCaller& caller, const QString& name, const Json& params);

  // ---- realtime ----
  void onFrame(QWebSocket* socket, const QString& text);
  void send(QWebSocket* socket, const QString& topic, const QString& event, const Json& payload,
            const Json& ref = Json(), const Json& joinRef = Json());
};

StandInResponse jsonResponse(int status, const Json& body);
// {"error": code}, the body of most of the functions' refusals.
StandInResponse refusal(int status, const char* code);
// A patient row of the store as the app's recipient rules read it.
Patient patientOfRow(const Json& row);
// The answer to a session bound to a device row that is held back or removed.
StandInRefusal heldDeviceRefusal();
// A stored row's JSON text as its object; an empty object for text that is none.
Json parseStoredRow(const QByteArray& body);
Json restError(const QString& code, const QString& message, const Json& details = Json(), const Json& hint = Json());
// A new row or session id (a UUID without braces).
QString newId();
// Where each refresh token is kept, by its key.
extern const QString kRefreshTokenPrefix;
// The digest a checked recovery code is remembered by, and the index of the
// stored code it matches (-1 for none): Argon2id, so it runs on a worker.
QByteArray recoveryDigest(const QStringList& stored, const QString& code);
qsizetype matchingCode(const QStringList& stored, const QString& code, const QString& salt);

}  // namespace qiv::local_backend
