#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace qiv {

// Steps that must run one after another, in the order they were asked for:
// a step starts once every step asked for before it has ended, whether that
// one succeeded or failed, so a failure never blocks the steps after it.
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
  quint64 issued_ = 0;
  quint64 serving_ = 0;
};

template <typename T>
QCoro::Task<T> SerialTasks::run(std::function<QCoro::Task<T>()> step) {
  QPointer<SerialTasks> self(this);
  const quint64 ticket = issued_++;
  while (self && serving_ != ticket) co_await qCoro(this, &SerialTasks::advanced);
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await step();
    } catch (...) {
      failure = std::current_exception();
    }
    if (self) {
      ++serving_;
      Q_EMIT advanced();
    }
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    try {
      result = co_await step();
    } catch (...) {
      failure = std::current_exception();
    }
    if (self) {
      ++serving_;
      Q_EMIT advanced();
    }
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }
}

}  // namespace qiv
