/*
 * Fills the app's real schema with rows of two clinics, A and B, and then treats the device as
 * belonging to B. The roster is read first, then the wipe's two questions are asked: whose foreign
 * data is here, and which unsent changes would be lost. Only after that are the tables cleared,
 * because the clearing removes the rows those answers come from. The counts at the end show that
 * B's rows survive.
 */
#include "data/lifecycle/local_data_wipe.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/member_roster.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// The lifecycle and the roster read the app's own tables by their column
// names: this runs them over the app's schema as it is declared.
TEST(AppSchemaLifecycleTest, WipeAndRosterReadTheAppsTables) {
  QTemporaryDir dir;
  AppDatabase db(fixedKeyStore(dir.filePath(QStringLiteral("app.db"))));
  test::onStore(db, [](Connection& c) {
    c.execute(QStringLiteral("INSERT INTO clinic_settings (id, updated_at) VALUES ('A', 1), ('B', 1)"));
    // The spaces around the name are deliberate: the roster is expected to answer it trimmed.
    c.execute(
        QStringLiteral("INSERT INTO providers (id, name, clinic_id, updated_at) VALUES ('p1', ' Dr. Amini ', 'A', 1)"));
    c.execute(
        QStringLiteral("INSERT INTO clinic_members (id, clinic_id, user_id, provider_id, updated_at) "
                       "VALUES ('m1', 'A', 'u1', 'p1', 1), ('m2', 'B', 'u2', NULL, 1)"));
    // One unsent change for each clinic, told apart by the clinic_id inside the payload. Only A's
    // change, p1, is due to be dropped.
    c.execute(
        QStringLiteral("INSERT INTO outbox_entries (remote_table, row_id, operation, payload, created_at) VALUES "
                       "('providers', 'p1', 'upsert', '{\"clinic_id\":\"A\"}', 1), "
                       "('clinic_members', 'm2', 'upsert', '{\"clinic_id\":\"B\"}', 1)"));
    c.execute(QStringLiteral("INSERT INTO sync_checkpoints (remote_table) VALUES ('providers')"));
  });
  const MemberRoster roster = test::waitFor(MemberRoster::read(db));
  EXPECT_EQ(roster.actorOf(QStringLiteral("u1")).name, QStringLiteral("Dr. Amini"));
  EXPECT_EQ(test::waitFor(LocalDataWipe::foreignOwner(db, QStringLiteral("B"))), QStringLiteral("A"));
  const auto unsent = test::waitFor(LocalDataWipe::changesToDrop(db, QStringLiteral("B")));
  ASSERT_EQ(unsent.size(), 1u);
  EXPECT_EQ(unsent[0].rowId, QStringLiteral("p1"));

  const ClearedTables cleared = test::waitFor(LocalDataWipe::clearAllTables(db, QStringLiteral("B")));
  // The result lists every table of the schema, including those that keep rows of B.
  EXPECT_EQ(cleared.tables.size(), int(AppDatabase::appSchema().tables.size()));
  const auto count = [&db](const char* sql) {
    return test::onStore(db, [sql](Connection& c) { return c.scalar(QString::fromLatin1(sql)).toInteger(); });
  };
  // The two counts belong together: one row is left, and it is B's.
  EXPECT_EQ(count("SELECT count(*) FROM clinic_settings"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM clinic_settings WHERE id = 'B'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM clinic_members"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM providers"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM outbox_entries"), 1);
  // The pull cursor goes too, although it names no clinic.
  EXPECT_EQ(count("SELECT count(*) FROM sync_checkpoints"), 0);
  // With A's rows gone, the same question that answered A before now finds no foreign owner.
  EXPECT_EQ(test::waitFor(LocalDataWipe::foreignOwner(db, QStringLiteral("B"))), std::nullopt);
  test::waitFor(db.close());
}

}  // namespace
}  // namespace qiv::test
