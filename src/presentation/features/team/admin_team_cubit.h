#pragma once

#include "data/sync/sync_snapshot.h"
#include "domain/team/clinic_member_repository.h"
#include "presentation/features/team/team_rules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <memory>

namespace qiv {

class DeviceRepository;
class ProviderRepository;
class SyncTimers;

// What the team page shows: the roster in roster order, the open
// invitations as last read, the providers, the last check-ins and the rows
// with a call in flight.
struct AdminTeamState {
  bool loading = true;
  bool rosterFailed = false;
  QList<ClinicMember> members;
  QList<PendingInvitation> pending;
  bool pendingFailed = false;
  bool pendingLoaded = false;
  QList<Provider> providers;
  ProviderNames providerNames;
  QHash<QString, DateTime> lastSeen;
  QSet<QString> busyMembers;
  QSet<QString> busyInvites;

  QString labelFor(const ClinicMember& member, bool fa) const { return memberLabel(member, providerNames, fa); }
  QList<ClinicMember> dentistChoices() const { return linkableDoctors(members); }
  std::optional<ClinicMember> memberById(const QString& id) const;

  friend bool operator==(const AdminTeamState&, const AdminTeamState&) = default;
};

struct AdminTeamServices {
  ClinicMemberRepository* members = nullptr;
  ProviderRepository* providers = nullptr;
  // None: no last check-ins.
  DeviceRepository* devices = nullptr;
  // The sync engine's published status; none: no refresh when the connection comes back.
  SyncStatus* sync = nullptr;
  // None: Qt's timers.
  std::shared_ptr<SyncTimers> timers;
  std::chrono::milliseconds pendingLimit{22000};
};

// The state holder of the team page: it follows the roster, the providers
// and the devices' check-ins, reads the open invitations (one read at a
// time, a request during a read costing one more read), and runs the member
// calls, marking the row busy while its call runs. Every change is made by
// the server; the rows come back by sync.
class AdminTeamCubit : public QObject {
  Q_OBJECT

 public:
  explicit AdminTeamCubit(AdminTeamServices services, QObject* parent = nullptr);
  ~AdminTeamCubit() override;

  const AdminTeamState& state() const { return state_; }
  bool closed() const { return closed_; }

  // Once: the roster, the check-ins and the sync status followed, the
  // providers read, the invitations read without waiting.
  QCoro::Task<> start();
  void close();

  QCoro::Task<MintedInvitation> createInvitation(std::optional<QString> contactPhone, QString displayName,
                                                 std::optional<QString> doctorMemberId, bool isProvider,
                                                 std::optional<QString> providerId, UserRole role);
  // Never fails; a failed read keeps the last list and says so.
  QCoro::Task<> refreshPending();
  void retryRoster();
  // Never fails; a failed read keeps the providers shown.
  QCoro::Task<> loadProviders();

  QCoro::Task<> disableMember(QString memberId);
  QCoro::Task<> activateMember(QString memberId);
  QCoro::Task<> setRole(QString memberId, UserRole role);
  QCoro::Task<> setProvider(QString memberId, bool isProvider);
  // The signed-in owner (whose row `memberId` is) treats patients.
  QCoro::Task<> treatPatients(QString memberId);
  QCoro::Task<> linkProvider(QString memberId, std::optional<QString> providerId);
  QCoro::Task<> setAssistantLinks(QString memberId, QStringList doctorMemberIds);
  QCoro::Task<> transferOwnership(QString memberId, QString password);
  QCoro::Task<QString> resetMemberPassword(QString memberId);
  QCoro::Task<> revokeInvitation(QString invitationId);

  // The reads of open invitations started so far (tests count them).
  int pendingReads() const { return pendingReads_; }

 Q_SIGNALS:
  void stateChanged(const qiv::AdminTeamState& state);

 private:
  void emitState(AdminTeamState next);
  void subscribeRoster();
  void onRoster(const QList<ClinicMember>& members);
  void onConnection(const SyncSnapshot& snapshot);
  void startRefresh();
  void markMember(const QString& id, bool busy);
  void markInvite(const QString& id, bool busy);
  void dropInvite(const QString& id);
  QCoro::Task<> onMember(QString memberId, QCoro::Task<> call);
  static QString signatureOf(const QList<ClinicMember>& members);

  AdminTeamServices services_;
  std::shared_ptr<SyncTimers> timers_;
  AdminTeamState state_;
  bool started_ = false;
  bool closed_ = false;
  bool refreshing_ = false;
  bool again_ = false;
  int pendingReads_ = 0;
  QList<ClinicMember> lastRoster_;
  std::optional<QString> signature_;
  std::optional<SyncSnapshot> lastSnapshot_;
  std::unique_ptr<QObject> rosterWatch_;
  std::unique_ptr<QObject> devicesWatch_;
  // A member linked to a provider this device did not have yet is named once it arrives.
  std::unique_ptr<QObject> providersWatch_;
  void applyProviders(QList<Provider> providers);
  QMetaObject::Connection syncConnection_;
};

}  // namespace qiv
