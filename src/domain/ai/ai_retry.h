#pragma once

// A model call that failed because the service was busy or rate-limited is
// tried again after a pause that doubles: at most three attempts, 1 s and 2 s
// apart. Every other failure (a time-out, offline, a refusal, an unreadable
// answer) ends at once with the same error.

#include "domain/ai/ai_error.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <type_traits>

namespace qiv {

// Waits the given time; tests hand one that runs on their own clock.
using AiPause = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
// Qt's timer.
AiPause aiTimerPause();

inline constexpr int kAiMaxAttempts = 3;
inline constexpr std::chrono::milliseconds kAiFirstRetryPause{1000};

// Whether a failure of the kind is worth another attempt.
bool aiRetryable(AiErrorKind kind);

template <typename T>
QCoro::Task<T> withAiRetry(std::function<QCoro::Task<T>()> call, AiPause pause = {}) {
  if (!pause) pause = aiTimerPause();
  std::chrono::milliseconds wait = kAiFirstRetryPause;
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await call();
        co_return;
      } else {
        co_return co_await call();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (attempt >= kAiMaxAttempts || !aiRetryable(aiErrorKindOf(failure))) std::rethrow_exception(failure);
    co_await pause(wait);
    wait *= 2;
  }
}

}  // namespace qiv
