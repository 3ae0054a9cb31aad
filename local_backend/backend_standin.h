#pragma once

#include "core/utils/json.h"
#include "domain/entities/clinic_member.h"
#include "local_backend/standin_request_reader.h"
#include "local_backend/standin_speech.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

class QWebSocket;

namespace qiv::local_backend {

struct ModelServiceConfig;

class StandInHttpServer;
struct StandInRequest;
struct StandInResponse;

// A way for the stand-in to misbehave on purpose, matched by path prefix,
// method, a row id the request touches, and the running count of matching
// requests.
struct StandInFault {
  enum class Action {
    respond,         // answer `status` with `body` and do nothing else
    drop,            // close the connection without an answer
    noReply,         // keep the connection open and never answer
    delay,           // wait `delayMs`, then serve the request normally
    applyThenDelay,  // serve it now, answer only after `delayMs` (success after the client gave up)
    applyThenDrop,   // serve it now, then close the connection without the answer
    hold,            // keep it until releaseHeld(), then serve it normally
    applyThenHold,   // serve it now, answer only at releaseHeld() (the client gives up meanwhile)
  };
  QString path;       // "/rest/v1/patients", "/functions/v1/sms-otp", "/auth/v1/token"; empty: any
  QByteArray method;  // empty: any
  QString rowId;      // only requests that name this row (in the body or an id filter)
  int skip = 0;       // let this many matching requests pass first
  int times = 1;      // then apply to this many; -1: to every later one
  Action action = Action::respond;
  int status = 500;
  Json body = Json::object();
  int delayMs = 0;
};

// One REST write the server took or refused, as a test's log of writes keeps
// it (never served over HTTP): who sent it, what it carried (each row with
// the columns it named and their bases), how it was answered, and each row
// it names as stored once it was through.
struct StandInWriteRecord {
  long turn = 0;  // its place among the writes logged
  QString table;
  QByteArray method;
  QString userId;     // the caller's account
  QString sessionId;  // the caller's sign-in: which desk, where members sign in on several
  Json sent;          // the body as sent: an array of rows (a PATCH: its values, with "id" from its filter)
  int status = 0;
  Json answer;  // the answer's body
  // The rows it names as the server held them before it and holds them after
  // it, in the order of `sent` (absent: none held).
  std::vector<std::optional<Json>> before;
  std::vector<std::optional<Json>> stored;
};

// How the "Date" header of every answer is written (HTTP allows three forms).
enum class DateStyle { rfc1123, rfc850, asctime, iso8601, notADate, none };

// How the change feed "sync_pull" answers.
enum class FeedMode { normal, absent, arrayAnswer, tablesNotObject, allMissing, moreWithoutCursor, noProgress };

// How the realtime service treats joins and heartbeats.
struct StandInRealtimeMode {
  bool refuseJoins = false;
  QString refuseReason = QStringLiteral("Unauthorized");
  bool neverReplyJoins = false;
  bool closeAfterJoin = false;    // phx_close right after the ok reply
  bool dropSocketOnJoin = false;  // drop the websocket instead of replying
  bool ignoreHeartbeats = false;
};

// The local stand-in of the hosted backend: one HTTP/1.1 + websocket port on
// 127.0.0.1 that speaks the hosted service's protocols (auth, REST tables and
// remote procedures, server functions, signed-URL storage, realtime), backed
// by a store in `dataDir` that outlives a restart. See README.md beside it.
class BackendStandIn : public QObject {
  Q_OBJECT
 public:
  explicit BackendStandIn(QString dataDir, QObject* parent = nullptr);
  ~BackendStandIn() override;

  // Serves HTTPS and wss with this certificate chain and key (set before start).
  void setTls(const QString& certificatePemPath, const QString& keyPemPath);

  // Port 0: an ephemeral one. Opens the store in `dataDir` (a store of the
  // JSON-file era is moved in once); false when it or the port cannot be had.
  bool start(quint16 port = 0);
  // Closes every connection (every answered change is already in the store).
  void stop();
  bool isRunning() const;
  bool hasUsers() const;
  quint16 port() const;
  QUrl baseUrl() const;  // http://127.0.0.1:<port>
  QString anonKey() const;
  // The address the app's crash reports go to: this port, the project's
  // key, the project ("http://<key>@127.0.0.1:<port>/<project>").
  QString crashReportDsn() const;
  // The app reads a username back out of addresses on this domain.
  QString syntheticDomain() const { return QString::fromLatin1(kSyntheticEmailDomain); }

