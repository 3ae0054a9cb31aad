#pragma once

// A removal, or its undo, is made over the record as its page showed it: its
// status (a draft, signed, completed, filed) and whether it stood. The change
// names both as its bases, beside the columns it changes, so that the server
// refuses a removal over a record another desk signed, completed or filed
// since, and its desk takes the record back and tells its member.

#include "core/utils/json.h"

namespace qiv {

// `payload` (a change naming its "changed_columns") with "changed_from"
// holding the "status" and "deleted" `shown` (the same row's wire form as
// its page showed it) holds. A base the payload carries already stays; a new
// row, sent whole, is left as it is.
Json withStateBases(Json payload, const Json& shown);

}  // namespace qiv
