#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/patient.h"

#include <QList>
#include <optional>

namespace qiv {

// A patient's next birthday within the month ahead.
struct UpcomingBirthday {
  Patient patient;
  DateTime date;  // the birthday, a calendar day
  int daysAway = 0;
  int turnsAge = 0;  // counted in the calendar the birthday was found in

  friend bool operator==(const UpcomingBirthday&, const UpcomingBirthday&) = default;
};

// How many days ahead a birthday is listed.
inline constexpr int kBirthdayHorizonDays = 30;

// Birthdays follow the Jalali calendar when the clinic's language is Persian
// (an empty locale counts as Persian).
bool jalaliBirthdays(const QString& locale);

// The birthdays of active and inactive patients (no demo rows) at most 30
// days after the clinic's current date, by days away, then by name. A
// Jalali birthday keeps its Jalali day (30 Esfand falls on 29 Esfand in a
// common year); a Gregorian 29 February falls on 1 March in a common year.
// A date the Jalali calendar cannot take counts on the Gregorian one.
QList<UpcomingBirthday> upcomingBirthdays(const QList<Patient>& patients, bool jalali,
                                          const std::optional<DateTime>& now = std::nullopt);

}  // namespace qiv
