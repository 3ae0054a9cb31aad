#pragma once

#include "data/local/tables/appointments_table.h"
#include "domain/entities/appointment.h"

#include <QList>

namespace qiv {

class Connection;

// A stored visit as the rules read it (without its patient).
Appointment appointmentFromRow(const AppointmentRow& row);

// The live visits of the clinic whose start lies in [from, to), by start.
QList<Appointment> liveVisitsBetween(Connection& c, const QString& clinicId, const DateTime& from, const DateTime& to);

}  // namespace qiv
