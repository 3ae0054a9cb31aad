#pragma once

#include "domain/entities/appointment.h"

#include <QList>
#include <functional>
#include <optional>

namespace qiv {

// The visit has begun (the patient came, or its start passed without a
// cancellation or no-show) and its booked end is not after `now`.
bool visitHappened(const Appointment& appointment, const DateTime& now);

// The visits that happened with nothing recorded, oldest first: only those
// after the patient's latest recorded visit and after the last answer to the
// since-last-visit questions, and none before the clinic began recording.
QList<Appointment> unrecordedVisits(const std::optional<DateTime>& answeredAt,
                                    const std::optional<DateTime>& recordingStart, const DateTime& now,
                                    const std::function<bool(const Appointment&)>& recorded,
                                    const QList<Appointment>& appointments);

}  // namespace qiv
