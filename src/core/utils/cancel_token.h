#pragma once

// Lets a user stop a running job at once: the job checks the token between
// its steps and listens to its signal to abort what it waits on. What a stop
// throws is the job's own failure (an AI step, an install and an export each
// report it in their own terms), named where it is checked.

#include "core/utils/scoped_connection.h"

#include <QObject>
#include <memory>
#include <utility>

namespace qiv {

class CancelSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void cancelled();
};

// One job's token: cancelled once and for good. Copies share it.
class CancelToken {
 public:
  CancelToken();
  bool isCancelled() const;
  // A second call does nothing. Any thread may cancel: the signal reaches
  // each receiver in its own thread.
  void cancel() const;
  // Throws Stopped(args...) once cancelled.
  template <typename Stopped, typename... Args>
  void throwIfCancelled(Args&&... args) const {
    if (isCancelled()) throw Stopped(std::forward<Args>(args)...);
  }
  const CancelSignal* signal() const;
  // Copies of one token are the same job's.
  bool operator==(const CancelToken& other) const { return state_ == other.state_; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qiv
