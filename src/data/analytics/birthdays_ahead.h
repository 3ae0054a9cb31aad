#pragma once

// The patients the birthdays ahead are counted over, read through the
// birthday index instead of over the whole roster.

#include "core/utils/date_time.h"
#include "domain/entities/patient.h"

#include <QList>

namespace qiv {

class Connection;

// The live patients with a date of birth whose birthday may fall within the
// month ahead of the clinic's today at `now`, with what `upcomingBirthdays`
// reads of them (id, date of birth, status): `upcomingBirthdays` over them
// gives exactly what it gives over every patient. Their month and day are
// looked up a week to each side of that month, as a Jalali birthday's
// Gregorian day moves by up to three days from year to year (29 February
// and 30 Esfand included) and the store's key of a stored day can read the
// day before in zones far east of UTC. Runs on the database thread.
QList<Patient> patientsBornNearTheMonthAhead(Connection& c, const DateTime& now);

}  // namespace qiv
