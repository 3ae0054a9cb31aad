/*
 * Works out what moving a patient to archived or non-patient touches, and what an undo of that may
 * put back. The functions are pure: they read the lists and the `now` they are given and return
 * plans, changing no record themselves. The impact found by statusChangeImpact goes through
 * cancellableFollowUps, and splitFamilyRenewals then divides the result by the policy ids that
 * familyRenewalPolicies gathers. For an undo, statusUndoPlan compares the records as they stand
 * now with those the change cancelled or dismissed, so that later edits are not overwritten.
 */
#include "domain/patients/patient_status_change.h"

#include "domain/entities/entity_json.h"
#include "domain/entities/status_codes.h"

#include <algorithm>

namespace qiv {

namespace {

// A visit in one of these states is over or off: nothing of it is still to come.
bool visitClosed(const QString& visitStatus) {
  const QString s = VisitStatus::normalize(visitStatus);
  return s == VisitStatus::completed || s == VisitStatus::checkedOut || s == VisitStatus::noShow ||
         s == VisitStatus::cancelled;
}

QString trimmedName(const Patient& p) { return (p.firstName + u' ' + p.lastName).trimmed(); }

bool archived(const Patient& p) { return PatientStatus::normalize(p.status) == PatientStatus::archived; }

}  // namespace

// Gives nullopt for a status other than archived or non-patient. "Upcoming" goes by the end time,
// so a visit from 10:00 to 11:00 still counts at 10:30 unless its state is closed.
std::optional<StatusChangeImpact> statusChangeImpact(const QList<Appointment>& appointments, const DateTime& now,
                                                     const QList<Reminder>& reminders, const QString& status,
                                                     std::optional<double> balance) {
  const QString s = PatientStatus::normalize(status);
  if (s != PatientStatus::archived && s != PatientStatus::nonPatient) return std::nullopt;
  StatusChangeImpact impact;
  for (const Appointment& a : appointments)
    if (a.endTime.isAfter(now) && !visitClosed(a.visitStatus)) impact.upcoming.append(a);
  // Stable, so visits that start together keep the order they were given in.
  std::stable_sort(impact.upcoming.begin(), impact.upcoming.end(),
                   [](const Appointment& a, const Appointment& b) { return b.startTime.isAfter(a.startTime); });
  for (const Reminder& r : reminders)
    if (r.status == u"pending") impact.reminders.append(r);
  impact.balance = balance;
  return impact;
}

StatusFollowUps cancellableFollowUps(const StatusChangeImpact& impact, bool mayWriteSchedule) {
  // Without the right to write the schedule the visits stay, and so must the reminders tied to
  // them; reminders about anything else, or with no related id, can still go.
  if (mayWriteSchedule) return {impact.reminders, impact.upcoming};
  QSet<QString> visitIds;
  for (const Appointment& a : impact.upcoming) visitIds.insert(a.id);
  StatusFollowUps out;
  for (const Reminder& r : impact.reminders)
    if (!r.relatedId || !visitIds.contains(*r.relatedId)) out.reminders.append(r);
  return out;
}

// Empty unless all three hold: the policy reaches the household, another member is not archived,
// and the patient has an active coverage for the family. Callers thus never get names without
// policies, or the reverse.
FamilyRenewals familyRenewalPolicies(const QList<PatientCoverage>& ownCoverages, bool fa,
                                     const std::optional<QString>& headId, const QString& patientId,
                                     const QList<Patient>& members) {
  if (!familyPolicyReachesHousehold(headId, patientId)) return {};
  FamilyRenewals out;
  for (const Patient& m : members)
    if (m.id != patientId && !archived(m)) out.coveredNames.append(trimmedName(m));
  if (out.coveredNames.isEmpty()) return {};
  for (const PatientCoverage& c : ownCoverages) {
    if (!c.active || !c.coversFamily) continue;
    out.policyIds.append(c.id);
    out.policyNames.append({c.id, c.nameFor(fa)});
  }
  if (out.policyIds.isEmpty()) return {};
  return out;
}

// The pointer leads into `candidates`, so it is good only while this handover lives and that list
// is unchanged.
const Patient* HeadHandover::candidateById(const std::optional<QString>& id) const {
  if (!id) return nullptr;
  for (const Patient& p : candidates)
    if (p.id == *id) return &p;
  return nullptr;
}

std::optional<HeadHandover> headHandoverFor(const QList<PatientCoverage>& coverages, bool fa, const QString& familyId,
                                            const std::optional<QString>& headId, const QList<Patient>& members,
                                            const Patient& patient) {
  if (!familyPolicyReachesHousehold(headId, patient.id)) return std::nullopt;
  HeadHandover h{familyId, patient, {}, {}};
  for (const Patient& m : members)
    if (m.id != patient.id && !archived(m)) h.candidates.append(m);
  if (h.candidates.isEmpty()) return std::nullopt;
  for (const PatientCoverage& c : coverages) {
    if (!c.active || !c.coversFamily) continue;
    // Needs `candidates` filled above: a policy is kept when its holder is the patient or a
    // candidate, and dropped when the holder is, say, an archived member.
    if (c.patientId != patient.id && !h.candidateById(c.patientId)) continue;
    h.familyPolicies[c.patientId].append(c.nameFor(fa));
  }
  return h;
}

// First the reminders related to one of the policies, then everything else; visits all go to the
// second part, as do reminders with no related id.
std::pair<QList<Reminder>, StatusFollowUps> splitFamilyRenewals(const StatusFollowUps& followUps,
                                                                const QStringList& policyIds) {
  std::pair<QList<Reminder>, StatusFollowUps> out;
  out.second.visits = followUps.visits;
  for (const Reminder& r : followUps.reminders) {
    if (r.relatedId && policyIds.contains(*r.relatedId)) out.first.append(r);
    else out.second.reminders.append(r);
  }
  return out;
}

QStringList familyRenewalNames(const FamilyRenewals& renewals, const QList<Reminder>& renewalReminders) {
  QStringList names;
  for (const auto& [id, name] : renewals.policyNames) {
    const bool reminded = std::any_of(renewalReminders.begin(), renewalReminders.end(),
                                      [&id](const Reminder& r) { return r.relatedId == id; });
    if (reminded) names.append(name);
  }
  return names;
}

QSet<QString> chairSharers(const Appointment& visit, const QList<Appointment>& appointments) {
  QSet<QString> out;
  for (const Appointment& a : appointments) {
    if (a.id == visit.id || a.operatoryId != visit.operatoryId || visitClosed(a.visitStatus)) continue;
    // Both comparisons are strict, so 9:00–10:00 and 10:00–11:00 do not share the chair, while
    // 9:00–10:00 and 9:45–10:30 do.
    if (visit.endTime.isAfter(a.startTime) && a.endTime.isAfter(visit.startTime)) out.insert(a.id);
  }
  return out;
}

StatusUndoPlan statusUndoPlan(const QList<Appointment>& cancelled, const QList<Reminder>& dismissed,
                              const DateTime& now, const QString& chosenStatus, const QList<Reminder>& currentReminders,
                              const QHash<QString, QSet<QString>>& sharersAtChange,
                              const std::optional<QString>& currentStatus,
                              const QList<Appointment>& currentAppointments) {
  StatusUndoPlan plan;
  QSet<QString> stayCancelled;
  for (const Appointment& before : cancelled) {
    const auto current = std::find_if(currentAppointments.begin(), currentAppointments.end(),
                                      [&before](const Appointment& a) { return a.id == before.id; });
    // A visit deleted, given another status or already over since the change is left as it is.
    bool restore = current != currentAppointments.end() &&
                   VisitStatus::normalize(current->visitStatus) == VisitStatus::cancelled &&
                   current->endTime.isAfter(now);
    if (restore) {
      // Only a newcomer in the chair blocks the restore: if B overlapped at the change and B and C
      // do now, C blocks it. A visit with no entry has an empty set, so any sharer blocks.
      const QSet<QString> then = sharersAtChange.value(before.id);
      for (const QString& id : chairSharers(*current, currentAppointments))
        if (!then.contains(id)) restore = false;
    }
    if (restore) plan.visits.append(before);
    else stayCancelled.insert(before.id);
  }
  // False when the current status is unknown or has since been changed to something else.
  plan.restoreStatus =
      currentStatus && PatientStatus::normalize(*currentStatus) == PatientStatus::normalize(chosenStatus);
  for (const Reminder& before : dismissed) {
    const auto current = std::find_if(currentReminders.begin(), currentReminders.end(),
                                      [&before](const Reminder& r) { return r.id == before.id; });
    if (current == currentReminders.end() || current->status != u"dismissed") continue;
    // Runs after the visits are decided, since a reminder for a visit that stays cancelled must
    // stay dismissed.
    if (current->relatedId && stayCancelled.contains(*current->relatedId)) continue;
    // Starts from the current record and takes back the status alone, keeping other edits made
    // since.
    Reminder back = *current;
    back.status = before.status;
    plan.reminders.append(back);
  }
  return plan;
}

bool headUndoApplies(const FamilyHeadChange& change, const std::optional<QString>& currentHead) {
  return change.changed() && nonEmptyId(currentHead) == change.newHeadId;
}

}  // namespace qiv
