/*
 * Runs the auth event subscription through a whole session life: sign-in, sign-out, cancellation,
 * and a start from stored data that cannot be restored. Two clients with separate storages keep
 * the two halves apart. Each callback appends to a list, so the checks cover the order of events
 * as well as their number.
 */
#include "backend/auth_events.h"
#include "core/utils/app_logger.h"
#include "support/backend/backend_fixture.h"

namespace qiv::test {
namespace {

using AuthEventsTest = BackendFixture;

// A follower hears sign-in and sign-out until it cancels; a stored session
// that cannot be restored is logged under the follower's tag.
TEST_F(AuthEventsTest, AFollowerHearsTheSessionUntilItCancels) {
  // Clears earlier log state, so the recentLines checks at the end are not met by lines of another
  // test.
  AppLogger::resetForTesting();
  InMemorySecureStorage storage;
  BackendClient& client = newClient(config(), &storage);
  QObject context;
  QList<AuthChangeEvent> heard;
  AuthSubscription sub = AuthEvents::listenToAuthEvents(
      client.auth(), QStringLiteral("Follower"), [&](AuthChangeEvent e) { heard.append(e); }, &context);
  EXPECT_TRUE(sub.active());
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  runTask(client.auth().signOut());
  EXPECT_EQ(heard, (QList<AuthChangeEvent>{AuthChangeEvent::signedIn, AuthChangeEvent::signedOut}));
  sub.cancel();
  EXPECT_FALSE(sub.active());
  runTask(client.auth().signInWithPassword(owner_.email, owner_.password));
  EXPECT_EQ(heard.size(), 2) << "a cancelled follower hears nothing more";

  // The next start finds an expired session whose refresh the server refuses.
  InMemorySecureStorage stale;
  // Written before the client starts, because initialize reads the session from this storage.
  runTask(stale.write(QStringLiteral("sb_session_v1"),
                      toJsonText(Json{{"access_token", "x.y.z"}, {"refresh_token", "gone"}, {"expires_at", 1}})));
  BackendClient& restarted = newClient(config(), &stale);
  QList<AuthChangeEvent> restored;
  // Follows before initialize runs; events raised during the restore would otherwise be missed.
  AuthSubscription follow = AuthEvents::listenToAuthEvents(
      restarted.auth(), QStringLiteral("Follower"), [&](AuthChangeEvent e) { restored.append(e); }, &context);
  runTask(restarted.auth().initialize());
  EXPECT_FALSE(restarted.auth().currentSession());
  // The failed restore signs out first, and only then is the initial, empty session announced.
  EXPECT_EQ(restored, (QList<AuthChangeEvent>{AuthChangeEvent::signedOut, AuthChangeEvent::initialSession}));
  EXPECT_TRUE(AppLogger::recentLines().join(u'\n').contains(u"Follower")) << "logged under the follower's tag";
  EXPECT_TRUE(AppLogger::recentLines().join(u'\n').contains(u"Session refresh or restore failed"));
}

}  // namespace
}  // namespace qiv::test
