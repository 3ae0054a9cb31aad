// The process-wide TLS trust and the backup route of the API host, met with
// real handshakes on 127.0.0.1: certificates made for the run by the openssl
// tool, the local backend serving HTTPS as the API host and as its backup.
#include "backend/app_tls.h"
#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "support/backend/backend_fixture.h"
#include "support/test_time.h"

#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QWebSocket>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Throw-away certificates, made once for the test program and never kept.
class Certificates {
 public:
  static Certificates& get() {
    static Certificates certificates;
    return certificates;
  }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QByteArray pem(const QString& name) const {
    QFile file(path(name + QStringLiteral(".pem")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }
  bool ok = true;

 private:
  Certificates() {
    // The authorities are ECDSA P-256, the form of the backup route's pinned
    // one the app ships: a CA of path length 0 constrained to the backup domain.
    authority(QStringLiteral("pinned"), QStringLiteral("nameConstraints=critical,permitted;DNS:localhost"));
    authority(QStringLiteral("public"), {});  // stands for a platform root
    authority(QStringLiteral("rogue"), {});   // trusted by nobody
    // The servers take RSA keys. One serves every leaf: what the cases tell
    // apart is who signed a certificate, and a 2048-bit key costs the openssl
    // tool a third of a second or more to find.
    run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("rsa"), QStringLiteral("-pkeyopt"),
         QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"), QStringLiteral("leaf.key")});
    leaf(QStringLiteral("backup"), QStringLiteral("pinned"), QStringLiteral("DNS:localhost"));
    leaf(QStringLiteral("backup_public"), QStringLiteral("public"), QStringLiteral("DNS:localhost"));
    leaf(QStringLiteral("api_rogue"), QStringLiteral("rogue"), QStringLiteral("IP:127.0.0.1"));
    leaf(QStringLiteral("api_good"), QStringLiteral("public"), QStringLiteral("IP:127.0.0.1"));
  }
  void run(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(safetyNetMs(60000)) || p.exitCode() != 0) {
      ok = false;
      ADD_FAILURE() << "openssl " << args.join(u' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    }
  }
  void authority(const QString& name, const QString& constraint) {
    QStringList args{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                     QStringLiteral("2")};
    args << QStringLiteral("-newkey") << QStringLiteral("ec") << QStringLiteral("-pkeyopt")
         << QStringLiteral("ec_paramgen_curve:P-256");
    args << QStringLiteral("-sha256") << QStringLiteral("-keyout") << name + QStringLiteral(".key")
         << QStringLiteral("-out") << name + QStringLiteral(".pem") << QStringLiteral("-subj")
         << QStringLiteral("/CN=Test %1 CA").arg(name) << QStringLiteral("-addext")
         << QStringLiteral("basicConstraints=critical,CA:TRUE,pathlen:0") << QStringLiteral("-addext")
         << QStringLiteral("keyUsage=critical,keyCertSign,cRLSign");
    if (!constraint.isEmpty()) args << QStringLiteral("-addext") << constraint;
    run(args);
  }
  void leaf(const QString& name, const QString& issuer, const QString& altName) {
    QFile ext(path(name + QStringLiteral(".ext")));
    ext.open(QIODevice::WriteOnly);
    ext.write(QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
                  .arg(altName)
                  .toUtf8());
    ext.close();
    QFile::copy(path(QStringLiteral("leaf.key")), path(name + QStringLiteral(".key")));
    run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), name + QStringLiteral(".key"),
         QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
         QStringLiteral("/CN=") + name});
    run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
         QStringLiteral("-CA"), issuer + QStringLiteral(".pem"), QStringLiteral("-CAkey"),
         issuer + QStringLiteral(".key"), QStringLiteral("-set_serial"), QString::number(++serial_),
         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-sha256"), QStringLiteral("-extfile"),
         name + QStringLiteral(".ext"), QStringLiteral("-out"), name + QStringLiteral(".pem")});
  }
  QTemporaryDir dir_;
  int serial_ = 0;
};

class AppTlsTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    ASSERT_TRUE(certs().ok);
    AppLogger::resetForTesting();
  }
  void TearDown() override {
    clients_.clear();
    servers_.clear();
    AppHttpOverrides::waitForTrust();
    AppHttpOverrides::install(nullptr);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    BackendFixture::TearDown();
  }
  static Certificates& certs() { return Certificates::get(); }

  // The local backend over HTTPS with one of the certificates.
  BackendStandIn& server(const QString& certificate) {
    servers_.push_back(
        std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/https-") + QString::number(servers_.size())));
    servers_.back()->setTls(certs().path(certificate + QStringLiteral(".pem")),
                            certs().path(certificate + QStringLiteral(".key")));
    EXPECT_TRUE(servers_.back()->start());
    return *servers_.back();
  }
  BackupTlsRoute routeTo(BackendStandIn& backup) const {
    return {QStringLiteral("localhost"), backup.port(), certs().pem(QStringLiteral("pinned"))};
  }
  // The app's trust (platform roots plus the "public" test root) and the route.
  AppHttpOverrides& install(const QString& primaryHost, std::optional<BackupTlsRoute> route) {
    AppHttpOverrides::install(std::make_unique<AppHttpOverrides>(
        trustContextWith({certs().pem(QStringLiteral("public"))}), primaryHost, std::move(route)));
    return *AppHttpOverrides::installed();
  }
  // A client of `api`; the backup host serves the same project, so the
  // public key is the one both know.
  BackendClient& clientOf(BackendStandIn& api, BackendStandIn* backup = nullptr) {
    BackendConfig c = config();
    c.baseUrl = api.baseUrl();
    c.anonKey = (backup ? backup : &api)->anonKey();
    return newClient(c);
  }
  static NetworkException certificateFailure() {
    return NetworkException(NetworkException::Kind::tlsHandshake, QStringLiteral("SSL handshake failed"),
                            QStringLiteral("CERTIFICATE_VERIFY_FAILED: unable to get local issuer certificate"));
  }
  static NetworkException::Kind failureKind(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const NetworkException& e) {
      return e.kind();
    } catch (...) {
    }
    return NetworkException::Kind::httpClient;
  }
  bool logged(const QString& text) const {
    for (const QString& line : AppLogger::recentLines()) {
      if (line.contains(text)) return true;
    }
    return false;
  }

  std::vector<std::unique_ptr<BackendStandIn>> servers_;
};

TEST_F(AppTlsTest, ACertificateFailureOfTheApiHostMovesItToTheBackupForThirtyMinutes) {
  ClockOverride clock(DateTime::local(2026, 5, 1, 10, 0));
  BackendStandIn& api = server(QStringLiteral("api_rogue"));
  BackendStandIn& backup = server(QStringLiteral("backup"));
  const auto account = backup.seedClinic(QStringLiteral("Backup Dental"), QStringLiteral("b@clinic.test"),
                                         QStringLiteral("backup-pass-1"));
  AppHttpOverrides& tls = install(QStringLiteral("127.0.0.1"), routeTo(backup));
  BackendClient& client = clientOf(api, &backup);
  EXPECT_FALSE(AppHttpOverrides::routeOnBackup());

  // The first request meets the bad certificate and is served by the backup.
  runTask(client.auth().signInWithPassword(account.email, account.password));
  EXPECT_TRUE(AppHttpOverrides::routeOnBackup());
  EXPECT_EQ(tls.backupUntil(), Clock::now().add(30min));
  EXPECT_TRUE(
      logged(QStringLiteral("the certificate of 127.0.0.1 failed (CERTIFICATE_VERIFY_FAILED: unable to get "
                            "local issuer certificate) — using localhost for 30 min")));
  EXPECT_EQ(runTask(client.rest().select(RestQuery(QStringLiteral("clinics")))).size(), 1u);

  // The realtime socket of the API host goes there too.
  RealtimeChannelConfig channelConfig;
  channelConfig.isPrivate = true;
  RealtimeChannel* channel = client.realtime().channel(QStringLiteral("clinic:") + account.clinicId, channelConfig);
  std::optional<RealtimeChannelStatus> status;
  QObject::connect(channel, &RealtimeChannel::statusChanged, [&](RealtimeChannelStatus s) { status = s; });
  channel->subscribe();
  ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
  EXPECT_EQ(*status, RealtimeChannelStatus::subscribed);

  // After the window the API host is tried again; failing again opens a new one.
  clock.advance(30min);
  EXPECT_FALSE(AppHttpOverrides::routeOnBackup());
  EXPECT_EQ(runTask(client.rest().select(RestQuery(QStringLiteral("clinics")))).size(), 1u);
  EXPECT_EQ(tls.backupUntil(), Clock::now().add(30min));
}

