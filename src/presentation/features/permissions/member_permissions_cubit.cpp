/*
 * Watches the repositories, folds their values into one MemberPermissionsState and announces real
 * changes through stateChanged. start() and retry() go through listen() to applyRoster() and
 * applyMatrix(), which copy state_, alter the copy and hand it to emitState(). setOverride() and
 * clearAll() share writeOverride(), with busyKey as their common guard: the write sets it and the
 * outer call clears it. Since the object may be closed or destroyed while a write is awaited, the
 * coroutines test self before they touch a member again.
 */
#include "presentation/features/permissions/member_permissions_cubit.h"

#include "core/utils/value_watch.h"
#include "domain/team/clinic_member_repository.h"
#include "domain/team/clinic_role_repository.h"
#include "domain/team/provider_repository.h"

#include <QPointer>
#include <stdexcept>

namespace qiv {

QList<MemberPermissionRow> MemberPermissionsState::rows() const {
  if (!member) return {};
  const bool scopedAssistant = member->role == UserRole::assistant && !member->isGeneral();
  return memberPermissionRows(member->isOwner, member->isProvider, scopedAssistant, member->grantedCapabilities,
                              member->role, roleMatrix, member->status);
}

int MemberPermissionsState::overrideCount() const {
  int n = 0;
  for (const MemberPermissionRow& row : rows())
    if (row.personal && !row.lock) ++n;
  return n;
}

MemberPermissionsCubit::MemberPermissionsCubit(ClinicMemberRepository& members, ClinicRoleRepository& roles,
                                               QString memberId, ProviderRepository* providers, QObject* parent)
    : QObject(parent), members_(members), roles_(roles), memberId_(std::move(memberId)), providers_(providers) {}

// Defined here because the watches are unique_ptrs to ValueWatch, which the header only
// forward-declares.
MemberPermissionsCubit::~MemberPermissionsCubit() = default;

// One shared pointer, so a caller can recognise it with ==, as the page does with stopped(). A
// write asked for after close() gets it too.
const std::exception_ptr& MemberPermissionsCubit::inFlight() {
  static const std::exception_ptr value = std::make_exception_ptr(std::logic_error("a permission write is in flight"));
  return value;
}

const std::exception_ptr& MemberPermissionsCubit::stopped() {
  static const std::exception_ptr value = std::make_exception_ptr(std::logic_error("the page closed mid-clear"));
  return value;
}

void MemberPermissionsCubit::emitState(MemberPermissionsState next) {
  // An equal state is dropped, so listeners are not told twice; after close() state_ stays as it
  // was.
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void MemberPermissionsCubit::start() {
  listen();
  if (!providers_) return;
  providerWatch_ = providers_->watchProviders();
  ValueWatch<QList<Provider>>* watch = providerWatch_.get();
  const auto apply = [this, watch] {
    if (closed_ || !watch->value()) return;
    MemberPermissionsState next = state_;
    next.providerNames.clear();
    for (const Provider& p : *watch->value()) next.providerNames.insert(p.id, p.displayName());
    emitState(std::move(next));
  };
  connect(watch, &ValueWatchBase::updated, this, apply);
  // Run once by hand for a list the watch may hold already.
  apply();
}

void MemberPermissionsCubit::listen() {
  roleWatch_ = roles_.watchRoles();
  rosterWatch_ = members_.watchMembers();
  ValueWatch<QList<ClinicRole>>* roles = roleWatch_.get();
  connect(roles, &ValueWatchBase::updated, this, [this, roles] {
    if (closed_ || !roles->value()) return;
    roleRows_ = *roles->value();
    applyMatrix();
  });
  connect(rosterWatch_.get(), &ValueWatchBase::updated, this, [this] { applyRoster(); });
  if (roles->value()) {
    roleRows_ = *roles->value();
    applyMatrix();
  }
  applyRoster();
}

void MemberPermissionsCubit::applyRoster() {
  if (closed_ || !rosterWatch_ || !rosterWatch_->value()) return;
  MemberPermissionsState next = state_;
  next.loading = false;
  // Cleared first, so a roster without memberId_ leaves no member; loading still ends, and the
  // page shows its gone text.
  next.member.reset();
  for (const ClinicMember& m : *rosterWatch_->value())
    if (m.id == memberId_) next.member = m;
  emitState(std::move(next));
  // The role rows may have come first, or the member's role may have changed, so the matrix is
  // picked again.
  applyMatrix();
}

void MemberPermissionsCubit::applyMatrix() {
  if (closed_ || !state_.member) return;
  MemberPermissionsState next = state_;
  // Stays empty when no undeleted row has the role; roleMatrix then holds an empty map.
  CapabilityMap matrix;
  const QString role = code(state_.member->role);
  for (const ClinicRole& row : roleRows_)
    if (!row.deleted && row.role == role) matrix = row.capabilities;
  next.roleMatrix = matrix;
  emitState(std::move(next));
}

void MemberPermissionsCubit::retry() {
  if (closed_) return;
  roleWatch_.reset();
  rosterWatch_.reset();
  roleRows_.clear();
  MemberPermissionsState next = state_;
  next.loading = true;
  next.loadFailed = false;
  // Emitted before listen(), which may apply a held roster at once and end the loading again.
  emitState(std::move(next));
  listen();
}

QCoro::Task<PermissionWriteResult> MemberPermissionsCubit::setOverride(Capability capability,
                                                                       std::optional<bool> value) {
  if (closed_ || state_.busyKey) co_return PermissionWriteResult{inFlight()};
  QPointer<MemberPermissionsCubit> self(this);
  const PermissionWriteResult result = co_await writeOverride(capability, value);
  if (self && !closed_) {
    MemberPermissionsState next = state_;
    next.busyKey.reset();
    emitState(std::move(next));
  }
  co_return result;
}

QCoro::Task<PermissionWriteResult> MemberPermissionsCubit::writeOverride(Capability capability,
                                                                         std::optional<bool> value) {
  QPointer<MemberPermissionsCubit> self(this);
  {
    MemberPermissionsState next = state_;
    next.busyKey = code(capability);
    next.failedKey.reset();
    emitState(std::move(next));
  }
  ClinicMemberRepository* members = &members_;
  // Copied into the coroutine, so the id outlives the cubit if that is destroyed during the write.
  const QString memberId = memberId_;
  try {
    co_await members->setCapability(memberId, code(capability), value);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self && !closed_) {
      MemberPermissionsState next = state_;
      next.failedKey = code(capability);
      emitState(std::move(next));
    }
    co_return PermissionWriteResult{failure};
  }
  // The write succeeded, so no error is returned even when the page is gone; there is just no
  // state to patch.
  if (!self || closed_ || !state_.member) co_return PermissionWriteResult{};
  // Shown at once; the roster brings the stored row later.
  MemberPermissionsState next = state_;
  next.member->grantedCapabilities = matrixWithCell(next.member->grantedCapabilities, capability, value);
  emitState(std::move(next));
  co_return PermissionWriteResult{};
}

QCoro::Task<PermissionWriteResult> MemberPermissionsCubit::clearAll() {
  if (closed_ || state_.busyKey) co_return PermissionWriteResult{inFlight()};
  QPointer<MemberPermissionsCubit> self(this);
  // Listed before the first write, because each success changes rows().
  QList<Capability> personal;
  for (const MemberPermissionRow& row : state_.rows())
    if (row.personal && !row.lock) personal.append(row.capability);
  std::exception_ptr failure;
  for (Capability capability : personal) {
    if (!self || closed_) co_return PermissionWriteResult{stopped()};
    // Not setOverride(), which would free busyKey after each one and let another write in between.
    // With three exceptions and a refusal on the second, the first stays cleared and the third is
    // not tried.
    failure = (co_await writeOverride(capability, std::nullopt)).error;
    if (failure) break;
  }
  // A refusal already known outranks stopped().
  if (!self) co_return PermissionWriteResult{failure ? failure : stopped()};
  if (!closed_) {
    MemberPermissionsState next = state_;
    next.busyKey.reset();
    emitState(std::move(next));
  }
  co_return PermissionWriteResult{failure};
}

void MemberPermissionsCubit::close() {
  // A write already sent goes on; its coroutine sees closed_ and leaves the state alone.
  closed_ = true;
  roleWatch_.reset();
  rosterWatch_.reset();
  providerWatch_.reset();
}

}  // namespace qiv
