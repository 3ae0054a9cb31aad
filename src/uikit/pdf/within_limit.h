#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

namespace detail {

class LimitFinished : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void done();
};

template <typename T>
struct LimitRace {
  LimitFinished notifier;
  std::optional<T> value;
  std::exception_ptr error;
  bool finished = false;
};

template <typename T>
QCoro::Task<> runIntoRace(std::function<QCoro::Task<T>()> work, std::shared_ptr<LimitRace<T>> race) {
  try {
    race->value = co_await work();
  } catch (...) {
    race->error = std::current_exception();
  }
  race->finished = true;
  Q_EMIT race->notifier.done();
}

}  // namespace detail

// The work's result, its failure, or nothing once `limit` has passed. Work
// still running then goes on to its end on its own and its result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withinLimit(std::function<QCoro::Task<T>()> work, std::chrono::milliseconds limit) {
  auto race = std::make_shared<detail::LimitRace<T>>();
  detail::runIntoRace<T>(std::move(work), race);
  if (!race->finished) {
    co_await qCoro(&race->notifier, &detail::LimitFinished::done, limit);
    if (!race->finished) co_return std::nullopt;
  }
  if (race->error) std::rethrow_exception(race->error);
  co_return std::move(race->value);
}

}  // namespace qiv
