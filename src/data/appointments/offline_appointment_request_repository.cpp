/*
 * Keeps visit requests in the local table and queues each local change for upload. The writing
 * methods hand write() a derive callback, which turns the stored row into a Change: the columns to
 * store, the payload to queue and the patient whose right is checked. write() runs that callback
 * over a fresh row and stores the columns in the same enqueueUpsert call that takes the payload.
 * Reads go through withPatients, which joins the patients and drops requests whose patient is not
 * eligible. Rows arriving from the backend take a separate path, applyRemote, which queues nothing
 * itself.
 */
#include "data/appointments/offline_appointment_request_repository.h"

#include "core/errors/app_exception.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/patients_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <QHash>
#include <QSet>
#include <memory>

namespace qiv {

namespace {

const QString kOfflineAppointmentRequestRepositoryTag = QStringLiteral("Appointments");
constexpr Capability kRequestWrite = Capability::schedulingWrite;

// A request without a preferred day travels as an explicit null, so the key is present in the
// payload even when there is no value.
Json dayOrNull(const std::optional<DateTime>& day) { return day ? Json(SyncDate::toDay(*day)) : Json(nullptr); }
// Locally a request without a patient holds an empty string, while the payload says null.
// applyRemote turns the null back into an empty string through its text fallback.
Json patientOrNull(const QString& id) { return id.isEmpty() ? Json(nullptr) : Json(id); }

// The clinic and the update time come from the arguments, not from the row, so a caller building
// an upload stamps the new time while write() passes the row's own values to describe what was
// stored.
Json wholeRow(const AppointmentRequestRow& r, const QString& clinicId, const DateTime& now) {
  Json p = Json::object();
  p["id"] = r.id;
  p["patient_id"] = patientOrNull(r.patientId);
  p["reason"] = r.reason;
  p["preferred_date"] = dayOrNull(r.preferredDate);
  p["preferred_window"] = r.preferredWindow;
  p["priority"] = r.priority;
  p["notes"] = r.notes;
  p["status"] = r.status;
  p["source"] = r.source;
  p["contact_name"] = r.contactName;
  p["contact_info"] = r.contactInfo;
  p["appointment_id"] = jsonOpt(r.appointmentId);
  p["created_at"] = SyncDate::toIso(r.createdAt);
  p["clinic_id"] = clinicId;
  p["updated_at"] = SyncDate::toIso(now);
  p["deleted"] = r.deleted;
  return p;
}

// A partial change: the whole row while an earlier change still waits in the outbox, else the changed columns.
Json columnsPayload(const AppointmentRequestRow& after, bool queued, const Json& columns, const QString& clinicId,
                    const DateTime& now) {
  // The columns argument is not read here, so the caller must already have applied the same change
  // to the row it passes as after. A status set to "scheduled" that is missing from after would be
  // lost from the upload whenever an earlier change is queued.
  if (queued) return wholeRow(after, clinicId, now);
  Json p = Json::object();
  p["id"] = after.id;
  // The clinic and the time are set after this loop, so they win over a column of the same name.
  for (auto it = columns.begin(); it != columns.end(); ++it) p[it.key()] = it.value();
  p["clinic_id"] = clinicId;
  p["updated_at"] = SyncDate::toIso(now);
  return p;
}

// The request's patient, or why the request is left out of the lists.
struct Joined {
  bool keep = true;
  std::optional<Patient> patient;
};

// A patient id with no local row still keeps its request, just without patient details; the
// default Joined says so. A row that is deleted, or whose normalized status is neither active nor
// inactive, drops the request altogether.
Joined joinedFrom(const std::optional<PatientsTable::Row>& row) {
  if (!row) return {};
  const QString status = PatientStatus::normalize(row->status);
  if (row->deleted || (status != PatientStatus::active && status != PatientStatus::inactive)) return {false, {}};
  Patient p;
  p.id = row->id;
  p.firstName = row->firstName;
  p.lastName = row->lastName;
  p.dateOfBirth = row->dateOfBirth;
  p.sex = row->sex;
  p.phoneNumber = row->phoneNumber;
  p.email = row->email;
  p.familyId = row->familyId;
  p.medicalHistoryNotes = row->medicalHistoryNotes;
  // The test above uses the normalized status, but the entity receives the status as stored.
  p.status = row->status;
  p.fileNumber = row->fileNumber;
  p.createdAt = row->createdAt;
  return {true, p};
}

// The patient is not filled in here, since the row holds just its id; withPatients adds it
// afterwards.
AppointmentRequest toRequest(const AppointmentRequestRow& r) {
  AppointmentRequest a;
  a.id = r.id;
  a.patientId = r.patientId;
  a.reason = r.reason;
  a.preferredDate = r.preferredDate;
  a.preferredWindow = r.preferredWindow;
  a.priority = r.priority;
  a.notes = r.notes;
  a.status = r.status;
  a.source = r.source;
  a.contactName = r.contactName;
  a.contactInfo = r.contactInfo;
  a.createdAt = r.createdAt;
  return a;
}

// The patients of the requests, read in a few statements rather than one per
// request: a waitlist of thousands reads them all on every reload.
QHash<QString, PatientsTable::Row> patientsOf(Connection& c, const std::vector<AppointmentRequestRow>& rows) {
  QStringList ids;
  QSet<QString> seen;
  // Requests without a patient are skipped and a patient shared by several requests is asked for
  // once, so five requests from two patients bind two ids.
  for (const auto& r : rows)
    if (!r.patientId.isEmpty() && !seen.contains(r.patientId)) {
      seen.insert(r.patientId);
      ids.append(r.patientId);
    }
  QHash<QString, PatientsTable::Row> out;
  out.reserve(ids.size());
  // Well under the store's limit of bound values in one statement.
  constexpr qsizetype kChunk = 500;
  // With 1200 ids the loop runs at 0, 500 and 1000 and reads 500, 500 and 200 patients, as mid()
  // cuts the last chunk short. With no ids it does not run at all, so an empty IN list is never
  // sent.
  for (qsizetype first = 0; first < ids.size(); first += kChunk) {
    const QStringList chunk = ids.mid(first, kChunk);
    SqlParams params;
    params.reserve(chunk.size());
    for (const QString& id : chunk) params.push_back(id);
    // One placeholder for each id of this chunk; the number of marks must equal the number of
    // bound params.
    QStringList marks(chunk.size(), QStringLiteral("?"));
    for (auto& row : c.selectRows<PatientsTable>(QStringLiteral("WHERE id IN (") + marks.join(u',') + u')', params))
      out.insert(row.id, std::move(row));
  }
  return out;
}

// Walks the requests, not the patients, so the result keeps the order the query gave. It can be
// shorter than the input, because requests with an ineligible patient are dropped.
QList<AppointmentRequest> withPatients(Connection& c, const std::vector<AppointmentRequestRow>& rows) {
  const QHash<QString, PatientsTable::Row> patients = patientsOf(c, rows);
  QList<AppointmentRequest> out;
  out.reserve(qsizetype(rows.size()));
  for (const auto& r : rows) {
    // The default has keep true and no patient, which is what a request from someone not linked to
    // a patient record needs.
    Joined j;
    if (!r.patientId.isEmpty()) {
      const auto found = patients.constFind(r.patientId);
      j = joinedFrom(found == patients.constEnd() ? std::nullopt : std::optional<PatientsTable::Row>(*found));
    }
    // Tested before the entity is built; a single-request read relies on this too, and then ends
    // up with an empty list.
    if (!j.keep) continue;
    AppointmentRequest a = toRequest(r);
    a.patient = std::move(j.patient);
    out.append(std::move(a));
  }
  return out;
}

}  // namespace

OfflineAppointmentRequestRepository::OfflineAppointmentRequestRepository(Database& db, SyncContract& sync,
                                                                         ClinicSession& session,
                                                                         Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler is a static function, so applying a pulled row needs no repository instance and
  // works on the connection it is given.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineAppointmentRequestRepository::applyRemote));
}

// Urgent requests sort as 0 and every other priority as 1, then by creation time. The id breaks
// ties, which matter because local creation times are cut to whole seconds: two requests made
// within one second still keep a stable order.
QCoro::Task<QList<AppointmentRequest>> OfflineAppointmentRequestRepository::getRequests(bool waitingOnly) {
  co_return co_await db_.run([waitingOnly](Connection& c) {
    return withPatients(
        c, c.selectRows<AppointmentRequestsTable>(
               QStringLiteral("WHERE deleted = 0%1 ORDER BY CASE priority WHEN 'urgent' THEN 0 ELSE 1 END, "
                              "created_at, id")
                   .arg(waitingOnly ? QStringLiteral(" AND status = 'waiting'") : QString())));
  });
}

// Uses the same patient join as the list, so a live request whose patient is deleted or archived
// also comes back as nullopt, not just an unknown or deleted id.
QCoro::Task<std::optional<AppointmentRequest>> OfflineAppointmentRequestRepository::getRequest(QString id) {
  co_return co_await db_.run([id](Connection& c) -> std::optional<AppointmentRequest> {
    const auto list =
        withPatients(c, c.selectRows<AppointmentRequestsTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {id}));
    if (list.isEmpty()) return std::nullopt;
    return list.first();
  });
}

