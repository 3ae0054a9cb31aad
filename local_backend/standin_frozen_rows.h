#pragma once

// What a signing freezes beside its record, removals judged by the state
// they were made over, and lines under a record taken off.

#include "local_backend/standin_impl.h"

#include <optional>

namespace qiv::local_backend {

// From the write rules (checkWrite), on every verb:
// - the visit note a signing wrote (the note its signed visit record names by
//   `soap_note_id`) is frozen with the record: no write changes or takes it
//   off, as the record's own lines are not (400 "23514", and 403 for whoever
//   does not chart); a write that changes nothing (a lost answer sent again)
//   and the note's first write (the signing's own, behind its record) land;
// - a line (a visit note or clinical entry, a problem named from it) under a
//   visit record taken off, and a plan line under a plan taken off, is
//   refused (409 "PT409"): nobody sees it, and the record's undo would bring
//   it back with it unseen. Taking such a line off, or sending it again as
//   it stands, lands.
void checkFrozenAndOrphanedRows(BackendStandIn::Impl& impl, const StandInCaller& caller, const QString& table,
                                BackendStandIn::Impl::WriteKind kind, const std::optional<Json>& existing,
                                const Json& merged);

// From the write order (checkMadeOver): a removal whose bases name the
// record's status as its page showed it, over a record signed, completed or
// filed since (a consent, a clinic form, an intake, a claim past its draft, a
// completed plan line, a signed script or visit record), is refused (409
// "PT409"), so its desk takes the record back and tells its member. A
// removal without a base of the status (an older release) is judged by the
// record's own rules alone.
void checkRemovalOverItsBase(const QString& table, const std::optional<Json>& existing, const Json& merged,
                             const Json& bases);

}  // namespace qiv::local_backend
