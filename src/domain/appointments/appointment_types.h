#pragma once

#include "domain/entities/appointment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The six visit types every clinic starts with. A clinic's stored rows only
// override these or add its own, so the list screens use is always computed
// by laying the stored rows over this library.
struct AppointmentTypeLibrary {
  // In library order, each with its "builtin:" id, active, sort order 0 and
  // no stamps.
  static const QList<AppointmentType>& entries();
  // The six codes, in library order.
  static const QStringList& codes();
  static bool isLibraryCode(const QString& code);
};

// The clinic's list of visit types from its stored rows: one row per code
// (newest stamp, then greatest id), the six library types in their order, each
// replaced by the clinic's row of its code but keeping the library's kind, then
// the clinic's own types by sort order and English name. Hidden types stay in.
QList<AppointmentType> resolveAppointmentTypes(const QList<AppointmentType>& stored);

// Negative, zero or positive; a missing stamp orders before any present one.
int compareStamps(const std::optional<DateTime>& a, const std::optional<DateTime>& b);

// The first type of the code; none for a missing or empty code or no match.
std::optional<AppointmentType> appointmentTypeFor(const std::optional<QString>& code,
                                                  const QList<AppointmentType>& types);

// The first active type of the kind, else the first active type of any kind;
// none when every type is hidden.
std::optional<AppointmentType> defaultTypeFor(const QList<AppointmentType>& types, AppointmentKind kind);

// A booking against a treatment plan is a treatment; otherwise the given
// kind, or an exam when none is given.
AppointmentKind defaultKindForBooking(const std::optional<QString>& planId, std::optional<AppointmentKind> kind);

}  // namespace qiv