// The shared path of the local writes. It answers false when derive returns nothing, and then
// neither the row nor the outbox is touched. The derive callback should depend on its arguments
// and captured values alone, since it must decide from the row it is handed and not from an
// earlier read.
QCoro::Task<bool> OfflineAppointmentRequestRepository::write(QString id, Derive derive) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  // The callbacks below capture these pointers and copies of the other values rather than the
  // repository itself, so the database and the sync contract have to outlive the running task.
  Database* db = &db_;
  SyncContract* sync = &sync_;
  co_return co_await overFreshRow<AppointmentRequestsTable>(
      db_, id, [db, sync, check, id, derive](const FreshRow<AppointmentRequestsTable>& fresh) -> QCoro::Task<bool> {
        // Asked before derive runs, because the answer decides between a whole-row payload and a
        // partial one.
        const bool queued =
            co_await db->run([id](Connection& c) { return OutboxStore(c).hasQueued(kRemoteTable, id); });
        const std::optional<Change> change = derive(fresh.row, queued);
        if (!change) co_return false;
        // Over a request this device holds, the change names what it changes,
        // each over what the row held; a new one goes whole.
        Json payload = fresh.row ? withChangedColumns(change->payload,
                                                      wholeRow(*fresh.row, fresh.row->clinicId, fresh.row->updatedAt))
                                 : change->payload;
        // The callback does the local half of the write. The right is checked and the row
        // confirmed unmoved before anything is stored, so a payload derived from an outdated row
        // does not get paired with a newer one.
        co_await sync->enqueueUpsert(kRemoteTable, id, std::move(payload),
                                     [check, change = *change, fresh](Connection& c) {
                                       check.require(c, kRequestWrite, change.patientId);
                                       fresh.requireUnmoved(c);
                                       // An insert may create the row. Otherwise the update is
                                       // issued just for a row that was found, so a delete of an
                                       // unknown id still queues its payload but leaves the local
                                       // table alone.
                                       if (change.inserts) c.insertOrUpdate(change.row);
                                       else if (fresh.row) c.update(change.row);
                                     });
        co_return true;
      });
}

