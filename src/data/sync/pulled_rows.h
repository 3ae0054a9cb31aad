#pragma once

#include "core/utils/json.h"

namespace qiv {

class Connection;
class SyncTableHandler;

// Applies one pulled row through its table's handler, unless the row's
// record still has a pending local change (the unsent edit wins until it has
// been sent). Answers whether the row was applied. Runs on the database
// thread; a failure of the handler propagates to the caller's transaction.
bool applyUnlessPending(Connection& c, SyncTableHandler& handler, const Json& row);

}  // namespace qiv
