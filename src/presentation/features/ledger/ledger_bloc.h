#pragma once

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "core/utils/value_watch.h"
#include "domain/entities/ledger_entry.h"
#include "presentation/features/billing/desk_request_settlement.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class LedgerRepository;

// What one write of the ledger page did, told once on the state after it.
struct LedgerOutcome {
  enum class Kind { paymentAdded, voided, reversed, restored, writeFailed };
  Kind kind;
  // The payment added, or the entry voided.
  std::optional<LedgerEntry> entry;
  // The write's failure as it was thrown.
  std::exception_ptr error;
};

// The ledger page's state. A new state object is made for every change and
// every one is delivered; `entries` is shared: a state that only reports an
// outcome keeps the list of the state before it, and only the watched query
// makes a new list.
struct LedgerState {
  enum class Phase { initial, loading, loaded, error };
  Phase phase = Phase::initial;
  // Not voided, newest date first (the repository's order).
  std::shared_ptr<const QList<LedgerEntry>> entries = std::make_shared<const QList<LedgerEntry>>();
  Money balance;  // rounded to cents
  std::optional<LedgerOutcome> outcome;
  // The watched query's failure, unchanged.
  std::exception_ptr error;
};

// One patient's ledger as its page shows it: the watched entries and their
// balance, and the four writes the page asks for (add, void, reverse,
// restore), each reported as an outcome on the next state. Writes are not
// queued: two may run at once, and each reports when it finishes. The rules
// (balance, kinds, reversing entries, checks) are the ledger's own.
class LedgerBloc : public QObject {
  Q_OBJECT
 public:
  using Now = std::function<DateTime()>;

  explicit LedgerBloc(LedgerRepository& repository, Now now = {}, QObject* parent = nullptr);
  ~LedgerBloc() override;

  const LedgerState& state() const { return state_; }
  LedgerRepository& repository() const { return repository_; }

  // Starts over: loading, then every list of the watched ledger; a second
  // load replaces the first watch.
  void load(const QString& patientId);
  // `recordsElsewhere`, when given, may record the entry another way (a
  // payment as a payment request's) and answers the entry it recorded; none
  // lets the entry be added as it is.
  using OtherRecording = std::function<QCoro::Task<DeskPayment>(LedgerEntry)>;
  QCoro::Task<> addEntry(LedgerEntry entry, OtherRecording recordsElsewhere = {});
  QCoro::Task<> voidEntry(LedgerEntry entry);
  // Posts the reversing entry of `entry`, dated now.
  QCoro::Task<> reverseEntry(LedgerEntry entry);
  // Writes a voided entry back as it was.
  QCoro::Task<> restoreEntry(LedgerEntry entry);
  // Ends the watch; nothing is delivered after it.
  void close();
  bool watching() const { return watch_ != nullptr; }

 Q_SIGNALS:
  void stateChanged(const LedgerState& state);

 private:
  void emitState(LedgerState next);
  void report(LedgerOutcome outcome);

  LedgerRepository& repository_;
  Now now_;
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watch_;
  std::shared_ptr<const QList<LedgerEntry>> lastEntries_ = std::make_shared<const QList<LedgerEntry>>();
  LedgerState state_;
  bool closed_ = false;
};

}  // namespace qiv
