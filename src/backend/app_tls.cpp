/*
 * Keeps one process-wide set of TLS overrides and decides, connection by connection, whether a
 * request goes to the API host or to its pinned backup route. Reading the root files, building the
 * trust on a worker and installing it are separate steps joined by one pending-future slot, which
 * a waiting connection or the build's own continuation empties. A caller builds its request with
 * connection and hands a failed one to openWindowAfter, which may start the backup window that the
 * next connection call then sees.
 */
#include "backend/app_tls.h"

#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace qiv {

namespace {

const QString kAppTls = QStringLiteral("AppTls");
const QString kBackupTls = QStringLiteral("BackupTls");

// The owning slot of the installed overrides: null until the first install. An install destroys
// the object that was there, so a pointer from installed() must not be kept across one.
std::unique_ptr<AppHttpOverrides>& current() {
  static std::unique_ptr<AppHttpOverrides> overrides;
  return overrides;
}

// The platform's default, as it was before anything was installed.
const QSslConfiguration& platformDefault() {
  static const QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  return configuration;
}

// The trust installAppTls started building, until it is installed.
QFuture<QSslConfiguration>& pendingTrust() {
  static QFuture<QSslConfiguration> building;
  return building;
}

// Installs the pending trust, waiting for its build to end. A backup route
// installed meanwhile keeps its host and route; no connection went out
// before, so no backup window was open.
void installPendingTrust() {
  // The slot is emptied before the wait, so whoever looks next finds nothing pending and the same
  // build is not installed twice.
  const QFuture<QSslConfiguration> built = std::exchange(pendingTrust(), {});
  if (!built.isValid()) return;
  const AppHttpOverrides* before = AppHttpOverrides::installed();
  AppHttpOverrides::install(std::make_unique<AppHttpOverrides>(
      built.result(), before ? before->primaryHost() : QString(), before ? before->route() : std::nullopt));
  AppLogger::info(kAppTls, QStringLiteral("platform roots + bundled ISRG Root X1/X2"));
}

bool secureScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"https" || scheme == u"wss";
}

// The connection would go through a proxy, which then connects on its own:
// such connections are never rerouted.
bool throughProxy(const QUrl& url) {
  // The list comes in order of preference, so its first entry decides; an empty list counts as a
  // direct connection.
  const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
  return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy;
}

}  // namespace

