#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/access/capability_map.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// `none` is no role at all: a code this build does not know, or none given.
// It grants nothing and is never written as a code.
enum class UserRole { owner, manager, dentist, assistant, receptionist, lab, none };
enum class MemberStatus { active, invited, paused, disabled };

template <>
struct EnumCodes<UserRole> {
  using E = UserRole;
  static constexpr std::string_view type = "UserRole";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(owner, "owner"),
                                             QIV_CODE(manager, "manager"),
                                             QIV_CODE(dentist, "dentist"),
                                             QIV_CODE(assistant, "assistant"),
                                             QIV_CODE(receptionist, "receptionist"),
                                             QIV_CODE(lab, "lab"),
                                             QIV_CODE(none, "")};
  static constexpr E fallback = E::none;
};
template <>
struct EnumCodes<MemberStatus> {
  using E = MemberStatus;
  static constexpr std::string_view type = "MemberStatus";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(active, "active"), QIV_CODE(invited, "invited"),
                                             QIV_CODE(paused, "paused"), QIV_CODE(disabled, "disabled")};
  static constexpr E fallback = E::invited;
};

// The only readers of stored role and status codes: lower-cased (not
// trimmed), with the older aliases "admin" and "lab_technician". Any other
// role, the empty text included, is no role (`none`), which grants nothing;
// any other status is an invited member, who is not active.
UserRole userRoleFromString(const QString& text);
MemberStatus memberStatusFromString(const QString& text);
QString userRoleLabel(UserRole role, bool fa);

struct ClinicMember {
  QString id;
  QString clinicId;
  QString userId;
  UserRole role = UserRole::none;
  bool isOwner = false;
  bool isProvider = false;
  std::optional<QString> providerId;
  MemberStatus status = MemberStatus::invited;
  std::optional<QString> displayName;
  std::optional<QString> contactPhone;
  // Member ids of the dentists whose patients this member may see; filled
  // from the doctor links, never a column. Empty: all patients.
  QList<QString> assignedDoctorMemberIds;
  CapabilityMap grantedCapabilities;

  bool isGeneral() const { return assignedDoctorMemberIds.isEmpty(); }

  // From a `clinic_members` row; the doctor links start empty.
  static ClinicMember fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const ClinicMember&, const ClinicMember&) = default;
};

struct ClinicRole {
  QString id;
  QString role;  // as stored, not parsed
  CapabilityMap capabilities;
  bool deleted = false;

  // `permissions_json` holds the matrix.
  static ClinicRole fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const ClinicRole&, const ClinicRole&) = default;
};

struct MemberDoctorLink {
  QString id;
  QString memberId;
  QString doctorMemberId;

  static MemberDoctorLink fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const MemberDoctorLink&, const MemberDoctorLink&) = default;
};

// The signed-in account as the app uses it.
struct User {
  QString id;
  std::optional<QString> displayName;
  std::optional<QString> email;
  bool mustChangePassword = false;

  // From the auth session's user and the account's `profiles` row: the
  // profile's name wins over the auth metadata's; the password flag counts
  // only when the profile holds a boolean.
  static User fromAuth(const QString& id, const std::optional<QString>& email, const Json& userMetadata,
                       const Json& profile);

  friend bool operator==(const User&, const User&) = default;
};

struct Provider {
  QString id;
  QString name;
  QString title;
  std::optional<quint32> colorValue;  // 0xAARRGGBB
  bool active = true;

  Provider deactivated() const { return {id, name, title, colorValue, false}; }
  // Name, then the title after a separator that suits its script.
  QString displayName() const;
  // By display name in collation order, then by id; negative when a comes first.
  static int compareByName(const Provider& a, const Provider& b);

  static Provider fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const Provider&, const Provider&) = default;
};

struct PendingInvitation {
  QString id;
  UserRole role = UserRole::receptionist;
  bool isProvider = false;
  std::optional<QString> displayName;
  std::optional<QString> contactPhone;
  std::optional<QString> providerId;
  std::optional<DateTime> expiresAt;

  // One object of the "invitations" list of the member service's pending list.
  static PendingInvitation fromJson(const Json& object);

  friend bool operator==(const PendingInvitation&, const PendingInvitation&) = default;
};

// Accounts that sign in with a username are registered with the auth service
// under this domain; it must match the addresses the backend gives them.
inline constexpr char kSyntheticEmailDomain[] = "@users.qivdesk.app";

// The name to show for the signed-in account: the username of a synthetic
// address, else the trimmed e-mail; nothing for an empty one.
std::optional<QString> signedInIdentity(const std::optional<QString>& email);

}  // namespace qiv
