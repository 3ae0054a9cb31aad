// What a request may send and how it is admitted: the budgets of its head and
// body, its caller's share of the work, and the reads waiting their turn.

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
      if (path.startsWith(QLatin1String("/rest/v1"))) {
        if (!keepsWriteLog_ || request.method == "GET" || request.method == "HEAD") return d_->rest(request);
        const std::vector<std::optional<Json>> before = rowsNamedBy(request);
        try {
          StandInResponse answer = d_->rest(request);
          noteWrite(request, answer.status, readClientJson(answer.body).value_or(Json()), before);
          return answer;
        } catch (const StandInRefusal& refusal) {
          noteWrite(request, refusal.status, refusal.body, before);
          throw;
        }
      }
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

}  // namespace qiv::local_backend
