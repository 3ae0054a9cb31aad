#pragma once

#include "domain/entities/appointment.h"

namespace qiv {

// The visit has begun (the patient came, or its start passed without a
// cancellation or no-show) and its booked end is not after `now`.
bool visitHappened(const Appointment& appointment, const DateTime& now);

}  // namespace qiv