  // ---- seed data ----
  struct Account {
    QString userId, email, password, clinicId, memberId, username;
  };
  // A confirmed account; its profile row too.
  QString createUser(const QString& email, const QString& password, const QString& displayName = {},
                     bool confirmed = true, const QString& username = {}, const QString& mobile = {});
  // A clinic with its settings row and `email` as its owner.
  Account seedClinic(const QString& clinicName, const QString& email, const QString& password,
                     const QString& displayName = QStringLiteral("Owner"), const QString& username = {});
  // Another member of an existing clinic ("dentist", "lab", ...); the role
  // names the account when no display name is given.
  Account addMember(const QString& clinicId, const QString& email, const QString& password, const QString& role,
                    const QString& displayName = {}, const QString& username = {}, const QString& mobile = {});
  // The member treats patients, by the road a member's own "treat_patients"
  // takes: a provider she is linked to and, for the owner, the clinical rights.
  void treatPatients(const QString& memberId);
  void addInvite(const QString& code, const QString& clinicId, const QString& role);
  // An invitation as the team's "create-invitation" leaves it, with what the
  // joining member takes from it; `expiresIn` seconds from now (0 or less: expired).
  struct Invite {
    QString role = QStringLiteral("receptionist");
    bool isProvider = false;
    QString providerId;
    QString doctorMemberId;
    QString displayName;
    qint64 expiresIn = 7 * 24 * 3600;
  };
  void addInvite(const QString& code, const QString& clinicId, const Invite& invite);

  // ---- what happened ----
  QString lastEmailCode(const QString& email) const;
  // The code a confirmation link of a PKCE sign-up would carry (one use).
  QString confirmationLinkCode(const QString& email);
  QString lastSmsCode(const QString& mobile) const;
  QStringList recoveryCodesOf(const QString& userId) const;
  // The account's password and recovery codes as stored (password first).
  QStringList storedSecretsOf(const QString& userId) const;
  std::optional<Json> row(const QString& table, const QString& id) const;
  QList<Json> rows(const QString& table) const;  // ordered by change sequence
  // A write of the server itself (no scoping), announced like any other.
  void putRow(const QString& table, Json row);
  // Many rows of one table in one commit (seeding large stores).
  void putRows(const QString& table, const QList<Json>& rows);
  void deleteRow(const QString& table, const QString& id);
  // A request sent from the clinic's public booking page, stored as the booking
  // function stores it: source "public", no patient, status "waiting", the
  // sender's text as typed. Answers the new request's id.
  struct PublicRequest {
    QString contactName;
    QString contactInfo;
    QString reason;
    QString preferredWindow = QStringLiteral("any");
    std::optional<QString> preferredDate;  // "YYYY-MM-DD"
    QString priority = QStringLiteral("normal");
  };
  QString addPublicRequest(const QString& clinicId, const PublicRequest& request);
  // A patient's answers to the intake questionnaire, stored as the server's
  // hook stores them: a pending intake of the patient, not attached,
  // announced like any other change. The answers as the questionnaire posts
  // them: {"chief_complaint", "conditions" (codes of the intake's list),
  // "medications", "allergies", "is_smoker", "is_pregnant", "notes"}, each
  // optional; texts trimmed and kept to a length; "is_smoker" or
  // "is_pregnant" left out stays unknown (null). Answers the new pending
  // intake's id; none for a patient who is no live patient of the clinic, or
  // answers of the wrong kind, an unknown condition or too long a text.
  std::optional<QString> submitIntake(const QString& clinicId, const QString& patientId, const Json& answers);
  // The payer's answer to a filing, as the server's filing function writes it:
  // `status` "accepted", "rejected" or "paid", with the payer's reference and
  // message and the time of filing; announced like any other change. False
  // when there is no such filing or the status is none of the three.
  bool answerFiling(const QString& submissionId, const QString& status, const QString& reference,
                    const QString& message);
  int requestCount(const QString& pathPrefix = {}) const;
  QList<QString> requestLog() const;  // "METHOD /path?query", oldest first
  // Keeps every REST write taken or refused from now on (off: none kept).
  void keepWriteLog(bool on);
  const std::vector<StandInWriteRecord>& writeLog() const { return writeLog_; }
  // Stored records read so far: tests tell a lookup by key from a scan by it.
  qint64 storeRowsRead() const;
  int refreshCount() const { return refreshes_; }
  int joinCount() const { return joins_; }
  int heartbeatCount() const { return heartbeats_; }
  QStringList accessTokenUpdates() const { return tokenUpdates_; }
  QByteArray storedObject(const QString& publicUrl) const;
  // How many stored objects hold exactly these bytes.
  int storedObjectsHolding(const QByteArray& bytes) const;
  // The patient messages the message functions took, oldest first: {"function",
  // "clinic_id", "to", "text", "kind", "at"}.
  QList<Json> sentMessages() const;
  // As the backend's scheduler: sends the due, unsent "sms" and "email"
  // copies of pending reminders and stamps them; answers how many went.
  int sendDueReminderCopies();

