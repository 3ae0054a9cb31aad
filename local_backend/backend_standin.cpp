/*
 * Opens a store in a data folder, serves it on one local HTTP port, and gives tests the calls that
 * seed, inspect and disturb it. Rows go to the store as they are written, while accounts,
 * invitations and keys live in the maps of `d_` and are saved together as one JSON value named
 * "state". The constructor loads both, start() adds the server, stop() removes it again, and the
 * destructor waits for the reading threads before it closes the store. Seeding calls therefore
 * work before start(); those that change the small state mark it through scheduleSave(), which
 * gathers several changes into one write. Faults, quotas and missing tables are only recorded
 * here.
 */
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

// A null body leaves the response without a single byte, not with the text "null". Text that is
// not valid UTF-8 is sent with replacement characters, because the serializer would otherwise
// throw in the middle of an answer.
StandInResponse jsonResponse(int status, const Json& body) {
  StandInResponse response;
  response.status = status;
  // The serializer's UTF-8 as it is, without a round trip through UTF-16.
  if (!body.is_null())
    response.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
  return response;
}

StandInResponse refusal(int status, const char* code) { return jsonResponse(status, Json{{"error", code}}); }

// Builds the body only; the caller picks the status and wraps it with jsonResponse(). Null details
// or a null hint still appear as keys.
Json restError(const QString& code, const QString& message, const Json& details, const Json& hint) {
  return Json{{"code", code}, {"details", details}, {"hint", hint}, {"message", message}};
}

// The length of the text follows from the bytes: 5 bytes are drawn as 8 (two words), cut back to 5
// and written as 7 characters; 32 bytes give 43. The URL alphabet without padding needs no
// escaping in a path or query.
QString randomUrlText(int bytes) {
  // Whole words are drawn, then cut to the bytes asked for: every byte is random.
  QByteArray raw((bytes + 3) / 4 * 4, Qt::Uninitialized);
  // fillRange() counts in 32-bit words, not bytes, which is why the buffer was rounded up to a
  // multiple of four.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
  raw.truncate(bytes);
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// ---------------- BackendStandIn ----------------

BackendStandIn::BackendStandIn(QString dataDir, QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)), d_(std::make_unique<Impl>()) {
  // Set ahead of load(), so that the code of Impl has its owner from the start.
  d_->q = this;
  // The inner lambda keeps the pointer and not the characters, so `column` must outlive the index;
  // the string literals used below do.
  const auto text = [](const char* column) {
    return [column](const Json& row) { return jsonText(row.value(column, Json())); };
  };
  // The key joins both ids, so that cases of one patient id in two clinics stay apart: clinic "c1"
  // and patient "p7" give "c1|p7". A case without a patient gives an empty key.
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
  // The slug is trimmed and lowercased for its key, so " Smile " is filed under "smile"; a lookup
  // has to fold its text the same way. Settings without a slug give an empty key.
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
  // A read held at the gate would never finish, and waitForDone() below would wait for it forever,
  // so the gate opens first. The store closes last because those reads still use it.
  setReadsHeld(false);
  d_->readers.waitForDone();
  // A store seeded without listening keeps what was seeded.
  if (stateDirty_ && d_->store.isOpen()) saveState();
  d_->store.close();
}