TEST_F(AppTlsTest, ARealtimeCertificateFailureOpensTheWindowForTheNextSocket) {
  BackendStandIn& api = server(QStringLiteral("api_rogue"));
  BackendStandIn& backup = server(QStringLiteral("backup"));
  install(QStringLiteral("127.0.0.1"), routeTo(backup));
  BackendClient& client = clientOf(api, &backup);
  const auto subscribe = [&] {
    // A channel anyone with the public key may join.
    RealtimeChannel* channel = client.realtime().channel(QStringLiteral("db-changes-1"), RealtimeChannelConfig{});
    std::optional<RealtimeChannelStatus> status;
    QObject::connect(channel, &RealtimeChannel::statusChanged, [&status](RealtimeChannelStatus s) { status = s; });
    channel->subscribe();
    EXPECT_TRUE(waitUntil([&] { return status.has_value(); }));
    client.realtime().removeChannel(channel);
    return status.value_or(RealtimeChannelStatus::closed);
  };
  EXPECT_NE(subscribe(), RealtimeChannelStatus::subscribed);
  EXPECT_TRUE(AppHttpOverrides::routeOnBackup());
  EXPECT_EQ(subscribe(), RealtimeChannelStatus::subscribed);
}

TEST_F(AppTlsTest, OnlyACertificateFailureOfTheApiHostSwitches) {
  BackendStandIn& backup = server(QStringLiteral("backup"));
  {
    // A refused connection fails as it is.
    install(QStringLiteral("127.0.0.1"), routeTo(backup));
    BackendConfig c = config();
    c.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:1"));
    BackendClient& client = newClient(c);
    EXPECT_EQ(failureKind(failureOf(client.rest().headRoot())), NetworkException::Kind::httpSocket);
    EXPECT_FALSE(AppHttpOverrides::routeOnBackup());
  }
  {
    // A certificate failure of another host is that host's failure.
    BackendStandIn& other = server(QStringLiteral("api_rogue"));
    install(QStringLiteral("api.example"), routeTo(backup));
    BackendClient& client = clientOf(other);
    const std::exception_ptr error = failureOf(client.rest().headRoot());
    EXPECT_EQ(failureKind(error), NetworkException::Kind::tlsHandshake);
    EXPECT_FALSE(AppHttpOverrides::routeOnBackup());
  }
  {
    // A certificate the app's trust accepts is simply used.
    BackendStandIn& good = server(QStringLiteral("api_good"));
    const auto account =
        good.seedClinic(QStringLiteral("Good Dental"), QStringLiteral("g@clinic.test"), QStringLiteral("good-pass-1"));
    install(QStringLiteral("127.0.0.1"), routeTo(backup));
    BackendClient& client = clientOf(good);
    runTask(client.auth().signInWithPassword(account.email, account.password));
    EXPECT_FALSE(AppHttpOverrides::routeOnBackup());
  }
}

TEST_F(AppTlsTest, TheBackupTrustsOnlyItsPinnedAuthority) {
  BackendStandIn& api = server(QStringLiteral("api_rogue"));
  // Signed by a root the app otherwise trusts, but not by the pinned one.
  BackendStandIn& backup = server(QStringLiteral("backup_public"));
  install(QStringLiteral("127.0.0.1"), routeTo(backup));
  BackendClient& client = clientOf(api);
  const std::exception_ptr error = failureOf(client.rest().headRoot());
  EXPECT_EQ(failureKind(error), NetworkException::Kind::tlsHandshake);
  EXPECT_TRUE(AppHttpOverrides::routeOnBackup());  // the window stays open
  EXPECT_EQ(failureKind(failureOf(client.rest().headRoot())), NetworkException::Kind::tlsHandshake);
}

// A TLS server with the backup's certificate that writes down the head of
// each request it receives and answers 200.
class RecordingServer : public QObject {
 public:
  explicit RecordingServer(const Certificates& certs) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile cert(certs.path(QStringLiteral("backup.pem")));
    QFile key(certs.path(QStringLiteral("backup.key")));
    cert.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    tls.setLocalCertificateChain(QSslCertificate::fromData(cert.readAll()));
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(tls);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
          *buffer += socket->readAll();
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          heads.append(buffer->left(end));
          buffer->clear();
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  quint16 port() const { return server_.serverPort(); }
  QStringList hostLines(int i) const {
    QStringList lines;
    for (const QByteArray& line : heads.value(i).split('\n')) {
      if (line.trimmed().toLower().startsWith("host:")) lines.append(QString::fromLatin1(line.trimmed()));
    }
    return lines;
  }
  QList<QByteArray> heads;

 private:
  QSslServer server_;
};