  // ---- behaviour ----
  void addFault(StandInFault fault);
  void clearFaults();
  // The requests a hold fault keeps, not yet served.
  int heldCount() const { return int(held_.size()); }
  // Serves them now, in the order they came.
  void releaseHeld();
  // The bytes each clinic's objects hold at most; an upload past it is
  // refused as storage full (507). None: no limit.
  void setStorageQuota(std::optional<qint64> bytes);
  // Each clinic's rows hold at most this many bytes together (16 GiB); a
  // write that would take it past, or any once past, is refused with 507
  // "53100" (none: no bound).
  void setRowQuota(std::optional<qint64> bytes);
  // The largest object an upload address is signed for (413 past it).
  void setMaxObjectBytes(qint64 bytes) { maxObjectBytes_ = bytes; }
  void setClockOffsetSeconds(qint64 seconds) { clockOffset_ = seconds; }
  void setSendDate(bool send) { dateStyle_ = send ? DateStyle::rfc1123 : DateStyle::none; }
  void setDateStyle(DateStyle style) { dateStyle_ = style; }
  void setAccessTokenLifetime(qint64 seconds) { tokenLifetime_ = seconds; }
  void setTableMissing(const QString& table, bool missing = true);
  // The tables the app syncs with its clinic, sorted. A REST route or change
  // feed cursor of any other table is answered as one the service lacks
  // (404 "PGRST205"), unless a test serves a table of its own here.
  static QStringList syncedTables();
  void acceptTestTable(const QString& table);
  void setRequiredColumns(const QString& table, const QStringList& columns);
  void setFeedMode(FeedMode mode) { feedMode_ = mode; }
  void setFeedOmits(const QStringList& tables) { feedOmits_ = tables; }
  void setIgnoreLimit(bool ignore) { ignoreLimit_ = ignore; }
  void setRealtimeMode(StandInRealtimeMode mode) { realtimeMode_ = mode; }
  void setAutoConfirm(bool on) { autoConfirm_ = on; }
  void setRequireMobileTicket(bool on) { requireMobileTicket_ = on; }
  // How many clinics one account may create a day through "create-clinic".
  void setClinicsPerDay(int count) { clinicsPerDay_ = count; }
  // How many accounts may be signed up in an hour ("/auth/v1/signup" and the
  // sign-ups of "create-clinic"); past it 429.
  void setSignUpsPerHour(int count) { signUpsPerHour_ = count; }
  // How many patient messages one clinic may send a day (UTC).
  void setMessageDailyCap(int count) { messageDailyCap_ = count; }
  // The model service the model-backed functions forward to (standin_ai.cpp);
  // without one, the default, they refuse with 503 "ai_off".
  void setModelService(const ModelServiceConfig& config);
  void clearModelService();
  bool hasModelService() const;
  // "speech-to-text" (standin_speech.cpp): the answers of one job's next
  // transcribe calls, in turn; every call as it came; whether the audio of a
  // clinic's job is held; dropping all held audio, as a restart would.
  void scriptSpeech(const QString& job, QList<SpeechScriptStep> steps);
  QList<SpeechCall> speechCalls() const;
  bool holdsSpeechAudio(const QString& clinicId, const QString& job) const;
  void dropSpeechAudio();
  // "interview-session" (standin_interview_engine.cpp): answers queued for
  // one interview's next calls, each taken once by the first call of its
  // action ("*": any) before the engine's own. A text body goes as plain
  // text; `noAnswer` keeps the call unanswered (a client's limit passes).
  struct EngineScriptStep {
    QString action = QStringLiteral("*");
    int status = 200;
    Json body;
    bool noAnswer = false;
  };
  void scriptInterviewEngine(const QString& interviewId, QList<EngineScriptStep> steps);
  // The bodies of the engine's calls, oldest first.
  QList<Json> interviewEngineCalls() const;
  // "visit-wrapup" (standin_wrapup.cpp): answers queued for one record's
  // next stage calls, each taken once by the first call of its action ("*":
  // any) before the model service. With an output the call makes a run of
  // that status and output (a "running" one answers "busy" with it, until
  // finishWrapupRun ends it; a plan's output that names no "based_on" is
  // built on the packet's analysis); without one the call is answered with
  // `httpStatus` and `body` as they stand.
  struct WrapupScriptStep {
    QString action = QStringLiteral("*");
    std::optional<Json> output;
    QString status = QStringLiteral("done");
    QString error;
    int httpStatus = 200;
    Json body;
    bool noAnswer = false;
  };
  void scriptWrapupStages(const QString& recordId, QList<WrapupScriptStep> steps);
  // The bodies of the stage calls, oldest first.
  QList<Json> wrapupStageCalls() const;
  // Ends a running run with the output, as the hosted function does once its
  // model answers; devices pull it. False when no such run is running.
  bool finishWrapupRun(const QString& runId, const Json& output);
  // The loopback test routes ("/test/v1/interview-engine/script" takes
  // {"interviewId", "steps": [{"action", "status", "body", "noAnswer"}]}):
  // off unless a test turns them on; the run command never does.
  void setTestRoutes(bool on);
  // The support desk's operator routes ("/operator/v1/support/…", see
  // README.md), for callers on this machine with this admin token as their
  // bearer token; an empty token turns them off (the default). False, and
  // nothing changed, for a token operatorTokenProblem finds too easy to guess.
  // Tests: reads that scan a table (which run on threads of their own) wait
  // before their first row while held; readsWaiting() counts those waiting.
  void setReadsHeld(bool held);
  int readsWaiting() const;
  // Such reads queued for their clinic's turn (see `untakenReadsPerClinic`).
  int readsQueued() const;
  static constexpr int kOperatorTokenMinBytes = 32;
  static constexpr int kOperatorTokenMinDistinct = 16;
  bool setOperatorToken(const QString& token);
  // Why a token is too easy to guess (shorter than kOperatorTokenMinBytes, or
  // drawn from fewer than kOperatorTokenMinDistinct distinct characters);
  // empty when it is not. The program refuses to start on such a token.
  static QString operatorTokenProblem(const QString& token);
  // Why a signing seed given as Base64 is no seed (not Base64, not 32 bytes,
  // all zeros); empty when it is one. The program refuses to start on one.
  static QString signingSeedProblem(const QByteArray& base64);
  // What "tamin-submit-claim" answers a filing it accepts from the caller:
  // by default 503 {"error": "tamin_not_configured"} (no insurer link set
  // up); 200 takes the filing for transmission. A text body goes as plain text.
  void setTaminAnswer(int status, Json body) {
    taminStatus_ = status;
    taminBody_ = std::move(body);
  }
  // SMS switched off (or on again) for the clinic.
  void setSmsOff(const QString& clinicId, bool off = true);
  // The maker's update manifest on this host ("/update.json", signed beside
  // it as "/update.json.sig"): the seed of the Ed25519 key it is signed with
  // (none: served unsigned) and the exact bytes served (empty: the manifest of
  // a backend built with the app, which is up to date).
  void setUpdateSigningSeed(QByteArray seed) { updateSeed_ = std::move(seed); }
  QByteArray updateSigningSeed() const { return updateSeed_; }
  void setUpdateManifest(QByteArray body) { updateManifest_ = std::move(body); }
  QByteArray updateManifest() const { return updateManifest_; }
  // A file of the download host (an installer) served at `path` ("/qiv-setup.exe").
  void setUpdateFile(const QString& path, QByteArray bytes) { updateFiles_.insert(path, std::move(bytes)); }
  std::optional<QByteArray> updateFile(const QString& path) const {
    const auto found = updateFiles_.constFind(path);
    return found == updateFiles_.cend() ? std::nullopt : std::optional(*found);
  }
  // Budgets of every HTTP request (set before start); uploads go to the data folder.
  void setHttpLimits(StandInLimits limits) { httpLimits_ = std::move(limits); }
  const StandInLimits& httpLimits() const { return httpLimits_; }
  // Connections that have not sent a whole request yet, and those of them
  // that sent part of one (0 while not running).
  int connectionsAwaitingRequest() const;
  int requestsUnderway() const;
  // Answers written that their clients have not taken whole yet.
  int httpAnswersBeingSent() const;
  // Shown every request as it arrives, body and headers included, before it
  // is served (a benchmark keeps what a push sent, to send it again).
  void watchRequests(std::function<void(const StandInRequest&)> watcher) { watcher_ = std::move(watcher); }

