#pragma once

// How a write of a visit keeps its three status axes (the display word, the
// visit status code and the patient's confirmation) and its arrival stamp
// consistent. Pure: the repository feeds them the stored row and the value
// being written.

#include "core/utils/date_time.h"

#include <QString>
#include <optional>

namespace qiv {

// The stored row's axes, when there is a stored row.
struct StoredAxes {
  QString confirmationStatus;
  DateTime startTime;
  QString visitStatus;
  std::optional<DateTime> arrivedAt;
};

struct SavedAxes {
  QString confirmation;
  QString statusText;
  QString visit;
  friend bool operator==(const SavedAxes&, const SavedAxes&) = default;
};

// Two instants on the same clinic day (the clinic's calendar, not the device's).
bool sameClinicDay(const DateTime& a, const DateTime& b);
// Starts less than a second apart are the same start.
bool sameStart(const DateTime& a, const DateTime& b);

// What a visit status of "confirmed" does to the confirmation: a declined answer stands, anything else is confirmed.
QString confirmedByVisit(const std::optional<QString>& confirmation);

// The axes a save writes. The visit's state is its code, or its display word
// while the code says "scheduled", and the display word follows the state.
// An unmoved visit keeps its stored confirmation; a moved one loses it unless
// the caller set another, a confirmed one then goes back to scheduled, and one
// on site goes back to scheduled when it moves to another clinic day.
SavedAxes savedAxes(const std::optional<StoredAxes>& stored, const std::optional<QString>& confirmation,
                    const std::optional<QString>& status, const std::optional<QString>& visitStatus,
                    const DateTime& start);

// The arrival stamp to write: kept from the first arrival, `now` on arriving,
// cleared when the visit is not (or no longer) arrived or moved off its arrival's clinic day.
std::optional<DateTime> arrivalStamp(const std::optional<QString>& storedVisitStatus,
                                     const std::optional<DateTime>& storedArrival, const DateTime& now,
                                     const QString& visitStatus, const std::optional<DateTime>& movedTo = std::nullopt);

// Who set the current status: for a new visit the user unless it is merely
// scheduled (then nobody, present as null); for a stored one the user when
// the status changed, otherwise nothing is written (absent).
struct StatusBy {
  bool write = false;
  std::optional<QString> value;
};
StatusBy statusByAfter(const QString& visitStatus, const std::optional<QString>& storedVisitStatus,
                       const std::optional<QString>& userId);

}  // namespace qiv
