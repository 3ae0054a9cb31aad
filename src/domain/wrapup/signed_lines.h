#pragma once

// What a visit record's signature covers besides the record's own row: its
// lines, the visit notes and clinical entries that name the record and are
// not removed (the record's lines as domain/entities/signed_content.h
// declares them). Each line counts by its table, its id and every column a
// reader of it sees; a desk names the lines its page showed, and the server,
// holding the rule whatever sent the signing, works out the same from the
// rows it holds and refuses a signing whose lines are not those. Both read
// rows in their wire form with their authors (a stored row's upload and
// author, or the server's stored copy), so one function serves both and
// their digests agree.

#include "core/utils/json.h"
#include "domain/entities/visit_record.h"

#include <vector>

namespace qiv {

inline constexpr const char* kVisitNoteLines = "visit_notes";
inline constexpr const char* kEntryLines = "clinical_entries";

// The lines among `notes` (visit_notes rows) and `entries` (clinical_entries
// rows), all of one record: removed rows are left out, the rest are counted
// and digested in an order of their own (the order given does not count).
// One spelling of each value counts, whatever wrote it: a missing column,
// null, the empty text, zero, false and an empty list are one; an instant is
// its second; a JSON list or object is read as its value.
SignedLines signedLinesOf(const std::vector<Json>& notes, const std::vector<Json>& entries);

}  // namespace qiv
