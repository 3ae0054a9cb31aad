#pragma once

#include "core/utils/json.h"
#include "data/team/team_call.h"
#include "domain/team/clinic_member_repository.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace qiv {

class BackendClient;
class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct ClinicMemberRow;

// The clinic's roster on this device: `clinic_members` and
// `member_doctor_links`, written only by the server and applied as sync
// brings them. The signed-in member's own row goes to the clinic session
// (role, flags, personal exceptions) and the doctor links give an
// assistant's doctor scope; both reach the session after the pulled rows
// committed, one refresh after another. The member admin calls ask the
// server, through runTeamCall, and ask for a sync after a change.
class OfflineClinicMemberRepository : public QObject, public ClinicMemberRepository {
  Q_OBJECT

 public:
  // `syncNow` asks for an immediate sync cycle (none: no kick).
  OfflineClinicMemberRepository(Database& db, ClinicSession& session, SyncContract& sync, BackendClient* backend,
                                std::function<QCoro::Task<>()> syncNow = {}, TeamCallLimits limits = {});
  ~OfflineClinicMemberRepository() override;

  std::unique_ptr<ValueWatch<QList<ClinicMember>>> watchMembers() override;
  QCoro::Task<QList<ClinicMember>> getMembers() override;
  QCoro::Task<QList<MemberDoctorLink>> getLinks() override;

  QCoro::Task<QList<PendingInvitation>> listPendingInvitations() override;
  QCoro::Task<MintedInvitation> createInvitation(UserRole role, bool isProvider, std::optional<QString> providerId,
                                                 std::optional<QString> doctorMemberId,
                                                 std::optional<QString> displayName,
                                                 std::optional<QString> contactPhone) override;
  QCoro::Task<> setCapability(QString memberId, QString capability, std::optional<bool> value) override;
  QCoro::Task<> disableMember(QString memberId) override;
  QCoro::Task<> activateMember(QString memberId) override;
  QCoro::Task<> setRole(QString memberId, UserRole role) override;
  QCoro::Task<> setProvider(QString memberId, bool isProvider) override;
  QCoro::Task<> linkProvider(QString memberId, std::optional<QString> providerId) override;
  QCoro::Task<std::optional<QString>> treatPatients(bool treats = true) override;
  QCoro::Task<> setAssistantLinks(QString memberId, QStringList doctorMemberIds) override;
  QCoro::Task<> transferOwnership(QString memberId, QString password) override;
  QCoro::Task<QString> resetMemberPassword(QString memberId) override;
  QCoro::Task<> revokeInvitation(QString invitationId) override;

  // Whether adopting the scope `next` would narrow the scope the session holds.
  static bool narrowsDoctorScope(const QStringList& current, bool currentScoped, bool nextHasLinks,
                                 const QStringList& next);
  // The signed-in member's own live row of the session's clinic (its status plays no part).
  static bool isOwnActiveRow(bool deleted, const QString& clinicId, const QString& userId,
                             const ClinicSession& session);
  // The `capabilities` column text of a remote value.
  static QString capabilitiesJson(const Json& value);

  // Completes when every pulled change so far has reached the session.
  QCoro::Task<> sessionSettled();

 Q_SIGNALS:
  // The session took what the last pulled rows said (or found nothing to take).
  void sessionFed();

 private:
  struct Touches;
  struct DoctorScope {
    bool complete = true;
    bool hasLinks = false;
    QStringList providerIds;
  };

  void onTablesChanged(const QSet<QString>& tables);
  QCoro::Task<> feedSession();
  QCoro::Task<> readMyScope(bool force);
  static DoctorScope doctorScopeOf(Connection& c, const QString& memberRowId);

  QCoro::Task<Json> invoke(QString functionName, Json body, bool kick = true);
  void kickSync();
  QCoro::Task<> writeCapabilities(QString memberId, Json capabilities, std::optional<ClinicMemberRow> prior);

  Database& db_;
  ClinicSession& session_;
  BackendClient* backend_;
  std::function<QCoro::Task<>()> syncNow_;
  TeamCallLimits limits_;
  std::shared_ptr<Touches> touches_;
  bool scopeIncomplete_ = false;
  bool feeding_ = false;
};

}  // namespace qiv
