#pragma once

#include "domain/entities/reminder.h"

#include <QString>
#include <optional>

namespace qiv {

// What a reminder's desktop alarm says, and where a tap on it leads.
struct ReminderNotificationText {
  QString title;
  std::optional<QString> body;         // none when there is nothing to say
  std::optional<QString> route;        // the page a tap opens
  std::optional<QString> channelName;  // the notification channel, where the platform names them

  // The reminder's own words: its title and its note, no route, no channel.
  static ReminderNotificationText stored(const Reminder& reminder);

  friend bool operator==(const ReminderNotificationText&, const ReminderNotificationText&) = default;
};

// The reminders page a tap opens: the patient's ("/patients/<id>/reminders",
// the id percent-encoded), or the clinic's ("/reminders") for a reminder of
// no patient.
QString reminderNotificationRoute(const Reminder& reminder);

}  // namespace qiv
