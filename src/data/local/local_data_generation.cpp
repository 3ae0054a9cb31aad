/*
 * Numbers the changes of the local data and tells a job whether its stamp is out of date. bump()
 * opens a change, settle() or undo() closes it, and staleOnceSettled() waits in between.
 */
#include "data/local/local_data_generation.h"

#include "core/utils/signal_or_gone.h"

namespace qiv {

LocalDataGeneration& LocalDataGeneration::instance() {
  static LocalDataGeneration generation;
  return generation;
}

GenerationTicket LocalDataGeneration::bump() {
  const qint64 previous = currentGeneration_;
  // undo() does not lower latestIssued_, so a number is not reused: after 5 is undone to 4, the
  // next bump gives 6.
  currentGeneration_ = ++latestIssued_;
  changing_ = true;
  return {latestIssued_, previous};
}

void LocalDataGeneration::settle(const GenerationTicket& ticket) {
  // A newer change that began meanwhile keeps the waiters waiting for it.
  if (latestIssued_ != ticket.generation || !changing_) return;
  changing_ = false;
  Q_EMIT settled();
}

void LocalDataGeneration::undo(const GenerationTicket& ticket) {
  if (currentGeneration_ == ticket.generation) currentGeneration_ = ticket.previous;
  settle(ticket);
}

QCoro::Task<bool> LocalDataGeneration::staleOnceSettled(GenerationStamp stamp) {
  for (;;) {
    if (!stamp.generation || *stamp.generation >= currentGeneration_) co_return false;
    // While a change is open its number may still be undone, so a stamp behind it waits and is
    // compared again.
    if (!changing_) co_return true;
    co_await signalOrGone(this, &LocalDataGeneration::settled);
  }
}

void LocalDataGeneration::resetForTesting() {
  latestIssued_ = 0;
  currentGeneration_ = 0;
  changing_ = false;
}

}  // namespace qiv
