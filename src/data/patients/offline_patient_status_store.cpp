/*
 * Changes a patient's status in one unit with what hangs on it (visits cancelled, reminders
 * dismissed, a household's head handed over) and takes such a change back. Both directions have
 * the same shape: a read lambda fills a snapshot from the tables, a plan lambda turns that
 * snapshot into rows to queue, a result and a write step, and writeAsOneUnit runs them. The plan
 * works from the snapshot alone, and its write step checks the member's rights next to the
 * updates. The record returned by a change is the input of its undo. Visit listeners are told
 * after the unit has finished, so a failing listener cannot stop it.
 */
#include "data/patients/offline_patient_status_store.h"

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/code_enum.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/patients/household_unit.h"
#include "data/patients/patient_rows.h"
#include "data/patients/status_asks.h"
#include "data/reminders/reminder_rows.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/status_codes.h"

#include <algorithm>

namespace qiv {

namespace {

const QString kOfflinePatientStatusStoreTag = QStringLiteral("PatientStatus");
const QString kPatientsTable = QStringLiteral("patients");
const QString kReminders = QStringLiteral("reminders");
const QString kFamilies = QStringLiteral("families");
// A reference, not a copy: the constant is defined in another source file, and a copy made at
// start-up could be taken before that constant is initialised.
const QString& kVisits = OfflineAppointmentRepository::kRemoteTable;

// A visit as read, with whether the outbox held an entry for it at that moment, which statusWrite
// needs. The flag takes part in the comparison, so two reads also differ when just the queue has
// changed.
struct VisitRead {
  AppointmentRow row;
  bool queued = false;
  friend bool operator==(const VisitRead&, const VisitRead&) = default;
};

// Gives nothing for a missing or deleted visit; the snapshots then simply lack it, and the plans
// work on those that were found.
std::optional<VisitRead> liveVisit(Connection& c, const QString& id) {
  const auto row = c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {id});
  if (!row) return std::nullopt;
  return VisitRead{*row, OutboxStore(c).hasQueued(kVisits, id)};
}

std::optional<ReminderRow> liveReminder(Connection& c, const QString& id) {
  return c.selectOne<RemindersTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {id});
}

// The patient's visits and every visit of the clinic days the given visits fall on, each once.
QList<Appointment> visitsAround(Connection& c, const QString& patientId, const QStringList& visitIds) {
  // Position of each visit in the result, by id. The patient's own visits come first; one met
  // again through its day overwrites its entry in place. With the patient's visits A (Monday) and
  // B (Tuesday) and A given, the result starts as [A, B]; Monday's rows A and C then make it [A,
  // B, C].
  QList<Appointment> out;
  if (visitIds.isEmpty()) return out;
  QHash<QString, qsizetype> at;
  const auto put = [&out, &at](const AppointmentRow& r) {
    const auto it = at.constFind(r.id);
    if (it != at.constEnd()) out[*it] = appointmentFromRow(r);
    else {
      at.insert(r.id, out.size());
      out.append(appointmentFromRow(r));
    }
  };
  // Clinic days of the given visits, without repeats. A day is taken just from live visits of this
  // patient, so an id that is deleted or belongs to someone else adds none.
  QList<DateTime> days;
  for (const AppointmentRow& r : c.selectRows<AppointmentsTable>(
           QStringLiteral("WHERE deleted = 0 AND patient_id = ? ORDER BY start_time"), {patientId})) {
    put(r);
    const DateTime day = ClinicClock::dayOf(r.startTime);
    if (visitIds.contains(r.id) && !days.contains(day)) days.append(day);
  }
  for (const DateTime& day : days) {
    // The window is half open: a visit that starts exactly at its end is left to the next window,
    // not read in both.
    const auto [from, to] = OfflineAppointmentRepository::dayWindow(day);
    for (const AppointmentRow& r : c.selectRows<AppointmentsTable>(
             QStringLiteral("WHERE deleted = 0 AND start_time >= ? AND start_time < ? ORDER BY start_time"),
             {from.secondsSinceEpoch(), to.secondsSinceEpoch()}))
      put(r);
  }
  return out;
}

// Without an id there is no query; a deleted household reads as none.
std::optional<FamilyRow> liveFamilyOf(Connection& c, const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  return c.selectOne<FamiliesTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {*id});
}

