#pragma once

// Lets a user stop a running AI job on screen at once, whatever the job is
// doing: the job's steps race the token, and the first of the work's value,
// its error or the cancellation settles the result; what comes later is
// dropped. A cancelled work is not stopped; code that must not go on after a
// cancellation checks throwIfCancelled<AiCancelledException>() between its
// steps.

#include "core/errors/app_exception.h"
#include "core/utils/cancel_token.h"
#include "core/utils/completer.h"
#include "core/utils/detached_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

namespace qiv {

// The user stopped the job: an expected failure, logged as a warning.
class AiCancelledException : public AppException, public KnownFailure {
 public:
  AiCancelledException() : AppException(QStringLiteral("AiCancelledException")) {}
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::cancelled; }
};

template <typename T>
QCoro::Task<T> raceAiCancel(CancelToken token, std::function<QCoro::Task<T>()> work) {
  token.throwIfCancelled<AiCancelledException>();
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  using Outcome = std::variant<Value, std::exception_ptr>;
  Completer<Outcome> settled;
  ScopedConnection onCancel{QObject::connect(token.signal(), &CancelSignal::cancelled, token.signal(), [settled] {
    settled.complete(Outcome(std::make_exception_ptr(AiCancelledException())));
  })};
  startDetached(
      [](std::function<QCoro::Task<T>()> job, Completer<Outcome> done) -> QCoro::Task<> {
        try {
          if constexpr (std::is_void_v<T>) {
            co_await job();
            done.complete(Outcome(std::monostate{}));
          } else {
            done.complete(Outcome(co_await job()));
          }
        } catch (...) {
          done.complete(Outcome(std::current_exception()));
        }
      }(std::move(work), settled),
      QStringLiteral("ZuvuAI"), QStringLiteral("cancellable AI step"));
  const std::optional<Outcome> outcome = co_await settled.future();
  if (!outcome) throw AiCancelledException();  // the work went unfinished with the app
  if (const auto* error = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*error);
  if constexpr (!std::is_void_v<T>) co_return std::get<Value>(*outcome);
}

}  // namespace qiv
