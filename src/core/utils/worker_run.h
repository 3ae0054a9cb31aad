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

namespace qiv {

template <typename F>
auto runOnWorker(F work) -> QCoro::Task<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  using Outcome = std::variant<T, std::exception_ptr>;
  QFuture<Outcome> running = QtConcurrent::run([work = std::move(work)]() mutable -> Outcome {
    try {
      return Outcome(std::in_place_index<0>, work());
    } catch (...) {
      return Outcome(std::in_place_index<1>, std::current_exception());
    }
  });
  Outcome outcome = co_await running;
  // The future's own copy goes now: kept, it went with the future's watcher a
  // turn later, and a large result (a list's rows) the caller had dropped or
  // changed by then was freed there, on the caller's thread, in one go.
  if (running.isValid()) running.takeResult();
  if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
  co_return std::move(std::get<0>(outcome));
}

// Lets go of a value on a worker: the last holder of a large list frees each
// of its items, which on the page's thread would hold its event loop up.
template <typename T>
void releaseOnWorker(T value) {
  QThreadPool::globalInstance()->start([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

}  // namespace qiv
