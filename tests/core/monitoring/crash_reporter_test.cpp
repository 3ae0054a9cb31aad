/*
 * Drives crash reporting from its start to the last filter before sending, with a fake client that
 * writes down what it is given. The fixture starts the reporter from stored preferences, then
 * hands it remote configuration, which may bring the DSN or turn reporting off. Time comes from a
 * clock the tests move by hand. The later tests call the event filter, the context facts and the
 * route trail directly; the last two keep process-wide state, so tests reset it.
 */
#include "core/monitoring/crash_reporter.h"
#include "core/monitoring/crash_context.h"
#include "support/backend/run_task.h"
#include "support/secrets_in_app_words.h"
#include "support/temp_preferences.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using test::runTask;

// The crash client as the reporter drives it: what it was started with and
// what was handed to it.
struct SdkLog {
  int inits = 0;
  int closes = 0;
  std::optional<CrashClientOptions> options;
  QStringList messages;
  QList<CrashException> exceptions;
  // Grows together with exceptions: index i here is the text sent with exception i.
  QStringList exceptionMessages;
  QList<CrashBreadcrumb> crumbs;
  CrashTags tags;
  bool failInit = false;
};

// Holds only a reference to the log, which outlives each client: the reporter gets a new one from
// the factory at every start, and the counts must run on across them.
class FakeSdk : public CrashSdk {
 public:
  explicit FakeSdk(SdkLog& log) : log_(log) {}
  QCoro::Task<> init(CrashClientOptions options) override {
    // Thrown before the count, so inits tells of successful starts only.
    if (log_.failInit) throw std::runtime_error("bad dsn");
    ++log_.inits;
    log_.options = options;
    co_return;
  }
  QCoro::Task<> close() override {
    ++log_.closes;
    co_return;
  }
  void addBreadcrumb(CrashBreadcrumb crumb) override { log_.crumbs.append(crumb); }
  void captureMessage(const QString& text, const QString&) override { log_.messages.append(text); }
  void captureException(const CrashException& error, const QString&, const QString& message, const QString&) override {
    log_.exceptions.append(error);
    log_.exceptionMessages.append(message);
  }
  QCoro::Task<> setTags(CrashTags tags) override {
    log_.tags = tags;
    co_return;
  }

 private:
  SdkLog& log_;
};

const QString kDsn = QStringLiteral("https://key@errors.example/42");

class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context's readers are static, so whatever an earlier test provided is cleared first.
    CrashContext::provide({});
    reporter_.setSdkFactory([this] { return std::make_unique<FakeSdk>(log_); });
    reporter_.setClock([this] { return now_; });
  }
  Preferences& prefs() { return store_.prefs(); }
  void start() { runTask(reporter_.startFromCache(prefs(), QStringLiteral("7"), QStringLiteral("1.4.2"), {})); }
  void remote(QHash<QString, QString> config) { runTask(reporter_.applyRemoteConfig(config)); }
  // An ASSERT inside a helper ends the helper, not the test that called it; a failed start
  // therefore shows here first and the test's own checks fail after it.
  void startOn() {
    start();
    remote({{QStringLiteral("sentry_dsn"), kDsn}});
    ASSERT_TRUE(reporter_.isOn());
  }

  test::TempPreferences store_;
  // Declared before the reporter, so it is destroyed after it and a client the reporter still owns
  // does not refer to a dead log.
  SdkLog log_;
  CrashReporter reporter_;
  QDateTime now_ = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
};

