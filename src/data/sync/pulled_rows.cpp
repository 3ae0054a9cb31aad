#include "data/sync/pulled_rows.h"

#include "data/sync/outbox_store.h"
#include "data/sync/pull_paging.h"
#include "data/sync/sync_contract.h"

namespace qiv {

bool applyUnlessPending(Connection& c, SyncTableHandler& handler, const Json& row) {
  if (const auto id = wireText(row, "id"); id && OutboxStore(c).hasPending(handler.remoteTable(), *id)) return false;
  handler.applyRow(c, row);
  return true;
}

}  // namespace qiv
