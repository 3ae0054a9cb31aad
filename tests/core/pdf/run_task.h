#pragma once

#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qiv::test {

namespace detail {
template <typename T>
struct TaskOutcome {
  QEventLoop loop;
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, TaskOutcome<T>* outcome) {
  try {
    outcome->value = co_await task;
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  outcome->loop.quit();
}
}  // namespace detail

// Runs a task to its end on a nested event loop and gives its result, or throws
// what it threw (QCoro::waitFor would wait for ever on a thrown exception).
template <typename T>
T runTask(QCoro::Task<T> task) {
  detail::TaskOutcome<T> outcome;
  detail::collect(std::move(task), &outcome);
  if (!outcome.done) outcome.loop.exec();
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(*outcome.value);
}

}  // namespace qiv::test