// Builds both halves of one reminder write: the returned outbox row, and the local update through
// `change`. The two payloads come from the stored row and a copy that differs in status and update
// time, so the comparison sees nothing else. `change` must come in fresh, because just id, status
// and time are set here.
QueuedUpsert reminderRow(const ReminderRow& stored, const QString& status, const DateTime& now,
                         RemindersCompanion& change) {
  ReminderRow after = stored;
  after.status = status;
  after.updatedAt = now;
  change.id = stored.id;
  change.status = status;
  change.updatedAt = now;
  return queuedRow(kReminders, stored.id,
                   withChangedColumns(ReminderRows::payload(after), ReminderRows::payload(stored)));
}

// The resend payload of the stored patient with its status replaced. Both sides of the comparison
// are built with the same `now`, so the time cannot count as a difference; the status is the one
// column that can.
Json statusPayload(const PatientRow& stored, const QString& status, const DateTime& now) {
  const Json read = PatientWrite::resendPayload(stored, now);
  Json payload = read;
  payload["status"] = status;
  return withChangedColumns(std::move(payload), read);
}

// The local half of the same write. Callers pass the `now` they gave statusPayload, so that the
// row and its outbox entry carry one time.
PatientsCompanion statusChange(const QString& id, const QString& status, const DateTime& now) {
  PatientsCompanion change;
  change.id = id;
  change.status = status;
  change.updatedAt = now;
  return change;
}

// The writes of one unit, in order, each with its right.
struct UnitWrites {
  std::optional<PatientsCompanion> patient;
  // The patient is taken from the visit's row, since the scheduling right is checked for that
  // patient.
  std::vector<std::pair<AppointmentsCompanion, QString>> visits;  // with the visit's patient
  std::vector<RemindersCompanion> reminders;
  std::optional<FamiliesCompanion> family;
  // The patient who becomes head, whose record then needs a right too. Empty when an undo leaves
  // the household without a head; the household is then written with no such check.
  std::optional<QString> head;

  // Runs inside the writing unit. The right to the patient's record is required first, even when
  // there is no patient row to update. The results of the checks are not looked at, so a refusal
  // can stop the later updates only by throwing.
  void apply(Connection& c, const WriteCheck& check, const QString& patientId) const {
    check.require(c, Capability::patientRecordsWrite, patientId);
    if (patient) c.update(*patient);
    for (const auto& [change, visitPatient] : visits) {
      check.require(c, Capability::schedulingWrite, visitPatient);
      c.update(change);
    }
    for (const RemindersCompanion& change : reminders) c.update(change);
    if (family) {
      if (head) check.require(c, Capability::patientRecordsWrite, *head);
      c.update(*family);
    }
  }
};

}  // namespace

// `visitListeners` may be null; announceVisits then returns at once.
OfflinePatientStatusStore::OfflinePatientStatusStore(Database& db, SyncContract& sync, ClinicSession& session,
                                                     Permissions& permissions,
                                                     AppointmentChangeListener* visitListeners)
    : db_(db), sync_(sync), session_(session), permissions_(permissions), visitListeners_(visitListeners) {}

Reminder OfflinePatientStatusStore::toReminder(const ReminderRow& row) { return ReminderRows::toEntity(row); }

// Live reminders of any status, dismissed ones included. The id settles equal due dates, so the
// order stays the same from one read to the next.
QCoro::Task<QList<Reminder>> OfflinePatientStatusStore::getRemindersForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    QList<Reminder> out;
    for (const ReminderRow& r : c.selectRows<RemindersTable>(
             QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY due_date, id"), {patientId}))
      out.append(toReminder(r));
    return out;
  });
}

namespace {

// What a status change is decided on. The household and its members stay empty unless a handover
// is asked for.
struct ChangeSnapshot {
  // Read without a filter on `deleted`, so a deleted patient's row still counts as found.
  std::optional<PatientRow> patient;
  std::vector<VisitRead> visits;
  std::vector<ReminderRow> reminders;
  std::optional<FamilyRow> family;
  QStringList members;
  // By id of the visit to cancel: what chairSharers found among the visits around it. It goes into
  // the record, where the undo plan uses it.
  QHash<QString, QSet<QString>> sharers;
  QList<Appointment> bookedSince;
  friend bool operator==(const ChangeSnapshot&, const ChangeSnapshot&) = default;
};

// The outcome goes to the caller; `cancelled` keeps the rows as they were before the cancellation,
// which the listeners get as the old state.
struct ChangeResult {
  StatusChangeOutcome outcome;
  QList<AppointmentRow> cancelled;
};

}  // namespace

