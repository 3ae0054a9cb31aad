#pragma once

#include "core/utils/date_time.h"
#include "domain/reminders/reminder_copy.h"

#include <QString>

namespace qiv {

class AppLocalizations;

// Hands the reminder automation the clinic's reminder wording and its
// working-day test. The wording is made afresh from the clinic configuration
// at every use, so a new default language or time zone applies to the next
// reminder; a later call replaces both hooks.
void installAppointmentReminderCopy();

// The copy in the clinic's patient language: Persian for a locale whose
// language part is "fa", English for "en", Persian for anything else.
ReminderCopy clinicAppointmentReminderCopy(const QString& clinicLocale, const QString& timeZone);
ReminderCopy appointmentReminderCopy(const AppLocalizations& texts, bool persian, const QString& timeZone);
// The instant as it reads on the wall clock of the zone (a UTC value that
// carries those wall-clock fields); unchanged for an empty or unknown zone.
DateTime reminderWallClock(const DateTime& time, const QString& timeZone);
// "۰۹:۰۵" in Persian; "9:05 AM" in English.
QString reminderEmailTime(const DateTime& time, bool persian);

}  // namespace qiv
