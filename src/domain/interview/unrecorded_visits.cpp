#include "domain/interview/unrecorded_visits.h"

#include "domain/appointments/visit_rules.h"

namespace qiv {

bool visitHappened(const Appointment& appointment, const DateTime& now) {
  return visitBegun(now, appointment.startTime, visitStateOf(appointment.status, appointment.visitStatus)) &&
         !appointment.endTime.isAfter(now);
}

}  // namespace qiv