// Creates the request or edits the stored one, depending on what the fresh read finds. The time is
// taken once, outside the callback, so the local row and the payload carry the same second.
QCoro::Task<bool> OfflineAppointmentRequestRepository::saveRequest(AppointmentRequest r) {
  const QString clinicId = session_.clinicId;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  co_return co_await write(
      r.id,
      [r, clinicId, now](const std::optional<AppointmentRequestRow>& stored, bool queued) -> std::optional<Change> {
        // Saving does not bring a deleted request back; restoreRequest is the way to do that.
        if (stored && stored->deleted) return std::nullopt;
        if (!stored) {
          AppointmentRequestRow row{.id = r.id,
                                    .patientId = r.patientId,
                                    .reason = r.reason,
                                    .preferredDate = r.preferredDate,
                                    .preferredWindow = r.preferredWindow,
                                    .priority = r.priority,
                                    .notes = r.notes,
                                    .status = r.status,
                                    .source = r.source,
                                    .contactName = r.contactName,
                                    .contactInfo = r.contactInfo,
                                    .createdAt = r.createdAt.truncatedToSeconds(),
                                    .clinicId = clinicId,
                                    .updatedAt = now,
                                    .deleted = false};
          // The factory takes five columns; the rest are assigned one by one below. A column added
          // to the row has to be added here as well as in wholeRow, or the local row and the
          // upload will differ.
          AppointmentRequestsCompanion change =
              AppointmentRequestsCompanion::insert(row.id, row.patientId, row.createdAt, clinicId, now);
          change.reason = row.reason;
          change.preferredDate = row.preferredDate;
          change.preferredWindow = row.preferredWindow;
          change.priority = row.priority;
          change.notes = row.notes;
          change.status = row.status;
          change.source = row.source;
          change.contactName = row.contactName;
          change.contactInfo = row.contactInfo;
          change.deleted = false;
          Json payload = wholeRow(row, clinicId, now);
          // The row built above never sets a visit link, so wholeRow wrote a null for it. Dropping
          // the key keeps the upload of a new request silent about the link instead of stating
          // that there is none.
          payload.erase("appointment_id");
          return Change{change, payload, r.patientId, true};
        }
        // Starts from the stored row so that the status, source, contact details and visit link
        // survive in the whole-row payload used while an earlier change is queued.
        AppointmentRequestRow after = *stored;
        after.patientId = r.patientId;
        after.reason = r.reason;
        after.preferredDate = r.preferredDate;
        after.preferredWindow = r.preferredWindow;
        after.priority = r.priority;
        after.notes = r.notes;
        // Names just the edited columns. A status or contact detail that differs in the passed
        // entity is not stored, so an edit form holding an old status cannot undo a booking.
        AppointmentRequestsCompanion change;
        change.id = r.id;
        change.patientId = r.patientId;
        change.reason = r.reason;
        change.preferredDate = r.preferredDate;
        change.preferredWindow = r.preferredWindow;
        change.priority = r.priority;
        change.notes = r.notes;
        change.updatedAt = now;
        // Must list the same fields as the companion above and the after row; the three describe
        // one edit for the table, the partial upload and the whole-row upload.
        const Json columns{{"patient_id", patientOrNull(r.patientId)},
                           {"reason", r.reason},
                           {"preferred_date", dayOrNull(r.preferredDate)},
                           {"preferred_window", r.preferredWindow},
                           {"priority", r.priority},
                           {"notes", r.notes}};
        return Change{change, columnsPayload(after, queued, columns, clinicId, now), r.patientId};
      });
}

