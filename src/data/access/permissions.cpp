/*
 * Turns the session into a value copy of the member's rights and answers every capability question
 * from that copy. `Permissions` makes a fresh copy at each call, and `WriteCheck` keeps one from
 * the moment a write is asked for, so it needs no session inside the database unit. Its checks go
 * from the capability to the scope and read the patient's appointments only when the rights leave
 * the answer open.
 */
#include "data/access/permissions.h"

#include "core/utils/app_logger.h"
#include "data/access/doctor_scope.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "domain/charting/chart_rights.h"

namespace qiv {

MemberRights MemberRights::of(const ClinicSession& session) {
  MemberRights r;
  r.clinicId_ = session.clinicId;
  r.role_ = session.role;
  r.status_ = session.status;
  r.isOwner_ = session.isOwner;
  r.isProvider_ = session.isProvider;
  r.personal_ = session.capabilities;
  r.roleMatrix_ = session.roleMatrix;
  r.scopeKnown_ = session.scopeKnown;
  r.hasDoctorLinks_ = session.hasDoctorLinks;
  r.assignedDoctorIds_ = session.assignedDoctorIds;
  return r;
}

bool MemberRights::can(Capability capability, const CanOptions& options) const {
  if (!ClinicSession::isRealClinic(clinicId_)) return false;
  // A status this build does not know reads as invited, so only an active
  // membership may pass.
  if (status_ != MemberStatus::active) return false;
  // Ignoring the scope only sets this one input to true; ownership, role and personal exceptions
  // are still weighed below.
  const bool scope = options.ignoreScope || scopeAllows(options.providerId);
  return resolvePermission(capability, isOwner_, isProvider_, personal_, role_, scope, roleMatrix_);
}

bool MemberRights::scopeAllows(const std::optional<QString>& providerId) const {
  return doctorScopeAdmits(scopeKnown_, hasDoctorLinks_, assignedDoctorIds_, providerId);
}

bool MemberRights::limitedAssistant() const { return role_ == UserRole::assistant && !scopeAllows(std::nullopt); }

bool MemberRights::narrowedByDoctorScope(Capability capability) const {
  return !can(capability) && can(capability, {.ignoreScope = true});
}

// The capability is tested without its scope first, so that a missing right is reported as
// `notHeld` and not as a scope refusal. For an assistant assigned to "d1" alone, a patient with
// appointments at "d1" and "d2" passes, and one with appointments only at "d2" ends in
// `outsideScope`.
void WriteCheck::require(Connection& c, Capability capability, const QString& patientId) const {
  if (!rights_.can(capability, {.ignoreScope = true})) throw AccessRefused(capability, AccessRefusal::notHeld);
  if (rights_.can(capability)) return;
  if (patientId.isEmpty()) throw AccessRefused(capability, AccessRefusal::outsideScope);
  // Until the scope arrives no patient can be placed inside or outside it.
  if (!rights_.scopeKnown()) {
    AppLogger::warning(QStringLiteral("DoctorScope"), QStringLiteral("scope check failed: the scope is not known yet"));
    throw AccessRefused(capability, AccessRefusal::scopeUndecided);
  }
  bool inside = false;
  try {
    inside = patientInDoctorScope(c, rights_, capability, patientId);
  } catch (const std::exception& e) {
    AppLogger::warning(QStringLiteral("DoctorScope"), QStringLiteral("scope check failed: ") + errorLogText(e));
    throw AccessRefused(capability, AccessRefusal::scopeUndecided);
  }
  // Thrown outside the try, so that this verdict is not caught and reported as a failed read.
  if (!inside) throw AccessRefused(capability, AccessRefusal::outsideScope);
}

// `require` returns early for a capability that is not scoped, so the patient's place is tested
// again here. This test asks `scopeAllows` and not `can`, which would admit every provider for
// such a capability.
void WriteCheck::requireWithinDoctorScope(Connection& c, Capability capability, const QString& patientId) const {
  require(c, capability, patientId);
  if (patientId.isEmpty() || !rights_.limitedAssistant()) return;
  // An unread scope also counts as limited. Without this step no provider would be admitted, and
  // the write would end in the final `outsideScope` instead of the retryable refusal.
  if (!rights_.scopeKnown()) {
    AppLogger::warning(QStringLiteral("DoctorScope"), QStringLiteral("scope check failed: the scope is not known yet"));
    throw AccessRefused(capability, AccessRefusal::scopeUndecided);
  }
  bool inside = false;
  try {
    inside = doctorScopeIncludes([this](const std::optional<QString>& id) { return rights_.scopeAllows(id); },
                                 patientAppointmentProviders(c, rights_.clinicId(), patientId));
  } catch (const std::exception& e) {
    AppLogger::warning(QStringLiteral("DoctorScope"), QStringLiteral("scope check failed: ") + errorLogText(e));
    throw AccessRefused(capability, AccessRefusal::scopeUndecided);
  }
  if (!inside) throw AccessRefused(capability, AccessRefusal::outsideScope);
}

void WriteCheck::requireChartPatient(Connection& c, const QString& patientId) const {
  // For an empty patient `require` would answer `outsideScope`, a verdict on a patient nobody has
  // named yet.
  if (patientId.isEmpty() && rights_.narrowedByDoctorScope(Capability::clinicalChartWrite)) throw scopeUndecided();
  require(c, Capability::clinicalChartWrite, patientId);
}

bool memberHoldsNamed(const ClinicMember& member, const QString& capability) {
  const auto c = capabilityFromName(capability);
  return c && memberHolds(member, *c);
}

Permissions::Permissions(ClinicSession& session, QObject* parent) : QObject(parent), session_(session) {
  connect(&session_, &ClinicSession::revisionChanged, this, &Permissions::revisionChanged);
}

bool Permissions::can(Capability capability, const CanOptions& options) const {
  return rights().can(capability, options);
}

bool Permissions::narrowedByDoctorScope(Capability capability) const {
  return rights().narrowedByDoctorScope(capability);
}

// Two calls may see different states of the session, so a decision made of several questions
// should ask them all of one copy.
MemberRights Permissions::rights() const { return MemberRights::of(session_); }

int Permissions::revision() const { return session_.revision(); }

}  // namespace qiv
