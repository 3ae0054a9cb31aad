#pragma once

#include "support/test_time.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace qiv::test {

namespace detail {

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done,
                    QEventLoop* loop) {
  try {
    result->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done, QEventLoop* loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

}  // namespace detail

// Runs a task on the event loop until it ends and hands back its result or
// rethrows its failure. A task still running after `limit` (a safety net,
// scaled by the build's time factor) fails the test run.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  detail::drive(std::move(task), &result, &error, &done, &loop);
  if (!done) {
    QTimer::singleShot(safetyNet(limit), &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!done) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  detail::driveVoid(std::move(task), &error, &done, &loop);
  if (!done) {
    QTimer::singleShot(safetyNet(limit), &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!done) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
}

// The failure a task ends with (none when it succeeds).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  try {
    runTask(std::move(task), limit);
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) == "task did not finish in time") throw;
    return std::current_exception();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Runs the event loop until `condition` holds or `limit` (a safety net,
// scaled by the build's time factor) passes. The condition is checked once
// what was pending has run. Between checks the loop sleeps until an event
// comes: processEvents() with a time limit never waits for one, and polling
// it would keep a core busy the whole wait, taken from the code under test
// and from the tests running beside it. A short tick wakes it too, for a
// condition that turns true without an event of this thread (a file, another
// thread's flag).
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const qint64 giveUpAfter = safetyNet(limit).count();
  QElapsedTimer clock;
  clock.start();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(5);
  while (!condition()) {
    if (clock.elapsed() > giveUpAfter) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs the event loop until a turn finds nothing to handle (or `turns` have
// run): what is already queued, and what it queues in turn, has run.
inline void settleEvents(int turns = 1000) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  for (int turn = 0; dispatcher && turn < turns; ++turn)
    if (!dispatcher->processEvents(QEventLoop::AllEvents)) return;
}

}  // namespace qiv::test