TEST_F(AppTlsTest, RerouteConnectionsKeepTheApiHostsName) {
  RecordingServer backup(certs());
  AppHttpOverrides& tls =
      install(QStringLiteral("127.0.0.1"),
              BackupTlsRoute{QStringLiteral("localhost"), backup.port(), certs().pem(QStringLiteral("pinned"))});
  const QUrl api(QStringLiteral("https://127.0.0.1:4443/rest/v1/clinics"));
  ASSERT_TRUE(tls.openWindowAfter(tls.connection(api), certificateFailure()));

  HttpTransport transport;
  HttpRequest request;
  request.url = api;
  EXPECT_EQ(runTask(transport.send(request)).status, 200);
  EXPECT_EQ(backup.hostLines(0), QStringList{QStringLiteral("Host: 127.0.0.1:4443")});

  QWebSocket socket;
  const OutgoingConnection ws = tls.connection(QUrl(QStringLiteral("wss://127.0.0.1:4443/realtime/v1/websocket")));
  socket.setSslConfiguration(ws.request.sslConfiguration());
  socket.open(ws.request);
  ASSERT_TRUE(waitUntil([&] { return backup.heads.size() == 2; }));
  // One name only: a second "Host" would be refused.
  EXPECT_EQ(backup.hostLines(1), QStringList{QStringLiteral("Host: localhost:%1").arg(backup.port())});
}

TEST_F(AppTlsTest, WhatTheOpenWindowReroutes) {
  AppHttpOverrides& tls = install(QStringLiteral("api.example"), BackupTlsRoute{QStringLiteral("backup.example"), 8443,
                                                                                certs().pem(QStringLiteral("pinned"))});
  const QUrl api(QStringLiteral("https://api.example/rest/v1/patients?select=id"));
  EXPECT_FALSE(tls.connection(api).rerouted);
  // Only a certificate failure of a connection to the API host opens it.
  EXPECT_FALSE(tls.openWindowAfter(
      tls.connection(api), NetworkException(NetworkException::Kind::tlsHandshake, QStringLiteral("Connection reset"))));
  EXPECT_FALSE(
      tls.openWindowAfter(tls.connection(QUrl(QStringLiteral("https://cdn.example/x"))), certificateFailure()));
  EXPECT_FALSE(tls.onBackup());
  ASSERT_TRUE(tls.openWindowAfter(tls.connection(api), certificateFailure()));

  const OutgoingConnection out = tls.connection(api);
  EXPECT_TRUE(out.rerouted);
  EXPECT_EQ(out.request.url(), QUrl(QStringLiteral("https://backup.example:8443/rest/v1/patients?select=id")));
  EXPECT_EQ(out.request.rawHeader("Host"), QByteArray("api.example"));
  EXPECT_EQ(out.request.sslConfiguration().caCertificates(),
            QSslCertificate::fromData(certs().pem(QStringLiteral("pinned"))));
  // A failure on the backup route itself does not move anything.
  EXPECT_FALSE(tls.openWindowAfter(out, certificateFailure()));

  const struct {
    const char* url;
    bool rerouted;
  } cases[] = {{"wss://api.example/realtime/v1/websocket", true},
               {"HTTPS://API.EXAMPLE:9443/auth/v1/token", true},
               {"http://api.example/rest/v1/patients", false},
               {"ws://api.example/realtime/v1/websocket", false},
               {"https://storage.example/object", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(tls.connection(QUrl(QString::fromLatin1(c.url))).rerouted, c.rerouted) << c.url;
  }
  // Through a proxy nothing is rerouted: the proxy makes the connection.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128));
  EXPECT_FALSE(tls.connection(api).rerouted);
}

TEST_F(AppTlsTest, InstallingTrustAndRoute) {
  const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
  EXPECT_FALSE(installAppTls({QStringLiteral(":/tls/isrg_root_x1.pem"), dir_.filePath(QStringLiteral("missing.pem"))}));
  AppHttpOverrides::waitForTrust();
  EXPECT_EQ(AppHttpOverrides::installed(), nullptr);
  EXPECT_TRUE(logged(QStringLiteral("bundled roots not installed: ")));

  // The route of the API host, known while the roots are still being read,
  // is kept when the trust comes.
  ASSERT_TRUE(installAppTls());
  ASSERT_TRUE(installBackupTls(QUrl(QStringLiteral("https://project.example"))));
  AppHttpOverrides::waitForTrust();
  EXPECT_TRUE(logged(QStringLiteral("platform roots + bundled ISRG Root X1/X2")));
  const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
  for (const char* name : {"ISRG Root X1", "ISRG Root X2"}) {
    EXPECT_TRUE(std::any_of(trusted.begin(), trusted.end(), [&](const QSslCertificate& c) {
      return c.subjectInfo(QSslCertificate::CommonName).contains(QString::fromLatin1(name));
    })) << name;
  }
  EXPECT_GE(trusted.size(), QSslConfiguration::systemCaCertificates().size());
  AppHttpOverrides* appTls = AppHttpOverrides::installed();
  EXPECT_EQ(appTls->primaryHost(), QStringLiteral("project.example"));

  const BackupTlsRoute& route = BackupTlsRoute::builtIn();
  EXPECT_FALSE(installBackupTls(QUrl(QStringLiteral("https://") + route.host + QStringLiteral("/x"))));
  EXPECT_FALSE(installBackupTls(QUrl(QStringLiteral("not a url"))));
  EXPECT_FALSE(installBackupTls(QUrl(QStringLiteral("http://127.0.0.1:54321"))));
  EXPECT_EQ(AppHttpOverrides::installed(), appTls);

  ASSERT_TRUE(installBackupTls(QUrl(QStringLiteral("https://project.example"))));
  const AppHttpOverrides* withRoute = AppHttpOverrides::installed();
  EXPECT_EQ(withRoute->primaryHost(), QStringLiteral("project.example"));
  EXPECT_EQ(withRoute->trust()->caCertificates(), trusted);  // the bundled roots stay
  // The shipped authority loads and is trusted alone.
  const QList<QSslCertificate> pinned = withRoute->backupContext().caCertificates();
  ASSERT_EQ(pinned.size(), 1);
  EXPECT_EQ(pinned.first().toDer(), pemToDer(route.caPem));
  EXPECT_TRUE(logged(QStringLiteral("backup route ready: project.example → ") + route.host));

  AppHttpOverrides::install(nullptr);
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before.caCertificates());
}

