/*
 * Copies share one State, so a cancel through one shows in the others.
 */
#include "core/utils/cancel_token.h"

#include <atomic>

namespace qiv {

struct CancelToken::State {
  CancelSignal signal;
  std::atomic<bool> cancelled = false;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const { return state_->cancelled.load(); }

void CancelToken::cancel() const {
  // Only the first of racing calls gets past; receivers of the signal already find isCancelled()
  // true.
  if (state_->cancelled.exchange(true)) return;
  Q_EMIT state_->signal.cancelled();
}

const CancelSignal* CancelToken::signal() const { return &state_->signal; }

}  // namespace qiv
