/*
 * Fixes the vocabulary for an audit row: who acted, what was done and in which tone it is shown.
 * Each enum is tied to its text codes by an `EnumCodes` specialization that stands beside it, so
 * an enumerator and its table row have to be added together. `AuditActor` joins the kind of party
 * with an optional name and role, from which the wording functions choose what to display.
 */
#pragma once

#include "core/utils/code_enum.h"
#include "domain/entities/clinic_member.h"

#include <QString>
#include <optional>

namespace qiv {

enum class AuditActorKind { member, support, unknown };
enum class AuditTone { create, edit, remove, export_, security };
// A new action also needs a row in the code table below and a case in `actionPair`
// (audit_wording.cpp); without that case its label is an empty text.
enum class AuditAction {
  roleChanged,
  accessTurnedOff,
  accessTurnedOn,
  providerFlagChanged,
  scheduleLinkChanged,
  permissionChanged,
  ownershipTransferred,
  ownershipWrongPassword,
  joinedTeam,
  passwordReset,
  doctorLinksChanged,
  rolePermissionChanged,
  invitationCreated,
  invitationWithdrawn,
  invitationWrongCode,
  deviceRemoved,
  deviceAllowed,
  deviceApproved,
  deviceRenamed,
  settingsChanged,
  dataExported,
  interviewDeleted,
  interviewRowDeleted,
  interviewsExported,
};

template <>
struct EnumCodes<AuditActorKind> {
  using E = AuditActorKind;
  static constexpr std::string_view type = "AuditActorKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(member, "member"), QIV_CODE(support, "support"),
                                             QIV_CODE(unknown, "unknown")};
  // A party with an unrecognised code is not passed off as a member or as support.
  static constexpr E fallback = E::unknown;
};
template <>
struct EnumCodes<AuditTone> {
  using E = AuditTone;
  static constexpr std::string_view type = "AuditTone";
  // The code text is "export"; the enumerator has its underscore only because `export` is a C++
  // keyword.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(create, "create"), QIV_CODE(edit, "edit"),
                                             QIV_CODE(remove, "remove"), QIV_CODE_NAMED(export_, "export", "export"),
                                             QIV_CODE(security, "security")};
  // `auditTone` gives this same neutral tone to an entry whose operation is unknown.
  static constexpr E fallback = E::edit;
};
template <>
struct EnumCodes<AuditAction> {
  using E = AuditAction;
  static constexpr std::string_view type = "AuditAction";
  // Unlike the two tables above, this one names no fallback. The strings are separate from the
  // enumerator names, so renaming an enumerator leaves its code alone as long as the string is
  // kept.
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(roleChanged, "roleChanged"),
      QIV_CODE(accessTurnedOff, "accessTurnedOff"),
      QIV_CODE(accessTurnedOn, "accessTurnedOn"),
      QIV_CODE(providerFlagChanged, "providerFlagChanged"),
      QIV_CODE(scheduleLinkChanged, "scheduleLinkChanged"),
      QIV_CODE(permissionChanged, "permissionChanged"),
      QIV_CODE(ownershipTransferred, "ownershipTransferred"),
      QIV_CODE(ownershipWrongPassword, "ownershipWrongPassword"),
      QIV_CODE(joinedTeam, "joinedTeam"),
      QIV_CODE(passwordReset, "passwordReset"),
      QIV_CODE(doctorLinksChanged, "doctorLinksChanged"),
      QIV_CODE(rolePermissionChanged, "rolePermissionChanged"),
      QIV_CODE(invitationCreated, "invitationCreated"),
      QIV_CODE(invitationWithdrawn, "invitationWithdrawn"),
      QIV_CODE(invitationWrongCode, "invitationWrongCode"),
      QIV_CODE(deviceRemoved, "deviceRemoved"),
      QIV_CODE(deviceAllowed, "deviceAllowed"),
      QIV_CODE(deviceApproved, "deviceApproved"),
      QIV_CODE(deviceRenamed, "deviceRenamed"),
      QIV_CODE(settingsChanged, "settingsChanged"),
      QIV_CODE(dataExported, "dataExported"),
      QIV_CODE(interviewDeleted, "interviewDeleted"),
      QIV_CODE(interviewRowDeleted, "interviewRowDeleted"),
      QIV_CODE(interviewsExported, "interviewsExported"),
  };
};

// The party behind an audit row.
struct AuditActor {
  // The default makes an actor that nobody filled in equal to `unknown()`.
  AuditActorKind kind = AuditActorKind::unknown;
  // Name and role may both be absent. `auditPartyName` tries the name, then the role, then the
  // kind, and treats a blank name as absent.
  std::optional<QString> name;
  std::optional<UserRole> role;

  static AuditActor unknown() { return {}; }
  // The name stays empty because the wording supplies it in the language of the page.
  static AuditActor support() { return {AuditActorKind::support, std::nullopt, std::nullopt}; }

  friend bool operator==(const AuditActor&, const AuditActor&) = default;
};

}  // namespace qiv