// Parts of the request that no longer fit the stored data are left out and reported in the outcome
// (patientFound, movedOn, head), while the rest is still written. An exception from a write check
// ends the whole call instead.
QCoro::Task<StatusChangeOutcome> OfflinePatientStatusStore::changeStatus(StatusChangeRequest request) {
  // Tables are checked before anything is read, and just those the request can touch. A handover
  // counts only with both a household and a usable new head.
  sync_.assertCanWrite(kPatientsTable);
  if (!request.visits.isEmpty()) sync_.assertCanWrite(kVisits);
  if (!request.reminderIds.isEmpty()) sync_.assertCanWrite(kReminders);
  const bool handover = request.handoverFamilyId && nonEmptyId(request.newHeadId);
  if (handover) sync_.assertCanWrite(kFamilies);
  // Rights and user are taken here and copied into the plan; neither lambda captures `this`.
  const WriteCheck check = permissions_.writeCheck();
  const std::optional<QString> userId = nonEmptyId(session_.userId);
  const QString status = PatientStatus::normalize(request.status);

  // Fixed once, outside the read, so that running the read again judges "upcoming" against the
  // same moment. Otherwise the passing of time alone could make two snapshots differ.
  const DateTime asked = SyncClock::now();
  const auto read = [request, handover, status, asked](Connection& c) {
    ChangeSnapshot s;
    s.patient = c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ?"), {request.patientId});
    // Inside this loop `asked` is the visit from the request and hides the time above; further
    // down in the read it is the time again.
    for (const VisitToCancel& asked : request.visits)
      if (auto v = liveVisit(c, asked.id)) s.visits.push_back(std::move(*v));
    for (const QString& id : request.reminderIds)
      if (auto r = liveReminder(c, id)) s.reminders.push_back(std::move(*r));
    if (handover) {
      s.family = liveFamilyOf(c, request.handoverFamilyId);
      s.members = liveMemberIds(c, request.handoverFamilyId);
    }
    QStringList ids;
    for (const VisitRead& v : s.visits) ids.append(v.row.id);
    // Has to follow the reading of the visits: the ids are those found live. With none of them,
    // both this list and the sharers stay empty.
    const QList<Appointment> around = visitsAround(c, request.patientId, ids);
    for (const VisitRead& v : s.visits) s.sharers.insert(v.row.id, chairSharers(appointmentFromRow(v.row), around));
    // What the question did not show it does not answer for: each such visit is told.
    if (request.shownVisits) {
      // With A shown and A and B upcoming, bookedSince becomes [B]. An empty shown set reports
      // each upcoming visit, while no set at all skips the check.
      QList<Appointment> visits;
      for (const AppointmentRow& r : c.selectRows<AppointmentsTable>(
               QStringLiteral("WHERE deleted = 0 AND patient_id = ? ORDER BY start_time"), {request.patientId}))
        visits.append(appointmentFromRow(r));
      if (const auto impact = statusChangeImpact(visits, asked, {}, status, std::nullopt))
        for (const Appointment& a : impact->upcoming)
          if (!request.shownVisits->contains(a.id)) s.bookedSince.append(a);
    }
    return s;
  };
  const auto plan = [request, status, handover, check, userId](const ChangeSnapshot& s) -> UnitPlan<ChangeResult> {
    // One time for the whole plan, so that the local rows and the queued ones agree.
    const DateTime now = SyncClock::now();
    UnitPlan<ChangeResult> plan;
    StatusChangeRecord& record = plan.result.outcome.record;
    record.patientId = request.patientId;
    record.chosenStatus = status;
    record.previousStatus = PatientStatus::normalize(s.patient ? std::optional(s.patient->status) : std::nullopt);
    record.sharers = s.sharers;
    // Filled in step with plan.rows: each row queued below has its local update here. The write
    // step shares it through the pointer.
    auto writes = std::make_shared<UnitWrites>();
    plan.result.outcome.patientFound = s.patient.has_value();
    plan.result.outcome.bookedSince = s.bookedSince;
    if (s.patient) {
      plan.rows.push_back(queuedRow(kPatientsTable, request.patientId, statusPayload(*s.patient, status, now)));
      writes->patient = statusChange(request.patientId, status, now);
    }
    record.cancelNote = request.cancelNote;
    for (const VisitRead& v : s.visits) {
      // A visit that is already cancelled goes into neither the record nor movedOn, so an undo
      // does not bring back a cancellation that this change did not make.
      if (VisitStatus::normalize(v.row.visitStatus) == VisitStatus::cancelled) continue;
      // Weighed against the visit as the question showed it, in the unit that
      // writes it: a patient checked in at another desk meanwhile stays in.
      const auto asked = std::find_if(request.visits.begin(), request.visits.end(),
                                      [&v](const VisitToCancel& a) { return a.id == v.row.id; });
      // `asked` always points at an entry, as the snapshot's visits were looked up by the ids of
      // this very list. A visit whose status has moved on is reported and left alone; the others
      // are still cancelled.
      if (VisitStatus::normalize(v.row.visitStatus) != VisitStatus::normalize(asked->shownStatus)) {
        plan.result.outcome.movedOn.append(appointmentFromRow(v.row));
        continue;
      }
      VisitStatusWrite w = OfflineAppointmentRepository::statusWrite(v.row, VisitStatus::cancelled, std::nullopt, now,
                                                                     userId, v.queued, request.cancelNote);
      plan.rows.push_back(queuedRow(kVisits, v.row.id, std::move(w.payload)));
      writes->visits.emplace_back(std::move(w.change), v.row.patientId);
      // The visit as it was before the cancellation: its status and notes are what an undo goes
      // back to.
      record.cancelled.append(appointmentFromRow(v.row));
      plan.result.cancelled.append(v.row);
    }
    for (const ReminderRow& r : s.reminders) {
      // Left out of the record as well, so that an undo does not revive a reminder dismissed
      // earlier.
      if (r.status == u"dismissed") continue;
      RemindersCompanion change;
      plan.rows.push_back(reminderRow(r, QStringLiteral("dismissed"), now, change));
      writes->reminders.push_back(std::move(change));
      record.dismissed.append(toReminder(r));
    }
    if (handover) {
      const QString asked = *request.newHeadId;
      // Only a live member of a live household can head it.
      if (!s.family || !s.members.contains(asked)) {
        // Just the handover is dropped; the status, visits and reminders of this plan are still
        // written.
        plan.result.outcome.head = HeadOutcome::familyChanged;
      } else {
        const FamilyHeadChange change{s.family->id, nonEmptyId(s.family->headOfHouseholdPatientId), asked};
        plan.result.outcome.head = HeadOutcome::changed;
        record.headChange = change;
        // When the asked patient already is the head, the outcome still says changed, but nothing
        // is queued or written. The undo makes the same test on the record.
        if (change.changed()) {
          plan.rows.push_back(queuedRow(kFamilies, s.family->id, familyHeadPayload(*s.family, asked, now)));
          writes->family = familyHeadChange(s.family->id, asked, now);
          writes->head = asked;
        }
      }
    }
    const QString patientId = request.patientId;
    // Asked to cancel what its question listed (or it listed none): a visit
    // it could not list, booked since or pulled later, is told until seen.
    const bool cancelling =
        request.shownVisits && (!request.visits.isEmpty() || request.shownVisits->isEmpty()) && s.patient;
    // Shown {A, B} with A to cancel counts as cancelling, and so does an empty shown set. Shown
    // {A, B} with nothing to cancel does not: the visits were left booked knowingly. bookedSince
    // reaches the caller in the outcome either way.
    QList<Appointment> leftBooked = cancelling ? s.bookedSince : QList<Appointment>();
    // `asked` is here the plan's own time, the one on the written rows. The updates and their
    // checks go first, so a refusal that throws leaves nothing noted about the question.
    plan.write = [writes, check, patientId, status, cancelling, leftBooked, asked = now](Connection& c) {
      writes->apply(c, check, patientId);
      status_asks::noteAsked(c, patientId, status, cancelling, asked);
      for (const Appointment& a : leftBooked) status_asks::tellLeftBooked(c, a.id, patientId, status, asked, asked);
    };
    return plan;
  };
  const ChangeResult done =
      co_await writeAsOneUnit<ChangeSnapshot, ChangeResult>(db_, sync_, kPatientsTable, read, plan);
  co_await announceVisits(done.cancelled);
  co_return done.outcome;
}