// installAppTls returns before its trust is built; a request or a socket
// opened at once waits for it. The "public" root stands for a bundled one,
// which the platform's default does not trust.
TEST_F(AppTlsTest, ConnectionsOpenedWhileTheTrustIsBuiltGoOutWithIt) {
  BackendStandIn& good = server(QStringLiteral("api_good"));
  const auto account =
      good.seedClinic(QStringLiteral("Good Dental"), QStringLiteral("g@clinic.test"), QStringLiteral("good-pass-1"));
  ASSERT_TRUE(installAppTls({certs().path(QStringLiteral("public.pem"))}));
  runTask(clientOf(good).auth().signInWithPassword(account.email, account.password));
  ASSERT_NE(AppHttpOverrides::installed(), nullptr);

  AppHttpOverrides::install(nullptr);
  // The join's limit runs from the subscribe, through the trust's build, the
  // handshake and the backend's answer: the app's own limit, grown with the
  // build, not the fixture's short one (which a loaded two-core machine
  // overran while building the trust).
  BackendConfig config = this->config();
  config.baseUrl = good.baseUrl();
  config.anonKey = good.anonKey();
  config.realtimeJoinTimeout = safetyNet(BackendConfig{}.realtimeJoinTimeout);
  ASSERT_TRUE(installAppTls({certs().path(QStringLiteral("public.pem"))}));
  BackendClient& joining = newClient(config);
  // A channel anyone with the public key may join.
  RealtimeChannel* channel = joining.realtime().channel(QStringLiteral("db-changes-1"), RealtimeChannelConfig{});
  std::optional<RealtimeChannelStatus> status;
  QObject::connect(channel, &RealtimeChannel::statusChanged, [&](RealtimeChannelStatus s) { status = s; });
  channel->subscribe();
  // The socket waits on the event loop, not holding it: at start-up the rest
  // of the road goes on while the trust is built.
  EXPECT_EQ(AppHttpOverrides::installed(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
  EXPECT_EQ(*status, RealtimeChannelStatus::subscribed);
}

TEST_F(AppTlsTest, PemToDerTakesTheFirstCertificate) {
  const QByteArray pinned = certs().pem(QStringLiteral("pinned"));
  const QByteArray both = QByteArray("junk before\n") + pinned + certs().pem(QStringLiteral("public"));
  EXPECT_EQ(pemToDer(both), QSslCertificate(pinned, QSsl::Pem).toDer());
  try {
    pemToDer("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    ADD_FAILURE() << "no certificate was found, yet nothing was thrown";
  } catch (const AppException& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("no certificate in the PEM text"));
  }
}

}  // namespace
}  // namespace qiv::test
