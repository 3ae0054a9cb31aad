#pragma once

#include "data/sync/outbox_problems.h"
#include "data/sync/sync_snapshot.h"

#include <QString>
#include <optional>
#include <vector>

namespace qiv {

struct SyncRequestCount;

// The plain-text report of this device's sync that a person pastes to
// support: always English with Latin digits, instants in UTC ISO 8601. It
// carries names, codes, counts, table names, row ids and times only, never a
// row's values or a server's address: of the last failure only its code goes in.
QString syncDiagnostics(const SyncSnapshot& snapshot, const std::vector<OutboxProblem>& problems,
                        const std::optional<SyncRequestCount>& requests,
                        const std::optional<RealtimeTransport>& transport, const DateTime& now);

}  // namespace qiv
