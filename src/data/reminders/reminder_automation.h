#pragma once

#include "domain/reminders/reminder_copy.h"

#include <functional>
#include <optional>

namespace qiv {

// Process-wide hooks of the reminder automation: the clinic's wording of the
// e-mail copy of a visit reminder and its working-day test. Both come from
// above the data layer (the clinic's texts and configuration), so they are
// handed in rather than looked up.
class ReminderAutomation {
 public:
  using CopyHook = std::function<ReminderCopy()>;
  // Weekday 1 = Monday to 7 = Sunday.
  using WorkingDayTest = std::function<bool(int weekday)>;

  // Replaces both hooks; an empty function leaves that hook unset.
  static void install(CopyHook copy, WorkingDayTest worksOn);

  // The wording hook's copy at this moment; none while no hook is set.
  static std::optional<ReminderCopy> installedCopy();
  // The working-day test; empty while unset, and then due times stay where they are.
  static WorkingDayTest worksOn();
};

}  // namespace qiv
