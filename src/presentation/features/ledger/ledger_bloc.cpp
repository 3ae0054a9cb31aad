/*
 * Follows one patient's ledger through a repository watch and turns each delivery, failure and
 * finished write into a new LedgerState. Lists come in through load; the writes don't touch the
 * list themselves but report an outcome on top of the one last seen. All states leave through
 * emitState, which goes quiet after close. The writes are coroutines, so the bloc may be gone when
 * one resumes.
 */
#include "presentation/features/ledger/ledger_bloc.h"

#include "data/sync/sync_clock.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/ledger_kind.h"

#include <QPointer>

namespace qiv {

LedgerBloc::LedgerBloc(LedgerRepository& repository, Now now, QObject* parent)
    : QObject(parent), repository_(repository), now_(now ? std::move(now) : Now([] { return SyncClock::now(); })) {}

LedgerBloc::~LedgerBloc() { close(); }

void LedgerBloc::emitState(LedgerState next) {
  if (closed_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void LedgerBloc::load(const QString& patientId) {
  if (closed_) return;
  LedgerState loading;
  loading.phase = LedgerState::Phase::loading;
  emitState(loading);
  watch_.reset();
  watch_ = repository_.watchLedgerForPatient(patientId);
  // Kept as a raw pointer to recognise the current watch. The handlers compare it before anything
  // else, so a late signal from a replaced watch is dropped without being read.
  ValueWatch<QList<LedgerEntry>>* watch = watch_.get();
  const auto arrived = [this, watch] {
    if (closed_ || watch != watch_.get() || !watch->value()) return;
    // Copied once into a shared constant list, which later outcome states point to instead of
    // copying.
    lastEntries_ = std::make_shared<const QList<LedgerEntry>>(*watch->value());
    LedgerState loaded;
    loaded.phase = LedgerState::Phase::loaded;
    loaded.entries = lastEntries_;
    loaded.balance = ledgerBalance(*lastEntries_);
    emitState(std::move(loaded));
  };
  connect(watch, &ValueWatchBase::updated, this, arrived);
  connect(watch, &ValueWatchBase::failed, this, [this, watch](std::exception_ptr error) {
    if (closed_ || watch != watch_.get()) return;
    LedgerState failed;
    failed.phase = LedgerState::Phase::error;
    failed.error = error;
    failed.entries = lastEntries_;
    emitState(std::move(failed));
  });
  // A watch that already holds the list (a cached one) delivers it after the loading state.
  if (watch->value()) arrived();
}

void LedgerBloc::close() {
  // Set before the watch goes, so nothing can be emitted while it is torn down.
  closed_ = true;
  watch_.reset();
}

// Puts the outcome on a loaded state. In the loading or error phase the current state carries no
// balance to reuse, so it is worked out again from the last list received.
void LedgerBloc::report(LedgerOutcome outcome) {
  LedgerState next;
  next.phase = LedgerState::Phase::loaded;
  if (state_.phase == LedgerState::Phase::loaded) {
    next.entries = state_.entries;
    next.balance = state_.balance;
  } else {
    next.entries = lastEntries_;
    next.balance = ledgerBalance(*lastEntries_);
  }
  next.outcome = std::move(outcome);
  emitState(std::move(next));
}

// notRecorded ends without an outcome, and request means the entry is already stored, so it is not
// added again but replaced by the recorded one for the report.
QCoro::Task<> LedgerBloc::addEntry(LedgerEntry entry, OtherRecording recordsElsewhere) {
  QPointer<LedgerBloc> self(this);
  std::exception_ptr failure;
  try {
    DeskPayment recorded;
    if (recordsElsewhere) recorded = co_await recordsElsewhere(entry);
    if (recorded.way == DeskPayment::Way::notRecorded) co_return;
    if (recorded.way == DeskPayment::Way::request) entry = recorded.entry;
    else co_await repository_.addLedgerEntry(entry);
  } catch (...) {
    failure = std::current_exception();
  }
  // The pointer turns null if the bloc was destroyed during the wait; report must not run then.
  if (!self) co_return;
  if (failure) report({LedgerOutcome::Kind::writeFailed, std::nullopt, failure});
  // Charges, refunds and discounts say nothing: the new list shows them.
  else if (ledgerKindOf(entry) == LedgerKind::payment) report({LedgerOutcome::Kind::paymentAdded, entry, nullptr});
}

// The outcome carries the whole entry, which is what restoreEntry needs to write it back.
QCoro::Task<> LedgerBloc::voidEntry(LedgerEntry entry) {
  QPointer<LedgerBloc> self(this);
  std::exception_ptr failure;
  try {
    co_await repository_.deleteLedgerEntry(entry.id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) report({LedgerOutcome::Kind::writeFailed, std::nullopt, failure});
  else report({LedgerOutcome::Kind::voided, entry, nullptr});
}

// The original entry stays in the ledger; the reversal is a further entry.
QCoro::Task<> LedgerBloc::reverseEntry(LedgerEntry entry) {
  QPointer<LedgerBloc> self(this);
  std::exception_ptr failure;
  try {
    co_await repository_.addLedgerEntry(ledgerReversalOf(entry, now_()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) report({LedgerOutcome::Kind::writeFailed, std::nullopt, failure});
  else report({LedgerOutcome::Kind::reversed, std::nullopt, nullptr});
}

// Uses the same call as a new entry, with the id and date the entry already had.
QCoro::Task<> LedgerBloc::restoreEntry(LedgerEntry entry) {
  QPointer<LedgerBloc> self(this);
  std::exception_ptr failure;
  try {
    co_await repository_.addLedgerEntry(entry);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) report({LedgerOutcome::Kind::writeFailed, std::nullopt, failure});
  else report({LedgerOutcome::Kind::restored, std::nullopt, nullptr});
}

}  // namespace qiv