TEST_F(CrashReporterTest, StaysOffWithoutDsnAndStartsWhenTheRemoteConfigurationBringsOne) {
  start();
  EXPECT_FALSE(reporter_.isOn());
  EXPECT_FALSE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("lost")));
  // The spaces around the DSN must be gone both in the client's options and in the cached copy,
  // which are compared with the bare value below.
  remote({{QStringLiteral("sentry_dsn"), QStringLiteral("  ") + kDsn + QStringLiteral(" ")}});
  ASSERT_TRUE(reporter_.isOn());
  EXPECT_EQ(log_.options->dsn, kDsn);
  EXPECT_EQ(log_.options->release, QStringLiteral("1.4.2"));
  EXPECT_EQ(log_.options->environment, QStringLiteral("production"));
  EXPECT_EQ(log_.options->maxBreadcrumbs, 60);
  EXPECT_EQ(prefs().getString(QStringLiteral("crash_reports_dsn")), kDsn);

  // The next start runs from the cached DSN at once.
  CrashReporter next;
  SdkLog nextLog;
  next.setSdkFactory([&] { return std::make_unique<FakeSdk>(nextLog); });
  // No remote configuration is applied here: the DSN saved by the first reporter is enough.
  runTask(next.startFromCache(store_.reopen(), {}, {}, {}));
  EXPECT_TRUE(next.isOn());
}

TEST_F(CrashReporterTest, OnlyTheWordFalseTurnsTheClinicWideSwitchOff) {
  // The value is trimmed and its case ignored, and anything but "false" leaves reporting on, so an
  // empty or mistyped setting does not silence a clinic.
  const QList<std::pair<QString, bool>> cases{{QStringLiteral(" FALSE "), false}, {QStringLiteral("false"), false},
                                              {QStringLiteral("0"), true},        {QStringLiteral("no"), true},
                                              {QStringLiteral(""), true},         {QStringLiteral("true"), true}};
  for (const auto& [value, on] : cases) {
    SCOPED_TRACE(value.toStdString());
    EXPECT_EQ(CrashReporter::remoteSwitchOn(value), on);
  }
  startOn();
  remote({{QStringLiteral("crash_reports_enabled"), QStringLiteral(" FALSE ")}});
  EXPECT_FALSE(reporter_.isOn());
  EXPECT_EQ(log_.closes, 1);
  EXPECT_EQ(prefs().getBool(QStringLiteral("crash_reports_global_enabled")), false);
  // This configuration brings no DSN, yet reporting starts again: switching off closes the client
  // but does not forget the DSN.
  remote({{QStringLiteral("crash_reports_enabled"), QStringLiteral("0")}});
  EXPECT_TRUE(reporter_.isOn());
}

TEST_F(CrashReporterTest, OneReportPerKeyInTenMinutesAndAtMostOneHundredPerProcess) {
  startOn();
  EXPECT_TRUE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("push failed")));
  // At 599 seconds the key is still held back. The refused attempt does not restart the wait, as
  // the report one second later, at 600 from the first, goes through.
  now_ = now_.addSecs(599);
  EXPECT_FALSE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("push failed")));
  // The error's type is part of what tells reports apart, so this one passes at the very moment
  // the plain text is held back. It goes out as an exception, which is why just two messages are
  // logged.
  EXPECT_TRUE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("push failed"), QStringLiteral("NetworkError"),
                               QStringLiteral("reset")));
  now_ = now_.addSecs(1);
  EXPECT_TRUE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("push failed")));
  EXPECT_EQ(log_.messages, QStringList({QStringLiteral("[Sync] push failed"), QStringLiteral("[Sync] push failed")}));
  ASSERT_EQ(log_.exceptions.size(), 1);
  EXPECT_EQ(log_.exceptions[0].type, QStringLiteral("NetworkError"));

  // Three reports have gone out by now, so 97 follow. Each has its own text because the clock
  // stands still and a repeated key would be refused before the cap is reached.
  for (int i = reporter_.reportsSent(); i < 100; ++i) {
    ASSERT_TRUE(reporter_.report(QStringLiteral("Bulk"), QString::number(i)));
  }
  // The key is new, so only the cap can refuse it.
  EXPECT_FALSE(reporter_.report(QStringLiteral("Bulk"), QStringLiteral("the 101st")));
  EXPECT_EQ(reporter_.reportsSent(), 100);
}