// Calling it again while a server exists changes nothing and answers true, whatever port is asked
// for. The store is opened here only if the constructor could not open it.
bool BackendStandIn::start(quint16 port) {
  if (http_) return true;
  if (!d_->store.isOpen() && !load()) return false;
  http_ = new StandInHttpServer(
      [this](const StandInRequest& r, std::function<void(StandInResponse)> reply) { handle(r, std::move(reply)); },
      this);
  connect(http_, &StandInHttpServer::webSocketConnected, this, &BackendStandIn::onWebSocket);
  // Starts from the limits given to setHttpLimits(), but the upload prefix, the upload folder and
  // the head check are set here whatever the caller put in them.
  StandInLimits limits = httpLimits_;
  limits.uploadPathPrefix = QStringLiteral("/storage/v1/upload/");
  limits.uploadFolder = dataDir_ + QStringLiteral("/incoming");
  limits.acceptHead = [this](const StandInRequest& head, qint64 length) { return d_->acceptHead(head, length); };
  // Must come before listen(): once requests arrive, this folder holds the uploads in progress.
  QDir(limits.uploadFolder).removeRecursively();  // uploads a crash cut short
  http_->setLimits(limits);
  std::optional<QSslConfiguration> tls;
  if (!tlsCertificate_.isEmpty()) {
    QFile cert(tlsCertificate_), key(tlsKey_);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
    // The key file has to hold an RSA key in PEM form; a key of another kind is not read by this
    // call.
    config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls = config;
  }
  // A port that cannot be had leaves no server behind, so isRunning() stays false and start() can
  // be tried again with another port.
  if (!http_->listen(port, tls)) {
    delete http_;
    http_ = nullptr;
    return false;
  }
  return true;
}

// Does nothing when no server exists, so the destructor may call it after an explicit stop. The
// store stays open, and a later start() goes on with the same data.
void BackendStandIn::stop() {
  if (!http_) return;
  if (stateDirty_) saveState();
  for (auto& sub : d_->subscriptions) {
    if (sub.socket) sub.socket->abort();
  }
  d_->subscriptions.clear();
  // Reaches the sockets that have no subscription as well. The search covers children of children,
  // so it has to run while `http_` still exists.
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
// The scheme follows from whether a certificate path is set. Without a server the port is 0, so
// ask for the address after start().
QUrl BackendStandIn::baseUrl() const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tlsCertificate_.isEmpty() ? "http" : "https").arg(port()));
}

// Only the paths are kept; start() opens the files, so they need not exist before then.
void BackendStandIn::setTls(const QString& certificatePemPath, const QString& keyPemPath) {
  tlsCertificate_ = certificatePemPath;
  tlsKey_ = keyPemPath;
}

QString BackendStandIn::anonKey() const { return d_->anonKey; }

// The collections with values of their own are read first, then the small state, and last what
// depends on both: the sequence number and the signing secret. A false answer means that the store
// did not open.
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
      // Tokens with values of their own are read further down, so any token in the map at this
      // point came out of the state itself and still has to be moved.
      if (!d_->refreshTokens.empty() || json->contains("objects") || json->contains("messages") ||
          json->contains("email_codes") || json->contains("sms_codes") || json->contains("tickets") ||
          team.contains("sessions") || team.contains("ended_sessions")) {
        // The moved values and the rewritten state are committed together, so an interruption
        // cannot leave the entries gone from the one and not yet in the other.
        StandInStore::Transaction transaction(d_->store);
        for (const auto& [key, entry] : d_->refreshTokens) d_->keepRefreshToken(key);
        d_->moveOutOfState(*json);
        saveState();
        transaction.commit();
      }
    }
    // Runs after the move above, so tokens that were just given their own values are found here
    // too. A value that does not parse is passed over and the rest still load.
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
        // A stored "state" is what keeps the next load() out of this branch, so it is written
        // before the old file is renamed; a failed rename does not bring a second import.
        saveState();
        // QFile::rename() refuses to overwrite, so a leftover of the same name has to go first.
        QFile::remove(legacy + QStringLiteral(".imported"));
        QFile::rename(legacy, legacy + QStringLiteral(".imported"));
      }
    }
  }
  // Rows are stored at once but the small state may be saved later, so its number can lag behind.
  // With 40 in the state and 43 in the store, counting goes on from 43 and no number is given out
  // twice.
  d_->seq = std::max(d_->seq, d_->store.lastSequence());
  d_->pruneSessions();
  // A store without a secret gets one, 43 characters from 32 random bytes, and then the anon key
  // that is signed with it; the order matters. Both are saved at once, so that the key handed to
  // clients still holds after a restart.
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
  // Changes made before the event loop runs again share one write: seedClinic() asks for a save in
  // createUser() and once more at its end, and the state is written once.
  if (saveScheduled_) return;
  saveScheduled_ = true;
  // With `this` as its context the timer is dropped if the object is destroyed first; the
  // destructor does its own save.
  QTimer::singleShot(0, this, [this] {
    saveScheduled_ = false;
    // stop() or another save may have written the state since the timer was set, and then there is
    // nothing left to do.
    if (stateDirty_) saveState();
  });
}

