#pragma once

#include "domain/access/capability_map.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/permissions/permission_view.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <exception>
#include <memory>
#include <optional>

namespace qiv {

class ClinicRoleRepository;
template <typename T>
class ValueWatch;

// What the roles page shows: the clinic's own settings of each role's
// column, the role the narrow layout shows and the one cell being written.
struct AdminRolesState {
  bool loading = true;
  bool loadFailed = false;
  QMap<UserRole, CapabilityMap> matrices;
  UserRole selected = UserRole::dentist;
  // "<role>:<capability>" of the cell whose write runs.
  std::optional<QString> busyKey;

  // The roles with a column, in this order; never the owner or the lab role.
  static QList<UserRole> roles();
  static QString keyFor(UserRole role, Capability capability);
  std::optional<CapabilityMap> matrixFor(UserRole role) const;
  RolePermissionCell cellFor(UserRole role, Capability capability) const;
  // The role's unlocked cells the clinic has set.
  int changedCount(UserRole role) const;

  friend bool operator==(const AdminRolesState&, const AdminRolesState&) = default;
};

// The state holder of the roles page. A cell is shown changed only once the
// server took the change; the role rows that follow replace the matrix.
// Writes return their failure instead of throwing (none: done).
class AdminRolesCubit : public QObject {
  Q_OBJECT

 public:
  explicit AdminRolesCubit(ClinicRoleRepository& roles, QObject* parent = nullptr);
  ~AdminRolesCubit() override;

  // A second write while one runs, or a write after closing.
  static const std::exception_ptr& inFlight();
  // A reset that stopped because the page closed.
  static const std::exception_ptr& stopped();

  const AdminRolesState& state() const { return state_; }
  bool closed() const { return closed_; }

  void start();
  void retry();
  void select(UserRole role);
  QCoro::Task<PermissionWriteResult> setCell(UserRole role, Capability capability, std::optional<bool> value);
  QCoro::Task<PermissionWriteResult> resetRole(UserRole role);
  void close();

 Q_SIGNALS:
  void stateChanged(const AdminRolesState& state);

 private:
  void listen();
  QCoro::Task<PermissionWriteResult> writeCell(UserRole role, Capability capability, std::optional<bool> value);
  void emitState(AdminRolesState next);

  ClinicRoleRepository& roles_;
  std::unique_ptr<ValueWatch<QList<ClinicRole>>> watch_;
  AdminRolesState state_;
  bool closed_ = false;
};

}  // namespace qiv
