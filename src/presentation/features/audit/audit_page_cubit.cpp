/*
 * Holds the audit page's filter, depth and entries, and emits the whole state after a change. The
 * entries come from a watch on the repository; a new filter or a greater depth replaces that watch
 * instead of editing the list. Reading older entries only finds the next cursor, and the wider
 * watch then delivers the rows. Slow reads run as detached tasks that check whether the cubit
 * still exists before they touch it.
 */
#include "presentation/features/audit/audit_page_cubit.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_engine.h"
#include "domain/access/audit_wording.h"

#include <algorithm>

namespace qiv {

const QString AuditPageCubit::kTag = QStringLiteral("Audit");

QList<AuditListItem> auditDayGroups(const QList<AuditEntry>& entries) {
  QList<AuditListItem> items;
  std::optional<DateTime> last;
  for (const AuditEntry& entry : entries) {
    const DateTime day = ClinicClock::today(entry.at);
    // Compares with the entry before, so the input must be in time order. Two entries of one day
    // and one of the day before give five items: heading, entry, entry, heading, entry.
    if (!last || *last != day) items.append({day, std::nullopt});
    last = day;
    items.append({std::nullopt, entry});
  }
  return items;
}

QList<AuditAuthor> auditAuthorsInOrder(QList<AuditAuthor> authors, const QString& readerId, bool fa) {
  std::stable_sort(authors.begin(), authors.end(), [&](const AuditAuthor& a, const AuditAuthor& b) {
    const bool ra = auditIsReader(a.userId, readerId), rb = auditIsReader(b.userId, readerId);
    if (ra != rb) return ra;
    return compareCollated(auditActorLabel(fa, a.actor, readerId, a.userId),
                           auditActorLabel(fa, b.actor, readerId, b.userId)) < 0;
  });
  return authors;
}

AuditPageCubit::AuditPageCubit(AuditRepository& repository, QString readerId, SyncEngine* sync, QObject* parent)
    : QObject(parent), repository_(repository), readerId_(std::move(readerId)), sync_(sync) {}

AuditPageCubit::~AuditPageCubit() = default;

SyncEngine* AuditPageCubit::sync() const { return sync_.data(); }

void AuditPageCubit::start() {
  watch(false);
  startDetached(loadAuthors(), kTag, QStringLiteral("audit authors"));
  if (sync_ && sync_->isStarted() && !sync_->isStopped())
    startDetached(sync_->syncNow(), kTag, QStringLiteral("sync for the audit page"));
}

void AuditPageCubit::setFilter(const AuditFilter& filter) {
  if (filter == state_.filter) return;
  state_.filter = filter;
  // The cursor marks a depth in the old filter's trail, so the new filter must not keep it.
  state_.cursor.reset();
  watch(false);
}

void AuditPageCubit::toggleKind(AuditKind kind) {
  setFilter(state_.filter.withKind(state_.filter.kind == kind ? std::nullopt : std::optional(kind)));
}

void AuditPageCubit::retry() { watch(false); }

void AuditPageCubit::watch(bool keepShown) {
  // The old stream ends with its replacement; while the new one has not
  // answered, a wider view of the same filter keeps the entries in sight.
  watch_ = repository_.watchTrail(state_.filter, state_.cursor);
  if (!keepShown) state_.trail.reset();
  ValueWatch<AuditTrailRead>* source = watch_.get();
  connect(source, &ValueWatchBase::updated, this, [this, source] {
    // An update from a watch that has since been replaced is dropped, or it could put another
    // filter's entries back.
    if (source != watch_.get() || !source->value()) return;
    state_.trail = *source->value();
    emitState();
  });
  // The watch may already hold a value, for which no signal would come.
  if (source->value()) state_.trail = *source->value();
  emitState();
}

void AuditPageCubit::emitState() { Q_EMIT stateChanged(state_); }

QCoro::Task<> AuditPageCubit::loadAuthors() {
  QPointer<AuditPageCubit> self(this);
  QList<AuditAuthor> authors;
  try {
    authors = co_await repository_.authors();
  } catch (const std::exception&) {
    // The person menu then offers only "Everyone".
    co_return;
  }
  if (!self) co_return;
  state_.authors = std::move(authors);
  emitState();
}

void AuditPageCubit::loadMore() {
  if (state_.loadingMore || !state_.trail || !state_.trail->trail || state_.trail->trail->entries.isEmpty()) return;
  state_.loadingMore = true;
  emitState();
  // The coroutine takes cursor and filter by value, since state_ can change while it waits.
  startDetached(fetchOlder(state_.trail->trail->entries.last().cursor(), state_.filter), kTag,
                QStringLiteral("older audit entries"));
}

QCoro::Task<> AuditPageCubit::fetchOlder(AuditCursor from, AuditFilter filter) {
  QPointer<AuditPageCubit> self(this);
  QList<AuditEntry> page;
  bool failed = false;
  try {
    page = co_await repository_.getPage(from, filter);
  } catch (const std::exception&) {
    failed = true;
  }
  if (!self) co_return;
  state_.loadingMore = false;
  if (failed) {
    emitState();
    Q_EMIT loadMoreFailed();
    co_return;
  }
  // A filter changed meanwhile starts from the newest entries anyway.
  if (!page.isEmpty() && filter == state_.filter) {
    // The page's rows are not appended here. Its last cursor becomes the new depth, and the watch
    // returns the trail down to it.
    state_.cursor = page.last().cursor();
    watch(true);
    co_return;
  }
  emitState();
}

}  // namespace qiv
