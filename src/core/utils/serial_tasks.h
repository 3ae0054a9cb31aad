#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/completer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>

namespace qiv {

// Steps that must run one after another, in the order they were asked for:
// a step starts once every step asked for before it has ended, whether that
// one succeeded or failed, so a failure never blocks the steps after it. A
// step still waiting for its turn when the queue is destroyed fails with an
// AppException, from the event loop.
//
//   co_return co_await saves_.run<ClinicSettings>([=]() { return saveNow(next, base); });
class SerialTasks : public QObject {
  Q_OBJECT

 public:
  explicit SerialTasks(QObject* parent = nullptr) : QObject(parent) {}

  template <typename T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> step);

 Q_SIGNALS:
  void advanced();

 private:
  // Only the step whose turn came is woken: a thousand steps queued at once
  // cost a thousand wake-ups, not half a million.
  void advance() {
    ++serving_;
    Q_EMIT advanced();
    const auto next = turns_.find(serving_);
    if (next == turns_.end()) return;
    const Completer<bool> turn = next->second;
    turns_.erase(next);
    turn.complete(true);
  }

  quint64 issued_ = 0;
  quint64 serving_ = 0;
  // The steps waiting for their turn, by ticket; gone with the queue, their
  // waits end with none.
  std::map<quint64, Completer<bool>> turns_;
};

template <typename T>
QCoro::Task<T> SerialTasks::run(std::function<QCoro::Task<T>()> step) {
  QPointer<SerialTasks> self(this);
  const quint64 ticket = issued_++;
  if (serving_ != ticket) {
    Completer<bool> turn;
    turns_.emplace(ticket, turn);
    // A queue destroyed before this step's turn runs none of its steps:
    // their owner has gone with it.
    if (!co_await std::move(turn).future() || !self)
      throw AppException(QStringLiteral("The steps' queue went before this step's turn"));
  }
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await step();
    } catch (...) {
      failure = std::current_exception();
    }
    if (self) self->advance();
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    try {
      result = co_await step();
    } catch (...) {
      failure = std::current_exception();
    }
    if (self) self->advance();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }
}

}  // namespace qiv