  struct Impl;

 Q_SIGNALS:
  // Every request as it arrives, before it is served: "METHOD /path?query".
  void requestReceived(const QString& line);
  // A code "sent" by SMS: recorded instead, and told to whoever runs the backend.
  void smsCodeRecorded(const QString& mobile, const QString& purpose, const QString& code);
  // A patient message "sent": recorded instead, and told to whoever runs the backend.
  void patientMessageRecorded(const QString& function, const QString& to, const QString& text);

 private:
  void handle(const StandInRequest& request, std::function<void(StandInResponse)> reply);
  // The request served once its caller's share of the server's work allows
  // (at once for most), its body's values counted and charged to that share.
  void admit(const StandInRequest& request, std::function<void(StandInResponse)> reply);
  // The request served, its body's values counted already.
  void handleCounted(const StandInRequest& request, std::function<void(StandInResponse)> reply);
  // The request served (faults first), its password checked already.
  void serveChecked(const StandInRequest& request, std::function<void(StandInResponse)> reply);
  void onWebSocket(QWebSocket* socket);
  // Keeps one REST write and its answer in the log of writes.
  void noteWrite(const StandInRequest& request, int status, const Json& answer,
                 const std::vector<std::optional<Json>>& before);
  // The rows a write names, as the server holds them now.
  std::vector<std::optional<Json>> rowsNamedBy(const StandInRequest& request, Json* rows = nullptr);
  void scheduleSave();
  void saveState();
  bool load();