TEST_F(CrashReporterTest, ReportsAndBreadcrumbsCarryScrubbedTextsAndTheCrashContext) {
  CrashContext::provide({{QStringLiteral("lang"), [] { return std::optional<QString>(QStringLiteral("fa")); }}});
  reporter_.setClinicIdReader([] { return QStringLiteral("clinic-7"); });
  startOn();
  reporter_.report(QStringLiteral("Patients"), QStringLiteral("save failed for sara.k@mail.example 0912 345 6789"));
  // An address keeps its first two letters and its domain, enough to recognise a case; a phone
  // number is replaced whole, even when written with spaces.
  EXPECT_EQ(log_.messages.value(0), QStringLiteral("[Patients] save failed for sa***@mail.example <phone>"));
  EXPECT_EQ(log_.tags.value(0), qMakePair(QStringLiteral("clinic_id"), QStringLiteral("clinic-7")));
  EXPECT_EQ(log_.tags.value(2), qMakePair(QStringLiteral("lang"), QStringLiteral("fa")));

  reporter_.breadcrumb(QStringLiteral("UI"), QString(301, u'a'), true);
  reporter_.breadcrumb(
      QStringLiteral("Http"),
      QStringLiteral("GET https://h.example/rest/v1/patients?name=ilike.Sara%25 and /patients?search=Sara"));
  ASSERT_EQ(log_.crumbs.size(), 2);
  // The query is cut from a full address and from a bare path alike, since search terms can hold a
  // patient's name. The cut ends at the space, so the words after it stay.
  EXPECT_EQ(log_.crumbs[1].message, QStringLiteral("GET https://h.example/rest/v1/patients and /patients"));
  // 301 letters become 300 and an ellipsis; a text of 300 would need no mark.
  EXPECT_EQ(log_.crumbs[0].message, QString(300, u'a') + QStringLiteral("…"));
  EXPECT_EQ(log_.crumbs[0].level, QStringLiteral("warning"));
  EXPECT_EQ(log_.crumbs[0].timestamp, now_);
}

// A report, its breadcrumbs and the last filter before sending keep no
// secret the app names in its own words.
TEST_F(CrashReporterTest, SecretsInTheAppsOwnWordsLeaveInNoReport) {
  startOn();
  const std::vector<test::SecretInWords> cases = test::secretsInTheAppsWords();
  for (const test::SecretInWords& c : cases) {
    // The clock does not move, so two cases with the same line would fail here on the ten-minute
    // limit, not on a leaked secret.
    ASSERT_TRUE(reporter_.report(QStringLiteral("Auth"), c.line));
    reporter_.breadcrumb(QStringLiteral("Auth"), c.line);
    // The raw line goes straight into an event, past the scrubbing in report(), so the last filter
    // is tried on its own.
    CrashEvent event;
    event.message = c.line;
    event.exceptions = {{QStringLiteral("AuthFlowException"), c.line}};
    event.contexts["log"] = Json{{"message", c.line}};
    const CrashEvent sent = CrashReporter::beforeSend(event);
    const QStringList texts = {log_.messages.last(), log_.crumbs.last().message.value_or(QString()),
                               sent.message.value_or(QString()), sent.exceptions[0].value,
                               sent.contexts["log"]["message"].get<QString>()};
    for (const QString& text : texts) {
      for (const QString& secret : c.secrets) EXPECT_FALSE(text.contains(secret)) << text.toStdString();
      // Without this check a filter that blanked the whole text would pass.
      EXPECT_TRUE(text.contains(c.kept)) << text.toStdString();
    }
  }
  EXPECT_EQ(log_.messages.size(), qsizetype(cases.size()));
}