namespace {

// `visits` are the rows as they stood before the undo, for the listeners; `reminders` are the ones
// brought back, for the caller.
struct UndoResult {
  QList<AppointmentRow> visits;
  QList<Reminder> reminders;
};

// Unlike the snapshot of a change, this takes the patient only while live: a deleted patient gets
// no status back.
struct UndoSnapshot {
  std::optional<PatientRow> patient;  // live
  std::vector<VisitRead> visits;      // the live copies of the cancelled visits
  QList<Appointment> around;
  std::vector<ReminderRow> reminders;  // the patient's live reminders
  std::optional<FamilyRow> family;
  QStringList members;
  friend bool operator==(const UndoSnapshot&, const UndoSnapshot&) = default;
};

}  // namespace

// statusUndoPlan decides what may come back, from the record and the present state. Each restored
// item is then written onto the row as it is now, not as it was recorded, so other edits made
// since then stay. Returns the reminders that were brought back.
QCoro::Task<QList<Reminder>> OfflinePatientStatusStore::undoStatusChange(StatusChangeRecord record) {
  sync_.assertCanWrite(kPatientsTable);
  const bool visits = !record.cancelled.isEmpty();
  const bool reminders = !record.dismissed.isEmpty();
  const bool head = record.headChange && record.headChange->changed();
  if (visits) sync_.assertCanWrite(kVisits);
  if (reminders) sync_.assertCanWrite(kReminders);
  if (head) sync_.assertCanWrite(kFamilies);
  const WriteCheck check = permissions_.writeCheck();
  const std::optional<QString> userId = nonEmptyId(session_.userId);

  const auto read = [record, reminders, head](Connection& c) {
    UndoSnapshot s;
    s.patient = c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {record.patientId});
    QStringList ids;
    // The ids of all cancelled visits are collected, also of those deleted since. That does no
    // harm, because visitsAround matches them against live rows.
    for (const Appointment& a : record.cancelled) {
      ids.append(a.id);
      if (auto v = liveVisit(c, a.id)) s.visits.push_back(std::move(*v));
    }
    s.around = visitsAround(c, record.patientId, ids);
    if (reminders)
      s.reminders = c.selectRows<RemindersTable>(QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY id"),
                                                 {record.patientId});
    if (head) {
      s.family = liveFamilyOf(c, record.headChange->familyId);
      s.members = liveMemberIds(c, record.headChange->familyId);
    }
    return s;
  };
  const auto plan = [record, head, check, userId](const UndoSnapshot& s) -> UnitPlan<UndoResult> {
    const DateTime now = SyncClock::now();
    QList<Reminder> current;
    for (const ReminderRow& r : s.reminders) current.append(toReminder(r));
    // Stays empty for a patient who is gone; the status is restored only with a row to write it
    // to.
    const std::optional<QString> currentStatus = s.patient ? std::optional(s.patient->status) : std::nullopt;
    const StatusUndoPlan undo = statusUndoPlan(record.cancelled, record.dismissed, now, record.chosenStatus, current,
                                               record.sharers, currentStatus, s.around);
    UnitPlan<UndoResult> plan;
    auto writes = std::make_shared<UnitWrites>();
    if (undo.restoreStatus && s.patient) {
      plan.rows.push_back(
          queuedRow(kPatientsTable, record.patientId, statusPayload(*s.patient, record.previousStatus, now)));
      writes->patient = statusChange(record.patientId, record.previousStatus, now);
    }
    for (const Appointment& before : undo.visits) {
      const auto v = std::find_if(s.visits.begin(), s.visits.end(),
                                  [&before](const VisitRead& r) { return r.row.id == before.id; });
      // Deleted since the change: there is no row to restore, and the other visits go on.
      if (v == s.visits.end()) continue;
      VisitStatusWrite w = OfflineAppointmentRepository::statusWrite(v->row, VisitStatus::normalize(before.visitStatus),
                                                                     std::nullopt, now, userId, v->queued);
      // The reason's line goes with it while the note still holds what the cancellation left.
      if (record.cancelNote &&
          v->row.notes == OfflineAppointmentRepository::withNoteLine(before.notes, *record.cancelNote)) {
        // If the note was edited after the cancellation, the test above fails: the visit gets its
        // status back and keeps the edited note.
        w.change.notes = before.notes;
        w.payload["notes"] = before.notes ? Json(*before.notes) : Json(nullptr);
        // The payload was built for a status write without a note, so the notes column has to be
        // added to the changed ones by hand, together with its base: the text being replaced, not
        // the one being restored.
        w.payload["changed_columns"].push_back("notes");
        w.payload = withBasesFrom(std::move(w.payload), Json{{"notes", Json(*v->row.notes)}});
      }
      plan.rows.push_back(queuedRow(kVisits, v->row.id, std::move(w.payload)));
      writes->visits.emplace_back(std::move(w.change), v->row.patientId);
      plan.result.visits.append(v->row);
    }
    for (const Reminder& back : undo.reminders) {
      const auto r = std::find_if(s.reminders.begin(), s.reminders.end(),
                                  [&back](const ReminderRow& row) { return row.id == back.id; });
      // The reminder is no longer among the patient's live ones, so it is neither written nor
      // returned.
      if (r == s.reminders.end()) continue;
      RemindersCompanion change;
      plan.rows.push_back(reminderRow(*r, back.status, now, change));
      writes->reminders.push_back(std::move(change));
      plan.result.reminders.append(back);
    }
    // The household's present head is weighed against the recorded change first; when the undo
    // does not apply, the household stays as it is and the rest of the undo is still written.
    if (head && s.family && headUndoApplies(*record.headChange, s.family->headOfHouseholdPatientId)) {
      const std::optional<QString> previous = record.headChange->previousHeadId;
      // Only a live member (or nobody) can head the household again.
      if (!previous || s.members.contains(*previous)) {
        plan.rows.push_back(queuedRow(kFamilies, s.family->id, familyHeadPayload(*s.family, previous, now)));
        writes->family = familyHeadChange(s.family->id, previous, now);
        // Empty when nobody headed the household before; apply then clears the head without a
        // check for a head's record.
        writes->head = previous;
      }
    }
    const QString patientId = record.patientId;
    plan.write = [writes, check, patientId](Connection& c) {
      writes->apply(c, check, patientId);
      // The change undone asks nothing any more.
      status_asks::noteAsked(c, patientId, QString(), false, DateTime());
    };
    return plan;
  };
  const UndoResult restored = co_await writeAsOneUnit<UndoSnapshot, UndoResult>(db_, sync_, kPatientsTable, read, plan);
  co_await announceVisits(restored.visits);
  co_return restored.reminders;
}

