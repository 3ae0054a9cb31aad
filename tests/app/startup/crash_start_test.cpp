#include "app/startup/crash_start.h"
#include "app/startup/startup_fixture.h"
#include "backend/http_transport.h"
#include "core/monitoring/crash_reporter.h"
#include "local_backend/standin_crash_reports.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(CrashRelease, FromThePackageInformation) {
  const struct {
    AppPackageInfo info;
    const char* release;
    const char* dist;
  } cases[] = {
      {{QStringLiteral("1.4.2"), QStringLiteral("57")}, "qiv@1.4.2+57", "57"},
      // Unreadable package information: a bare release and no dist.
      {{QString(), QStringLiteral("57")}, "qiv", ""},
      {{QStringLiteral("  "), QString()}, "qiv", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crashRelease(c.info), QString::fromUtf8(c.release));
    EXPECT_EQ(crashDist(c.info), QString::fromUtf8(c.dist));
  }
}

// The process-wide reporter as the program starts it, with the road around
// it. The envelope client posts to the local backend's envelope store.
class CrashStartTest : public StartupFixture {
 protected:
  void TearDown() override {
    // The reporter outlives the test: switch it off and unhook the app log.
    runTask(CrashReporter::instance().applyRemoteConfig({{QStringLiteral("crash_reports_enabled"), "false"}}));
    AppLogger::setErrorSink({});
    AppLogger::setBreadcrumbSink({});
    StartupFixture::TearDown();
  }

  QString dsn() const { return backend_->crashReportDsn(); }

  void start(Preferences& prefs) {
    runTask(startCrashReporting(CrashReporter::instance(), prefs, transport(),
                                {QStringLiteral("1.4.2"), QStringLiteral("57")}));
  }

  QList<Json> events() const {
    QList<Json> out;
    for (const auto& envelope : local_backend::crashEnvelopes(*backend_)) out += envelope.payloads("event");
    return out;
  }

  // Lives as long as the reporter that may hold a client over it.
  static HttpTransport& transport() {
    static auto* t = new HttpTransport;
    return *t;
  }

  TempPreferences crashPrefs_;
};

TEST_F(CrashStartTest, WithoutADsnReportingStaysOffUntilTheRemoteConfigurationBringsOne) {
  start(crashPrefs_.prefs());
  EXPECT_FALSE(CrashReporter::instance().isOn());
  EXPECT_GE(logIndexOf(QStringLiteral("Crash reporting: off (no DSN or disabled)")), 0);

  // The road reads the clinic's client configuration and hands it over.
  backend_->putRow(QStringLiteral("client_config"), Json{{"id", "1"}, {"key", "sentry_dsn"}, {"value", dsn()}});
  ASSERT_EQ(boot(), nullptr);
  ASSERT_TRUE(waitUntil([] { return CrashReporter::instance().isOn(); }));

  // From here an error line of the app log is a report, with the process tags.
  AppLogger::error(QStringLiteral("Sync"), QStringLiteral("push failed for a@b.example"));
  ASSERT_TRUE(waitUntil([&] { return !events().isEmpty(); }));
  const Json event = events().constLast();
  EXPECT_EQ(jsonString(event, "release"), QStringLiteral("qiv@1.4.2+57"));
  EXPECT_EQ(jsonString(event, "dist"), QStringLiteral("57"));
  const Json& tags = event.at("tags");
  EXPECT_EQ(jsonString(tags, "platform"), QStringLiteral("windows"));
  EXPECT_EQ(jsonString(tags, "region"), QStringLiteral("voze"));
  EXPECT_EQ(jsonString(tags, "ai_proxy"), QStringLiteral("true"));
  EXPECT_FALSE(toJsonText(event).contains(QStringLiteral("a@b.example")));
}

TEST_F(CrashStartTest, ACachedDsnStartsReportingAtOnceAndTheUsersOffIsKept) {
  CrashReportPrefs(crashPrefs_.prefs()).setDsn(dsn());
  start(crashPrefs_.prefs());
  EXPECT_TRUE(CrashReporter::instance().isOn());
  EXPECT_GE(logIndexOf(QStringLiteral("Crash reporting: on")), 0);

  // The next start of a user who switched reports off stays off.
  runTask(CrashReporter::instance().setUserEnabled(crashPrefs_.prefs(), false));
  start(crashPrefs_.reopen());
  EXPECT_FALSE(CrashReporter::instance().isOn());
}

}  // namespace
}  // namespace qiv::test
