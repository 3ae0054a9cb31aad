#pragma once

// A new row sent again whole after its answer was lost, over the row the
// server stored from it.

#include "core/utils/json.h"

#include <optional>

namespace qiv::local_backend {

// After the server's own columns are laid on `merged` (ownServerColumns):
// where `write` goes whole (names no columns) over the stored row `existing`
// and differs from it in nothing its desk writes, `merged` becomes the stored
// row, so that the resend lands as done and is answered as the first time.
// What the server writes itself is left out of the comparison: its stamp, the
// columns it owns (already the stored ones in `merged`), and a making time
// (`created_at`) it set back to its own clock, which the desk sent later.
void takeResendAsStored(const std::optional<Json>& existing, const Json& write, Json& merged);

}  // namespace qiv::local_backend
