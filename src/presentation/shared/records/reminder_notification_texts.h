#pragma once

#include "core/utils/date_time.h"
#include "domain/reminders/reminder_notification_text.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <functional>
#include <optional>

namespace qiv {

class AppLocalizations;
class Preferences;

// Words a reminder's alarm in the app's alert language: its title by type;
// a body of the reminder's own words and, for a visit reminder, when the
// visit is (the reminder's own time when the visit cannot be found); the
// reminders page a tap opens; the channel "Reminders". Pure.
//
// `timeLocale`: the language's own time formats; without them the clock
// reads "09:05" (in Persian digits in Persian).
ReminderNotificationText reminderNotificationText(const AppLocalizations& localizations, const Reminder& reminder,
                                                  bool use24HourFormat, const std::optional<QLocale>& timeLocale,
                                                  const std::optional<DateTime>& visitStart);

// Finds the start of the visit a reminder was made for; none when unknown.
using ReminderVisitStart = std::function<QCoro::Task<std::optional<DateTime>>(Reminder reminder)>;
using ReminderDescriber = std::function<QCoro::Task<ReminderNotificationText>(Reminder reminder)>;

// The notification service's describer: the alert language read from the
// preferences at each description, the visit's start for a visit reminder
// (a failure gives none), and the device's 24-hour choice read at each call
// (a failure counts as false). Only a failure of the alert language fails
// the description.
ReminderDescriber reminderNotificationDescriber(const Preferences& prefs, ReminderVisitStart visitStart,
                                                std::function<bool()> use24HourFormat);

// Whether the device's own short time format has no AM/PM marker.
bool systemUses24HourClock();

}  // namespace qiv
