/*
 * Keeps the roles page's state in step with the clinic's role rows and carries out its writes.
 * Rows arrive through a watch opened by listen() and become state through emitState(), the one
 * place that replaces state_ and signals it. setCell() and resetRole() both go through
 * writeCell(), which sets busyKey but leaves clearing it to its caller. Since busyKey refuses a
 * second write, those two must clear it on the way out while the cubit is open.
 */
#include "presentation/features/permissions/admin_roles_cubit.h"

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/team/clinic_role_repository.h"

#include <QPointer>
#include <stdexcept>

namespace qiv {

QList<UserRole> AdminRolesState::roles() {
  return {UserRole::manager, UserRole::dentist, UserRole::assistant, UserRole::receptionist};
}

QString AdminRolesState::keyFor(UserRole role, Capability capability) { return code(role) + u':' + code(capability); }

std::optional<CapabilityMap> AdminRolesState::matrixFor(UserRole role) const {
  const auto it = matrices.find(role);
  if (it == matrices.end()) return std::nullopt;
  return *it;
}

RolePermissionCell AdminRolesState::cellFor(UserRole role, Capability capability) const {
  return rolePermissionCell(capability, matrixFor(role), role);
}

int AdminRolesState::changedCount(UserRole role) const {
  int n = 0;
  for (const RolePermissionCell& cell : rolePermissionCells(matrixFor(role), role))
    if (!cell.lock && cell.clinicSetting) ++n;
  return n;
}

AdminRolesCubit::AdminRolesCubit(ClinicRoleRepository& roles, QObject* parent) : QObject(parent), roles_(roles) {}

AdminRolesCubit::~AdminRolesCubit() = default;

// One shared exception object, so a caller can recognise this outcome by comparing pointers.
const std::exception_ptr& AdminRolesCubit::inFlight() {
  static const std::exception_ptr value = std::make_exception_ptr(std::logic_error("a permission write is in flight"));
  return value;
}

const std::exception_ptr& AdminRolesCubit::stopped() {
  static const std::exception_ptr value = std::make_exception_ptr(std::logic_error("the page closed mid-reset"));
  return value;
}

// After close() nothing is signalled any more, and a state equal to the present one is dropped, so
// listeners hear of real changes only.
void AdminRolesCubit::emitState(AdminRolesState next) {
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void AdminRolesCubit::start() { listen(); }

void AdminRolesCubit::listen() {
  watch_ = roles_.watchRoles();
  ValueWatch<QList<ClinicRole>>* watch = watch_.get();
  // Rebuilds the matrices from the full list of rows instead of merging, so a role whose row is
  // gone or deleted loses its entry. Without a value yet the state stays on loading.
  const auto apply = [this, watch] {
    if (closed_ || !watch->value()) return;
    AdminRolesState next = state_;
    next.matrices.clear();
    // A later row of the same role replaces an earlier one.
    for (const ClinicRole& row : *watch->value())
      if (!row.deleted) next.matrices.insert(userRoleFromString(row.role), row.capabilities);
    // Rows whose role name maps to none would otherwise share one meaningless column.
    next.matrices.remove(UserRole::none);
    next.loading = false;
    next.loadFailed = false;
    emitState(std::move(next));
  };
  connect(watch, &ValueWatchBase::updated, this, apply);
  // The watch may already hold a value, for which no update would follow.
  apply();
}

void AdminRolesCubit::retry() {
  if (closed_) return;
  // Dropping the old watch first also ends its connection, so it cannot fill the state after
  // loading is set again.
  watch_.reset();
  AdminRolesState next = state_;
  next.loading = true;
  next.loadFailed = false;
  emitState(std::move(next));
  listen();
}

void AdminRolesCubit::select(UserRole role) {
  AdminRolesState next = state_;
  next.selected = role;
  emitState(std::move(next));
}

QCoro::Task<PermissionWriteResult> AdminRolesCubit::setCell(UserRole role, Capability capability,
                                                            std::optional<bool> value) {
  if (closed_ || state_.busyKey) co_return PermissionWriteResult{inFlight()};
  QPointer<AdminRolesCubit> self(this);
  const PermissionWriteResult result = co_await writeCell(role, capability, value);
  // The cubit may be destroyed during the await, so self is tested before any member is touched.
  if (self && !closed_) {
    AdminRolesState next = state_;
    next.busyKey.reset();
    emitState(std::move(next));
  }
  co_return result;
}

QCoro::Task<PermissionWriteResult> AdminRolesCubit::writeCell(UserRole role, Capability capability,
                                                              std::optional<bool> value) {
  QPointer<AdminRolesCubit> self(this);
  {
    AdminRolesState next = state_;
    next.busyKey = AdminRolesState::keyFor(role, capability);
    emitState(std::move(next));
  }
  ClinicRoleRepository* roles = &roles_;
  try {
    co_await roles->setRolePermission(code(role), code(capability), value);
  } catch (...) {
    co_return PermissionWriteResult{std::current_exception()};
  }
  if (!self || closed_) co_return PermissionWriteResult{};
  // Copied afresh after the await, as rows may have arrived meanwhile.
  AdminRolesState next = state_;
  const CapabilityMap cell = matrixWithCell(next.matrixFor(role), capability, value);
  // An empty matrix is stored as no entry, which matrixFor() answers with nullopt.
  if (cell.isEmpty()) next.matrices.remove(role);
  else next.matrices.insert(role, cell);
  emitState(std::move(next));
  co_return PermissionWriteResult{};
}

QCoro::Task<PermissionWriteResult> AdminRolesCubit::resetRole(UserRole role) {
  if (closed_ || state_.busyKey) co_return PermissionWriteResult{inFlight()};
  QPointer<AdminRolesCubit> self(this);
  // Listed before the first write, because each successful write takes its cell out of the matrix.
  QList<Capability> changed;
  for (const RolePermissionCell& cell : rolePermissionCells(state_.matrixFor(role), role))
    if (!cell.lock && cell.clinicSetting) changed.append(cell.capability);
  std::exception_ptr failure;
  for (Capability capability : changed) {
    if (!self || closed_) co_return PermissionWriteResult{stopped()};
    failure = (co_await writeCell(role, capability, std::nullopt)).error;
    // Stops at the first failure; cells already reset stay reset.
    if (failure) break;
  }
  if (!self) co_return PermissionWriteResult{failure ? failure : stopped()};
  if (!closed_) {
    AdminRolesState next = state_;
    next.busyKey.reset();
    emitState(std::move(next));
  }
  co_return PermissionWriteResult{failure};
}

void AdminRolesCubit::close() {
  closed_ = true;
  watch_.reset();
}

}  // namespace qiv
