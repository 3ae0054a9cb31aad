/*
 * Turns roster, provider, device and connection updates into one state value, and sends the team's
 * changes to the repository. A change is made on a copy of state_ and goes through emitState(),
 * which drops it when nothing differs or the holder is closed. start() sets up the watches, waits
 * for the providers and then starts the first read of the invitations; later reads follow a
 * changed roster, a returning connection, a new invitation or a revoked one. Code that touches the
 * object after a wait checks a QPointer first, as the object may be gone by then.
 */
#include "presentation/features/team/admin_team_cubit.h"

#include "core/utils/detached_task.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/team/device_repository.h"
#include "domain/team/member_admin_exception.h"
#include "domain/team/provider_repository.h"

#include <algorithm>

namespace qiv {

namespace {

const QString kAdminTeamCubitTag = QStringLiteral("AdminTeam");

// Shared by the running task and the code that waits for it, so a task that ends after the limit
// still has somewhere to write. Both fields empty means the task has not ended.
template <typename T>
struct LimitedOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};

// The task's exception is kept in the outcome instead of leaving here. The outcome is filled
// before ended is completed, so whoever wakes on it finds the value or the error in place.
template <typename T>
QCoro::Task<> runLimited(QCoro::Task<T> task, std::shared_ptr<LimitedOutcome<T>> outcome,
                         std::shared_ptr<SyncCompletion> ended) {
  try {
    outcome->value.emplace(co_await std::move(task));
  } catch (...) {
    outcome->error = std::current_exception();
  }
  ended->complete();
}

// The task's result, or none when it failed or outlasted `limit`.
template <typename T>
QCoro::Task<std::optional<T>> withinLimit(QCoro::Task<T> task, SyncTimers& timers, std::chrono::milliseconds limit) {
  auto outcome = std::make_shared<LimitedOutcome<T>>();
  auto ended = std::make_shared<SyncCompletion>();
  std::unique_ptr<SyncTimer> timer = timers.start(limit, false, [ended] { ended->complete(); });
  // The read runs detached because the limit ends the wait, not the read, which keeps its own hold
  // on the outcome. With the default of 22000 ms, a list that takes 25 s gives none at 22 s, and
  // the late result is dropped.
  startDetached(runLimited(std::move(task), outcome, ended), kAdminTeamCubitTag, QStringLiteral("limited read"));
  // The read may be over by now, and then there is nothing to wait for.
  if (!ended->isCompleted()) co_await SyncCompletion::wait(ended);
  timer->cancel();
  if (outcome->error || !outcome->value) co_return std::nullopt;
  co_return std::move(outcome->value);
}

}  // namespace

std::optional<ClinicMember> AdminTeamState::memberById(const QString& id) const {
  for (const ClinicMember& m : members)
    if (m.id == id) return m;
  return std::nullopt;
}

