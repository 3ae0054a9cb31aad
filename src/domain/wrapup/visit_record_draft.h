#pragma once

#include "domain/entities/appointment.h"
#include "domain/entities/visit_record.h"

#include <QString>
#include <exception>
#include <optional>

namespace qiv {

// The record a visit's wrap-up opens on: the stored one when there is one,
// else a new draft of the appointment (to be stored by createDraftIfAbsent).
// With neither, the visit was deleted: VisitAppointmentGone, nothing to open.
VisitRecord visitRecordToOpen(const QString& appointmentId, const std::optional<VisitRecord>& stored,
                              const std::optional<Appointment>& appointment, const QString& visitKind,
                              const QString& catalogVersion);

// What the wrap-up tells the person when a write of theirs was refused
// because the record was signed elsewhere or its visit was deleted; none for
// any other failure.
std::optional<QString> visitRecordRefusalText(const std::exception& error, bool fa);

}  // namespace qiv
