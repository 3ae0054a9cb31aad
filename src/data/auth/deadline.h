#pragma once

#include "core/errors/backend_errors.h"
#include "core/utils/detached_task.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class DeadlineSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void finished();
};

// Waits for `task` at most `limit` (none when zero) and then fails with a
// TimeoutException. The task itself runs on; when it succeeds after the wait
// gave up, `onLate` receives its result.
template <typename T>
QCoro::Task<T> withDeadline(QCoro::Task<T> task, std::chrono::milliseconds limit,
                            std::function<void(const T&)> onLate = {}) {
  struct State {
    DeadlineSignal signal;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    bool late = false;
  };
  auto state = std::make_shared<State>();
  auto runner = [](QCoro::Task<T> t, std::shared_ptr<State> s, std::function<void(const T&)> late) -> QCoro::Task<> {
    try {
      s->value.emplace(co_await std::move(t));
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
    if (s->late) {
      if (s->value && late) late(*s->value);
      co_return;
    }
    Q_EMIT s->signal.finished();
  };
  startDetached(runner(std::move(task), state, std::move(onLate)), QStringLiteral("Deadline"), QStringLiteral("call"));
  if (!state->done) {
    if (limit.count() > 0) co_await qCoro(&state->signal, &DeadlineSignal::finished, limit);
    else co_await qCoro(&state->signal, &DeadlineSignal::finished);
  }
  if (!state->done) {
    state->late = true;
    throw TimeoutException(QStringLiteral("account call"));
  }
  if (state->error) std::rethrow_exception(state->error);
  co_return std::move(*state->value);
}

}  // namespace qiv