// Sets the status whatever the stored one is and does not check the value. Use setStatusFrom where
// the change depends on the current status.
QCoro::Task<bool> OfflineAppointmentRequestRepository::setStatus(QString id, QString status) {
  const QString clinicId = session_.clinicId;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  co_return co_await write(id,
                           [id, status, clinicId, now](const std::optional<AppointmentRequestRow>& stored,
                                                       bool queued) -> std::optional<Change> {
                             if (!stored || stored->deleted) return std::nullopt;
                             AppointmentRequestRow after = *stored;
                             after.status = status;
                             AppointmentRequestsCompanion change;
                             change.id = id;
                             change.status = status;
                             change.updatedAt = now;
                             return Change{change,
                                           columnsPayload(after, queued, Json{{"status", status}}, clinicId, now),
                                           stored->patientId};
                           });
}

// Example: with from "waiting" and to "cancelled", a stored "scheduled" gives changed and writes
// nothing, while a deleted or unknown request gives gone.
QCoro::Task<GuardedWrite> OfflineAppointmentRequestRepository::setStatusFrom(QString id, QString from, QString to) {
  const QString clinicId = session_.clinicId;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  // Decided on the row the writing unit finds: the unit refuses a row that moved after this read.
  auto outcome = std::make_shared<GuardedWrite>(GuardedWrite::gone);
  // The outcome is shared because write() takes the callback by value as a std::function; a plain
  // captured copy would not bring the reason back here.
  const bool written = co_await write(
      id,
      [id, from, to, clinicId, now, outcome](const std::optional<AppointmentRequestRow>& stored,
                                             bool queued) -> std::optional<Change> {
        if (!stored || stored->deleted) {
          *outcome = GuardedWrite::gone;
          return std::nullopt;
        }
        if (stored->status != from) {
          *outcome = GuardedWrite::changed;
          return std::nullopt;
        }
        AppointmentRequestRow after = *stored;
        after.status = to;
        AppointmentRequestsCompanion change;
        change.id = id;
        change.status = to;
        change.updatedAt = now;
        return Change{change, columnsPayload(after, queued, Json{{"status", to}}, clinicId, now), stored->patientId};
      });
  // The reason is read just when nothing was written; a successful write does not update it, so it
  // would be stale then.
  co_return written ? GuardedWrite::written : *outcome;
}

// Passing no appointment id still sets the status to "scheduled", and the payload then carries an
// explicit null for the link.
QCoro::Task<bool> OfflineAppointmentRequestRepository::markBooked(QString id, std::optional<QString> appointmentId) {
  const QString clinicId = session_.clinicId;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  co_return co_await write(
      id,
      [id, appointmentId, clinicId, now](const std::optional<AppointmentRequestRow>& stored,
                                         bool queued) -> std::optional<Change> {
        if (!stored || stored->deleted) return std::nullopt;
        AppointmentRequestRow after = *stored;
        after.status = QStringLiteral("scheduled");
        after.appointmentId = appointmentId;
        AppointmentRequestsCompanion change;
        change.id = id;
        change.status = after.status;
        change.appointmentId = appointmentId;
        change.updatedAt = now;
        const Json columns{{"status", "scheduled"}, {"appointment_id", jsonOpt(appointmentId)}};
        return Change{change, columnsPayload(after, queued, columns, clinicId, now), stored->patientId};
      });
}

