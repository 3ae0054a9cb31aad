#include "core/utils/signal_or_gone.h"

#include "core/utils/end_left_flows.h"

#include <QCoreApplication>
#include <QPointer>
#include <coroutine>
#include <memory>

namespace qiv {

namespace {

// What a wait shares with the calls that end it. Those are queued, so that
// the flow never resumes inside the signal or the sender's destruction; one
// that comes after the first is dropped.
struct SignalWait {
  std::coroutine_handle<> waiting;
  int result = 0;
  QMetaObject::Connection sent;
  QMetaObject::Connection destroyed;

  void forget() {
    waiting = {};
    QObject::disconnect(sent);
    QObject::disconnect(destroyed);
  }
  void end(int answer) {
    if (!waiting) return;
    const std::coroutine_handle<> flow = waiting;
    forget();
    result = answer;
    flow.resume();
  }
};

class EndOrGoneAwaiter {
 public:
  using Connect = std::function<QMetaObject::Connection(QObject* receiver, std::function<void(int)> end)>;
  EndOrGoneAwaiter(QObject* sender, Connect connect, int gone)
      : sender_(sender), connect_(std::move(connect)), gone_(gone) {
    state_->result = gone;
  }
  EndOrGoneAwaiter(const EndOrGoneAwaiter&) = delete;
  EndOrGoneAwaiter& operator=(const EndOrGoneAwaiter&) = delete;
  ~EndOrGoneAwaiter() { state_->forget(); }

  bool await_ready() const noexcept { return !sender_; }
  void await_suspend(std::coroutine_handle<> flow) {
    state_->waiting = flow;
    // The application, not the sender, receives them: the sender's own
    // queued calls go with it.
    QObject* receiver = QCoreApplication::instance();
    const std::shared_ptr<SignalWait> state = state_;
    state->sent = connect_(receiver, [state](int value) { state->end(value); });
    state->destroyed = QObject::connect(
        sender_, &QObject::destroyed, receiver, [state, gone = gone_] { state->end(gone); }, Qt::QueuedConnection);
  }
  int await_resume() const noexcept { return state_->result; }

 private:
  QPointer<QObject> sender_;
  Connect connect_;
  int gone_;
  std::shared_ptr<SignalWait> state_ = std::make_shared<SignalWait>();
};

}  // namespace

QCoro::Task<int> valueOrGone(QObject* sender, EndOrGoneAwaiter::Connect connect, int gone) {
  co_return co_await EndOrGoneAwaiter(sender, std::move(connect), gone);
}

QCoro::Task<bool> signalOrGone(QObject* sender,
                               std::function<QMetaObject::Connection(QObject*, std::function<void()>)> connect) {
  co_return co_await valueOrGone(
      sender,
      [connect = std::move(connect)](QObject* receiver, std::function<void(int)> end) {
        return connect(receiver, [end = std::move(end)] { end(1); });
      },
      0) == 1;
}

void endLeftFlows(int turns) {
  for (int turn = 0; turn < turns; ++turn) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace qiv
