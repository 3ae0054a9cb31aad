#pragma once

// A signature's picture belongs to the signing it was drawn for: a signed
// consent, a completed intake or clinic form and a signed script keep the
// picture their signing gave them. A consent's or form's link is filled in
// once, after its upload, by the session whose write signed the row, with
// the address this server answered for an object of the clinic that session
// uploaded and no other row names; it is never replaced or taken away. A row
// that is not signed takes no picture (a signing refused elsewhere would
// leave its own behind).

#include "core/utils/json.h"
#include "local_backend/backend_standin.h"

#include <QString>
#include <optional>

namespace qiv::local_backend {

struct StandInCaller;

// Throws the refusal of a write by `caller` that turns `existing` into
// `merged` against that rule: a StandInRefusal, 403 "42501" for a member
// other than the signing's, 400 "23514" for any other picture. A write that
// signs the row notes its session as the signing's. A removal is judged by
// the rules of signed rows themselves.
void checkSignaturePicture(BackendStandIn::Impl& d, const StandInCaller& caller, const QString& table,
                           const std::optional<Json>& existing, const Json& merged);

}  // namespace qiv::local_backend