// Rewrites the whole small state each time, so its cost grows with everything toJson() puts in.
// That is a reason to give large or growing collections values of their own.
void BackendStandIn::saveState() {
  stateDirty_ = false;
  if (!d_->store.isOpen()) return;
  d_->store.setValue(QStringLiteral("state"), QByteArray::fromStdString(d_->toJson().dump()));
}

void BackendStandIn::setReadsHeld(bool held) {
  {
    // The flag changes under the gate's mutex, so a thread that checks it and goes to sleep under
    // that mutex cannot miss the change. The wake-up follows once the lock is released, so that
    // woken threads can take it.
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

// The counts go with the faults, so one added afterwards starts its `skip` and `times` afresh.
// Requests already held are not touched; they still wait for releaseHeld().
void BackendStandIn::clearFaults() {
  faults_.clear();
  faultSeen_.clear();
}

void BackendStandIn::releaseHeld() {
  // The list is emptied before the first request is served. One that is held again while being
  // served joins the new list and waits for the next release, and the loop never walks a list that
  // is changing.
  const QList<std::function<void()>> held = std::exchange(held_, {});
  for (const auto& serveNow : held) serveNow();
}

void BackendStandIn::setTableMissing(const QString& table, bool missing) {
  if (missing) d_->missingTables.insert(table);
  else d_->missingTables.remove(table);
}

void BackendStandIn::acceptTestTable(const QString& table) { d_->testTables.insert(table); }

QStringList BackendStandIn::syncedTables() { return Impl::syncedTableNames(); }

// Replaces the columns named for this table before; it does not add to them.
void BackendStandIn::setRequiredColumns(const QString& table, const QStringList& columns) {
  d_->requiredColumns[table] = columns;
}

int BackendStandIn::requestCount(const QString& pathPrefix) const {
  int n = 0;
  for (const QString& line : requestLog_) {
    // Drops the method and keeps everything after the first space: "GET /rest/v1/patients?limit=5"
    // is compared as "/rest/v1/patients?limit=5", so a prefix may reach into the query.
    const QString path = line.section(u' ', 1);
    if (pathPrefix.isEmpty() || path.startsWith(pathPrefix)) ++n;
  }
  return n;
}

QList<QString> BackendStandIn::requestLog() const { return requestLog_; }

qint64 BackendStandIn::storeRowsRead() const { return d_->store.rowsRead(); }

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
  // The profile is a row and is stored right away, whereas the account itself is part of the small
  // state and reaches the store only through the save asked for below.
  d_->writeRow(QStringLiteral("profiles"), profile, QStringLiteral("INSERT"), Json());
  scheduleSave();
  return user.id;
}

namespace {

// The account's profile names its clinic and role, as the hosted service's
// sign-up and invitation functions leave it.
void joinProfileToClinic(BackendStandIn& backend, const QString& userId, const QString& clinicId, const QString& role) {
  // Starts from the stored profile, so that the columns createUser() wrote, such as the display
  // name, survive the update.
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
  // The account comes first because the clinic row names its owner by this id. It is created as
  // confirmed.
  account.userId = createUser(email, password, displayName, true, username);
  // This id serves the clinic row and its settings row alike, so either is found by the clinic's
  // id.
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
  // Needs the profile that createUser() wrote, which names neither clinic nor role.
  joinProfileToClinic(*this, account.userId, account.clinicId, QStringLiteral("owner"));
  scheduleSave();
  return account;
}

void BackendStandIn::treatPatients(const QString& memberId) {
  // An id without a stored member changes nothing.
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
  // The role stands in for a missing name in the account and its profile only. A "lab" member
  // added without a name has the profile name "lab", while the member row gets no "display_name"
  // at all.
  const QString name = displayName.isEmpty() ? role : displayName;
  account.userId = createUser(email, password, name, true, username, mobile);
  account.memberId = newId();
  // Only the role "dentist" makes a provider here; for another role, treatPatients() can be called
  // afterwards with the member's id.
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

// Everything but the role comes from the defaults of Invite: no provider, and an expiry 7 * 24 *
// 3600 = 604800 seconds from now.
void BackendStandIn::addInvite(const QString& code, const QString& clinicId, const QString& role) {
  Invite invite;
  invite.role = role;
  addInvite(code, clinicId, invite);
}

void BackendStandIn::addInvite(const QString& code, const QString& clinicId, const Invite& invite) {
  const auto orNull = [](const QString& text) { return text.isEmpty() ? Json() : Json(text); };
  // A code used before is overwritten, so the latest invitation counts. The expiry is stored as a
  // point in time: at second 1000, an `expiresIn` of 60 is kept as 1060 and one of -1 as 999,
  // already past.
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
  // A code can be made only for an address with a remembered challenge; otherwise the answer is
  // empty. The challenge is copied and stays, so a second call gives a second code of its own.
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
  // These are the hashes as kept, not the plain password or codes. An unknown account gives an
  // empty list.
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
  // `this->` is needed because the parameter `row` hides the method of that name. The earlier row
  // decides between UPDATE and INSERT and is handed on as the old version of the change.
  auto old = this->row(table, id);
  d_->writeRow(table, std::move(row), old ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), old.value_or(Json()));
}

void BackendStandIn::putRows(const QString& table, const QList<Json>& rows) {
  // One commit for the lot spares a commit per row. If an id comes twice, the second row is
  // written as an update of the first.
  StandInStore::Transaction transaction(d_->store);
  for (const Json& row : rows) putRow(table, row);
  transaction.commit();
}

void BackendStandIn::deleteRow(const QString& table, const QString& id) { d_->removeRow(table, id); }

QString BackendStandIn::addPublicRequest(const QString& clinicId, const PublicRequest& request) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  // The patient, the appointment and a preferred date that was not given are written as explicit
  // nulls, so the keys are present in the row.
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
  // Both checks come before any change, so a refused answer leaves the filing as it was.
  if (!filing || !answers.contains(status)) return false;
  Json answered = *filing;
  answered["response_status"] = status;
  answered["submission_ref"] = reference;
  answered["response_message"] = message;
  // A filing keeps its first time of submission: answered "accepted" and later "paid", it changes
  // only its status, reference, message and "updated_at".
  if (!answered.contains("submitted_at") || answered["submitted_at"].is_null()) answered["submitted_at"] = d_->nowIso();
  answered["updated_at"] = d_->nowIso();
  putRow(QStringLiteral("claim_submissions"), std::move(answered));
  return true;
}

QByteArray BackendStandIn::storedObject(const QString& publicUrl) const {
  const QString marker = QStringLiteral("/storage/v1/object/");
  const int at = publicUrl.indexOf(marker);
  if (at < 0) return {};
  // An object's file is named by its percent-encoded path, so slashes do not make folders: what
  // follows the marker as "logos/a.png" is read from "logos%2Fa.png". An address without the
  // marker and a file that cannot be opened both give empty bytes, just as an empty object does.
  QFile file(dataDir_ + QStringLiteral("/objects/") +
             QString::fromLatin1(QUrl::toPercentEncoding(publicUrl.mid(at + marker.size()))));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int BackendStandIn::storedObjectsHolding(const QByteArray& bytes) const {
  int held = 0;
  const QDir objects(dataDir_ + QStringLiteral("/objects"));
  // One flat listing is enough, since the encoded names put the objects directly in this folder.
  for (const QString& name : objects.entryList(QDir::Files)) {
    QFile file(objects.filePath(name));
    // The size is compared first, so only files of the same length are opened and read.
    if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes) ++held;
  }
  return held;
}

}  // namespace qiv::local_backend