const BackupTlsRoute& BackupTlsRoute::builtIn() {
  static const BackupTlsRoute route{QStringLiteral("api.backup.qivdesk.app"), 443,
                                    QByteArrayLiteral(R"(-----BEGIN CERTIFICATE-----
MIIB5zCCAY6gAwIBAgIUVVIFNAgf17XSNHVWUoNGPc/O008wCgYIKoZIzj0EAwIw
LDEMMAoGA1UECgwDUWl2MRwwGgYDVQQDDBNRaXYgQmFja3VwIFJvdXRlIENBMB4X
DTI2MTIxNzE2NDMwNloXDTQ2MTIxMjE2NDMwNlowLDEMMAoGA1UECgwDUWl2MRww
GgYDVQQDDBNRaXYgQmFja3VwIFJvdXRlIENBMFkwEwYHKoZIzj0CAQYIKoZIzj0D
AQcDQgAEC6fFVve6gXdZ0beSBdjUi2fvL1tq9dYxwim1B1+nprfgqczGZlHJbS3b
+8jQzPbXfQqDmlNLPJUlQKl3GyFJ/6OBjTCBijAdBgNVHQ4EFgQUZi+FCrpKmTOv
XX/jlqLxvw5rwI0wHwYDVR0jBBgwFoAUZi+FCrpKmTOvXX/jlqLxvw5rwI0wEgYD
VR0TAQH/BAgwBgEB/wIBADAOBgNVHQ8BAf8EBAMCAQYwJAYDVR0eAQH/BBowGKAW
MBSCEmJhY2t1cC5xaXZkZXNrLmFwcDAKBggqhkjOPQQDAgNHADBEAiAjul9PPIoq
MZp9mBTcW2oWjHfRxqSPjzM4Z6RoEOsfNgIgHnsGIVWG2AlfZfahDFeL4fruFPsM
TGooNpXo0tuSw5E=
-----END CERTIFICATE-----
)")};
  return route;
}

AppHttpOverrides::AppHttpOverrides(std::optional<QSslConfiguration> trust, QString primaryHost,
                                   std::optional<BackupTlsRoute> route)
    : trust_(std::move(trust)), primaryHost_(std::move(primaryHost)), route_(std::move(route)) {
  // Built together with the route, so connection can dereference backupTrust_ whenever a route is
  // set, and an unusable PEM fails here instead of in the middle of a reroute.
  if (route_) backupTrust_ = backupContext();
}

void AppHttpOverrides::install(std::unique_ptr<AppHttpOverrides> overrides) {
  platformDefault();  // kept before the first change
  QSslConfiguration::setDefaultConfiguration(overrides && overrides->trust_ ? *overrides->trust_ : platformDefault());
  current() = std::move(overrides);
}

AppHttpOverrides* AppHttpOverrides::installed() { return current().get(); }

QCoro::Task<> AppHttpOverrides::trustBuilt() {
  // A copy of the future, since the slot may be emptied or given a later build while this
  // coroutine waits.
  const QFuture<QSslConfiguration> building = pendingTrust();
  if (!building.isValid()) co_return;
  if (!building.isFinished()) co_await building;
  // Unless the build's own continuation installed it first.
  if (pendingTrust().isValid() && pendingTrust().isFinished()) installPendingTrust();
}

void AppHttpOverrides::waitForTrust() { installPendingTrust(); }

bool AppHttpOverrides::routeOnBackup() {
  const AppHttpOverrides* overrides = installed();
  return overrides && overrides->onBackup();
}

// The end is exclusive and nothing has to close the window: after a failure at 10:00 this is true
// until just before 10:30, then connections go to the API host again.
bool AppHttpOverrides::onBackup() const { return backupUntil_ && Clock::now() < *backupUntil_; }

QSslConfiguration AppHttpOverrides::backupContext() const {
  QSslConfiguration context = QSslConfiguration::defaultConfiguration();
  // The default configuration may carry the process's trusted roots; they are dropped first so
  // that only the pinned authority can vouch for the backup host.
  context.setCaCertificates({});
  context.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!route_) return context;
  QList<QSslCertificate> pinned = QSslCertificate::fromData(route_->caPem, QSsl::Pem);
  // Second attempt when the PEM parser gave nothing: the first block is decoded by hand and read
  // as DER. pemToDer itself throws when there is no block at all.
  if (pinned.isEmpty()) pinned = QSslCertificate::fromData(pemToDer(route_->caPem), QSsl::Der);
  if (pinned.isEmpty()) throw AppException(QStringLiteral("the backup route's authority did not load"));
  context.setCaCertificates(pinned);
  return context;
}

bool AppHttpOverrides::reroutable(const QUrl& url) const {
  // The host must match whole, so a subdomain of the API host is not rerouted, while the port
  // plays no part.
  return route_ && !primaryHost_.isEmpty() && secureScheme(url) &&
         url.host().compare(primaryHost_, Qt::CaseInsensitive) == 0 && !throughProxy(url);
}

OutgoingConnection AppHttpOverrides::connection(const QUrl& url, const std::optional<QSslConfiguration>& ssl) const {
  OutgoingConnection out;
  if (!onBackup() || !reroutable(url)) {
    out.request.setUrl(url);
    if (ssl) out.request.setSslConfiguration(*ssl);
    return out;
  }
  QUrl backup = url;
  backup.setHost(route_->host);
  backup.setPort(route_->port);
  out.request.setUrl(backup);
  out.request.setSslConfiguration(*backupTrust_);
  // The TLS session is opened with the backup host's name; an HTTP request
  // itself stays addressed to the API host. A websocket's opening request
  // names the host it connects to and would carry a second "Host", which
  // servers refuse; the backup host serves the realtime socket under its own.
  if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
    // port(-1) gives -1 when the URL names no port, and the header is then the bare host; port
    // 8443 adds ":8443", even though the socket goes to the route's port.
    const int port = url.port(-1);
    out.request.setRawHeader("Host", (port < 0 ? url.host() : url.host() + u':' + QString::number(port)).toUtf8());
  }
  out.rerouted = true;
  return out;
}

