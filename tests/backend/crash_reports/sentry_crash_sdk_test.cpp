#include "backend/crash_reports/sentry_crash_sdk.h"
#include "backend/http_transport.h"
#include "core/monitoring/crash_context.h"
#include "core/monitoring/crash_reporter.h"
#include "local_backend/standin_crash_reports.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv {
namespace {

using namespace qiv::test;

// The user part of the address is the key and the last path segment the project; a path before it
// is kept as a prefix, so /sub/42 becomes /sub/api/42/envelope/. The refused inputs lack a key,
// lack a project, use another scheme or are no address at all.
TEST(CrashDsnParse, EndpointFromTheDsnAndMalformedOnesRefused) {
  const auto dsn = CrashDsn::parse(QStringLiteral("https://abc123@errors.example:8443/sub/42"));
  ASSERT_TRUE(dsn);
  EXPECT_EQ(dsn->publicKey, QStringLiteral("abc123"));
  EXPECT_EQ(dsn->envelopeUrl.toString(), QStringLiteral("https://errors.example:8443/sub/api/42/envelope/"));
  for (const char* bad : {"", "not a url", "https://errors.example/42", "https://key@errors.example/", "ftp://k@h/1"}) {
    EXPECT_FALSE(CrashDsn::parse(QString::fromUtf8(bad))) << bad;
  }
}

// The reporter with the real envelope client, posting to the local backend.
class CrashEnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // its server.
    ASSERT_TRUE(standIn_.start());
    dsn_ = standIn_.crashReportDsn();
    // The reporter receives ownership of the client; sdk_ is only a plain pointer to it.
    reporter_.setSdkFactory([this] {
      auto sdk = std::make_unique<SentryCrashSdk>(transport_);
      sdk_ = sdk.get();
      return sdk;
    });
    // The route holds a full record id on purpose, so the scrubbing of context tags has something
    // to remove.
    CrashContext::provide(
        {{QStringLiteral("route"),
          [] { return std::optional<QString>(QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000")); }}});
  }
  // The context is set through a static call and would otherwise carry this provider into later
  // tests.
  void TearDown() override { CrashContext::provide({}); }

  // The cached start comes first and supplies build number, version and tags; the remote
  // configuration then brings the address and the session switch. Reporting is expected to be on
  // only after both.
  void startReporting(bool sessions = false) {
    runTask(reporter_.startFromCache(prefs_.prefs(), QStringLiteral("11"), QStringLiteral("1.4.2"),
                                     {{QStringLiteral("os"), QStringLiteral("windows")}}));
    runTask(reporter_.applyRemoteConfig(
        {{QStringLiteral("sentry_dsn"), dsn_},
         {QStringLiteral("crash_sessions_enabled"), sessions ? QStringLiteral("true") : QStringLiteral("false")}}));
    ASSERT_TRUE(reporter_.isOn());
  }
  // Waits for at least the expected number but returns everything received, so callers still check
  // the exact size before they index.
  QList<Json> events(int expected) {
    EXPECT_TRUE(waitUntil([&] { return crashEventsSoFar().size() >= expected; }));
    return crashEventsSoFar();
  }
  // Picks out event payloads only; session payloads travel in envelopes too and would upset the
  // counts.
  QList<Json> crashEventsSoFar() {
    QList<Json> out;
    for (const auto& envelope : local_backend::crashEnvelopes(standIn_))
      out += envelope.payloads(QStringLiteral("event"));
    return out;
  }

  QTemporaryDir dir_;
  BackendStandIn standIn_{dir_.path()};
  HttpTransport transport_;
  TempPreferences prefs_;
  CrashReporter reporter_;
  SentryCrashSdk* sdk_ = nullptr;
  QString dsn_;
};

TEST_F(CrashEnvelopeTest, WhatLeavesTheDeviceIsScrubbedAndCarriesNoIdentity) {
  startReporting();
  reporter_.breadcrumb(QStringLiteral("Patients"), QStringLiteral("opened file of sara.k@mail.example"));
  reporter_.breadcrumb(QStringLiteral("navigation"), QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000"));
  // The arguments are tag, log message, error type, error text and stack. Each text carries a
  // different kind of private detail, to be removed by a different rule.
  reporter_.report(QStringLiteral("Sync"), QStringLiteral("push of 3 rows failed: GET /x?token=s3cr3t&page=2"),
                   QStringLiteral("RestApiException"),
                   QStringLiteral("Failing row contains (Sara Karimi, 0912 345 6789)"),
                   QStringLiteral("#0 save() C:\\Users\\sara\\qiv\\main.cpp"));

  const QList<Json> sent = events(1);
  ASSERT_EQ(sent.size(), 1);
  const Json& e = sent[0];
  const auto envelopes = local_backend::crashEnvelopes(standIn_);
  EXPECT_EQ(envelopes[0].publicKey, QUrl(dsn_).userName());
  // mid(1) drops the leading slash of the path, leaving the bare project id.
  EXPECT_EQ(envelopes[0].projectId, QUrl(dsn_).path().mid(1));
  EXPECT_FALSE(e.contains("user"));
  EXPECT_FALSE(e.contains("request"));
  EXPECT_FALSE(e.contains("server_name"));
  EXPECT_EQ(jsonString(e, "release"), QStringLiteral("1.4.2"));
  EXPECT_EQ(jsonString(e, "dist"), QStringLiteral("11"));
  EXPECT_EQ(jsonString(e, "environment"), QStringLiteral("production"));
  EXPECT_EQ(e["exception"]["values"][0]["type"].get<QString>(), QStringLiteral("RestApiException"));
  EXPECT_EQ(e["exception"]["values"][0]["value"].get<QString>(), QStringLiteral("Failing row contains (<removed>)"));
  // The whole query string is cut, the harmless page parameter along with the token, while the row
  // count stays readable.
  EXPECT_EQ(e["contexts"]["log"]["message"].get<QString>(), QStringLiteral("push of 3 rows failed: GET /x"));
  EXPECT_EQ(e["contexts"]["log"]["stack"].get<QString>(), QStringLiteral("#0 save() C:\\Users\\<user>\\qiv\\main.cpp"));
  EXPECT_EQ(e["tags"]["log_tag"].get<QString>(), QStringLiteral("Sync"));
  EXPECT_EQ(e["tags"]["route"].get<QString>(), QStringLiteral("/patients/<id>"));
  EXPECT_EQ(e["tags"]["os"].get<QString>(), QStringLiteral("windows"));
  // The fixture provides no clinic, and the tag is then sent as "unknown" instead of being left
  // out.
  EXPECT_EQ(e["tags"]["clinic_id"].get<QString>(), QStringLiteral("unknown"));
  const Json& crumbs = e["breadcrumbs"]["values"];
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_EQ(crumbs[0]["message"].get<QString>(), QStringLiteral("opened file of sa***@mail.example"));
  // A navigation breadcrumb keeps its id, unlike the route tag above.
  EXPECT_EQ(crumbs[1]["message"].get<QString>(), QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000"));
  EXPECT_EQ(crumbs[1]["category"].get<QString>(), QStringLiteral("navigation"));
  // Searches the complete event, so a leak in a field not checked above is found too. The dump
  // escapes backslashes, which is why the folder name is looked for between doubled ones.
  const QString all = QString::fromStdString(e.dump());
  for (const char* secret : {"sara.k", "Karimi", "s3cr3t", "6789", "\\\\sara\\\\"}) {
    EXPECT_FALSE(all.contains(QString::fromUtf8(secret))) << secret;
  }
}

TEST_F(CrashEnvelopeTest, MessageEventsAreGroupedAndLimitedPerKind) {
  startReporting();
  EXPECT_TRUE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("held 4 rows")));
  // The identical text is refused the second time, but a different number makes it a new report.
  // Both share one fingerprint, because digits are replaced by <n> before grouping.
  EXPECT_FALSE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("held 4 rows")));
  EXPECT_TRUE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("held 9 rows")));
  const QList<Json> sent = events(2);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0]["message"]["formatted"].get<QString>(), QStringLiteral("[Sync] held 4 rows"));
  EXPECT_EQ(sent[0]["fingerprint"], sent[1]["fingerprint"]);
  EXPECT_EQ(sent[0]["fingerprint"][1].get<QString>(), QStringLiteral("[Sync] held <n> rows"));
}

