/*
 * Decides whether a member holds a right, using constant tables and one layered rule. The catalog
 * gives each capability its group and restrictions, and the role arrays give the built-in
 * defaults. resolvePermission starts from those, then applies the clinic's settings, the owner
 * flag, the provider flag and personal exceptions in a fixed order, so moving a step changes who
 * holds what. memberHolds runs the same rule for a stored member, and doctorScopeAdmits gives an
 * answer a caller can pass as scopeAllows. No mutable state is kept.
 */
#include "domain/access/permission_catalog.h"

#include <array>

namespace qiv {

namespace {

using C = Capability;
using G = PermissionGroup;

// Catalog order, not declaration order.
constexpr std::array<PermissionSpec, 21> kCatalog{{
    {C::transferOwnership, G::money, true, false, false},
    {C::accountDelete, G::money, true, false, false},
    {C::deviceManage, G::money, true, false, false},
    {C::userManagement, G::people, false, false, false},
    {C::clinicSettingsWrite, G::people, false, false, false},
    {C::auditRead, G::reports, false, false, false},
    {C::reportsAll, G::reports, false, false, false},
    {C::reportsOwn, G::reports, false, false, false},
    {C::patientRecordsWrite, G::patients, false, false, false},
    {C::clinicalChartRead, G::clinical, false, false, false},
    {C::clinicalChartWrite, G::clinical, false, false, true},
    {C::rxSign, G::clinical, false, true, false},
    {C::visitSign, G::clinical, false, true, false},
    {C::imagingRead, G::imaging, false, false, false},
    {C::imagingWrite, G::imaging, false, false, true},
    {C::imagingDelete, G::imaging, false, false, false},
    {C::schedulingWrite, G::scheduling, false, false, false},
    {C::labWork, G::lab, false, false, false},
    {C::clinicAccess, G::patients, false, false, false},
    {C::interviewRun, G::patients, false, false, false},
    {C::contactPatients, G::patients, false, false, false},
}};

// What every working role of the clinic floor holds.
constexpr std::array kFloor{C::clinicAccess, C::patientRecordsWrite, C::imagingRead, C::schedulingWrite,
                            C::interviewRun, C::contactPatients,     C::labWork};
// Shared by owner and manager. It reads charts but neither writes nor signs them.
constexpr std::array kAdmin{C::userManagement, C::clinicSettingsWrite, C::auditRead,
                            C::reportsAll,     C::reportsOwn,          C::clinicalChartRead};
constexpr std::array kDentist{C::reportsOwn, C::clinicalChartRead, C::clinicalChartWrite, C::rxSign,
                              C::visitSign,  C::imagingWrite,      C::imagingDelete};
constexpr std::array kAssistant{C::clinicalChartRead, C::clinicalChartWrite, C::imagingWrite};
// Leaves out clinicalChartRead and most of kFloor, so the clinic's role settings can still
// withdraw those from an owner.
constexpr std::array kOwnerStanding{C::transferOwnership, C::accountDelete,       C::deviceManage,
                                    C::userManagement,    C::clinicSettingsWrite, C::auditRead,
                                    C::reportsAll,        C::reportsOwn,          C::clinicAccess};

// kDentist without reportsOwn and clinicalChartRead, which the owner's role already has through
// kAdmin.
constexpr std::array kTreatingOwner{C::clinicalChartWrite, C::rxSign, C::visitSign, C::imagingWrite, C::imagingDelete};

template <typename List>
bool in(const List& list, Capability c) {
  for (Capability x : list)
    if (x == c) return true;
  return false;
}

}  // namespace

std::span<const PermissionSpec> PermissionCatalog::all() { return kCatalog; }

// The reference points into the constant table and stays valid. A new enumerator needs a row in
// kCatalog first, because a capability without one reaches undefined behaviour here.
const PermissionSpec& PermissionCatalog::of(Capability capability) {
  for (const PermissionSpec& spec : kCatalog)
    if (spec.capability == capability) return spec;
  // Every declared capability has an entry (checked by the tests).
  Q_UNREACHABLE();
}

QMap<PermissionGroup, QList<Capability>> PermissionCatalog::byGroup() {
  QMap<PermissionGroup, QList<Capability>> groups;
  // The map sorts groups by enum order, while each list keeps catalog order: clinicAccess joins
  // patientRecordsWrite under patients although their rows lie apart.
  for (const PermissionSpec& spec : kCatalog) groups[spec.group].append(spec.capability);
  return groups;
}

bool PermissionCatalog::roleDefault(UserRole role, Capability c) {
  switch (role) {
    case UserRole::owner:
    case UserRole::manager: return in(kFloor, c) || in(kAdmin, c);
    case UserRole::dentist: return in(kFloor, c) || in(kDentist, c);
    case UserRole::assistant: return in(kFloor, c) || in(kAssistant, c);
    case UserRole::receptionist: return in(kFloor, c);
    case UserRole::lab: return c == C::labWork;
    case UserRole::none: return false;
  }
  return false;
}

bool PermissionCatalog::ownerStanding(Capability c) { return in(kOwnerStanding, c); }

std::span<const Capability> PermissionCatalog::treatingOwnerGrants() { return kTreatingOwner; }

bool resolvePermission(Capability capability, bool isOwner, bool isProvider, const CapabilityMap& personal,
                       UserRole role, bool scopeAllows, const std::optional<CapabilityMap>& roleMatrix) {
  // A role this build does not know grants nothing, whatever else is set.
  if (role == UserRole::none) return false;
  // Returning here keeps a lab member's owner flag, personal grants and clinic settings from
  // adding anything.
  if (role == UserRole::lab) return PermissionCatalog::roleDefault(role, capability);
  const PermissionSpec& spec = PermissionCatalog::of(capability);
  // Decided before personal entries and the role matrix are read, so neither can grant or withdraw
  // these rights.
  if (spec.ownerOnly) return isOwner;

  // Nothing personal takes a right from the owner; a personal grant gives
  // her what her role does not (the owner who also treats patients).
  const QString name = capabilityName(capability);
  // Three states: granted, withdrawn, or no exception. With {"rxSign": false} a dentist gets a
  // withdrawal, while for an owner the entry counts as absent and the later steps decide.
  const std::optional<bool> exception = personal.contains(name) && (!isOwner || personal.value(name))
                                            ? std::optional(personal.value(name))
                                            : std::nullopt;
  // True only for a stored withdrawal; testing !exception instead would also refuse everyone who
  // has no exception.
  if (exception == false) return false;

  // A matrix may be partial: a name it lacks falls back to the built-in default.
  bool base = roleMatrix && roleMatrix->contains(name) ? roleMatrix->value(name)
                                                       : PermissionCatalog::roleDefault(role, capability);
  // Runs after the matrix, so a clinic setting of false cannot strip these rights from an owner.
  if (isOwner && PermissionCatalog::ownerStanding(capability)) base = true;
  // Must come before the personal grant is applied: a non-provider with a personal rxSign loses
  // the base here and gets it back below.
  if (base && spec.providerOnly && !isProvider) base = false;
  // A personal grant also lifts the provider requirement.
  if (!base && exception == true) base = true;
  // Comes last so the scope limits personal grants too: an assistant granted imagingWrite is still
  // refused when scopeAllows is false.
  if (base && spec.assistantScoped && role == UserRole::assistant) return scopeAllows;
  return base;
}

bool memberHolds(const ClinicMember& member, Capability capability) {
  if (member.status != MemberStatus::active) return false;
  // With the scope passed as true, an assistant gets true for imagingWrite whichever patient is
  // concerned.
  return resolvePermission(capability, member.isOwner, member.isProvider, member.grantedCapabilities, member.role,
                           true);
}

bool doctorScopeAdmits(bool scopeKnown, bool hasDoctorLinks, const QStringList& assignedDoctorIds,
                       const std::optional<QString>& providerId) {
  if (!scopeKnown) return false;
  // Links with an empty assigned list do not pass here, and then no provider id can match.
  if (!hasDoctorLinks && assignedDoctorIds.isEmpty()) return true;
  if (!providerId) return false;
  // Only the provider id is trimmed, so " d1 " matches a stored "d1"; the assigned ids are
  // compared exactly as stored.
  const QString id = providerId->trimmed();
  return !id.isEmpty() && assignedDoctorIds.contains(id);
}

}  // namespace qiv
