/*
 * Serves the current instant from one process-wide source under a mutex; each override swaps its
 * own in and later puts the earlier one back, so nested overrides must end in reverse order.
 */
#include "core/utils/clock.h"

#include <mutex>

namespace qiv {
namespace {

std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

Clock::Source& source() {
  static Clock::Source current;
  return current;
}

}  // namespace

DateTime Clock::now() {
  Source current;
  {
    // Only the copy is made under the lock; a source that itself calls setSource() would otherwise
    // deadlock.
    std::lock_guard lock(sourceMutex());
    current = source();
  }
  return current ? current().toLocal() : DateTime::now();
}

void Clock::setSource(Source next) {
  std::lock_guard lock(sourceMutex());
  source() = std::move(next);
}

ClockOverride::ClockOverride(Clock::Source next) {
  std::lock_guard lock(sourceMutex());
  previous_ = std::exchange(source(), std::move(next));
}

ClockOverride::ClockOverride(const DateTime& fixed) : fixed_(std::make_shared<DateTime>(fixed)) {
  std::lock_guard lock(sourceMutex());
  // The lambda shares the pointer, so set() and advance() change what it returns.
  previous_ = std::exchange(source(), [held = fixed_] { return *held; });
}

ClockOverride::~ClockOverride() { Clock::setSource(std::move(previous_)); }

void ClockOverride::set(const DateTime& instant) {
  if (fixed_) *fixed_ = instant;
}

void ClockOverride::advance(Micros by) {
  if (fixed_) *fixed_ = fixed_->add(by);
}

}  // namespace qiv
