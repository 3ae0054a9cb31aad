#pragma once

// What an archive's question could not show is told after the pull. A desk
// that archives a patient (or marks a non-patient) asks which of the visits
// it lists to cancel; a visit booked on another desk that this desk had not
// pulled yet is not among them, and stays booked. When such a visit reaches
// this desk later, still to come, its member is told (take_backs), naming
// the visit, so that she can cancel it.

#include "core/utils/date_time.h"

#include <QString>

namespace qiv {

class Connection;

namespace status_asks {

// In the unit of a status change made here: a change to `status` whose
// member asked to cancel the visits the question listed (`cancelling`; a
// question that listed none counts) is noted for the patient; any other
// change, or one not cancelling, forgets the patient's note.
void noteAsked(Connection& c, const QString& patientId, const QString& status, bool cancelling, const DateTime& at);
// In the unit that stored a visit pulled from the server, new to this
// device: told when it is still to come and its patient stands as this
// device's noted change left it.
void tellIfUnshown(Connection& c, const QString& visitId, const QString& patientId, const DateTime& now);
// In the unit of the status change: a visit booked since the question was
// read, left as it stands, is told too, so that it stays told until seen.
void tellLeftBooked(Connection& c, const QString& visitId, const QString& patientId, const QString& status,
                    const DateTime& askedAt, const DateTime& now);

}  // namespace status_asks
}  // namespace qiv