// Collects the ids first, then gives each request its own write with its own right check and
// queued payload. The moves are therefore not one unit: a failure partway leaves the earlier ones
// done. The answer is the number of requests the read matched.
QCoro::Task<int> OfflineAppointmentRequestRepository::moveLinked(QString appointmentId, QString from, QString to) {
  // Checked up front so that a refusal does not depend on whether a request happens to match; each
  // setStatus call checks again.
  sync_.assertCanWrite(kRemoteTable);
  const QStringList ids = co_await db_.run([appointmentId, from](Connection& c) {
    QStringList out;
    for (const auto& r : c.selectRows<AppointmentRequestsTable>(
             QStringLiteral("WHERE deleted = 0 AND appointment_id = ? AND status = ?"), {appointmentId, from}))
      out << r.id;
    return out;
  });
  for (const QString& id : ids) co_await setStatus(id, to);
  co_return int(ids.size());
}

QCoro::Task<> OfflineAppointmentRequestRepository::deleteRequest(QString id) {
  const QString clinicId = session_.clinicId;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  // Unlike the other callbacks, this one always returns a change, so deleting an unknown or
  // already deleted id still reaches the enqueue.
  co_await write(
      id, [id, clinicId, now](const std::optional<AppointmentRequestRow>& stored, bool) -> std::optional<Change> {
        AppointmentRequestsCompanion change;
        change.id = id;
        change.deleted = true;
        change.updatedAt = now;
        const Json payload{
            {"id", id}, {"clinic_id", clinicId}, {"updated_at", SyncDate::toIso(now)}, {"deleted", true}};
        // A delete of an unknown id changes no row: the update below finds none.
        Change c{change, payload, stored ? stored->patientId : QString()};
        return c;
      });
}

QCoro::Task<bool> OfflineAppointmentRequestRepository::restoreRequest(QString id) {
  const QString clinicId = session_.clinicId;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  co_return co_await write(
      id,
      [id, clinicId, now](const std::optional<AppointmentRequestRow>& stored, bool queued) -> std::optional<Change> {
        // The reverse of the other guards: here a live row is the case with nothing to do, so
        // restoring twice answers true and then false.
        if (!stored || !stored->deleted) return std::nullopt;
        AppointmentRequestRow after = *stored;
        after.deleted = false;
        AppointmentRequestsCompanion change;
        change.id = id;
        change.deleted = false;
        change.updatedAt = now;
        return Change{change, columnsPayload(after, queued, Json{{"deleted", false}}, clinicId, now),
                      stored->patientId};
      });
}

// Stores one row from the backend. When startPulledRow returns nothing, the row is skipped and the
// table stays as it was.
void OfflineAppointmentRequestRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<AppointmentRequestsTable>(
      c, row, {kOfflineAppointmentRequestRepositoryTag, QStringLiteral("request")});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // An absent text column takes its fallback, not the stored value, so the pulled row is treated
  // as complete for these columns.
  const auto text = [&row](const char* key, const QString& fallback = {}) {
    return jsonOptString(row, key).value_or(fallback);
  };
  // A creation time that cannot be parsed falls back to the stored one, then to the row's update
  // time, so a known request keeps its place in the waitlist.
  const auto created = SyncDate::parse(row.contains("created_at") ? row["created_at"] : Json());
  AppointmentRequestsCompanion change = AppointmentRequestsCompanion::insert(
      pulled->id, text("patient_id"), created.value_or(stored ? stored->createdAt : pulled->updatedAt),
      jsonString(row, "clinic_id"), pulled->updatedAt);
  change.reason = text("reason");
  change.notes = text("notes");
  change.contactName = text("contact_name");
  change.contactInfo = text("contact_info");
  change.preferredDate = row.contains("preferred_date") ? SyncDate::parseDay(row["preferred_date"]) : std::nullopt;
  change.preferredWindow = text("preferred_window", QStringLiteral("any"));
  change.priority = text("priority", QStringLiteral("normal"));
  change.status = text("status", QStringLiteral("waiting"));
  change.source = text("source", QStringLiteral("staff"));
  // Set just when the key is present, unlike the columns above. New requests are uploaded without
  // this key, and a pulled row without it does not name the link in the change.
  if (row.contains("appointment_id")) change.appointmentId = jsonOptString(row, "appointment_id");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
