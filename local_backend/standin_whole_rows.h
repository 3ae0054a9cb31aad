#pragma once

// A write over a stored row that names no columns (a whole row, no
// "changed_columns") says nothing of what its desk read, so it is judged
// rather than laid over the row: by the release its desk says it is
// ("X-Client-Release"), and for a desk of the release before by its stamp.

#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv::local_backend {

struct StandInRequest;

// The release from which a desk's writes over a stored row name the columns
// they change; a request that says none, or an earlier one, comes from a desk
// of the release before, which sent its rows whole.
inline constexpr int kNamedColumnsRelease = 2;

// Whether the request comes from a desk whose writes name their columns.
bool namesItsColumns(const StandInRequest& request);

// Refuses (throws StandInRefusal) a whole row `write` over the stored row
// `existing` that would change it (`merged` is the row as it would be
// stored): from a desk that names its columns, 400 "23514" (such a desk
// sends a row whole only where the server holds none); from a desk of the
// release before, 409 "PT409" when its `updated_at` is missing, unreadable,
// older than the stored row's or later than the server's clock `nowMicros`
// and its margin, and whatever its stamp when it brings back a row another
// desk removed with anything else changed. A new row, a write that names its
// columns, and one that changes nothing pass.
void checkWholeRow(const StandInRequest& request, const QString& table, const std::optional<Json>& existing,
                   const Json& write, const Json& merged, qint64 nowMicros);

}  // namespace qiv::local_backend
