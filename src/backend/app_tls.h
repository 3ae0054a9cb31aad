#pragma once

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace qiv {

// Where connections meant for the API host go while its certificate fails:
// a fixed host whose certificate is checked only against a pinned private
// authority (ECDSA P-256, a CA of path length 0 constrained to the backup
// domain). HTTP requests keep the API host's name; the backup host serves them
// (and the realtime socket, under its own name).
struct BackupTlsRoute {
  QString host;
  quint16 port = 443;
  QByteArray caPem;

  // The route this build ships.
  static const BackupTlsRoute& builtIn();
};

// How one connection goes out: the request to open (the backup host's
// address with the API host's name as "Host" while the backup window is
// open) and whether it was rerouted.
struct OutgoingConnection {
  QNetworkRequest request;
  bool rerouted = false;
};

// The process-wide TLS settings of every HTTP client and websocket of the
// app: the trusted roots (the platform's plus the app's bundled ones) and,
// once the backend's address is known, the backup route of its API host.
// After a certificate failure of the API host, its connections use the
// backup route for 30 minutes; no other failure and no other host switches
// it, plain http and connections through a proxy never do. Nothing of it is
// persisted: a restart begins on the API host.
class AppHttpOverrides {
 public:
  static constexpr std::chrono::minutes kBackupWindow{30};

  // `trust` none: the platform's default. The backup context is built here
  // when a route is given (and throws when its PEM is unusable).
  explicit AppHttpOverrides(std::optional<QSslConfiguration> trust, QString primaryHost = {},
                            std::optional<BackupTlsRoute> route = std::nullopt);

  // Replaces the installed overrides; their trust becomes the default TLS
  // configuration of the process. None restores the platform's default.
  static void install(std::unique_ptr<AppHttpOverrides> overrides);
  static AppHttpOverrides* installed();
  // The trust installAppTls is building is installed once these return; the
  // first waits on the event loop, the second holds the thread. Every
  // connection waits so before it goes out (HttpTransport, RealtimeClient;
  // the app's other downloads fetch addresses the backend signed through
  // them first). At once when no trust is being built.
  static QCoro::Task<> trustBuilt();
  static void waitForTrust();
  // The installed overrides route the API host to the backup host now.
  static bool routeOnBackup();

  const std::optional<QSslConfiguration>& trust() const { return trust_; }
  const QString& primaryHost() const { return primaryHost_; }
  const std::optional<BackupTlsRoute>& route() const { return route_; }
  const std::optional<DateTime>& backupUntil() const { return backupUntil_; }
  bool onBackup() const;
  // Trusts the route's pinned authority only, no platform roots.
  QSslConfiguration backupContext() const;

  // A connection to `url` as it goes out now. `ssl` is what its creator
  // asked for (none: the process default); the backup route replaces it.
  OutgoingConnection connection(const QUrl& url, const std::optional<QSslConfiguration>& ssl = std::nullopt) const;
  // A connection made by `connection` failed with `error`. True when that
  // was a certificate failure of the API host, which opens the backup window:
  // the caller tries once more, now on the route.
  bool openWindowAfter(const OutgoingConnection& connection, const std::exception& error);

 private:
  bool reroutable(const QUrl& url) const;

  std::optional<QSslConfiguration> trust_;
  QString primaryHost_;
  std::optional<BackupTlsRoute> route_;
  std::optional<QSslConfiguration> backupTrust_;
  std::optional<DateTime> backupUntil_;
};

// Platform roots plus each PEM text as a trusted certificate; a PEM that
// holds no certificate is skipped with a warning.
QSslConfiguration trustContextWith(const QList<QByteArray>& pems);

// Starts the trust of the platform roots plus the bundled ISRG Root X1 and
// X2 (from `pemPaths`): the roots are read here, and the trust is built on a
// worker and installed on this thread's event loop when done (or when a
// connection waits for it, see AppHttpOverrides::trustBuilt). Reading and
// parsing the platform's few hundred roots takes a quarter of a second, which
// the first frame of the app need not wait for. False, with a warning and
// nothing started, when a root cannot be read.
bool installAppTls(const QStringList& pemPaths = {QStringLiteral(":/tls/isrg_root_x1.pem"),
                                                  QStringLiteral(":/tls/isrg_root_x2.pem")});

// Installs the backup route for the host of `apiUrl`, keeping the installed
// trust (or the one being built, once it is installed). False when the URL
// has no host, is the backup host itself, or is this machine's loopback
// address (the local backend).
bool installBackupTls(const QUrl& apiUrl, const BackupTlsRoute& route = BackupTlsRoute::builtIn());

// The DER bytes of the first certificate of a PEM text; throws
// FormatException("no certificate in the PEM text") when there is none.
QByteArray pemToDer(const QByteArray& pem);

}  // namespace qiv
