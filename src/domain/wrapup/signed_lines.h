#pragma once

// What a visit record's signature covers besides the record's own row: its
// lines, the visit notes and clinical entries that name the record and are
// not removed. Each line counts by its table, its id and what it says; a
// desk names the lines its page showed, and the server, holding the rule
// whatever sent the signing, works out the same from the rows it holds and
// refuses a signing whose lines are not those. Both read rows in their wire
// form (a stored row's upload, or the server's stored copy), so one function
// serves both and their digests agree.

#include "core/utils/json.h"
#include "domain/entities/visit_record.h"

#include <vector>

namespace qiv {

inline constexpr const char* kVisitNoteLines = "visit_notes";
inline constexpr const char* kEntryLines = "clinical_entries";

// The lines among `notes` (visit_notes rows) and `entries` (clinical_entries
// rows), all of one record: removed rows are left out, the rest are counted
// and digested in an order of their own (the order given does not count).
SignedLines signedLinesOf(const std::vector<Json>& notes, const std::vector<Json>& entries);

}  // namespace qiv