  QString dataDir_;
  std::unique_ptr<Impl> d_;
  StandInHttpServer* http_ = nullptr;
  QString tlsCertificate_, tlsKey_;
  QList<StandInFault> faults_;
  QList<std::function<void()>> held_;
  QHash<int, int> faultSeen_;
  QList<QString> requestLog_;
  bool keepsWriteLog_ = false;
  std::vector<StandInWriteRecord> writeLog_;
  std::function<void(const StandInRequest&)> watcher_;
  qint64 clockOffset_ = 0;
  qint64 maxObjectBytes_ = 512LL * 1024 * 1024;
  DateStyle dateStyle_ = DateStyle::rfc1123;
  qint64 tokenLifetime_ = 3600;
  FeedMode feedMode_ = FeedMode::normal;
  QStringList feedOmits_;
  bool ignoreLimit_ = false;
  StandInRealtimeMode realtimeMode_;
  bool autoConfirm_ = false;
  bool requireMobileTicket_ = false;
  int clinicsPerDay_ = 3;
  int signUpsPerHour_ = 10;
  int messageDailyCap_ = 200;
  int taminStatus_ = 503;
  Json taminBody_ = Json{{"error", "tamin_not_configured"}};
  StandInLimits httpLimits_;
  bool saveScheduled_ = false;
  bool stateDirty_ = false;
  int refreshes_ = 0;
  int joins_ = 0;
  int heartbeats_ = 0;
  QStringList tokenUpdates_;
  QByteArray updateSeed_;
  QByteArray updateManifest_;
  QHash<QString, QByteArray> updateFiles_;

  friend struct Impl;
};

}  // namespace qiv::local_backend
