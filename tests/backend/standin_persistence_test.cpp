#include "support/backend/backend_fixture.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

using StandInPersistenceTest = BackendFixture;

TEST_F(StandInPersistenceTest, TwoDevicesSyncThroughAStandInThatRestarts) {
  // Declared outside the client so that a later client can find the session the first one stored.
  InMemorySecureStorage deviceA;
  BackendClient& a = newClient(config(), &deviceA);
  runTask(a.auth().signInWithPassword(owner_.email, owner_.password));
  runTask(a.rest().upsert(QStringLiteral("patients"), Json{{"id", "p1"},
                                                           {"clinic_id", owner_.clinicId},
                                                           {"full_name", "Mina"},
                                                           {"updated_at", "2024-05-01T08:00:00Z"}}));
  const Json first = runTask(a.rest().rpc(QStringLiteral("sync_pull"),
                                          Json{{"p_cursors", {{"patients", {{"since", "0"}}}}}, {"p_limit", 500}}));
  // Marks the feed just after the first write, so a later pull from here should skip that write.
  const Json cursor = first["tables"]["patients"]["cursor"];
  const QString anonKey = standIn_->anonKey();

  // The stand-in goes down and a new one comes up on another port over the same store.
  standIn_.reset();
  standIn_ = std::make_unique<BackendStandIn>(dir_.path() + QStringLiteral("/standin"));
  ASSERT_TRUE(standIn_->start());
  EXPECT_EQ(standIn_->anonKey(), anonKey);
  BackendConfig moved = config();

  // Device A's stored session still works after the restart (refreshing it too).
  BackendClient& a2 = newClient(moved, &deviceA);
  // No sign-in happens on this client: the session can only come from deviceA.
  runTask(a2.auth().initialize());
  ASSERT_TRUE(a2.auth().currentSession());
  runTask(a2.auth().refreshSession());
  runTask(a2.rest().upsert(QStringLiteral("patients"), Json{{"id", "p1"},
                                                            {"clinic_id", owner_.clinicId},
                                                            {"full_name", "Mina K"},
                                                            {"updated_at", "2024-05-01T09:00:00Z"},
                                                            {"changed_columns", {"full_name"}}}));

  // Device B signs in and pulls both the old row's change and nothing else.
  BackendClient& b = newClient(moved);
  runTask(b.auth().signInWithPassword(owner_.email, owner_.password));
  const Json page =
      runTask(b.rest().rpc(QStringLiteral("sync_pull"), Json{{"p_cursors", {{"patients", cursor}}}, {"p_limit", 500}}));
  const Json rows = page["tables"]["patients"]["rows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(jsonString(rows[0], "full_name"), QStringLiteral("Mina K"));
  // The second upsert reused id p1, so it updated the row instead of adding another.
  const Json all = runTask(b.rest().select(RestQuery(QStringLiteral("patients"))));
  EXPECT_EQ(all.size(), 1u);
}

}  // namespace
}  // namespace qiv::test
