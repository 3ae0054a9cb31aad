/*
 * Takes in crash reports over HTTP and keeps the parsed envelopes in memory to be read back.
 * crashReportDsn gives out the address and key a client must use, and both request checks compare
 * against it. crashEnvelopeHeadStatus judges a request by its head alone; serveCrashEnvelope
 * checks the same again, then parses the body. An envelope is stored only once it has parsed
 * whole, so a refused one leaves nothing behind. The envelopes sit in one process-wide map without
 * a lock, so its callers must share a thread.
 */
#include "local_backend/standin_crash_reports.h"

#include "local_backend/backend_standin.h"
#include "local_backend/standin_client_json.h"
#include "local_backend/standin_impl.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>

namespace qiv::local_backend {

namespace {

// The one project this service takes reports for.
constexpr char kCrashProject[] = "1";
// What is kept: the latest envelopes, each of a bounded size.
constexpr qsizetype kKeptEnvelopes = 100;
constexpr qsizetype kMaxEnvelopeBytes = 1024 * 1024;

// Envelopes per stand-in, in memory only (nothing reads them after a restart),
// dropped with their stand-in.
QHash<const BackendStandIn*, QList<CrashEnvelope>>& store() {
  static QHash<const BackendStandIn*, QList<CrashEnvelope>> envelopes;
  return envelopes;
}

QString authField(const QByteArray& header, const QString& name) {
  // The name goes into the pattern unescaped, so it must hold no regex signs. From "Sentry
  // sentry_version=7, sentry_key=abc" the name "sentry_key" gives "abc": a value ends at a comma
  // or white space.
  const QRegularExpression field(QStringLiteral("(?:^|[\\s,])") + name + QStringLiteral("=([^,\\s]+)"));
  const auto match = field.match(QString::fromUtf8(header));
  return match.hasMatch() ? match.captured(1) : QString();
}

// A page of another site may post a plain form here without asking first,
// but neither set a header of its own nor send another type of body.
bool sentByAClient(const StandInRequest& request) {
  if (!request.header("x-sentry-auth").isEmpty()) return true;
  const QByteArray type = request.header("content-type").split(';').value(0).trimmed().toLower();
  return type == "application/json" || type == "application/x-sentry-envelope";
}

}  // namespace

QString BackendStandIn::crashReportDsn() const {
  // Derived from the store's secret: the same key after every restart.
  const QByteArray key =
      QMessageAuthenticationCode::hash("crash-reports", d_->secret, QCryptographicHash::Sha256).toHex().left(32);
  // The key travels as the user name of the URL, which is where the request checks read it back
  // from.
  return QStringLiteral("http://%1@127.0.0.1:%2/%3")
      .arg(QString::fromLatin1(key))
      .arg(port())
      .arg(QLatin1String(kCrashProject));
}

QList<Json> CrashEnvelope::payloads(const QString& type) const {
  QList<Json> out;
  for (const auto& [header, payload] : items) {
    if (jsonString(header, "type") == type) out.append(payload);
  }
  return out;
}

int crashEnvelopeHeadStatus(const BackendStandIn& standIn, const StandInRequest& head) {
  static const QRegularExpression path(QStringLiteral("^/api/([^/]+)/envelope/?$"));
  const auto match = path.match(head.path);
  if (!match.hasMatch()) return 404;
  if (head.method != "POST") return 405;
  QString key = authField(head.header("x-sentry-auth"), QStringLiteral("sentry_key"));
  if (key.isEmpty()) key = head.queryValue(QStringLiteral("sentry_key"));
  if (key.isEmpty()) return 401;
  if (match.captured(1) != QLatin1String(kCrashProject) || key != QUrl(standIn.crashReportDsn()).userName()) return 403;
  // Body type and size are not judged here: serveCrashEnvelope still refuses those with 415 and
  // 413.
  return 0;
}

StandInResponse serveCrashEnvelope(const BackendStandIn& standIn, const StandInRequest& request) {
  // Path, method, key and project are checked in the same order as in crashEnvelopeHeadStatus;
  // change both together, or a head let through there is refused here.
  static const QRegularExpression path(QStringLiteral("^/api/([^/]+)/envelope/?$"));
  const auto match = path.match(request.path);
  if (!match.hasMatch()) return jsonResponse(404, Json{{"detail", "not found"}});
  if (request.method != "POST") return jsonResponse(405, Json{{"detail", "method not allowed"}});
  CrashEnvelope envelope;
  envelope.projectId = match.captured(1);
  envelope.publicKey = authField(request.header("x-sentry-auth"), QStringLiteral("sentry_key"));
  if (envelope.publicKey.isEmpty()) envelope.publicKey = request.queryValue(QStringLiteral("sentry_key"));
  if (envelope.publicKey.isEmpty()) return jsonResponse(401, Json{{"detail", "missing authorization"}});
  const QUrl dsn(standIn.crashReportDsn());
  if (envelope.projectId != QLatin1String(kCrashProject) || envelope.publicKey != dsn.userName())
    return jsonResponse(403, Json{{"detail", "invalid project key"}});
  if (!sentByAClient(request)) return jsonResponse(415, Json{{"detail", "unsupported content type"}});
  if (request.body.size() > kMaxEnvelopeBytes) return jsonResponse(413, Json{{"detail", "envelope too large"}});

  // Header line, then item header and payload lines; a payload's length, when
  // given, decides where it ends.
  const QByteArray& body = request.body;
  qsizetype at = 0;
  // Without a further newline the rest of the body is the line and `at` lands on the end, which
  // stops the item loop.
  auto nextLine = [&]() -> QByteArray {
    const qsizetype end = body.indexOf('\n', at);
    const QByteArray line = body.mid(at, end < 0 ? -1 : end - at);
    at = end < 0 ? body.size() : end + 1;
    return line;
  };
  const auto header = readClientJson(nextLine());
  if (!header || !header->is_object()) return jsonResponse(400, Json{{"detail", "invalid envelope header"}});
  envelope.header = *header;
  while (at < body.size()) {
    const QByteArray itemLine = nextLine();
    if (itemLine.trimmed().isEmpty()) continue;
    const auto itemHeader = readClientJson(itemLine);
    if (!itemHeader || !itemHeader->is_object()) return jsonResponse(400, Json{{"detail", "invalid item header"}});
    QByteArray payload;
    const qint64 length = jsonInt(*itemHeader, "length", -1);
    // -1 stands for no length given, so contains() is what tells a negative length sent by the
    // client from a missing one. With 100 bytes and `at` at 60, a length of 40 fits and 41 is
    // refused.
    if (itemHeader->contains("length") && (length < 0 || length > body.size() - at))
      return jsonResponse(400, Json{{"detail", "item length past the envelope"}});
    if (length >= 0) {
      payload = body.mid(at, length);
      at += length;
      // The newline after a counted payload is not part of its length; the last item may lack it.
      if (at < body.size() && body.at(at) == '\n') ++at;
    } else {
      payload = nextLine();
    }
    const auto parsed = readClientJson(payload);
    // One payload that is not JSON refuses the whole envelope, the items already read included.
    if (!parsed) return jsonResponse(400, Json{{"detail", "invalid item payload"}});
    envelope.items.append(QPair<Json, Json>(*itemHeader, *parsed));
  }
  // Read before the envelope is moved into the list below.
  const QString id = jsonString(envelope.header, "event_id");
  if (!store().contains(&standIn)) {
    QObject::connect(&standIn, &QObject::destroyed, [key = &standIn] { store().remove(key); });
  }
  QList<CrashEnvelope>& kept = store()[&standIn];
  kept.append(std::move(envelope));
  if (kept.size() > kKeptEnvelopes) kept.remove(0, kept.size() - kKeptEnvelopes);
  return jsonResponse(200, id.isEmpty() ? Json::object() : Json{{"id", id}});
}

QList<CrashEnvelope> crashEnvelopes(const BackendStandIn& standIn) { return store().value(&standIn); }

void clearCrashEnvelopes(const BackendStandIn& standIn) { store().remove(&standIn); }

}  // namespace qiv::local_backend
