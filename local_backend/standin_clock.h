#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <map>

namespace qiv::local_backend {

// A clock that moves only when its owner moves it, for the server's
// connection limits in tests: a limit is reached by moving the clock past it,
// not by waiting on the wall clock, so a test neither waits nor races the
// machine's load. The server uses Qt's timers when no clock is given.
class StandInManualClock {
 public:
  // Moves the clock on by `by`, calling each limit that falls due on the way
  // in the order they fall due (a call may set or clear others).
  void advance(std::chrono::milliseconds by);
  qint64 nowMs() const { return nowMs_; }
  // How many limits are set and not yet due.
  int armedCount() const { return int(armed_.size()); }

  // A limit `afterMs` from now; the id clears it.
  quint64 arm(qint64 afterMs, std::function<void()> fire);
  // Clears a limit (an id already due or cleared, or 0, is ignored).
  void disarm(quint64 id);

 private:
  struct Armed {
    qint64 dueMs;
    std::function<void()> fire;
  };
  qint64 nowMs_ = 0;
  quint64 nextId_ = 1;
  std::map<quint64, Armed> armed_;
};

}  // namespace qiv::local_backend
