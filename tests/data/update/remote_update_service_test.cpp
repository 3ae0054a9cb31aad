#include "data/update/remote_update_service.h"
#include "core/utils/app_logger.h"
#include "domain/update/update_signature.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/sync/virtual_timers.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kSeed(32, '\x07');
const QByteArray kOtherSeed(32, '\x09');

QByteArray manifestOf(const char* version, const char* minimum = "0.0.0") {
  return QStringLiteral(R"({"version": "%1", "minSupportedVersion": "%2", "notes": {"en": "Faster charts."},)"
                        R"( "platforms": {"windows": {"url": "https://127.0.0.1/qiv-setup.exe", "sha256": "%3"}}})")
      .arg(QString::fromLatin1(version), QString::fromLatin1(minimum), QString(64, u'a'))
      .toUtf8();
}

bool logged(const QString& text) {
  for (const QString& line : AppLogger::recentLines())
    if (line.contains(text)) return true;
  return false;
}

// The maker's download host over HTTPS on 127.0.0.1 (the committed test
// certificate, trusted through the service's own TLS settings), the service
// on virtual timers, its preferences in a temporary folder.
class RemoteUpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLogger::resetForTesting();
    host_ = std::make_unique<BackendStandIn>(dir_.path());
    host_->setTls(tlsFixture(QStringLiteral("server.pem")), tlsFixture(QStringLiteral("server.key")));
    ASSERT_TRUE(host_->start());
    host_->setUpdateSigningSeed(kSeed);
    host_->setUpdateManifest(manifestOf("1.3.0", "1.2.0"));
  }
  void TearDown() override {
    services_.clear();
    host_.reset();
  }

  RemoteUpdateService& service(QString version = QStringLiteral("1.2.3")) {
    UpdateServiceConfig config;
    config.manifestUrl = QUrl(host_->baseUrl().toString() + QStringLiteral("/update.json"));
    config.publicKey = UpdateSigningKey::fromSeed(kSeed)->publicKey();
    config.runningVersion = [version] {
      if (version.isEmpty()) throw AppException(QStringLiteral("no package information"));
      return version;
    };
    config.timers = timers_;
    auto ssl = std::make_shared<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
    ssl->addCaCertificates(tlsFixture(QStringLiteral("ca.pem")));
    config.ssl = ssl;
    services_.push_back(std::make_unique<RemoteUpdateService>(prefs_.prefs(), std::move(config)));
    return *services_.back();
  }
  int manifestRequests() const { return host_->requestCount(QStringLiteral("/update.json")); }
  // The host's answers to the manifest (not its signature) from now on.
  void answerManifest(StandInFault::Action action, int status = 500) {
    host_->clearFaults();
    StandInFault fault;
    fault.path = QStringLiteral("/update.json");
    fault.action = action;
    fault.status = status;
    fault.times = -1;
    host_->addFault(fault);
  }
  // Moves the virtual clock, firing what falls due on the way; a check a
  // timer started runs to its end before the clock moves on.
  void advance(std::chrono::seconds by) {
    timers_->advance(by, [this] { ASSERT_TRUE(waitForQuiet()); });
  }
  // No check of any service is under way.
  bool quiet() const {
    for (const auto& s : services_)
      if (s->checksRunning() > 0) return false;
    return true;
  }
  bool waitForQuiet() {
    return waitUntil([this] { return quiet(); });
  }

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> host_;
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::local(2026, 5, 1, 9));
  TempPreferences prefs_;
  std::vector<std::unique_ptr<RemoteUpdateService>> services_;
};

TEST_F(RemoteUpdateServiceTest, ASignedManifestIsTakenKeptAndCountedAsNewsOnlyWhenItChanged) {
  RemoteUpdateService& s = service();
  QSignalSpy revisions(&s, &UpdateService::revisionChanged);
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::available);
  EXPECT_EQ(s.status(), UpdateStatus::available);
  ASSERT_TRUE(s.latest());
  EXPECT_EQ(s.latest()->version, u"1.3.0");
  EXPECT_EQ(revisions.count(), 1);
  EXPECT_EQ(prefs_.prefs().getString(RemoteUpdateService::kRawKey), QString::fromUtf8(manifestOf("1.3.0", "1.2.0")));
  EXPECT_TRUE(prefs_.prefs().getString(RemoteUpdateService::kSignatureKey));

  // The same bytes again: no news.
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::available);
  EXPECT_EQ(revisions.count(), 1);

  // The maker raised the minimum: the running version must update now.
  host_->setUpdateManifest(manifestOf("1.3.0", "1.2.4"));
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::required);
  EXPECT_TRUE(s.isUpdateRequired());
  EXPECT_EQ(revisions.count(), 2);
}

