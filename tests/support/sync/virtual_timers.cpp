/*
 * Fires timers on a clock that moves only inside advance(). Each entry is shared by the list and
 * the handle start() returns; cancelling or dropping the handle just clears the entry's active
 * flag, and advance() removes inactive entries at its end, so a callback may cancel timers without
 * disturbing the list.
 */
#include "support/sync/virtual_timers.h"

namespace qiv::test {

struct VirtualTimers::Entry : SyncTimer {
  Micros due{0};
  Micros interval{0};
  bool repeating = false;
  bool active = true;
  std::function<void()> fire;
  void cancel() override { active = false; }
  bool isActive() const override { return active; }
};

namespace {

// The handle the engine holds; dropping it cancels the timer.
class VirtualHandle : public SyncTimer {
 public:
  explicit VirtualHandle(std::shared_ptr<SyncTimer> entry) : entry_(std::move(entry)) {}
  ~VirtualHandle() override { entry_->cancel(); }
  void cancel() override { entry_->cancel(); }
  bool isActive() const override { return entry_->isActive(); }

 private:
  std::shared_ptr<SyncTimer> entry_;
};

}  // namespace

std::unique_ptr<SyncTimer> VirtualTimers::start(std::chrono::milliseconds delay, bool repeating,
                                                std::function<void()> fire) {
  auto entry = std::make_shared<Entry>();
  entry->due = elapsed_ + delay;
  entry->interval = delay;
  entry->repeating = repeating;
  entry->fire = std::move(fire);
  entries_.push_back(entry);
  return std::make_unique<VirtualHandle>(entry);
}

int VirtualTimers::activeTimers() const {
  int n = 0;
  for (const auto& e : entries_) n += e->active ? 1 : 0;
  return n;
}

void VirtualTimers::advance(Micros by, const std::function<void()>& settle) {
  const Micros target = elapsed_ + by;
  // Searches afresh after each firing, since a callback may start or cancel timers.
  for (;;) {
    std::shared_ptr<Entry> next;
    for (const auto& e : entries_) {
      // The strict comparison lets the timer started first win when two fall due together.
      if (e->active && e->due <= target && (!next || e->due < next->due)) next = e;
    }
    if (!next) break;
    // Moves the wall clock by the difference, so a jump made with setWallClock() is kept.
    now_ = now_.add(next->due - elapsed_);
    elapsed_ = next->due;
    // A repeating 100 ms timer started at 0 and advanced by 250 ms fires at 100 and 200 and is
    // next due at 300.
    if (next->repeating) next->due += next->interval;
    else next->active = false;
    auto fire = next->fire;
    fire();
    if (settle) settle();
  }
  now_ = now_.add(target - elapsed_);
  elapsed_ = target;
  std::erase_if(entries_, [](const auto& e) { return !e->active; });
}

}  // namespace qiv::test
