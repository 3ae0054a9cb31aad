/*
 * Decides whether a member may write films by asking the cheapest question first and stopping at
 * the first refusal. An empty answer means the write may go ahead; otherwise the value says why
 * not.
 */
#include "data/imaging/film_write_check.h"

#include "core/utils/app_logger.h"
#include "data/access/doctor_scope.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"

namespace qiv {

FilmWriteCheck::FilmWriteCheck(Permissions& permissions, Database* db) : permissions_(permissions), db_(db) {}

// The scope is left out of the question on purpose, as no patient is known yet; an empty answer
// here does not settle a given patient.
std::optional<FilmWriteRefused> FilmWriteCheck::blocker() const {
  if (!permissions_.can(Capability::imagingWrite, {.ignoreScope = true}))
    return FilmWriteRefused(FilmWriteRefusal::noPermission);
  return std::nullopt;
}

QCoro::Task<std::optional<FilmWriteRefused>> FilmWriteCheck::blockerForPatient(QString patientId) const {
  if (auto refused = blocker()) co_return refused;
  // Comes before the scope questions, so without a store even a member with no narrowing is
  // refused.
  if (!db_) {
    AppLogger::warning(kTag, QStringLiteral("scope check failed: no local store"));
    co_return FilmWriteRefused(FilmWriteRefusal::unchecked);
  }
  const MemberRights rights = permissions_.rights();
  // A member whose right is not narrowed passes here without a database read.
  if (!rights.narrowedByDoctorScope(Capability::imagingWrite)) co_return std::nullopt;
  // Until the member's scope arrives no patient lies inside or outside it.
  if (!rights.scopeKnown()) {
    AppLogger::warning(kTag, QStringLiteral("scope check failed: the scope is not known yet"));
    co_return FilmWriteRefused(FilmWriteRefusal::unchecked);
  }
  bool inside = false;
  try {
    inside = co_await filmScopeIncludes(*db_, permissions_, permissions_.session().clinicId, patientId);
  } catch (const std::exception& e) {
    // A question that was not answered lets nothing through.
    AppLogger::warning(kTag, QStringLiteral("scope check failed: ") + errorLogText(e));
    co_return FilmWriteRefused(FilmWriteRefusal::unchecked);
  }
  // The scope was read and the patient lies outside it, unlike the unchecked refusals above, where
  // no answer was reached.
  if (!inside) co_return FilmWriteRefused(FilmWriteRefusal::outOfScope);
  co_return std::nullopt;
}

QCoro::Task<bool> filmScopeIncludes(Database& db, const Permissions& permissions, QString clinicId, QString patientId) {
  co_return co_await patientInDoctorScope(db, permissions, Capability::imagingWrite, patientId, {.clinicId = clinicId});
}

}  // namespace qiv
