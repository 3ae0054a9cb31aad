#pragma once

#include "data/sync/sync_contract.h"

namespace qiv {

// A table handler that merges this device's queued changes into each pulled
// row: unlike other handlers it also gets the rows whose record still has a
// pending local change, and replays that change over them itself.
class RebasingSyncHandler : public SyncTableHandler {};

}  // namespace qiv
