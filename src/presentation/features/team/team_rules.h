#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinic_member.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

struct DeviceRecord;

// Who is looking at the team page, as the rules see them: a snapshot that
// does not follow later changes of the session.
struct TeamViewer {
  QString userId;
  bool isOwner = false;
  bool canTransferOwnership = false;

  // An empty user id is nobody's.
  bool isSelf(const ClinicMember& member) const { return !userId.isEmpty() && userId == member.userId; }
  bool operator==(const TeamViewer&) const = default;
};

// The member menu's actions, in menu order.
enum class TeamAction {
  editRole,
  // The owner's own step into treating patients: a provider on the schedule
  // with a dentist's clinical rights.
  treatPatients,
  toggleProvider,
  linkProvider,
  freeProvider,
  linkDoctors,
  permissions,
  myPermissions,
  resetPassword,
  transferOwnership,
  activate,
  disable
};

// Why an assistant's link to a doctor cannot stay.
enum class DoctorLinkProblem { gone, disabled, notOnSchedule };

using ProviderNames = QHash<QString, QString>;

// ---- order, choices and links

// The roster in the order the page shows it: the owner, active members by
// role, then invited, paused and disabled ones; by name, then by id.
QList<ClinicMember> rosterOrder(QList<ClinicMember> members, const ProviderNames& providerNames);
// An active provider linked to a schedule provider.
bool isLinkableDoctor(const ClinicMember& member);
QList<ClinicMember> linkableDoctors(const QList<ClinicMember>& members,
                                    const std::optional<QString>& exceptMemberId = std::nullopt);
bool inviteExpired(const PendingInvitation& invitation, const DateTime& now);
// The first open, unexpired invitation that holds the provider.
std::optional<PendingInvitation> providerHeldByInvite(const QList<PendingInvitation>& invitations,
                                                      const QString& providerId, const DateTime& now = DateTime::now());
// The first active or disabled member linked to the provider.
std::optional<ClinicMember> providerTakenBy(const QList<ClinicMember>& members, const QString& providerId,
                                            const std::optional<QString>& exceptMemberId = std::nullopt);
// Active providers first, then by name, then by id.
QList<Provider> providerChoices(QList<Provider> providers);
QList<UserRole> assignableRoles(const TeamViewer& viewer);
std::optional<DoctorLinkProblem> doctorLinkProblem(const QString& doctorMemberId, const QList<ClinicMember>& members);
// The selected doctors that can still be linked, in the selection's order.
QStringList linksToSave(const QStringList& selected, const QList<ClinicMember>& members, const QString& memberId);
// Saving would make an assistant limited to some doctors a general one.
bool linksSaveWidens(const ClinicMember& member, const QStringList& links);

// ---- labels

QString inviteLabel(const PendingInvitation& invitation, bool fa);
QString memberLabel(const ClinicMember& member, const ProviderNames& providerNames, bool fa);
// The provider's display name, marked when inactive.
QString providerLabel(const Provider& provider, bool fa);
QString teamActionLabel(TeamAction action, const ClinicMember& member, bool fa);
QString roleHint(UserRole role, bool fa);
std::optional<QString> roleBlockedReason(UserRole role, const ClinicMember& member, bool fa);
QString doctorLinkProblemLabel(std::optional<DoctorLinkProblem> problem, bool fa);

// ---- refusals of the team calls

QString teamErrorMessage(const QString& code, bool fa);
QString inviteCreateErrorMessage(const QString& code, bool fa);
// Revoking: a used invitation has its own sentence.
QString inviteErrorMessage(const QString& code, bool fa);
// Any other failure of a team action.
QString teamGenericFailure(bool fa);

// ---- what a viewer may do

bool hasProviderLink(const ClinicMember& member);
// A provider on the schedule who may chart: what "I treat patients" makes of the owner.
bool ownerTreatsPatients(const ClinicMember& member);
bool canLinkProviderOf(const ClinicMember& member, const TeamViewer& viewer);
bool canFreeProviderOf(const ClinicMember& member, const TeamViewer& viewer);
// Passwords of providers and prescription signers are never reset here.
bool canResetPasswordOf(const ClinicMember& member, const TeamViewer& viewer);
QList<TeamAction> teamActionsFor(const ClinicMember& member, const TeamViewer& viewer);

// ---- last check-in

// Per user, the latest check-in of a device that is neither removed nor held back.
QHash<QString, DateTime> lastSeenByUser(const QList<DeviceRecord>& devices);

}  // namespace qiv
