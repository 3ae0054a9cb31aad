/*
 * Runs the start-up road through `boot` and judges it by two things: the exception it hands back,
 * null on success, and the log lines it left. The position of a log line shows how far the road
 * came, so a step that must not be reached is checked by its line being absent. Failures are
 * brought about through the platform hooks, the environment file, the secret store or faults in
 * the local backend. The error screen's classification is checked on the same exception pointers.
 */
#include "app/session/session_services.h"
#include "app/startup/startup_fixture.h"
#include "core/errors/app_exception.h"
#include "data/local/database_errors.h"
#include "data/local/encrypted_database.h"
#include "presentation/features/shell/startup_error_screen.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using StartupRoadTest = StartupFixture;

// Rethrowing is the way to reach the message inside an exception pointer. The pointer must not be
// null, so callers assert that first.
QString errorTextOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

TEST_F(StartupRoadTest, StepsRunInOrderWithoutAStoredSignIn) {
  ASSERT_EQ(boot(), nullptr);
  const QStringList steps{
      QStringLiteral("[QIV/Init] ℹ️  Environment loaded"),
      QStringLiteral("Region: voze"),
      QStringLiteral("Supabase URL: ") + backend_->baseUrl().toString(),
      QStringLiteral("Supabase initialized"),
      QStringLiteral("ZuvuAI via server-side proxy (no on-device key)"),
      QStringLiteral("Dependency injection ready"),
      QStringLiteral("Local database ready"),
  };
  // Starting at -1 lets one strict comparison catch both mistakes: a missing step has index -1 and
  // a step logged too early has a smaller index than the one before. Indexes 3 then 5 pass; 5 then
  // 3 fail.
  int previous = -1;
  for (const QString& step : steps) {
    const int at = logIndexOf(step);
    EXPECT_GT(at, previous) << step.toStdString() << "\n" << AppLogger::recentLines().join(u'\n').toStdString();
    previous = at;
  }
  // Nobody is signed in: the road ends with the auth listener, no session runs.
  EXPECT_EQ(logIndexOf(QStringLiteral("Sync started for existing session")), -1);
  // The services exist in the registry even now; it is the running session that is absent.
  EXPECT_FALSE(registry().get<SessionServices>().sessionClinic().has_value());
}

TEST_F(StartupRoadTest, MissingBackendValuesStopTheStartBeforeTheBackendClient) {
  const QString url = QStringLiteral("SUPABASE_URL_IR=") + backend_->baseUrl().toString() + u'\n';
  const QString key = QStringLiteral("SUPABASE_ANON_KEY_IR=") + backend_->anonKey() + u'\n';
  const struct {
    const char* name;
    std::optional<QString> env;  // none: no environment file at all
  } cases[] = {
      {"no file", std::nullopt},
      {"no key", url},
      {"empty key", url + QStringLiteral("SUPABASE_ANON_KEY_IR=\n")},
      {"no url", key},
  };
  for (const auto& c : cases) {
    // Without the reset, lines from the previous case could satisfy the log checks of this one.
    AppLogger::resetForTesting();
    StartupPlatform p = platform();
    if (c.env) {
      writeEnv(*c.env);
    } else {
      // The path is passed as the embedded file, not the named one. A missing named file would
      // throw its own error in `load`, while a missing embedded file yields no keys and lets the
      // road reach its credentials check. The hook is needed because `app.env` from SetUp still
      // exists.
      p.loadEnv = [this] { return EnvFile::load(std::nullopt, deviceDir_.filePath(QStringLiteral("absent.env"))); };
    }
    const std::exception_ptr error = boot(std::move(p));
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_EQ(errorTextOf(error),
              QStringLiteral("Missing Supabase credentials in .env (SUPABASE_URL_IR / SUPABASE_ANON_KEY_IR)."))
        << c.name;
    EXPECT_GE(logIndexOf(QStringLiteral("SUPABASE_URL_IR or SUPABASE_ANON_KEY_IR is missing from .env!")), 0) << c.name;
    EXPECT_EQ(logIndexOf(QStringLiteral("Supabase initialized")), -1) << c.name;
    // The generic error screen, not the database one.
    EXPECT_EQ(StartupErrorScreen::classify(error), StartupErrorScreen::Kind::other) << c.name;
  }
}