TEST_F(RemoteUpdateServiceTest, AnUnsignedOrWronglySignedManifestIsACheckThatFailedAndChangesNothing) {
  RemoteUpdateService& s = service();
  ASSERT_EQ(runTask(s.check()), UpdateCheckOutcome::available);
  const QString kept = *prefs_.prefs().getString(RemoteUpdateService::kRawKey);
  s.start();
  ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 2; }));
  ASSERT_TRUE(waitForQuiet());

  struct Case {
    const char* name;
    QByteArray seed;
    QByteArray body;
  };
  const Case cases[] = {
      {"unsigned", QByteArray(), manifestOf("9.0.0", "9.0.0")},
      {"signed by another key", kOtherSeed, manifestOf("9.0.0", "9.0.0")},
      {"signed but no manifest", kSeed, QByteArray(R"({"minSupportedVersion": "9.0.0"})")},
      {"signed but not UTF-8", kSeed, QByteArray("{\"version\": \"9.0.0\xff\"}")},
  };
  for (const Case& c : cases) {
    AppLogger::resetForTesting();
    host_->setUpdateSigningSeed(c.seed);
    host_->setUpdateManifest(c.body);
    EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::failed) << c.name;
    EXPECT_TRUE(logged(QStringLiteral("Bad update manifest ignored"))) << c.name;
    EXPECT_EQ(s.latest()->version, u"1.3.0") << c.name;
    EXPECT_EQ(prefs_.prefs().getString(RemoteUpdateService::kRawKey), kept) << c.name;
    EXPECT_FALSE(s.retryPending()) << c.name;
  }
}

TEST_F(RemoteUpdateServiceTest, AnswersOtherThanAManifestKeepWhatIsKnownAndOnlyFailuresRetry) {
  RemoteUpdateService& s = service();
  // Not found: what was known before, nothing logged, no retry.
  answerManifest(StandInFault::Action::respond, 404);
  s.start();
  ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 1; }));
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::upToDate);
  EXPECT_FALSE(s.retryPending());
  host_->clearFaults();
  ASSERT_EQ(runTask(s.check()), UpdateCheckOutcome::available);
  answerManifest(StandInFault::Action::respond, 404);
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::available);

  // A server failure is logged with its status.
  answerManifest(StandInFault::Action::respond, 503);
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::failed);
  EXPECT_TRUE(logged(QStringLiteral("Manifest fetch HTTP 503")));
  EXPECT_EQ(s.latest()->version, u"1.3.0");
  // ...but a check of this run succeeded already: no quick retry.
  EXPECT_FALSE(s.retryPending());
}

TEST_F(RemoteUpdateServiceTest, AFailingFirstCheckRetriesAfter60300900And1800SecondsThenOnlyTheSixHourTimer) {
  answerManifest(StandInFault::Action::respond, 500);
  RemoteUpdateService& s = service();
  s.start();
  ASSERT_TRUE(waitUntil([&] { return s.retryPending(); }));
  EXPECT_EQ(manifestRequests(), 1);
  int expected = 1;
  for (const std::chrono::seconds delay : RemoteUpdateService::kRetryDelays) {
    advance(delay - 1s);
    EXPECT_TRUE(s.retryPending()) << "early at " << delay.count();
    advance(1s);
    ++expected;
    ASSERT_TRUE(waitUntil([&] { return manifestRequests() == expected && quiet(); }));
  }
  EXPECT_EQ(s.retriesUsed(), 4);
  EXPECT_FALSE(s.retryPending());
  advance(3h);
  EXPECT_EQ(manifestRequests(), expected);
  // The six-hour timer still checks, and a success there ends the failures' count.
  host_->clearFaults();
  advance(3h);
  ASSERT_TRUE(waitUntil([&] { return s.status() == UpdateStatus::available; }));
}

TEST_F(RemoteUpdateServiceTest, ASuccessEndsQuickRetriesAndAResumeChecksOnlyAfterSixHours) {
  answerManifest(StandInFault::Action::respond, 500);
  RemoteUpdateService& s = service();
  s.start();
  ASSERT_TRUE(waitUntil([&] { return s.retryPending(); }));
  // A resume before any success of this run checks at once.
  s.didChangeAppLifecycleState(Qt::ApplicationActive);
  ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 2 && quiet(); }));
  host_->clearFaults();
  advance(60s);
  ASSERT_TRUE(waitUntil([&] { return s.status() == UpdateStatus::available; }));
  ASSERT_TRUE(waitForQuiet());
  const int afterSuccess = manifestRequests();
  answerManifest(StandInFault::Action::respond, 500);
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::failed);
  EXPECT_FALSE(s.retryPending());

  advance(5h);
  s.didChangeAppLifecycleState(Qt::ApplicationActive);
  s.didChangeAppLifecycleState(Qt::ApplicationInactive);
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(manifestRequests(), afterSuccess + 1);
  // Six hours after the success: the periodic check, and a resume checks again.
  advance(1h);
  ASSERT_TRUE(waitUntil([&] { return manifestRequests() == afterSuccess + 2 && quiet(); }));
  s.didChangeAppLifecycleState(Qt::ApplicationActive);
  ASSERT_TRUE(waitUntil([&] { return manifestRequests() == afterSuccess + 3; }));
}

TEST_F(RemoteUpdateServiceTest, AManifestThatDoesNotComeWithinTenSecondsIsAFailureThatRetries) {
  answerManifest(StandInFault::Action::noReply);
  RemoteUpdateService& s = service();
  s.start();
  ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 1; }));
  advance(9s);
  EXPECT_FALSE(s.retryPending());
  advance(1s);
  ASSERT_TRUE(waitUntil([&] { return s.retryPending(); }));
  EXPECT_TRUE(logged(QStringLiteral("Update check failed (offline?)")));
}

