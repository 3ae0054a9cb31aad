/*
 * Lists the tables and indexes that SQLite's own catalogue holds in the started app's store and
 * compares them, name for name, with a fixed list. One lambda does the reading through the
 * registry's AppDatabase, so the same query serves before and after the restart. It also returns
 * the store's user version, which must match the schema version the code declares.
 */
#include "app/startup/app_launch.h"
#include "core/di/service_registry.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The app as main() starts it opens its own store with the tables of money,
// treatment and stock and their indexes, and keeps them across a restart.
TEST(WholeAppMoneyTables, TheAppsStoreHasTheTwelveTablesAndTheirIndexes) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  // The database is looked up in the registry on each call, so the call after restart() doesn't
  // lean on a reference taken before it.
  const auto objects = [&app] {
    return runTask(app.registry().get<AppDatabase>().run([](Connection& c) {
      QStringList names;
      for (const auto& r : c.select("SELECT type || ' ' || name FROM sqlite_master WHERE tbl_name IN "
                                    "('treatment_plans', 'treatment_plan_items', 'treatment_materials', "
                                    "'insurance_claims', 'claim_submissions', 'payer_contracts', 'ledger_entries', "
                                    "'payment_requests', 'prescriptions', 'lab_cases', 'inventory_items', "
                                    "'inventory_transactions') AND name NOT LIKE 'sqlite_%' ORDER BY type, name")
                               .rows)
        names << r[0].toText();
      return std::pair(names, c.userVersion());
    }));
  };
  // In the query's order: type first, so "index" entries precede "table" ones, then name. The list
  // comparison minds order, so a new index on one of these tables has to be added at its sorted
  // place. Indexes SQLite makes by itself have names starting with sqlite_ and are filtered out.
  const QStringList expected{"index inventory_transactions_counts",
                             "index inventory_transactions_item_id",
                             "index lab_cases_patient_id",
                             "index ledger_entries_by_patient",
                             "index ledger_entries_charges",
                             "index ledger_entries_date",
                             "index ledger_entries_reversals",
                             "index prescriptions_patient_id",
                             "index treatment_plan_items_plan_id",
                             "index treatment_plans_patient_id",
                             "table claim_submissions",
                             "table insurance_claims",
                             "table inventory_items",
                             "table inventory_transactions",
                             "table lab_cases",
                             "table ledger_entries",
                             "table payer_contracts",
                             "table payment_requests",
                             "table prescriptions",
                             "table treatment_materials",
                             "table treatment_plan_items",
                             "table treatment_plans"};
  const auto [names, version] = objects();
  EXPECT_EQ(names, expected);
  EXPECT_EQ(version, AppDatabase::schemaVersion);
  ASSERT_TRUE(app.restart());
  // The names alone are compared again here; the version was checked before the restart.
  EXPECT_EQ(objects().first, expected);
}

}  // namespace
}  // namespace qiv::test
