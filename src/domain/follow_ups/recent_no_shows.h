#pragma once

#include "core/utils/date_time.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// An appointment as the no-show selection reads it.
struct NoShowAppt {
  QString patientId;
  QString appointmentId;
  DateTime start;
  QString status;
  std::optional<QString> confirmationStatus;
};

// The latest miss of a patient who has not been seen or booked since.
struct RecentNoShow {
  QString appointmentId;
  DateTime missedDate;
  QString patientId;

  friend bool operator==(const RecentNoShow&, const RecentNoShow&) = default;
};

// Misses of the last 30 days (a status holding "no"), the latest per patient,
// of patients with no later visit that was not missed or cancelled and no
// booking ahead that they have not declined; newest miss first.
QList<RecentNoShow> selectRecentNoShows(const QList<NoShowAppt>& appointments, const DateTime& now);

}  // namespace qiv