TEST_F(CrashEnvelopeTest, SessionsAreTrackedWhenSwitchedOnAndNothingIsSentOnceTheUserSaysNo) {
  startReporting(true);
  // No report has been made yet, so the first envelope can only come from session tracking.
  ASSERT_TRUE(waitUntil([&] { return !local_backend::crashEnvelopes(standIn_).isEmpty(); }));
  const Json session = local_backend::crashEnvelopes(standIn_)[0].payloads(QStringLiteral("session")).value(0);
  EXPECT_EQ(jsonString(session, "status"), QStringLiteral("ok"));
  EXPECT_EQ(session["attrs"]["release"].get<QString>(), QStringLiteral("1.4.2"));

  runTask(reporter_.setUserEnabled(prefs_.prefs(), false));
  EXPECT_FALSE(reporter_.isOn());
  const auto count = local_backend::crashEnvelopes(standIn_).size();
  // Read without waiting: the closing session has to be delivered by the time setUserEnabled
  // completes.
  EXPECT_EQ(local_backend::crashEnvelopes(standIn_).last().payloads(QStringLiteral("session")).value(0)["status"],
            "exited");
  EXPECT_FALSE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("after no")));
  // Gives a wrongly queued send the chance to run before the count is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(local_backend::crashEnvelopes(standIn_).size(), count);
}

}  // namespace
}  // namespace qiv
