#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

// The answer of creating an invitation.
struct MintedInvitation {
  QString code;  // empty when the answer had none
  std::optional<DateTime> expiresAt;

  friend bool operator==(const MintedInvitation&, const MintedInvitation&) = default;
};

// The clinic's staff roster and the assistants' doctor links, as sync brings
// them, and the member administration asked of the server. Every admin call
// fails with MemberAdminException; an accepted change comes back by sync.
class ClinicMemberRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("clinic_members");
  static inline const QString kLinksTable = QStringLiteral("member_doctor_links");

  virtual ~ClinicMemberRepository() = default;

  // ---- the roster on this device
  // Live members in order of the stored role text, each with its doctor links.
  virtual std::unique_ptr<ValueWatch<QList<ClinicMember>>> watchMembers() = 0;
  virtual QCoro::Task<QList<ClinicMember>> getMembers() = 0;
  virtual QCoro::Task<QList<MemberDoctorLink>> getLinks() = 0;

  // ---- member administration on the server
  virtual QCoro::Task<QList<PendingInvitation>> listPendingInvitations() = 0;
  virtual QCoro::Task<MintedInvitation> createInvitation(UserRole role, bool isProvider,
                                                         std::optional<QString> providerId,
                                                         std::optional<QString> doctorMemberId,
                                                         std::optional<QString> displayName,
                                                         std::optional<QString> contactPhone) = 0;
  // `value`: true allows, false blocks, none removes the member's exception.
  virtual QCoro::Task<> setCapability(QString memberId, QString capability, std::optional<bool> value) = 0;
  virtual QCoro::Task<> disableMember(QString memberId) = 0;
  virtual QCoro::Task<> activateMember(QString memberId) = 0;
  virtual QCoro::Task<> setRole(QString memberId, UserRole role) = 0;
  virtual QCoro::Task<> setProvider(QString memberId, bool isProvider) = 0;
  virtual QCoro::Task<> linkProvider(QString memberId, std::optional<QString> providerId) = 0;
  // The signed-in member treats patients (the owner, or a provider the
  // schedule does not name yet): answers the provider she is linked to.
  // `treats` false is the owner's answer that she does not: no provider flag.
  virtual QCoro::Task<std::optional<QString>> treatPatients(bool treats = true) = 0;
  virtual QCoro::Task<> setAssistantLinks(QString memberId, QStringList doctorMemberIds) = 0;
  // The caller's own password, checked again by the server.
  virtual QCoro::Task<> transferOwnership(QString memberId, QString password) = 0;
  // The member's new temporary password, shown once.
  virtual QCoro::Task<QString> resetMemberPassword(QString memberId) = 0;
  virtual QCoro::Task<> revokeInvitation(QString invitationId) = 0;
};

}  // namespace qiv
