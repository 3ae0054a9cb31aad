#pragma once

#include "domain/access/capability_map.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/permissions/permission_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <exception>
#include <memory>
#include <optional>

namespace qiv {

class ClinicMemberRepository;
class ClinicRoleRepository;
class ProviderRepository;
template <typename T>
class ValueWatch;

// What one member's permissions page shows: the member as the roster holds
// them, the clinic's settings of their role, the providers' names for the
// member's label, and the one capability being written or last refused.
struct MemberPermissionsState {
  bool loading = true;
  bool loadFailed = false;
  std::optional<ClinicMember> member;
  // The clinic's settings of the member's role; empty when it has none.
  std::optional<CapabilityMap> roleMatrix;
  QHash<QString, QString> providerNames;
  std::optional<QString> busyKey;
  std::optional<QString> failedKey;

  // One row per capability in display order; none without a member.
  QList<MemberPermissionRow> rows() const;
  // The rows with a personal exception that may be changed.
  int overrideCount() const;

  friend bool operator==(const MemberPermissionsState&, const MemberPermissionsState&) = default;
};

// The state holder of a member's permissions page. It follows the roster
// and the clinic's role rows (either may arrive first) and writes one
// personal exception at a time through the server; writes return their
// failure instead of throwing (none: done).
class MemberPermissionsCubit : public QObject {
  Q_OBJECT

 public:
  // Without a provider repository the member's label names no provider.
  MemberPermissionsCubit(ClinicMemberRepository& members, ClinicRoleRepository& roles, QString memberId,
                         ProviderRepository* providers = nullptr, QObject* parent = nullptr);
  ~MemberPermissionsCubit() override;

  static const std::exception_ptr& inFlight();
  // A clear-all that stopped because the page closed.
  static const std::exception_ptr& stopped();

  const MemberPermissionsState& state() const { return state_; }
  const QString& memberId() const { return memberId_; }
  bool closed() const { return closed_; }

  void start();
  void retry();
  // Value none: the member follows the role again.
  QCoro::Task<PermissionWriteResult> setOverride(Capability capability, std::optional<bool> value);
  QCoro::Task<PermissionWriteResult> clearAll();
  void close();

 Q_SIGNALS:
  void stateChanged(const MemberPermissionsState& state);

 private:
  void listen();
  void applyRoster();
  void applyMatrix();
  QCoro::Task<PermissionWriteResult> writeOverride(Capability capability, std::optional<bool> value);
  void emitState(MemberPermissionsState next);

  ClinicMemberRepository& members_;
  ClinicRoleRepository& roles_;
  QString memberId_;
  ProviderRepository* providers_;
  std::unique_ptr<ValueWatch<QList<ClinicRole>>> roleWatch_;
  std::unique_ptr<ValueWatch<QList<ClinicMember>>> rosterWatch_;
  std::unique_ptr<ValueWatch<QList<Provider>>> providerWatch_;
  QList<ClinicRole> roleRows_;
  MemberPermissionsState state_;
  bool closed_ = false;
};

}  // namespace qiv
