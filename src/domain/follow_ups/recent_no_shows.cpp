/*
 * Finds the patients whose latest recent miss still stands. One pass over the appointments gathers
 * three facts for a patient: a booking ahead, the latest miss inside the window and the latest
 * other visit. A second pass drops a miss that a booking or a later visit settles, and a sort puts
 * the newest first.
 */
#include "domain/follow_ups/recent_no_shows.h"

#include "domain/appointments/confirmation_status.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <chrono>

namespace qiv {

QList<RecentNoShow> selectRecentNoShows(const QList<NoShowAppt>& appointments, const DateTime& now) {
  // Exactly 720 hours back, not calendar days; a miss right at the cutoff still counts.
  const DateTime cutoff = now.subtract(std::chrono::hours(24 * 30));
  QSet<QString> booked;
  // Patients in order of their first miss, so equal miss times keep that order.
  QStringList order;
  QHash<QString, RecentNoShow> misses;
  QHash<QString, DateTime> lastOther;
  for (const NoShowAppt& a : appointments) {
    const QString status = a.status.toLower();
    const bool missed = status.contains(u"no");
    const bool cancelled = status.contains(u"cancel");
    if (a.start.isAfter(now)) {
      if (!missed && !cancelled && ConfirmationStatus::normalize(a.confirmationStatus) != u"declined")
        booked.insert(a.patientId);
      continue;
    }
    if (missed && !a.start.isBefore(cutoff)) {
      auto it = misses.find(a.patientId);
      if (it == misses.end()) {
        order.append(a.patientId);
        misses.insert(a.patientId, {a.appointmentId, a.start, a.patientId});
      } else if (a.start.isAfter(it->missedDate)) {
        *it = {a.appointmentId, a.start, a.patientId};
      }
    } else if (!cancelled) {
      // A miss older than the cutoff lands here too. It lies before every kept miss, so it can't
      // settle one.
      auto it = lastOther.find(a.patientId);
      if (it == lastOther.end() || a.start.isAfter(*it)) lastOther.insert(a.patientId, a.start);
    }
  }
  QList<RecentNoShow> out;
  for (const QString& patientId : order) {
    if (booked.contains(patientId)) continue;
    const RecentNoShow& miss = misses[patientId];
    auto other = lastOther.constFind(patientId);
    // Strictly later: a visit starting at the same moment as the miss does not settle it.
    if (other != lastOther.cend() && other->isAfter(miss.missedDate)) continue;
    out.append(miss);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const RecentNoShow& a, const RecentNoShow& b) { return a.missedDate > b.missedDate; });
  return out;
}

}  // namespace qiv
