#pragma once

// The vocabulary of rights and the one rule that decides them.
//
//   resolvePermission(Capability::rxSign, member.isOwner, member.isProvider, member.grantedCapabilities,
//                     member.role, /*scopeAllows=*/true, roleMatrix);
//
// Screens and repositories do not call the rule themselves: they ask the
// signed-in member's `Permissions` (data/access), which feeds it from the
// session, and repositories check their writes with its `WriteCheck`.

#include "core/utils/code_enum.h"
#include "domain/access/capability_map.h"
#include "domain/entities/clinic_member.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <optional>
#include <span>

namespace qiv {

// Declaration order is fixed; the persisted form of a capability is its name
// (the keys of every override map).
enum class Capability {
  userManagement,
  transferOwnership,
  accountDelete,
  deviceManage,
  clinicSettingsWrite,
  auditRead,
  reportsAll,
  reportsOwn,
  clinicAccess,
  patientRecordsWrite,
  clinicalChartRead,
  clinicalChartWrite,
  rxSign,
  visitSign,
  imagingRead,
  imagingWrite,
  imagingDelete,
  schedulingWrite,
  interviewRun,
  contactPatients,
  labWork,
};

// Declaration order is the display order of the permission editors.
enum class PermissionGroup { money, people, patients, clinical, imaging, scheduling, reports, lab };

template <>
struct EnumCodes<Capability> {
  using E = Capability;
  static constexpr std::string_view type = "Capability";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(userManagement, "userManagement"),
      QIV_CODE(transferOwnership, "transferOwnership"),
      QIV_CODE(accountDelete, "accountDelete"),
      QIV_CODE(deviceManage, "deviceManage"),
      QIV_CODE(clinicSettingsWrite, "clinicSettingsWrite"),
      QIV_CODE(auditRead, "auditRead"),
      QIV_CODE(reportsAll, "reportsAll"),
      QIV_CODE(reportsOwn, "reportsOwn"),
      QIV_CODE(clinicAccess, "clinicAccess"),
      QIV_CODE(patientRecordsWrite, "patientRecordsWrite"),
      QIV_CODE(clinicalChartRead, "clinicalChartRead"),
      QIV_CODE(clinicalChartWrite, "clinicalChartWrite"),
      QIV_CODE(rxSign, "rxSign"),
      QIV_CODE(visitSign, "visitSign"),
      QIV_CODE(imagingRead, "imagingRead"),
      QIV_CODE(imagingWrite, "imagingWrite"),
      QIV_CODE(imagingDelete, "imagingDelete"),
      QIV_CODE(schedulingWrite, "schedulingWrite"),
      QIV_CODE(interviewRun, "interviewRun"),
      QIV_CODE(contactPatients, "contactPatients"),
      QIV_CODE(labWork, "labWork"),
  };
};

template <>
struct EnumCodes<PermissionGroup> {
  using E = PermissionGroup;
  static constexpr std::string_view type = "PermissionGroup";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(money, "money"),       QIV_CODE(people, "people"),   QIV_CODE(patients, "patients"),
      QIV_CODE(clinical, "clinical"), QIV_CODE(imaging, "imaging"), QIV_CODE(scheduling, "scheduling"),
      QIV_CODE(reports, "reports"),   QIV_CODE(lab, "lab"),
  };
};

// The capability's persisted name ("rxSign"), and back: nothing for a name
// this build does not know (such an override entry is ignored).
inline QString capabilityName(Capability capability) { return code(capability); }
inline std::optional<Capability> capabilityFromName(QStringView name) { return tryFromCode<Capability>(name); }

struct PermissionSpec {
  Capability capability;
  PermissionGroup group;
  // Only the clinic owner ever holds it; nothing grants it to anyone else.
  bool ownerOnly = false;
  // Role defaults and clinic settings grant it to providers only; a personal
  // grant still gives it.
  bool providerOnly = false;
  // For an assistant it holds only inside the assistant's doctor scope.
  bool assistantScoped = false;
};

// The fixed catalog, in catalog order (the order of capabilities inside a
// group everywhere).
class PermissionCatalog {
 public:
  static std::span<const PermissionSpec> all();
  static const PermissionSpec& of(Capability capability);
  // Every group that has capabilities, each with its capabilities in catalog order.
  static QMap<PermissionGroup, QList<Capability>> byGroup();
  // The built-in default of a role; no role (`none`) holds nothing.
  static bool roleDefault(UserRole role, Capability capability);
  // What a member with the owner flag holds whatever the role and clinic
  // settings say (a lab member excepted).
  static bool ownerStanding(Capability capability);
  // What an owner who treats patients is given as personal grants, since
  // the owner's role holds none of a dentist's clinical rights.
  static std::span<const Capability> treatingOwnerGrants();
};

// The one rule of rights: role defaults, the clinic's settings for the role
// (`roleMatrix`, absent: built-in defaults), personal exceptions, ownership,
// the provider flag and, for scoped capabilities of assistants, the doctor
// scope's answer. A lab member holds `labWork` only; no role holds nothing.
bool resolvePermission(Capability capability, bool isOwner, bool isProvider, const CapabilityMap& personal,
                       UserRole role, bool scopeAllows, const std::optional<CapabilityMap>& roleMatrix = std::nullopt);

// Whether a member's doctor scope admits a patient of `providerId`: a scope
// never read admits nobody, an unscoped member everybody, a scoped one only
// a provider id (trimmed) among the assigned dentists.
bool doctorScopeAdmits(bool scopeKnown, bool hasDoctorLinks, const QStringList& assignedDoctorIds,
                       const std::optional<QString>& providerId);

// Whether a clinic member holds the capability by built-in role defaults
// and personal exceptions, the doctor scope ignored. Only an active member
// holds anything.
bool memberHolds(const ClinicMember& member, Capability capability);

}  // namespace qiv
