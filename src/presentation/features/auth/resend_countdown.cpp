/*
 * Counts down to a fixed end time and emits changed when the whole second differs, so late timer
 * ticks cause no drift.
 */
#include "presentation/features/auth/resend_countdown.h"

#include "core/utils/clock.h"

#include <algorithm>

namespace qiv {

ResendCountdown::ResendCountdown(QObject* parent) : QObject(parent) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &ResendCountdown::tick);
}

void ResendCountdown::start(int seconds) {
  timer_.stop();
  end_ = Clock::now().add(std::chrono::seconds(std::max(0, seconds)));
  left_ = std::max(0, seconds);
  Q_EMIT changed(left_);
  if (left_ > 0) timer_.start();
}

void ResendCountdown::stop() {
  timer_.stop();
  if (left_ != 0) {
    left_ = 0;
    Q_EMIT changed(0);
  }
}

void ResendCountdown::tick() {
  const qint64 us = end_.difference(Clock::now()).count();
  // Rounds up, so 0 appears only when the time is over: 1 µs left gives 1, 59000000 µs gives 59.
  const int left = us <= 0 ? 0 : static_cast<int>((us + 999999) / 1000000);
  if (left == 0) timer_.stop();
  if (left != left_) {
    left_ = left;
    Q_EMIT changed(left_);
  }
}

}  // namespace qiv