TEST_F(CrashReporterTest, TheUsersChoiceIsStoredBeforeStartAndANoIsNeverOverruled) {
  // Before reporting was started from its cache.
  runTask(reporter_.setUserEnabled(prefs(), false));
  EXPECT_FALSE(CrashReporter::userEnabled(prefs()));
  start();
  remote({{QStringLiteral("sentry_dsn"), kDsn}});
  EXPECT_FALSE(reporter_.isOn());
  // Tells a client that was not started from one started and closed again.
  EXPECT_EQ(log_.inits, 0);

  // On with a DSN cached and the clinic-wide switch on: starts at once.
  runTask(reporter_.setUserEnabled(prefs(), true));
  EXPECT_TRUE(reporter_.isOn());
  runTask(reporter_.setUserEnabled(prefs(), false));
  EXPECT_FALSE(reporter_.isOn());
  EXPECT_EQ(log_.closes, 1);

  // On while the clinic-wide switch is off: stored, nothing starts.
  remote({{QStringLiteral("crash_reports_enabled"), QStringLiteral("false")}});
  runTask(reporter_.setUserEnabled(prefs(), true));
  // The stored choice and the running state are separate: the user's yes is kept while the
  // clinic-wide switch holds reporting off.
  EXPECT_TRUE(CrashReporter::userEnabled(prefs()));
  EXPECT_FALSE(reporter_.isOn());
}

TEST_F(CrashReporterTest, AUserWhoNeverChoseHasReportsOnAndARefusedWriteChangesNothing) {
  EXPECT_TRUE(CrashReporter::userEnabled(prefs()));
  startOn();
  test::FlakyPreferences flaky(prefs());
  flaky.refuseWrites = true;
  EXPECT_NE(test::failureOf(reporter_.setUserEnabled(flaky, false)), nullptr);
  // Still on, so the choice must be stored before the client is closed; the other way round, a
  // failed write would leave reporting off now and on at the next start.
  EXPECT_TRUE(reporter_.isOn());
  EXPECT_TRUE(CrashReporter::userEnabled(prefs()));
}

TEST_F(CrashReporterTest, AClientThatFailsToStartLeavesReportingOff) {
  // Set before the configuration arrives, since the DSN is what makes the reporter build and start
  // a client.
  log_.failInit = true;
  start();
  remote({{QStringLiteral("sentry_dsn"), kDsn}});
  EXPECT_FALSE(reporter_.isOn());
  EXPECT_FALSE(reporter_.report(QStringLiteral("Sync"), QStringLiteral("x")));
}

