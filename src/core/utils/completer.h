#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace qiv {

// Tells its awaiters that a value has been set.
class CompletionSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void completed();
};

// A value set once by one side and awaited by the other: a write's outcome
// handed to the screen that asked for it. Copies share the value; the first
// `complete` wins, later ones are ignored. Awaiting stays valid after the
// side that completes it has gone.
//
//   Completer<PlanWriteOutcome> done;
//   bloc.deletePlan(planId, done);
//   if (const auto error = (co_await done.future()).error) showPlanWriteError(this, error);
template <typename T>
class Completer {
 public:
  Completer() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->value.has_value(); }
  void complete(T value) const {
    if (state_->value) return;
    state_->value = std::move(value);
    Q_EMIT state_->signal.completed();
  }
  QCoro::Task<T> future() const {
    const auto state = state_;
    if (!state->value) co_await qCoro(&state->signal, &CompletionSignal::completed);
    co_return T(*state->value);
  }

 private:
  struct State {
    std::optional<T> value;
    CompletionSignal signal;
  };
  std::shared_ptr<State> state_;
};

}  // namespace qiv
