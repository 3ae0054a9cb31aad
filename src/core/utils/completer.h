#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <optional>

namespace qiv {

// Tells its awaiters that a value has been set, or that it never will be.
class CompletionSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void completed();
};

// A value set once by one side and awaited by the other: a write's outcome
// handed to the screen that asked for it. Copies share the value; the first
// `complete` wins, later ones are ignored. Awaiting stays valid after the
// side that completes it has gone, and a wait holds no copy: once every copy
// has gone unfinished (the flow that would have completed it was destroyed)
// nobody can complete it any more, and its awaiters end with none instead of
// waiting for ever.
//
//   Completer<PlanWriteOutcome> done;
//   bloc.deletePlan(planId, done);
//   const auto outcome = co_await std::move(done).future();  // gives up this copy
//   if (!outcome || outcome->error) co_return;
template <typename T>
class Completer {
 public:
  Completer() : hold_(std::make_shared<Hold>()) {}

  bool isCompleted() const { return hold_->state->value.has_value(); }
  void complete(T value) const {
    State& state = *hold_->state;
    if (state.value) return;
    state.value = std::move(value);
    Q_EMIT state.signal.completed();
  }
  // The value, or none once every copy has gone unfinished.
  QCoro::Task<std::optional<T>> future() const& { return outcomeOf(hold_->state); }
  // The same, giving up this copy first: the awaiter that made the completer
  // and handed it on waits only on the copies it handed on.
  QCoro::Task<std::optional<T>> future() && {
    std::shared_ptr<State> state = hold_->state;
    hold_.reset();
    return outcomeOf(std::move(state));
  }

 private:
  struct State {
    std::optional<T> value;
    bool dropped = false;  // every copy went unfinished
    CompletionSignal signal;
  };
  // Shared by the copies only; an awaiter holds the state alone.
  struct Hold {
    std::shared_ptr<State> state = std::make_shared<State>();
    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      if (state->value) return;
      // Once the application is going, no loop is left to tell, and the last
      // copy may be going with an event Qt deletes under its queue's lock: a
      // post from here would wait on that lock for ever.
      if (QCoreApplication::closingDown() || !QCoreApplication::instance()) return;
      // Told on the awaiters' thread (the last copy may go on a worker),
      // after a completion already queued there; nothing is kept for
      // awaiters that have gone meanwhile.
      std::weak_ptr<State> weak = state;
      QMetaObject::invokeMethod(&state->signal, [weak] {
        const std::shared_ptr<State> s = weak.lock();
        if (!s || s->value) return;
        s->dropped = true;
        Q_EMIT s->signal.completed();
      });
    }
  };

  static QCoro::Task<std::optional<T>> outcomeOf(std::shared_ptr<State> state) {
    if (!state->value && !state->dropped) co_await qCoro(&state->signal, &CompletionSignal::completed);
    // A copy: QCoro's promise moves out of a non-const lvalue handed to
    // co_return, which would leave the other awaiters an emptied value.
    const std::optional<T> value = state->value;
    co_return value;
  }

  std::shared_ptr<Hold> hold_;
};

}  // namespace qiv