bool AppHttpOverrides::openWindowAfter(const OutgoingConnection& connection, const std::exception& error) {
  // A failure on the backup route itself is turned away first, so it cannot extend the window, and
  // a caller that retries on true does not go round again.
  if (connection.rerouted || !reroutable(connection.request.url()) || !isCertificateFailure(error)) return false;
  backupUntil_ = Clock::now().add(kBackupWindow);
  const auto* network = dynamic_cast<const NetworkException*>(&error);
  const QString reason =
      network && !network->osMessage().isEmpty() ? network->osMessage() : QString::fromUtf8(error.what());
  AppLogger::warning(kBackupTls, QStringLiteral("the certificate of %1 failed (%2) — using %3 for %4 min")
                                     .arg(primaryHost_, reason, route_->host)
                                     .arg(kBackupWindow.count()));
  return true;
}

QSslConfiguration trustContextWith(const QList<QByteArray>& pems) {
  QSslConfiguration context = QSslConfiguration::defaultConfiguration();
  // This setter replaces the whole list, so it has to come before the bundled roots are added
  // below.
  context.setCaCertificates(QSslConfiguration::systemCaCertificates());
  for (const QByteArray& pem : pems) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.isEmpty()) {
      AppLogger::warning(kAppTls, QStringLiteral("a bundled root did not load: no certificate in the PEM text"));
      continue;
    }
    context.addCaCertificates(certificates);
  }
  return context;
}

bool installAppTls(const QStringList& pemPaths) {
  QList<QByteArray> pems;
  for (const QString& path : pemPaths) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      AppLogger::warning(
          kAppTls, QStringLiteral("bundled roots not installed: ") + path + QStringLiteral(": ") + file.errorString());
      return false;
    }
    pems.append(file.readAll());
  }
  // The lambda takes its own copy of the texts because the worker may still need them after this
  // function has returned.
  pendingTrust() = QtConcurrent::run([pems] { return trustContextWith(pems); });
  // Installed here unless a connection's wait installed it first; a build
  // begun by a later call before this one ended installs itself.
  pendingTrust().then(QCoreApplication::instance(), [](const QFuture<QSslConfiguration>&) {
    if (pendingTrust().isValid() && pendingTrust().isFinished()) installPendingTrust();
  });
  return true;
}

bool installBackupTls(const QUrl& apiUrl, const BackupTlsRoute& route) {
  const QString host = apiUrl.isValid() ? apiUrl.host() : QString();
  if (host.isEmpty() || host.compare(route.host, Qt::CaseInsensitive) == 0) return false;
  // The local backend on this machine has no backup.
  if (QHostAddress(host).isLoopback() || host.compare(u"localhost", Qt::CaseInsensitive) == 0) return false;
  const AppHttpOverrides* before = AppHttpOverrides::installed();
  // Copied out because install below destroys `before`. While a first build is still pending this
  // is none, and installPendingTrust later joins the trust to the host and route set here.
  std::optional<QSslConfiguration> trust = before ? before->trust() : std::nullopt;
  // The new object starts without a backup window, so calling this again ends an open one.
  AppHttpOverrides::install(std::make_unique<AppHttpOverrides>(std::move(trust), host, route));
  AppLogger::info(kBackupTls, QStringLiteral("backup route ready: %1 → %2").arg(host, route.host));
  return true;
}

QByteArray pemToDer(const QByteArray& pem) {
  // The lazy match stops at the first END line, so a text with several certificates yields its
  // first one; the dot has to match line breaks because the body spans lines.
  static const QRegularExpression block(QStringLiteral("-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----"),
                                        QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = block.match(QString::fromLatin1(pem));
  if (!match.hasMatch()) throw AppException(QStringLiteral("no certificate in the PEM text"));
  QString body = match.captured(1);
  body.remove(QRegularExpression(QStringLiteral("\\s")));
  return QByteArray::fromBase64(body.toLatin1());
}

}  // namespace qiv
