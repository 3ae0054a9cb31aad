#pragma once

// Runs a plain function of copied inputs on a short-lived background worker
// and resumes the caller on its event loop with the result; releaseOnWorker
// lets go of a value there. QtConcurrent carries only QException across
// threads, so the worker hands back the value or the exception itself, and it
// is raised again here with its own type.

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <type_traits>
#include <variant>

class QObject;

namespace qiv {

// Completes on the event loop once `future` has finished, for as long as
// `owner` lives. A flow whose owner goes first (or is gone at the call) is
// never resumed, since its next step would reach what went with the owner:
// its frames are freed instead (freeStrandedFlow), in a turn after the owner
// went, even when the future never finishes.
QCoro::Task<> finishedWhileOwned(QObject* owner, QFuture<void> future);

namespace detail {

template <typename T>
using WorkerOutcome = std::variant<T, std::exception_ptr>;

template <typename F>
QFuture<WorkerOutcome<std::invoke_result_t<F>>> startOnWorker(F work) {
  using Outcome = WorkerOutcome<std::invoke_result_t<F>>;
  return QtConcurrent::run([work = std::move(work)]() mutable -> Outcome {
    try {
      return Outcome(std::in_place_index<0>, work());
    } catch (...) {
      return Outcome(std::in_place_index<1>, std::current_exception());
    }
  });
}

// The future's own copy goes now: kept, it went with the future's watcher a
// turn later, and a large result (a list's rows) the caller had dropped or
// changed by then was freed there, on the caller's thread, in one go.
template <typename T>
T takeOutcome(QFuture<WorkerOutcome<T>>& running) {
  WorkerOutcome<T> outcome = running.takeResult();
  if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
  return std::move(std::get<0>(outcome));
}

}  // namespace detail

template <typename F>
auto runOnWorker(F work) -> QCoro::Task<std::invoke_result_t<F>> {
  auto running = detail::startOnWorker(std::move(work));
  co_await QFuture<void>(running);
  co_return detail::takeOutcome(running);
}

// As runOnWorker, for a flow that must not go on once `owner` has gone (its
// next steps use the owner's store or services): see finishedWhileOwned.
template <typename F>
auto runOnWorker(QObject* owner, F work) -> QCoro::Task<std::invoke_result_t<F>> {
  auto running = detail::startOnWorker(std::move(work));
  co_await finishedWhileOwned(owner, QFuture<void>(running));
  co_return detail::takeOutcome(running);
}

// Lets go of a value on a worker: the last holder of a large list frees each
// of its items, which on the page's thread would hold its event loop up.
template <typename T>
void releaseOnWorker(T value) {
  QThreadPool::globalInstance()->start([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

}  // namespace qiv
