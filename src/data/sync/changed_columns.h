#pragma once

// A save over a stored row that another device, the server or its engine
// may also change goes up whole with its "changed_columns": the server lands
// only those over its row, so a column this device never touched stays as
// the other writer left it, however old this device's copy of it is. A row
// the server does not hold yet is made whole from the same payload.

#include "core/utils/json.h"

#include <optional>

namespace qiv {

// `written` (a row's wire form) with "changed_columns": its columns whose
// values differ from `stored` (the same row's wire form as it was read
// before the edit), in `written`'s order; "id" and "updated_at" never count.
// Without a stored row `written` goes as it is, a whole new row.
Json withChangedColumns(Json written, const std::optional<Json>& stored);

}  // namespace qiv
