/*
 * Finds past visits that nobody recorded by sorting those that happened, working out the latest
 * moment already covered by an answer or a record, and keeping the unrecorded ones after it.
 */
#include "domain/interview/unrecorded_visits.h"

#include "domain/appointments/visit_rules.h"

#include <algorithm>

namespace qiv {

// An end equal to `now` counts as over.
bool visitHappened(const Appointment& appointment, const DateTime& now) {
  return visitBegun(now, appointment.startTime, visitStateOf(appointment.status, appointment.visitStatus)) &&
         !appointment.endTime.isAfter(now);
}

QList<Appointment> unrecordedVisits(const std::optional<DateTime>& answeredAt,
                                    const std::optional<DateTime>& recordingStart, const DateTime& now,
                                    const std::function<bool(const Appointment&)>& recorded,
                                    const QList<Appointment>& appointments) {
  if (!recordingStart) return {};
  QList<Appointment> happened;
  for (const Appointment& a : appointments)
    if (visitHappened(a, now)) happened.push_back(a);
  std::stable_sort(happened.begin(), happened.end(),
                   [](const Appointment& a, const Appointment& b) { return a.startTime.isBefore(b.startTime); });
  std::optional<DateTime> lastCovered = answeredAt;
  std::vector<bool> isRecorded;
  isRecorded.reserve(happened.size());
  // This pass must finish before any visit is picked, because a recorded visit also covers the
  // earlier ones. With Monday unrecorded, Wednesday recorded and Friday unrecorded, only Friday is
  // found.
  for (const Appointment& a : happened) {
    isRecorded.push_back(recorded(a));
    if (isRecorded.back() && (!lastCovered || a.startTime.isAfter(*lastCovered))) lastCovered = a.startTime;
  }
  QList<Appointment> found;
  for (qsizetype i = 0; i < happened.size(); ++i) {
    const Appointment& a = happened[i];
    // A visit starting exactly at recordingStart is kept, while one starting exactly at
    // lastCovered is not.
    if (isRecorded[size_t(i)] || a.startTime.isBefore(*recordingStart)) continue;
    if (!lastCovered || a.startTime.isAfter(*lastCovered)) found.push_back(a);
  }
  return found;
}

}  // namespace qiv
