#include "data/reminders/reminder_automation.h"

#include <mutex>

namespace qiv {

namespace {

struct Hooks {
  std::mutex mutex;
  ReminderAutomation::CopyHook copy;
  ReminderAutomation::WorkingDayTest worksOn;
};

Hooks& hooks() {
  static Hooks* held = new Hooks;  // outlives every static that might still ask
  return *held;
}

}  // namespace

void ReminderAutomation::install(CopyHook copy, WorkingDayTest worksOn) {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  h.copy = std::move(copy);
  h.worksOn = std::move(worksOn);
}

std::optional<ReminderCopy> ReminderAutomation::installedCopy() {
  CopyHook copy;
  {
    Hooks& h = hooks();
    std::lock_guard lock(h.mutex);
    copy = h.copy;
  }
  // Called outside the lock: the hook reads the clinic's configuration and may take its time.
  if (!copy) return std::nullopt;
  return copy();
}

ReminderAutomation::WorkingDayTest ReminderAutomation::worksOn() {
  Hooks& h = hooks();
  std::lock_guard lock(h.mutex);
  return h.worksOn;
}

}  // namespace qiv
