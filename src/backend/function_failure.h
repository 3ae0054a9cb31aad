#pragma once

// How a failed call of a server function went, sorted once for every client
// of the functions: an answer with an error status (and its details), no
// answer in time (the caller's limit or its cancel), no answer at all (the
// server unreachable), or anything else. Each client turns this into its
// own codes.

#include "core/utils/json.h"

#include <QString>
#include <exception>

namespace qiv {

struct FunctionFailure {
  enum class Kind { answered, timedOut, unreachable, other };
  Kind kind = Kind::other;
  // answered: the HTTP status and the answer's body, a text body that holds
  // a JSON object ("{...}") decoded (the text kept when it does not decode).
  int status = 0;
  Json details;

  // answered: the text form of the details' "error", trimmed; empty when
  // the details are no object or hold no error.
  QString code() const;
  // answered: the details as an object, or none.
  const Json* detailsObject() const { return details.is_object() ? &details : nullptr; }
};

// Never throws; any error is accepted.
FunctionFailure functionFailureOf(const std::exception_ptr& error);

// A function's body as a map: an object as it is, text whose trimmed form
// begins with "{" decoded within `maxDepth` (nothing when it is no object,
// or nests deeper, which the caller counts as a failure), anything else the
// empty map.
std::optional<Json> functionBodyMap(const Json& body, size_t maxDepth);

}  // namespace qiv
