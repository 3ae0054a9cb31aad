#pragma once

#include "support/test_time.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// What runTask says of a task that outlived its limit.
inline constexpr const char* lateTask = "task did not finish in time";

// Runs the loop until `done` or `limit` has passed; says whether it is done.
inline bool runUntilDone(const bool& done, QEventLoop& loop, std::chrono::milliseconds limit) {
  if (done) return true;
  QTimer limitTimer;
  limitTimer.setSingleShot(true);
  QObject::connect(&limitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
  limitTimer.start(limit);
  loop.exec();
  return done;
}

// A task given up on goes on running: its driver writes into runTask's frame
// and the task itself into the test's objects, both gone by the time it
// resumes. So a late task fails the test only once it has ended, and one
// still running a second limit later stops the program, which is the one way
// left of keeping it from resuming.
inline void waitOutLateTask(const bool& done, QEventLoop& loop, std::chrono::milliseconds limit) {
  if (runUntilDone(done, loop, safetyNet(limit))) return;
  qWarning("%s: waiting for it to end before failing the test", lateTask);
  if (!runUntilDone(done, loop, safetyNet(limit))) {
    std::fprintf(stderr, "%s and is still running; stopping before it resumes into the test's freed objects\n",
                 lateTask);
    std::fflush(stderr);
    std::abort();
  }
  throw std::runtime_error(lateTask);
}

}  // namespace detail

// Runs a task on the event loop until it ends and hands back its result or
// rethrows its failure. A task still running after `limit` (a safety net,
// scaled by the build's time factor) fails the test run once it has ended.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  detail::drive(std::move(task), &result, &error, &done, &loop);
  detail::waitOutLateTask(done, loop, limit);
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  detail::driveVoid(std::move(task), &error, &done, &loop);
  detail::waitOutLateTask(done, loop, limit);
  if (error) std::rethrow_exception(error);
}

// The failure a task ends with (none when it succeeds).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  try {
    runTask(std::move(task), limit);
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) == detail::lateTask) throw;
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
// thread's flag). What was deleted later (deleteLater) goes on each turn, as
// in the app's event loop: a test runs outside any, where it would stay.
// The one wait of the tests: QTest::qWaitFor, whose limit the time factor
// does not reach, is not used (tests/rules/source_rules.sh).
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