TEST_F(StartupRoadTest, PlainHttpIsRefusedExceptOnTheLoopbackAddress) {
  // Both values are present, so the refusal comes from the address and not from the
  // missing-credentials check.
  writeEnv(QStringLiteral("SUPABASE_URL_IR=http://clinic-backend.example\nSUPABASE_ANON_KEY_IR=k\n"));
  const std::exception_ptr error = boot();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(errorTextOf(error).contains(QStringLiteral("https"))) << errorTextOf(error).toStdString();
  EXPECT_EQ(logIndexOf(QStringLiteral("Supabase initialized")), -1);
}

TEST_F(StartupRoadTest, UnreadableSecretStoreShowsTheDatabaseVariant) {
  // Refusing just the database cipher key lets the earlier steps succeed: the log must show
  // dependency injection ready but not the local database.
  secrets_.refusedKey = QString::fromLatin1(kCipherKeyStorageKey);
  const std::exception_ptr error = boot();
  ASSERT_NE(error, nullptr);
  // The exception type matters besides the message, since this failure gets its own error screen
  // kind instead of `other`.
  EXPECT_THROW(std::rethrow_exception(error), DatabaseUnavailableException);
  EXPECT_EQ(StartupErrorScreen::classify(error), StartupErrorScreen::Kind::secureStorage);
  EXPECT_GE(logIndexOf(QStringLiteral("Dependency injection ready")), 0);
  EXPECT_EQ(logIndexOf(QStringLiteral("Local database ready")), -1);
}

TEST_F(StartupRoadTest, NotificationFailureIsLoggedAndTheStartGoesOn) {
  StartupPlatform p = platform();
  p.startNotifications = []() -> QCoro::Task<> {
    // The unreachable `co_return` makes the lambda a coroutine, so the exception is kept in the
    // task and surfaces when the task is awaited, as with a real asynchronous failure. Without it
    // the throw would happen in the call itself.
    throw AppException(QStringLiteral("no notification service"));
    co_return;
  };
  ASSERT_EQ(boot(std::move(p)), nullptr);
  EXPECT_GE(logIndexOf(QStringLiteral("Notification init failed (continuing)")), 0);
  EXPECT_EQ(logIndexOf(QStringLiteral("Notifications initialized")), -1);
}

TEST_F(StartupRoadTest, UnreachableClientConfigGivesAnEmptyMapWithoutDelayingTheStart) {
  backend_->addFault(
      {.path = QStringLiteral("/rest/v1/client_config"), .times = -1, .action = StandInFault::Action::noReply});
  // The configuration request gets no answer during this run, so a null error shows that the road
  // can finish without those values.
  ASSERT_EQ(boot(), nullptr);
  EXPECT_GE(logIndexOf(QStringLiteral("Local database ready")), 0);
  backend_->clearFaults();
  backend_->putRow(QStringLiteral("client_config"),
                   Json{{"id", "1"}, {"key", "support_phone"}, {"value", "+98 21 1234"}});
  backend_->putRow(QStringLiteral("client_config"),
                   Json{{"id", "2"}, {"key", "crash_sessions_enabled"}, {"value", true}});
  const auto values = runTask(fetchClientConfig(registry().get<BackendClient>()));
  EXPECT_EQ(values.value(QStringLiteral("support_phone")), QStringLiteral("+98 21 1234"));
  // The JSON boolean arrives as the text "true", because the fetched map holds strings.
  EXPECT_EQ(values.value(QStringLiteral("crash_sessions_enabled")), QStringLiteral("true"));

  // The registry and its client stay as they are; just the server goes away. The fetch must then
  // finish with an empty map and a log line instead of an error.
  backend_->stop();
  EXPECT_TRUE(runTask(fetchClientConfig(registry().get<BackendClient>())).isEmpty());
  EXPECT_GE(logIndexOf(QStringLiteral("fetch failed: ")), 0);
}

}  // namespace
}  // namespace qiv::test
