/*
 * Answers requests for the update manifest and for its signature, and checks whether a Base64 text
 * is usable as a signing seed. Both replies start from the same choice of manifest, so the
 * signature covers the very bytes the other request returns.
 */
#include "local_backend/standin_update.h"

#include "domain/update/update_signature.h"
#include "local_backend/backend_standin.h"
#include "local_backend/standin_impl.h"

namespace qiv::local_backend {

QByteArray upToDateUpdateManifest() {
  Json manifest = Json::object();
  manifest["version"] = QStringLiteral(QIV_LOCAL_BACKEND_APP_VERSION);
  manifest["minSupportedVersion"] = "0.0.0";
  manifest["notes"] = Json{{"en", "You are running the newest version."},
                           {"fa", "نسخهٔ شما تازه‌ترین نسخه است."}};
  manifest["platforms"] = Json::object();
  return toJsonText(manifest).toUtf8();
}

QString BackendStandIn::signingSeedProblem(const QByteArray& base64) {
  const QByteArray text = base64.trimmed();
  const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  // Empty text decodes without an error, so it has to be tested apart. The trim comes first
  // because strict decoding would refuse a trailing newline.
  if (!decoded || text.isEmpty()) return QStringLiteral("the signing seed is not Base64");
  const QByteArray& seed = decoded.decoded;
  if (seed.size() != 32) return QStringLiteral("the signing seed holds %1 bytes, not 32").arg(seed.size());
  if (seed.count('\0') == seed.size()) return QStringLiteral("the signing seed is all zeros");
  // An empty result means the seed passed; a caller tests for emptiness, not for a particular
  // text.
  return {};
}

StandInResponse serveUpdateManifest(const BackendStandIn& standIn, const StandInRequest& request) {
  if (request.method != "GET") return jsonResponse(405, Json{{"message", "method not allowed"}});
  const QByteArray manifest = standIn.updateManifest().isEmpty() ? upToDateUpdateManifest() : standIn.updateManifest();
  StandInResponse response;
  if (request.path.endsWith(QLatin1String(".sig"))) {
    // The key is derived anew for each signature request, and a seed that yields none ends in the
    // 404.
    const std::optional<UpdateSigningKey> key = UpdateSigningKey::fromSeed(standIn.updateSigningSeed());
    if (!key) return jsonResponse(404, Json{{"message", "not signed"}});
    response.body = key->sign(manifest).toLatin1();
    response.headers.append({QByteArray("Content-Type"), QByteArray("text/plain")});
    return response;
  }
  response.body = manifest;
  response.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
  return response;
}

}  // namespace qiv::local_backend
