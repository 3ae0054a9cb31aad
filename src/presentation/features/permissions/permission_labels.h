#pragma once

// The words of the permission model on the staff screens, each in the
// interface's language: role, group and capability names, what a capability
// covers, why a row cannot be changed, and what a failed write means.

#include "domain/access/permission_catalog.h"
#include "presentation/features/permissions/permission_view.h"

#include <QString>
#include <exception>
#include <optional>

namespace qiv {

QString roleLabel(UserRole role, bool fa);
QString permissionGroupLabel(PermissionGroup group, bool fa);
QString capabilityLabel(Capability capability, bool fa);
// One sentence on what the capability covers (under its label, and the grid's tooltip).
QString capabilityDescription(Capability capability, bool fa);
// None without a lock.
std::optional<QString> permissionLockReason(std::optional<PermissionLock> lock, bool fa);
// "Allowed" for true, "Not allowed" otherwise.
QString permissionAllowedLabel(std::optional<bool> value, bool fa);
// The sentence for any failure of a permission write.
QString permissionWriteErrorText(const std::exception_ptr& error, bool fa);
// "Only the clinic owner can change permissions. …", shown to everyone else.
QString ownerOnlyPermissionsText(bool fa);
QString permissionsLoadFailedText(bool fa);
QString permissionsRetryText(bool fa);
QString memberGoneText(bool fa);

}  // namespace qiv
