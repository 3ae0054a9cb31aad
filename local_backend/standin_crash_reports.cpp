#include "local_backend/standin_crash_reports.h"

#include "local_backend/backend_standin.h"
#include "local_backend/standin_impl.h"

#include <QHash>
#include <QRegularExpression>

namespace qiv::local_backend {

namespace {

// Envelopes per stand-in, in memory only (nothing reads them after a restart),
// dropped with their stand-in.
QHash<const BackendStandIn*, QList<CrashEnvelope>>& store() {
  static QHash<const BackendStandIn*, QList<CrashEnvelope>> envelopes;
  return envelopes;
}

QString authField(const QByteArray& header, const QString& name) {
  const QRegularExpression field(QStringLiteral("(?:^|[\\s,])") + name + QStringLiteral("=([^,\\s]+)"));
  const auto match = field.match(QString::fromUtf8(header));
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

QList<Json> CrashEnvelope::payloads(const QString& type) const {
  QList<Json> out;
  for (const auto& [header, payload] : items) {
    if (jsonString(header, "type") == type) out.append(payload);
  }
  return out;
}

StandInResponse serveCrashEnvelope(const BackendStandIn& standIn, const StandInRequest& request) {
  static const QRegularExpression path(QStringLiteral("^/api/([^/]+)/envelope/?$"));
  const auto match = path.match(request.path);
  if (!match.hasMatch()) return jsonResponse(404, Json{{"detail", "not found"}});
  if (request.method != "POST") return jsonResponse(405, Json{{"detail", "method not allowed"}});
  CrashEnvelope envelope;
  envelope.projectId = match.captured(1);
  envelope.publicKey = authField(request.header("x-sentry-auth"), QStringLiteral("sentry_key"));
  if (envelope.publicKey.isEmpty()) envelope.publicKey = request.queryValue(QStringLiteral("sentry_key"));
  if (envelope.publicKey.isEmpty()) return jsonResponse(401, Json{{"detail", "missing authorization"}});

  // Header line, then item header and payload lines; a payload's length, when
  // given, decides where it ends.
  const QByteArray& body = request.body;
  qsizetype at = 0;
  auto nextLine = [&]() -> QByteArray {
    const qsizetype end = body.indexOf('\n', at);
    const QByteArray line = body.mid(at, end < 0 ? -1 : end - at);
    at = end < 0 ? body.size() : end + 1;
    return line;
  };
  const auto header = tryParseJson(QString::fromUtf8(nextLine()));
  if (!header || !header->is_object()) return jsonResponse(400, Json{{"detail", "invalid envelope header"}});
  envelope.header = *header;
  while (at < body.size()) {
    const QByteArray itemLine = nextLine();
    if (itemLine.trimmed().isEmpty()) continue;
    const auto itemHeader = tryParseJson(QString::fromUtf8(itemLine));
    if (!itemHeader || !itemHeader->is_object()) return jsonResponse(400, Json{{"detail", "invalid item header"}});
    QByteArray payload;
    const qint64 length = jsonInt(*itemHeader, "length", -1);
    if (length >= 0) {
      payload = body.mid(at, length);
      at += length;
      if (at < body.size() && body.at(at) == '\n') ++at;
    } else {
      payload = nextLine();
    }
    const auto parsed = tryParseJson(QString::fromUtf8(payload));
    if (!parsed) return jsonResponse(400, Json{{"detail", "invalid item payload"}});
    envelope.items.append(QPair<Json, Json>(*itemHeader, *parsed));
  }
  const QString id = jsonString(envelope.header, "event_id");
  if (!store().contains(&standIn)) {
    QObject::connect(&standIn, &QObject::destroyed, [key = &standIn] { store().remove(key); });
  }
  store()[&standIn].append(std::move(envelope));
  return jsonResponse(200, id.isEmpty() ? Json::object() : Json{{"id", id}});
}

QList<CrashEnvelope> crashEnvelopes(const BackendStandIn& standIn) { return store().value(&standIn); }

void clearCrashEnvelopes(const BackendStandIn& standIn) { store().remove(&standIn); }

}  // namespace qiv::local_backend
