#pragma once

// The logic under the permission editors of the staff screens: capabilities
// in display order, and for every cell of a role's column or row of a
// member's exceptions what holds now, where it comes from, whether it may be
// changed and why not. Every value comes from resolvePermission, the rule
// the real checks use.

#include "domain/access/permission_catalog.h"

#include <QList>
#include <exception>
#include <optional>
#include <utility>

namespace qiv {

// A member's personal value: granted (stored true) or blocked (stored false).
enum class PermissionOverride { grant, deny };

// Why a row or cell cannot be edited.
enum class PermissionLock {
  ownership,  // only the owner ever holds it
  labSeat,    // the lab role's rights are fixed
  ownerFlag,  // the owner's rights follow ownership and role, not exceptions
  inactive,   // only an active member is given or refused rights
};

template <>
struct EnumCodes<PermissionOverride> {
  using E = PermissionOverride;
  static constexpr std::string_view type = "PermissionOverride";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(grant, "grant"), QIV_CODE(deny, "deny")};
};
template <>
struct EnumCodes<PermissionLock> {
  using E = PermissionLock;
  static constexpr std::string_view type = "PermissionLock";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(ownership, "ownership"), QIV_CODE(labSeat, "labSeat"),
                                             QIV_CODE(ownerFlag, "ownerFlag"), QIV_CODE(inactive, "inactive")};
};

// What a permission write came to: no error when it went through, else the
// failure (a refusal of the server, or a state holder's own refusal).
struct PermissionWriteResult {
  std::exception_ptr error;
  bool ok() const { return !error; }
};

// Whether nothing enforces the capability yet (changing it then records a
// decision only). Every capability of the catalog is enforced.
bool permissionIsAdvisory(Capability capability);

struct RolePermissionCell {
  Capability capability;
  UserRole role;
  bool builtInDefault = false;         // false for an owner-only capability
  std::optional<bool> clinicSetting;   // none: the clinic keeps the built-in default
  std::optional<PermissionLock> lock;  // ownership or labSeat

  bool advisory() const { return permissionIsAdvisory(capability); }
  friend bool operator==(const RolePermissionCell&, const RolePermissionCell&) = default;
};

struct MemberPermissionRow {
  Capability capability;
  bool effective = false;   // the member can use it now
  bool roleAllows = false;  // what the member's role gives
  bool roleIsClinicSetting = false;
  std::optional<PermissionOverride> personal;
  std::optional<PermissionLock> lock;
  bool needsProvider = false;         // the role gives it, but only to providers
  bool onlyAssistedPatients = false;  // holds for the assisted dentists' patients only
  bool comesWithOwnership = false;

  bool advisory() const { return permissionIsAdvisory(capability); }
  friend bool operator==(const MemberPermissionRow&, const MemberPermissionRow&) = default;
};

// The editing member as the permission controls see them.
struct PermissionHolder {
  UserRole role = UserRole::none;
  bool isOwner = false;
  bool isProvider = false;
  CapabilityMap personal;

  // The rule with the holder's values, the scope admitted, and the role's clinic settings.
  bool holds(Capability capability, const std::optional<CapabilityMap>& roleMatrix) const;
};

// The groups in display order, each with its capabilities in catalog order; empty groups left out.
QList<std::pair<PermissionGroup, QList<Capability>>> permissionGroupsInOrder();
// Every capability in the order of permissionGroupsInOrder.
QList<Capability> capabilitiesInDisplayOrder();

RolePermissionCell rolePermissionCell(Capability capability, const std::optional<CapabilityMap>& roleMatrix,
                                      UserRole role);
QList<RolePermissionCell> rolePermissionCells(const std::optional<CapabilityMap>& roleMatrix, UserRole role);

// `scopedAssistant`: an assistant linked to particular dentists; `roleMatrix`:
// the clinic's settings for the member's role.
MemberPermissionRow memberPermissionRow(Capability capability, bool isOwner, bool isProvider, bool scopedAssistant,
                                        const CapabilityMap& personal, UserRole role,
                                        const std::optional<CapabilityMap>& roleMatrix, MemberStatus status);
QList<MemberPermissionRow> memberPermissionRows(bool isOwner, bool isProvider, bool scopedAssistant,
                                                const CapabilityMap& personal, UserRole role,
                                                const std::optional<CapabilityMap>& roleMatrix, MemberStatus status);

// A copy of the matrix (empty when absent) with the capability set, or
// removed (back to the built-in default) when `value` is none.
CapabilityMap matrixWithCell(const std::optional<CapabilityMap>& roleMatrix, Capability capability,
                             std::optional<bool> value);
// Whether setting the cell would take the capability from the editing member.
bool roleCellTakesFrom(const PermissionHolder& holder, Capability capability,
                       const std::optional<CapabilityMap>& roleMatrix, UserRole role, std::optional<bool> value);
// What the editing member would lose if the role's clinic settings were cleared.
QList<Capability> roleResetTakesFrom(const PermissionHolder& holder, const std::optional<CapabilityMap>& roleMatrix,
                                     UserRole role);

}  // namespace qiv
