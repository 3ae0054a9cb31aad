#pragma once

// Runs a plain function of copied inputs on a short-lived background worker
// and resumes the caller on its event loop with the result. QtConcurrent
// carries only QException across threads, so the worker hands back the value
// or the exception itself, and it is raised again here with its own type.

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>
#include <variant>

namespace qiv {

template <typename F>
auto runOnWorker(F work) -> QCoro::Task<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  using Outcome = std::variant<T, std::exception_ptr>;
  Outcome outcome = co_await QtConcurrent::run([work = std::move(work)]() mutable -> Outcome {
    try {
      return Outcome(std::in_place_index<0>, work());
    } catch (...) {
      return Outcome(std::in_place_index<1>, std::current_exception());
    }
  });
  if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
  co_return std::move(std::get<0>(outcome));
}

}  // namespace qiv