// Tells the listener about each visit with its old and its present state. `before` must hold the
// rows from before the unit; the present ones are read here, so this may run only once the unit is
// done.
QCoro::Task<> OfflinePatientStatusStore::announceVisits(QList<AppointmentRow> before) {
  if (!visitListeners_ || before.isEmpty()) co_return;
  QStringList ids;
  for (const AppointmentRow& r : before) ids.append(r.id);
  const auto now = co_await db_.run([ids](Connection& c) {
    std::vector<std::optional<AppointmentRow>> rows;
    // A slot is pushed even when no row is found, so that index i here and in `before` means the
    // same visit. Deleted rows are read too.
    for (const QString& id : ids) rows.push_back(c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {id}));
    return rows;
  });
  for (qsizetype i = 0; i < before.size(); ++i) {
    if (!now[size_t(i)]) continue;
    try {
      // Listeners run one after another. The change is already stored, so a std::exception from
      // one is logged and the next visit is still announced.
      co_await visitListeners_->onChanged(appointmentFromRow(before[i]), appointmentFromRow(*now[size_t(i)]));
    } catch (const std::exception& e) {
      AppLogger::failure(kOfflinePatientStatusStoreTag, QStringLiteral("visit listener failed after a status change"),
                         e);
    }
  }
}

}  // namespace qiv
