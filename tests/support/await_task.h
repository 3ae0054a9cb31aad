/*
 * Turns a coroutine's outcome into an ordinary return or throw: each overload wraps the task in a
 * guard coroutine that stores an exception for the caller, which rethrows it once the nested loop
 * has ended.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace qiv::test {

// Waits for a task in a nested event loop and rethrows its failure.
template <typename T>
T awaitTask(QCoro::Task<T>&& task) {
  std::exception_ptr error;
  auto guarded = [](QCoro::Task<T> t, std::exception_ptr& e) -> QCoro::Task<std::optional<T>> {
    try {
      co_return co_await std::move(t);
    } catch (...) {
      e = std::current_exception();
    }
    co_return std::nullopt;
  };
  auto result = QCoro::waitFor(guarded(std::move(task), error));
  if (error) std::rethrow_exception(error);
  // Reached only when no error was stored, so the optional holds the task's value.
  return std::move(*result);
}

inline void awaitTask(QCoro::Task<>&& task) {
  std::exception_ptr error;
  auto guarded = [](QCoro::Task<> t, std::exception_ptr& e) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      e = std::current_exception();
    }
  };
  QCoro::waitFor(guarded(std::move(task), error));
  if (error) std::rethrow_exception(error);
}

}  // namespace qiv::test
