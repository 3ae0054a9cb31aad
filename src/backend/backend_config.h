#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

namespace qiv {

// Where the hosted backend lives and how long the client waits for it. Tests
// shorten the limits; zero means no limit of the client's own.
struct BackendConfig {
  QUrl baseUrl;     // "https://<project>.example" (no trailing path)
  QString anonKey;  // the public key every request carries as "apikey"

  std::chrono::milliseconds restTimeout{30000};
  std::chrono::milliseconds functionTimeout{20000};
  // Auth calls are not aborted by the client; callers bound their wait.
  std::chrono::milliseconds authTimeout{0};
  std::chrono::milliseconds signOutTimeout{5000};
  std::chrono::milliseconds clockProbeTimeout{8000};
  // A session this close to its expiry is refreshed before it is used.
  std::chrono::seconds refreshMargin{60};

  // The release this client says it is on every REST write
  // ("X-Client-Release"): from 2 on, its writes over a row the server holds
  // name the columns they change, and the server refuses such a row sent
  // whole. 0 says none, as a desk of the release before did.
  int clientRelease = 2;

  std::chrono::milliseconds realtimeHeartbeat{25000};
  std::chrono::milliseconds realtimeJoinTimeout{10000};

  QUrl restUrl() const { return endpoint(QStringLiteral("/rest/v1")); }
  QUrl authUrl() const { return endpoint(QStringLiteral("/auth/v1")); }
  QUrl functionsUrl() const { return endpoint(QStringLiteral("/functions/v1")); }
  QUrl realtimeUrl() const;  // ws(s)://.../realtime/v1/websocket?apikey=...&vsn=1.0.0

  QUrl endpoint(const QString& path) const {
    QUrl url = baseUrl;
    QString base = url.path();
    while (base.endsWith(u'/')) base.chop(1);
    url.setPath(base + path);
    return url;
  }
};

// The auth root of a client whose REST root is known: a trailing "/rest/v1"
// (with or without "/") becomes "/auth/v1". Empty when the address has none.
QUrl authUrlFromRestUrl(const QUrl& restUrl);

}  // namespace qiv
