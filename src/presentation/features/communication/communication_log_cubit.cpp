/*
 * Holds the state of a message log, either for the whole clinic, read page by page, or for one
 * patient, read in one go. Changes pass through emitState, which tells listeners only about real
 * differences. A generation number in the state ties each read to the request that began it, so
 * results that arrive late are dropped.
 */
#include "presentation/features/communication/communication_log_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "domain/messaging/communication_log_repository.h"

#include <QPointer>
#include <algorithm>

namespace qiv {

namespace {

const QString kCommunicationLogCubitTag = QStringLiteral("CommunicationLog");

}  // namespace

// Gives an empty list both before the first read and for an empty log; only `entries` tells them
// apart. For a patient's log this is the only place where the failed filter applies.
QList<CommunicationEntry> CommunicationLogState::shown() const {
  QList<CommunicationEntry> out;
  if (!entries) return out;
  for (const CommunicationEntry& e : *entries)
    if (!failedOnly || e.failed()) out.append(e);
  return out;
}

CommunicationLogCubit::CommunicationLogCubit(CommunicationLogRepository& repository, std::optional<QString> patientId,
                                             QObject* parent)
    : QObject(parent), repository_(repository), patientId_(std::move(patientId)) {}

void CommunicationLogCubit::emitState(CommunicationLogState next) {
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

QCoro::Task<> CommunicationLogCubit::reload() {
  // Asks for at least as many entries as are held, so a reload after scrolling back does not
  // shorten the list.
  const int shown = state_.entries ? int(state_.entries->size()) : 0;
  co_await start(std::max(shown, kPage));
}

void CommunicationLogCubit::setFailedOnly(bool on) {
  if (on == state_.failedOnly) return;
  CommunicationLogState next = state_;
  next.failedOnly = on;
  emitState(next);
  // A patient's log is already complete, so filtering in shown() is enough. The clinic's log must
  // be read again, as failed entries may lie beyond the loaded page.
  if (clinicWide()) startDetached(start(kPage), kCommunicationLogCubitTag, QStringLiteral("filter read"));
}

QCoro::Task<> CommunicationLogCubit::start(int n) {
  QPointer<CommunicationLogCubit> self(this);
  CommunicationLogState next = state_;
  // If a second start raises this from 4 to 5 while the first still waits, the first finds 5
  // instead of 4 and leaves the state alone.
  const int generation = ++next.generation;
  next.loading = true;
  next.error.reset();
  // A read of older entries still under way will be dropped by its generation check and never
  // clear this flag itself.
  next.loadingOlder = false;
  next.olderFailed = false;
  emitState(next);
  try {
    Fetched page = co_await fetch(n, std::nullopt, state_.failedOnly);
    // `self` is tested first, because state_ is gone if the cubit was deleted during the wait.
    if (!self || state_.generation != generation) co_return;
    CommunicationLogState done = state_;
    done.entries = std::move(page.entries);
    done.more = page.more;
    done.loading = false;
    emitState(done);
  } catch (const std::exception& e) {
    AppLogger::failure(kCommunicationLogCubitTag, QStringLiteral("log read failed"), e);
    if (!self || state_.generation != generation) co_return;
    // Entries read earlier stay in place beside the error.
    CommunicationLogState failed = state_;
    failed.error = QString::fromUtf8(e.what());
    failed.loading = false;
    emitState(failed);
  }
}

QCoro::Task<> CommunicationLogCubit::loadOlder() {
  if (!clinicWide() || state_.loading || state_.loadingOlder || !state_.entries || state_.entries->isEmpty()) co_return;
  QPointer<CommunicationLogCubit> self(this);
  // Read but not raised: paging continues the current list, and any new start makes this read
  // stale.
  const int generation = state_.generation;
  CommunicationLogState next = state_;
  next.loadingOlder = true;
  next.olderFailed = false;
  emitState(next);
  try {
    Fetched page = co_await fetch(kPage, state_.entries->last(), state_.failedOnly);
    if (!self || state_.generation != generation) co_return;
    CommunicationLogState done = state_;
    done.entries->append(page.entries);
    done.more = page.more;
    done.loadingOlder = false;
    emitState(done);
  } catch (const std::exception& e) {
    AppLogger::failure(kCommunicationLogCubitTag, QStringLiteral("older entries read failed"), e);
    if (!self || state_.generation != generation) co_return;
    CommunicationLogState failed = state_;
    failed.loadingOlder = false;
    failed.olderFailed = true;
    emitState(failed);
  }
}

QCoro::Task<CommunicationLogCubit::Fetched> CommunicationLogCubit::fetch(int n, std::optional<CommunicationEntry> after,
                                                                         bool failedOnly) {
  Fetched out;
  if (!clinicWide()) {
    // Dereferencing relies on clinicWide() being false only when a patient id is set. The page
    // size plays no part here.
    out.entries = co_await repository_.getForPatient(*patientId_);
    co_return out;
  }
  std::optional<DateTime> before;
  std::optional<QString> beforeId;
  if (after) {
    before = after->sentAt;
    beforeId = after->id;
  }
  // One entry more than needed shows whether others follow. With n at 20, 21 results set `more`
  // and are cut to 20; 20 or fewer mean the end.
  out.entries = co_await repository_.getRecent(before, beforeId, failedOnly, n + 1);
  if (out.entries.size() > n) {
    out.more = true;
    out.entries.resize(n);
  }
  co_return out;
}

}  // namespace qiv
