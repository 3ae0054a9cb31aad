/*
 * Keeps the Database::run call out of line, so including tests need only forward declarations.
 */
#include "support/store_unit.h"

#include "data/local/database.h"
#include "support/backend/run_task.h"

namespace qiv::test {

void runOnStore(Database& db, std::function<void(Connection&)> work) { runTask(db.run(std::move(work))); }

}  // namespace qiv::test