TEST_F(RemoteUpdateServiceTest, ACertificateTheServiceDoesNotTrustIsLoggedAsACertificateFailure) {
  UpdateServiceConfig config;
  config.manifestUrl = QUrl(host_->baseUrl().toString() + QStringLiteral("/update.json"));
  config.publicKey = UpdateSigningKey::fromSeed(kSeed)->publicKey();
  config.runningVersion = [] { return QStringLiteral("1.2.3"); };
  config.timers = timers_;
  RemoteUpdateService s(prefs_.prefs(), config);
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::failed);
  EXPECT_TRUE(logged(QStringLiteral("Update check failed (certificate)")));
  EXPECT_FALSE(s.latest());
}

TEST_F(RemoteUpdateServiceTest, AKeptManifestHoldsAcrossARestartWithoutNetworkOnlyWhileItsSignatureChecks) {
  ASSERT_EQ(runTask(service().check()), UpdateCheckOutcome::available);
  host_->setUpdateManifest(manifestOf("1.3.0", "1.2.4"));
  ASSERT_EQ(runTask(service().check()), UpdateCheckOutcome::required);
  host_->stop();

  // The next run, offline: the kept copy says an update is required.
  prefs_.reopen();
  RemoteUpdateService& offline = service();
  QSignalSpy revisions(&offline, &UpdateService::revisionChanged);
  EXPECT_EQ(runTask(offline.appVersion()), std::optional<QString>(QStringLiteral("1.2.3")));
  EXPECT_TRUE(offline.isUpdateRequired());
  EXPECT_EQ(offline.knownVersion(), std::optional<QString>(QStringLiteral("1.2.3")));
  EXPECT_EQ(revisions.count(), 1);
  EXPECT_EQ(runTask(offline.check()), UpdateCheckOutcome::failed);
  EXPECT_TRUE(offline.isUpdateRequired());

  // A kept copy someone changed is not trusted, and is gone.
  QString raw = *prefs_.prefs().getString(RemoteUpdateService::kRawKey);
  prefs_.prefs().setString(RemoteUpdateService::kRawKey, raw.replace(QStringLiteral("1.2.4"), QStringLiteral("9.9.9")));
  prefs_.reopen();
  RemoteUpdateService& tampered = service();
  runTask(tampered.appVersion());
  EXPECT_FALSE(tampered.latest());
  EXPECT_EQ(tampered.status(), UpdateStatus::none);
  EXPECT_FALSE(prefs_.prefs().contains(RemoteUpdateService::kRawKey));
  EXPECT_FALSE(prefs_.prefs().contains(RemoteUpdateService::kSignatureKey));
}

TEST_F(RemoteUpdateServiceTest, AnUnreadableVersionFailsEveryCheckWithoutARequest) {
  RemoteUpdateService& s = service(QString());
  EXPECT_EQ(runTask(s.appVersion()), std::nullopt);
  EXPECT_TRUE(logged(QStringLiteral("Could not resolve app version")));
  EXPECT_EQ(runTask(s.check()), UpdateCheckOutcome::failed);
  EXPECT_EQ(manifestRequests(), 0);
  EXPECT_EQ(s.status(), UpdateStatus::none);
}

TEST_F(RemoteUpdateServiceTest, TheAutomaticOfferComesOnceARunAndALaterHoldsSeventyTwoHoursForThatVersion) {
  RemoteUpdateService& s = service();
  EXPECT_FALSE(s.takeAutoPrompt());
  ASSERT_EQ(runTask(s.check()), UpdateCheckOutcome::available);
  s.snooze();
  EXPECT_FALSE(s.takeAutoPrompt());
  timers_->setWallClock(timers_->now().add(71h));
  EXPECT_FALSE(s.takeAutoPrompt());
  // A newer version is offered at once, once.
  host_->setUpdateManifest(manifestOf("1.3.1", "1.2.0"));
  ASSERT_EQ(runTask(s.check()), UpdateCheckOutcome::available);
  ASSERT_TRUE(s.takeAutoPrompt());
  EXPECT_FALSE(s.takeAutoPrompt());

  // A required update is never offered as a choice; 72 hours end a "later".
  prefs_.reopen();
  RemoteUpdateService& next = service();
  host_->setUpdateManifest(manifestOf("1.3.1", "1.2.4"));
  ASSERT_EQ(runTask(next.check()), UpdateCheckOutcome::required);
  EXPECT_FALSE(next.takeAutoPrompt());
  host_->setUpdateManifest(manifestOf("1.3.1", "1.2.0"));
  ASSERT_EQ(runTask(next.check()), UpdateCheckOutcome::available);
  next.snooze();
  EXPECT_FALSE(next.takeAutoPrompt());
  timers_->setWallClock(timers_->now().add(72h));
  EXPECT_TRUE(next.takeAutoPrompt());
}

}  // namespace
}  // namespace qiv::test
