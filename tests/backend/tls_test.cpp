#include "backend/backend_failure.h"
#include "core/errors/backend_errors.h"
#include "support/backend/backend_fixture.h"

#include <QSslCertificate>

namespace qiv::test {
namespace {

class TlsTest : public BackendFixture {
 protected:
  // A stand-in speaking HTTPS with the named test certificate.
  BackendStandIn& secureStandIn(const QString& certificate) {
    secure_ = std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/tls-") + certificate);
    secure_->setTls(tlsFixture(certificate + QStringLiteral(".pem")), tlsFixture(certificate + QStringLiteral(".key")));
    EXPECT_TRUE(secure_->start());
    return *secure_;
  }
  BackendClient& clientOf(BackendStandIn& server, bool trustTestCa) {
    // Only the address and key are redirected to the given server; the rest stays as the fixture
    // has it.
    BackendConfig c = config();
    c.baseUrl = server.baseUrl();
    c.anonKey = server.anonKey();
    BackendClient& client = newClient(c);
    if (trustTestCa) {
      // Adds the test CA to the default authorities for this client alone, leaving the
      // process-wide default unchanged.
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      ssl.addCaCertificates(tlsFixture(QStringLiteral("ca.pem")));
      client.setSslConfiguration(ssl);
    }
    return client;
  }
  void TearDown() override {
    // Clients go first, while their server still exists; the base teardown runs last.
    clients_.clear();
    secure_.reset();
    BackendFixture::TearDown();
  }
  std::unique_ptr<BackendStandIn> secure_;
};

TEST_F(TlsTest, TrustedCertificateCarriesRestAuthAndRealtime) {
  BackendStandIn& server = secureStandIn(QStringLiteral("server"));
  const auto account =
      server.seedClinic(QStringLiteral("Secure"), QStringLiteral("s@clinic.test"), QStringLiteral("secure-pass-1"));
  BackendClient& client = clientOf(server, true);
  // The realtime address follows the https base URL, so it must be secure as well.
  EXPECT_EQ(client.config().realtimeUrl().scheme(), QStringLiteral("wss"));
  runTask(client.auth().signInWithPassword(account.email, account.password));
  EXPECT_EQ(runTask(client.rest().select(RestQuery(QStringLiteral("clinics")))).size(), 1u);

  RealtimeChannelConfig config;
  config.isPrivate = true;
  RealtimeChannel* channel = client.realtime().channel(QStringLiteral("clinic:") + account.clinicId, config);
  std::optional<RealtimeChannelStatus> status;
  QObject::connect(channel, &RealtimeChannel::statusChanged, [&](RealtimeChannelStatus s) { status = s; });
  channel->subscribe();
  // Waits for the first status of any kind, so a refused join shows up as a wrong value below and
  // not as a timeout.
  ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
  EXPECT_EQ(*status, RealtimeChannelStatus::subscribed);
}

TEST_F(TlsTest, CertificateFailuresAreSecureConnectionFailures) {
  struct Case {
    const char* certificate;
    bool trustTestCa;
    const char* reason;
  };
  // The first case has a good certificate but an unknown issuer. The other two trust the CA, so
  // only the name or the expiry date can fail.
  const Case cases[] = {{"server", false, "unable to get local issuer certificate"},
                        {"other", true, "Hostname mismatch"},
                        {"expired", true, "certificate has expired"}};
  for (const Case& c : cases) {
    BackendStandIn& server = secureStandIn(QString::fromLatin1(c.certificate));
    BackendClient& client = clientOf(server, c.trustTestCa);
    // REST, auth and functions alike let the handshake failure through.
    const std::exception_ptr errors[] = {
        failureOf(client.rest().headRoot()),
        failureOf(client.auth().signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("password-1"))),
        failureOf(client.functions().invoke(QStringLiteral("resolve-username"), Json{{"username", "x"}}))};
    for (const auto& error : errors) {
      // Rethrowing a null exception_ptr is undefined, so a call that succeeded must stop the test
      // here.
      ASSERT_TRUE(error) << c.certificate;
      try {
        std::rethrow_exception(error);
      } catch (const NetworkException& e) {
        EXPECT_EQ(e.kind(), NetworkException::Kind::tlsHandshake) << c.certificate;
        // The expected reasons are OpenSSL's wording, so this check depends on Qt's TLS backend.
        EXPECT_TRUE(e.osMessage().contains(QLatin1String(c.reason))) << e.osMessage().toStdString();
        EXPECT_TRUE(isCertificateFailure(e)) << c.certificate;
        EXPECT_EQ(classifySyncError(e), SyncErrorKind::secureConnection) << c.certificate;
      } catch (const std::exception& e) {
        ADD_FAILURE() << c.certificate << ": " << e.what();
      }
    }
    clients_.clear();
  }
}

}  // namespace
}  // namespace qiv::test
