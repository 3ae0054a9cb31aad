#pragma once

// A removal made over a record as its page showed it is judged by that
// showing before its writer's role is judged against what the record has
// become since.

#include "local_backend/standin_impl.h"

#include <optional>

namespace qiv::local_backend {

// Before the write rules (checkWrite): a removal whose bases name a status
// the stored record has moved on from (signed, completed or filed since) is
// refused as checkRemovalOverItsBase refuses it (409 "PT409"), for any member
// who may write rows of the table. The role's want of a right over the
// record's new state (a 403) would tell her desk a right was taken from her,
// while another desk only moved the record on: refused for what happened, her
// desk takes the record back and tells her. A removal over the state its page
// showed is left to the write rules.
void checkShownStateFirst(BackendStandIn::Impl& impl, const StandInCaller& caller, const QString& table,
                          const std::optional<Json>& existing, const Json& merged, const Json& bases);

}  // namespace qiv::local_backend
