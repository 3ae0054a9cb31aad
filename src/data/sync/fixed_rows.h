#pragma once

// Rows the server keeps as they are once stored (a completed form, a signed
// script): what a refused write to one of them may already have done.

#include "core/utils/json.h"

#include <exception>

namespace qiv {

// The server keeps its stored row as it is: a check constraint named
// "..._unchanged" refused the write.
bool refusesChangeToFixedRow(const std::exception& error);
// Of those, a row kept as its visit's record was signed (the record's lines
// and the note its signing wrote), whatever the row itself says.
bool refusesChangeToSignedRecord(const std::exception& error);

// Whether the server's row already says everything a queued upsert sends:
// each column sent holds the same value there (an instant written either
// way counts as the same), save the write's own stamps of when it was made
// and sent ("created_at", "updated_at") and the list of columns it changed
// ("changed_columns", which says how the write lands, not what the row
// holds). The same write from another device that got there first is then
// done, not refused.
bool serverRowHolds(const Json& serverRow, const Json& sent);

}  // namespace qiv
