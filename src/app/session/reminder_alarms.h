#pragma once

#include <QCoro/QCoroTask>

namespace qiv {

class ServiceRegistry;

// The desktop alarms of a session. Alarms may not outlive the process (they
// do not on Linux), so each session start arms the pending reminders again,
// before the sync engine starts; a lab member gets none. Never fails: a
// failure is logged under "Notifications".
QCoro::Task<> rearmReminderAlarms(ServiceRegistry& registry, bool labMember);
// At sign-out and after the local data was wiped: every alarm and
// notification of the app goes.
QCoro::Task<> cancelReminderAlarms(ServiceRegistry& registry);

}  // namespace qiv
