#pragma once

// A signature's picture belongs to the signing it was drawn for: a signed
// consent, a completed intake or clinic form and a signed script keep the
// picture their signing gave them. Its link is filled in once, after its
// upload, and never replaced or taken away; a row that is not signed takes
// no picture (a signing refused elsewhere would leave its own behind).

#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv::local_backend {

// Throws the refusal (a StandInRefusal, 400 "23514") of a write that turns
// `existing` into `merged` against that rule; a removal is judged by the
// rules of signed rows themselves.
void checkSignaturePicture(const QString& table, const std::optional<Json>& existing, const Json& merged);

}  // namespace qiv::local_backend