AdminTeamCubit::AdminTeamCubit(AdminTeamServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      timers_(services_.timers ? services_.timers : std::make_shared<QtSyncTimers>()) {}

AdminTeamCubit::~AdminTeamCubit() { close(); }

void AdminTeamCubit::emitState(AdminTeamState next) {
  // Whole states are compared, so a watch that reports the same content again does not redraw the
  // page.
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

QCoro::Task<> AdminTeamCubit::start() {
  if (started_ || closed_) co_return;
  // Set before the first wait, so a second start() during it returns at once and the watches are
  // not made twice.
  started_ = true;
  subscribeRoster();
  if (services_.devices) {
    auto watch = services_.devices->watchClinicDevices();
    ValueWatch<QList<DeviceRecord>>* w = watch.get();
    // The member holds the watch as a plain QObject, so the lambda keeps the typed pointer to read
    // from. It also runs once by hand below, for a value the watch already has; no value yet
    // leaves the check-ins as they are.
    const auto take = [this, w] {
      if (!w->value()) return;
      AdminTeamState next = state_;
      next.lastSeen = lastSeenByUser(*w->value());
      emitState(std::move(next));
    };
    connect(w, &ValueWatchBase::updated, this, take);
    devicesWatch_ = std::move(watch);
    take();
  }
  if (services_.providers) {
    if (auto watch = services_.providers->watchProviders(false)) {
      ValueWatch<QList<Provider>>* w = watch.get();
      connect(w, &ValueWatchBase::updated, this, [this, w] {
        if (w->value()) applyProviders(*w->value());
      });
      providersWatch_ = std::move(watch);
    }
  }
  if (services_.sync) {
    // Gives onConnection() something to compare the first change with.
    lastSnapshot_ = services_.sync->value();
    syncConnection_ = connect(services_.sync, &SyncStatus::changed, this, &AdminTeamCubit::onConnection);
  }
  QPointer<AdminTeamCubit> self(this);
  co_await loadProviders();
  if (!self || closed_) co_return;
  startRefresh();
}

void AdminTeamCubit::close() {
  if (closed_) return;
  // Set before the watches go, so a read still under way finds it and its result is dropped by
  // emitState(). Destroying a watch ends its connections too.
  closed_ = true;
  if (syncConnection_) disconnect(syncConnection_);
  rosterWatch_.reset();
  devicesWatch_.reset();
  providersWatch_.reset();
}

void AdminTeamCubit::subscribeRoster() {
  rosterWatch_.reset();
  if (!services_.members) return;
  auto watch = services_.members->watchMembers();
  ValueWatch<QList<ClinicMember>>* w = watch.get();
  connect(w, &ValueWatchBase::updated, this, [this, w] {
    if (w->value()) onRoster(*w->value());
  });
  rosterWatch_ = std::move(watch);
  if (w->value()) onRoster(*w->value());
}

// Each member gives id:status:role:true or false, and the parts are joined with a bar. They are
// sorted, so the same members in another order give the same text. A changed name is not part of
// it and starts no refresh of the invitations.
QString AdminTeamCubit::signatureOf(const QList<ClinicMember>& members) {
  QStringList parts;
  parts.reserve(members.size());
  for (const ClinicMember& m : members)
    parts.append(m.id + u':' + code(m.status) + u':' + code(m.role) + u':' +
                 (m.isProvider ? QStringLiteral("true") : QStringLiteral("false")));
  std::sort(parts.begin(), parts.end());
  return parts.join(u'|');
}

void AdminTeamCubit::onRoster(const QList<ClinicMember>& members) {
  if (closed_) return;
  lastRoster_ = members;
  const QString signature = signatureOf(members);
  // The first roster has nothing to be compared with and counts as no change; start() asks for the
  // invitations itself.
  const bool changed = signature_ && *signature_ != signature;
  signature_ = signature;
  AdminTeamState next = state_;
  next.loading = false;
  next.rosterFailed = false;
  next.members = rosterOrder(members, state_.providerNames);
  emitState(std::move(next));
  // Someone joined, left or changed status, role or provider flag: an invitation may be used up.
  if (changed) startRefresh();
}

void AdminTeamCubit::retryRoster() {
  if (closed_) return;
  AdminTeamState next = state_;
  next.rosterFailed = false;
  // Rows already shown stay on screen while the roster is followed anew; the loading state is for
  // an empty list.
  next.loading = state_.members.isEmpty();
  emitState(std::move(next));
  subscribeRoster();
}

void AdminTeamCubit::onConnection(const SyncSnapshot& snapshot) {
  if (closed_) return;
  const std::optional<SyncSnapshot> previous = lastSnapshot_;
  lastSnapshot_ = snapshot;
  if (!previous) return;
  // Both tests look for a change since the last snapshot, not for a state. Going from offline to
  // another phase refreshes once, and a following snapshot that is still online and just as live
  // does not.
  const bool backOnline = previous->phase == SyncPhase::offline && snapshot.phase != SyncPhase::offline;
  const bool nowLive = !previous->live && snapshot.live;
  if (backOnline || nowLive) startRefresh();
}

void AdminTeamCubit::startRefresh() {
  startDetached(refreshPending(), kAdminTeamCubitTag, QStringLiteral("invitation refresh"));
}

QCoro::Task<> AdminTeamCubit::refreshPending() {
  if (refreshing_) {
    // A flag, not a count: three requests during one read cost one more read together, so
    // pendingReads_ goes from 1 to 2. It is cleared before each read starts, so a request made
    // during the read is not lost.
    again_ = true;
    co_return;
  }
  if (closed_ || !services_.members) co_return;
  QPointer<AdminTeamCubit> self(this);
  refreshing_ = true;
  do {
    again_ = false;
    ++pendingReads_;
    ClinicMemberRepository* members = services_.members;
    // withinLimit() takes the timers by reference. This copy lives in the coroutine's frame and
    // keeps them alive if the cubit is destroyed during the wait.
    std::shared_ptr<SyncTimers> timers = timers_;
    std::optional<QList<PendingInvitation>> list =
        co_await withinLimit(members->listPendingInvitations(), *timers, services_.pendingLimit);
    if (!self) co_return;
    // Copied after the wait, not before it: the roster or the busy rows may have changed
    // meanwhile, and an older copy would undo that.
    AdminTeamState next = state_;
    if (list) {
      next.pending = std::move(*list);
      next.pendingFailed = false;
      next.pendingLoaded = true;
    } else {
      next.pendingFailed = true;
    }
    emitState(std::move(next));
  } while (again_ && !closed_);
  refreshing_ = false;
}

QCoro::Task<> AdminTeamCubit::loadProviders() {
  if (!services_.providers || closed_) co_return;
  QPointer<AdminTeamCubit> self(this);
  ProviderRepository* repository = services_.providers;
  QList<Provider> providers;
  try {
    providers = co_await repository->getProviders(false);
  } catch (...) {
    co_return;
  }
  if (!self || closed_) co_return;
  applyProviders(std::move(providers));
}

void AdminTeamCubit::applyProviders(QList<Provider> providers) {
  if (closed_) return;
  AdminTeamState next = state_;
  next.providerNames.clear();
  for (const Provider& p : providers) next.providerNames.insert(p.id, p.displayName());
  next.providers = std::move(providers);
  // The order depends on the provider names, so new names order the last roster again. If
  // providers come before any roster, the list is empty and loading stays true until onRoster()
  // clears it.
  next.members = rosterOrder(lastRoster_, next.providerNames);
  emitState(std::move(next));
}

QCoro::Task<MintedInvitation> AdminTeamCubit::createInvitation(std::optional<QString> contactPhone, QString displayName,
                                                               std::optional<QString> doctorMemberId, bool isProvider,
                                                               std::optional<QString> providerId, UserRole role) {
  QPointer<AdminTeamCubit> self(this);
  ClinicMemberRepository* members = services_.members;
  MintedInvitation minted =
      co_await members->createInvitation(role, isProvider, std::move(providerId), std::move(doctorMemberId),
                                         std::move(displayName), std::move(contactPhone));
  // Not waited for, so the caller gets the code at once. A failed call has thrown before this
  // point and starts no refresh.
  if (self && !closed_) startRefresh();
  co_return minted;
}

void AdminTeamCubit::markMember(const QString& id, bool busy) {
  AdminTeamState next = state_;
  if (busy) next.busyMembers.insert(id);
  else next.busyMembers.remove(id);
  emitState(std::move(next));
}

void AdminTeamCubit::markInvite(const QString& id, bool busy) {
  AdminTeamState next = state_;
  if (busy) next.busyInvites.insert(id);
  else next.busyInvites.remove(id);
  emitState(std::move(next));
}

// The failure is held until the busy mark is off and is then thrown on to the caller, so the row
// is freed either way. If the cubit is gone there is no row to free, but the caller still gets the
// failure.
QCoro::Task<> AdminTeamCubit::onMember(QString memberId, QCoro::Task<> call) {
  QPointer<AdminTeamCubit> self(this);
  markMember(memberId, true);
  std::exception_ptr failure;
  try {
    co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed row gets its menu back as a done one does.
  if (self) markMember(memberId, false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AdminTeamCubit::disableMember(QString memberId) {
  co_await onMember(memberId, services_.members->disableMember(memberId));
}

QCoro::Task<> AdminTeamCubit::activateMember(QString memberId) {
  co_await onMember(memberId, services_.members->activateMember(memberId));
}

QCoro::Task<> AdminTeamCubit::setRole(QString memberId, UserRole role) {
  co_await onMember(memberId, services_.members->setRole(memberId, role));
}

QCoro::Task<> AdminTeamCubit::setProvider(QString memberId, bool isProvider) {
  co_await onMember(memberId, services_.members->setProvider(memberId, isProvider));
}

QCoro::Task<> AdminTeamCubit::treatPatients(QString memberId) {
  // The repository call takes no member id: memberId just says which row to mark busy. The
  // repository is passed as an argument, so it is copied into the coroutine's frame.
  auto call = [](ClinicMemberRepository* repository) -> QCoro::Task<> { co_await repository->treatPatients(true); };
  co_await onMember(memberId, call(services_.members));
}

QCoro::Task<> AdminTeamCubit::linkProvider(QString memberId, std::optional<QString> providerId) {
  co_await onMember(memberId, services_.members->linkProvider(memberId, std::move(providerId)));
}

QCoro::Task<> AdminTeamCubit::setAssistantLinks(QString memberId, QStringList doctorMemberIds) {
  co_await onMember(memberId, services_.members->setAssistantLinks(memberId, std::move(doctorMemberIds)));
}

QCoro::Task<> AdminTeamCubit::transferOwnership(QString memberId, QString password) {
  co_await onMember(memberId, services_.members->transferOwnership(memberId, std::move(password)));
}

QCoro::Task<QString> AdminTeamCubit::resetMemberPassword(QString memberId) {
  // onMember() returns no value, so the inner call leaves the password here. If the call fails,
  // onMember() throws and the return below is not reached.
  auto password = std::make_shared<QString>();
  ClinicMemberRepository* members = services_.members;
  auto call = [](ClinicMemberRepository* repository, QString id, std::shared_ptr<QString> out) -> QCoro::Task<> {
    *out = co_await repository->resetMemberPassword(id);
  };
  co_await onMember(memberId, call(members, memberId, password));
  co_return *password;
}

void AdminTeamCubit::dropInvite(const QString& id) {
  AdminTeamState next = state_;
  next.pending.erase(
      std::remove_if(next.pending.begin(), next.pending.end(), [&](const PendingInvitation& i) { return i.id == id; }),
      next.pending.end());
  emitState(std::move(next));
}

// The row is dropped at once and the list is then read again. An invitation the server no longer
// has loses its row too, but the caller is still told with the exception. Other failures leave the
// row in place, and its busy mark comes off last in each case.
QCoro::Task<> AdminTeamCubit::revokeInvitation(QString invitationId) {
  QPointer<AdminTeamCubit> self(this);
  markInvite(invitationId, true);
  std::exception_ptr failure;
  try {
    co_await services_.members->revokeInvitation(invitationId);
    if (self) {
      dropInvite(invitationId);
      startRefresh();
    }
  } catch (const MemberAdminException& e) {
    // Used or removed meanwhile: it is gone either way.
    if (self && e.code() == u"not_found") {
      dropInvite(invitationId);
      startRefresh();
    }
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) markInvite(invitationId, false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qiv