TEST(CrashFilters, BeforeSendDropsIdentityAndRequestAndScrubsEveryText) {
  CrashEvent event;
  event.user = Json{{"id", "u-1"}, {"email", "owner@clinic.example"}};
  event.request = Json{{"url", "https://x.example/?token=abc"}};
  event.message = QStringLiteral("failed for owner@clinic.example");
  event.messageTemplate = QStringLiteral("failed for %s");
  event.exceptions = {{QStringLiteral("AppException"), QStringLiteral("Bearer abcdefghijkl rejected")}};
  event.transaction = QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000/chart");
  // Tags go through the same id pattern as the transaction and are also held to 120 characters:
  // 121 letters lose one, with no ellipsis added.
  event.tags = {{QStringLiteral("route"), QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000")},
                {QStringLiteral("note"), QString(121, u'x')}};
  event.breadcrumbs = {{QStringLiteral("navigation"),
                        QStringLiteral("to"),
                        QStringLiteral("info"),
                        {},
                        Json{{"to", "/patients/123e4567-e89b-12d3-a456-426614174000"}}}};
  // A value nested in JSON: the filter has to walk into contexts and breadcrumb data, not just the
  // event's own texts.
  event.contexts["log"] = Json{{"message", "call 0912 345 6789"}};

  const CrashEvent sent = CrashReporter::beforeSend(event);
  EXPECT_FALSE(sent.user);
  EXPECT_FALSE(sent.request);
  EXPECT_FALSE(sent.messageTemplate);
  EXPECT_EQ(sent.message, QStringLiteral("failed for ow***@clinic.example"));
  EXPECT_EQ(sent.exceptions[0].value, QStringLiteral("Bearer <token> rejected"));
  EXPECT_EQ(sent.transaction, QStringLiteral("/patients/<id>/chart"));
  EXPECT_EQ(sent.tags[0].second, QStringLiteral("/patients/<id>"));
  EXPECT_EQ(sent.tags[1].second, QString(120, u'x'));
  EXPECT_EQ(sent.breadcrumbs[0].data->at("to").get<QString>(), QStringLiteral("/patients/<id>"));
  EXPECT_EQ(sent.contexts["log"]["message"].get<QString>(), QStringLiteral("call <phone>"));
}

TEST(CrashFilters, MessageEventsGroupByTheirWordsWithoutCountsOrIds) {
  CrashEvent a;
  a.message = QStringLiteral("3 rows of 123e4567-e89b-12d3-a456-426614174000 held");
  CrashEvent b;
  b.message = QStringLiteral("17 rows of 00000000-0000-4000-8000-000000000000 held");
  const auto fa = CrashReporter::fingerprintOf(a);
  ASSERT_TRUE(fa);
  // The id is replaced as a whole, so ids must be handled before numbers; otherwise the digits
  // within it would turn into <n> and two ids would no longer give the same words.
  EXPECT_EQ(*fa, QStringList({QStringLiteral("log"), QStringLiteral("<n> rows of <id> held")}));
  EXPECT_EQ(fa, CrashReporter::fingerprintOf(b));
  // With an exception present the message no longer decides the grouping, so no fingerprint is
  // made.
  b.exceptions = {{QStringLiteral("E"), QStringLiteral("v")}};
  EXPECT_FALSE(CrashReporter::fingerprintOf(b));
}

TEST(CrashContextFacts, UnknownUntilProvidedAndNeverFailing) {
  CrashContext::provide({});
  for (const auto& [key, value] : CrashContext::read())
    EXPECT_EQ(value, QStringLiteral("unknown")) << key.toStdString();

  // Each reader tries one way to go wrong: an id inside a route, a thrown exception, a blank
  // answer, and 130 characters where 120 are kept. The exception and the blank both read as
  // "unknown", so one bad reader does not cost the report its other facts.
  CrashContext::provide({
      {QStringLiteral("route"),
       [] { return std::optional<QString>(QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000")); }},
      {QStringLiteral("lang"), []() -> std::optional<QString> { throw std::runtime_error("no prefs"); }},
      {QStringLiteral("online"), [] { return std::optional<QString>(QStringLiteral("  ")); }},
      {QStringLiteral("sync_queued"), [] { return std::optional<QString>(QString(130, u'9').replace(0, 1, u'a')); }},
  });
  const CrashTags tags = CrashContext::read();
  // Four readers are provided but seven facts come back: the list and its order are fixed, which
  // is what lets the lines below go by position.
  ASSERT_EQ(tags.size(), 7);
  EXPECT_EQ(tags[1], qMakePair(QStringLiteral("route"), QStringLiteral("/patients/<id>")));
  EXPECT_EQ(tags[2].second, QStringLiteral("unknown"));
  EXPECT_EQ(tags[4].second, QStringLiteral("unknown"));
  EXPECT_EQ(tags[5].second.size(), 120);
  CrashContext::provide({});
}

TEST(CrashRouteTrail, RecordsEachNewRouteOnceByItsPattern) {
  RouteTrail::resetForTesting();
  QStringList crumbs;
  // The sink refers to the local list, so it must not be called after this test returns.
  RouteTrail::setBreadcrumbSink(
      [&](const QString& tag, const QString& message, bool) { crumbs.append(tag + u' ' + message); });
  EXPECT_FALSE(RouteTrail::last());
  RouteTrail::record(QString());
  // Two patients' charts have the same pattern, so the second leaves no crumb; the empty route
  // before them leaves none either.
  RouteTrail::record(QStringLiteral("/patients/123e4567-e89b-12d3-a456-426614174000/chart"));
  RouteTrail::record(QStringLiteral("/patients/00000000-0000-4000-8000-000000000000/chart"));
  RouteTrail::record(QStringLiteral("/home"));
  EXPECT_EQ(crumbs,
            QStringList({QStringLiteral("navigation /patients/<id>/chart"), QStringLiteral("navigation /home")}));
  EXPECT_EQ(RouteTrail::last(), QStringLiteral("/home"));
  RouteTrail::resetForTesting();
}

}  // namespace
}  // namespace qiv
