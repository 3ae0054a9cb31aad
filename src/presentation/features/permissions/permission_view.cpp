/*
 * Lays a clinic's stored role settings over the catalog's defaults to build the cells and rows of
 * the permission editors, and works out what an edit would cost the member making it. The order is
 * decided in permissionGroupsInOrder, and the lists of cells, rows and losses all walk its
 * flattened form. A member row starts from the role cell of the same capability, then adds the
 * personal value and the answer of resolvePermission. No state is kept and nothing is written: a
 * changed matrix comes back as a new map.
 */
#include "presentation/features/permissions/permission_view.h"

namespace qiv {

namespace {

// Ownership is tested before the role, so an owner-only capability in the lab column reports
// ownership, not labSeat. The role none is locked as labSeat too.
std::optional<PermissionLock> roleLock(Capability capability, UserRole role) {
  if (PermissionCatalog::of(capability).ownerOnly) return PermissionLock::ownership;
  switch (role) {
    case UserRole::owner:
    case UserRole::manager:
    case UserRole::dentist:
    case UserRole::assistant:
    case UserRole::receptionist: return std::nullopt;
    case UserRole::lab:
    case UserRole::none: break;
  }
  return PermissionLock::labSeat;
}

}  // namespace

bool permissionIsAdvisory(Capability) { return false; }

bool PermissionHolder::holds(Capability capability, const std::optional<CapabilityMap>& roleMatrix) const {
  return resolvePermission(capability, isOwner, isProvider, personal, role, true, roleMatrix);
}

QList<std::pair<PermissionGroup, QList<Capability>>> permissionGroupsInOrder() {
  const QMap<PermissionGroup, QList<Capability>> groups = PermissionCatalog::byGroup();
  QList<std::pair<PermissionGroup, QList<Capability>>> ordered;
  // This list alone decides which groups appear: one missing from it would drop out of the rows,
  // the cells and the check in roleResetTakesFrom without any error.
  for (PermissionGroup group :
       {PermissionGroup::money, PermissionGroup::people, PermissionGroup::patients, PermissionGroup::clinical,
        PermissionGroup::imaging, PermissionGroup::scheduling, PermissionGroup::reports, PermissionGroup::lab}) {
    const QList<Capability> capabilities = groups.value(group);
    if (!capabilities.isEmpty()) ordered.append({group, capabilities});
  }
  return ordered;
}

QList<Capability> capabilitiesInDisplayOrder() {
  QList<Capability> all;
  for (const auto& [group, capabilities] : permissionGroupsInOrder()) all += capabilities;
  return all;
}

RolePermissionCell rolePermissionCell(Capability capability, const std::optional<CapabilityMap>& roleMatrix,
                                      UserRole role) {
  const bool ownerOnly = PermissionCatalog::of(capability).ownerOnly;
  RolePermissionCell cell{capability, role, false, std::nullopt, roleLock(capability, role)};
  cell.builtInDefault = !ownerOnly && PermissionCatalog::roleDefault(role, capability);
  const QString name = capabilityName(capability);
  // A setting stored under an owner-only capability is ignored. A stored false is still a setting:
  // it gives clinicSetting false, not none, and so overrides a built-in default of true.
  if (!ownerOnly && roleMatrix && roleMatrix->contains(name)) cell.clinicSetting = roleMatrix->value(name);
  return cell;
}

QList<RolePermissionCell> rolePermissionCells(const std::optional<CapabilityMap>& roleMatrix, UserRole role) {
  QList<RolePermissionCell> cells;
  for (Capability capability : capabilitiesInDisplayOrder())
    cells.append(rolePermissionCell(capability, roleMatrix, role));
  return cells;
}

MemberPermissionRow memberPermissionRow(Capability capability, bool isOwner, bool isProvider, bool scopedAssistant,
                                        const CapabilityMap& personal, UserRole role,
                                        const std::optional<CapabilityMap>& roleMatrix, MemberStatus status) {
  const PermissionSpec& spec = PermissionCatalog::of(capability);
  const QString name = capabilityName(capability);
  const bool lab = role == UserRole::lab;
  MemberPermissionRow row{};
  row.capability = capability;
  if (personal.contains(name))
    row.personal = personal.value(name) ? PermissionOverride::grant : PermissionOverride::deny;

  // The first match wins, so the order picks the reason shown: an inactive owner gets ownerFlag,
  // and a lab member gets labSeat even on an owner-only capability, where the role cell says
  // ownership.
  if (lab) row.lock = PermissionLock::labSeat;
  else if (spec.ownerOnly) row.lock = PermissionLock::ownership;
  else if (isOwner) row.lock = PermissionLock::ownerFlag;
  else if (status != MemberStatus::active) row.lock = PermissionLock::inactive;

  const RolePermissionCell cell = rolePermissionCell(capability, roleMatrix, role);
  // The lab role takes the catalog default and passes over any clinic setting. For other roles a
  // default of true with a stored false gives false.
  row.roleAllows = lab ? PermissionCatalog::roleDefault(UserRole::lab, capability)
                       : cell.clinicSetting.value_or(cell.builtInDefault);
  row.roleIsClinicSetting = cell.clinicSetting.has_value();
  row.effective = status == MemberStatus::active &&
                  resolvePermission(capability, isOwner, isProvider, personal, role, true, roleMatrix);
  // Set when the role allows a provider-only capability to a member who is no provider, unless a
  // personal deny refuses it already.
  row.needsProvider =
      spec.providerOnly && !isProvider && !lab && row.roleAllows && row.personal != PermissionOverride::deny;
  row.onlyAssistedPatients = spec.assistantScoped && scopedAssistant && !lab;
  row.comesWithOwnership = isOwner && !lab && (spec.ownerOnly || PermissionCatalog::ownerStanding(capability));
  return row;
}

QList<MemberPermissionRow> memberPermissionRows(bool isOwner, bool isProvider, bool scopedAssistant,
                                                const CapabilityMap& personal, UserRole role,
                                                const std::optional<CapabilityMap>& roleMatrix, MemberStatus status) {
  QList<MemberPermissionRow> rows;
  for (Capability capability : capabilitiesInDisplayOrder())
    rows.append(
        memberPermissionRow(capability, isOwner, isProvider, scopedAssistant, personal, role, roleMatrix, status));
  return rows;
}

CapabilityMap matrixWithCell(const std::optional<CapabilityMap>& roleMatrix, Capability capability,
                             std::optional<bool> value) {
  CapabilityMap next = roleMatrix.value_or(CapabilityMap());
  // False and none differ: false is stored as a refusal, while none drops the key. Removing the
  // last key leaves an empty map, not an absent one.
  if (value) next.insert(capabilityName(capability), *value);
  else next.remove(capabilityName(capability));
  return next;
}

bool roleCellTakesFrom(const PermissionHolder& holder, Capability capability,
                       const std::optional<CapabilityMap>& roleMatrix, UserRole role, std::optional<bool> value) {
  // Another role's column cannot cost the holder anything, nor can a capability not held now. What
  // remains is the same question asked again with the edited matrix.
  if (role != holder.role || !holder.holds(capability, roleMatrix)) return false;
  return !holder.holds(capability, matrixWithCell(roleMatrix, capability, value));
}

QList<Capability> roleResetTakesFrom(const PermissionHolder& holder, const std::optional<CapabilityMap>& roleMatrix,
                                     UserRole role) {
  QList<Capability> lost;
  if (role != holder.role) return lost;
  // Both tests use the same holder, so a capability is listed only when the clinic settings make
  // the difference. Passing none stands for the cleared matrix.
  for (Capability capability : capabilitiesInDisplayOrder())
    if (holder.holds(capability, roleMatrix) && !holder.holds(capability, std::nullopt)) lost.append(capability);
  return lost;
}

}  // namespace qiv
