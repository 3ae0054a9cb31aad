/*
 * Holds the worklist's state and rebuilds its sections whenever the data, the filter or the time
 * moves on. start() connects the watch and the refresh timer; both, like setFilter(), go through
 * emitFor(), and every new state leaves through emitState().
 */
#include "presentation/features/follow_ups/worklist/follow_ups_cubit.h"

#include "core/utils/value_watch.h"
#include "data/sync/sync_timers.h"

#include <exception>

namespace qiv {

// Looks at the sections alone, so a list emptied by the filter counts as empty too.
bool FollowUpsCubit::State::isEmpty() const {
  for (const QList<FollowUp>& list : sections)
    if (!list.isEmpty()) return false;
  return true;
}

FollowUpsCubit::FollowUpsCubit(FollowUpFilter filter, Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  state_.filter = std::move(filter);
  state_.now = deps_.timers->now();
}

FollowUpsCubit::~FollowUpsCubit() = default;

void FollowUpsCubit::start() {
  if (closed_) return;
  watch_ = deps_.watch();
  ValueWatch<FollowUpListData>* watch = watch_.get();
  connect(watch, &ValueWatchBase::updated, this, [this, watch] {
    if (watch->value()) emitFor(*watch->value(), state_.filter);
  });
  // Only loading and error change; the data and sections read before stay in the state.
  connect(watch, &ValueWatchBase::failed, this, [this](std::exception_ptr error) {
    if (closed_) return;
    State next = state_;
    next.loading = false;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      next.error = QString::fromUtf8(e.what());
    } catch (...) {
      next.error = QStringLiteral("unknown");
    }
    emitState(std::move(next));
  });
  if (watch->value()) emitFor(*watch->value(), state_.filter);
  // Sections depend on the current time, so they are rebuilt from the held data even when no
  // update comes.
  refresh_ = deps_.timers->start(kRefresh, true, [this] {
    if (!closed_) emitFor(state_.data, state_.filter);
  });
}

void FollowUpsCubit::setFilter(FollowUpFilter filter) { emitFor(state_.data, filter); }

// The flag is set first, and it stays: later calls to start() or setFilter() do nothing.
void FollowUpsCubit::close() {
  closed_ = true;
  refresh_.reset();
  watch_.reset();
}

void FollowUpsCubit::emitFor(const FollowUpListData& data, const FollowUpFilter& filter) {
  if (closed_) return;
  State next = state_;
  next.loading = false;
  next.error.reset();
  next.data = data;
  next.filter = filter;
  next.now = deps_.timers->now();
  FollowUpSections built = buildSections(data.followUps, filter, next.now, deps_.viewer());
  next.sections = std::move(built.sections);
  next.hiddenByFilter = built.hiddenByFilter;
  next.later = built.later;
  next.firstLaterDay = built.firstLaterDay;
  emitState(std::move(next));
}

// An equal state is dropped, so listeners hear only real changes.
void FollowUpsCubit::emitState(State next) {
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

}  // namespace qiv
