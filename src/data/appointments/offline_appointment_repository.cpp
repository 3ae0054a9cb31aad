/*
 * Reads and writes the clinic's visits in the local database and queues the writes for sync. List
 * reads go through joined(), which attaches the patients, and the watches run the same kind of
 * query again when a table they name changes. A write reads the stored row, derives the new row
 * and its payload from that reading, and queues them with a callback that checks the permission
 * and that the row has not moved before it touches the table. Saves meet in save(), status changes
 * and their undo in guardedStatusWrite(), and both end in afterWrite(). Rows pulled from the
 * server come in through applyRemote().
 */
#include "data/appointments/offline_appointment_repository.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_series_repository.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/appointment_series_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/watched_query.h"
#include "data/patients/status_asks.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/appointments/booking_rules.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/appointments/visit_axes.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/entity_json.h"
#include "domain/entities/status_codes.h"

#include <QHash>
#include <QSet>

namespace qiv {

namespace {

const QString kOfflineAppointmentRepositoryTag = QStringLiteral("Appointments");
constexpr Capability kAppointmentWrite = Capability::schedulingWrite;

// What a list of visits with their patients reads: a renamed patient shows on an open schedule too.
QSet<QString> joinedTables() { return {OfflineAppointmentRepository::kRemoteTable, QStringLiteral("patients")}; }

// A visit's deletion as it travels: the row's identity and times, so the server can place it.
Json deletePayload(const QString& id, const std::optional<AppointmentRow>& stored, const QString& clinicId,
                   const DateTime& now) {
  Json payload = Json::object();
  payload["id"] = id;
  if (stored) {
    payload["patient_id"] = stored->patientId;
    payload["start_time"] = SyncDate::toIso(stored->startTime);
    payload["end_time"] = SyncDate::toIso(stored->endTime);
    payload["operatory_id"] = stored->operatoryId;
    payload["status"] = stored->status;
    payload["clinic_id"] = stored->clinicId;
    payload["created_at"] = SyncDate::toIso(stored->createdAt);
    // The deletion is the only column named as changed: the other values identify and place the
    // row and are not edits.
    payload["changed_columns"] = Json::array({"deleted"});
  } else {
    // With no stored row there is only the id and the session's clinic to send, and no column is
    // named as changed.
    payload["clinic_id"] = clinicId;
  }
  payload["updated_at"] = SyncDate::toIso(now);
  payload["deleted"] = true;
  return payload;
}

// What the visit editor edits, by column: the older status word and the
// visit's state are one choice, so one value.
Json editorColumns(const Appointment& a) {
  // Arrival, creation time and the created-by and status-by columns are left out: save() works out
  // the arrival and the status-by itself, so the editor's copy of them can neither win nor cause a
  // refusal.
  Json j = Json::object();
  j["patient_id"] = a.patientId;
  j["start_time"] = SyncDate::toIso(a.startTime);
  j["end_time"] = SyncDate::toIso(a.endTime);
  j["operatory_id"] = a.operatoryId;
  j["notes"] = jsonOpt(a.notes);
  j["confirmation_status"] = a.confirmationStatus;
  j["provider_id"] = jsonOpt(a.providerId);
  j["plan_id"] = jsonOpt(a.planId);
  j["visit_number"] = jsonOpt(a.visitNumber);
  j["series_id"] = jsonOpt(a.seriesId);
  j["type_code"] = jsonOpt(a.typeCode);
  j["clashes_accepted"] = jsonOpt(a.clashesAccepted);
  j["visit_status"] = Json::array({a.status, a.visitStatus});
  return j;
}

// The visit as stored with what the member changed of the copy the editor
// opened: what the member left as it was keeps what the store holds now, and
// what the member changed that the store also holds changed is refused.
Appointment changedInEditor(Appointment stored, const Appointment& edited, const Appointment& opened) {
  // Called only for its refusal; the result is not used. A start opened as 09:00, edited to 10:00
  // and by now stored as 11:00 stops the save here, before any field is taken over.
  FreshRow<AppointmentsTable>::edit(editorColumns(edited), editorColumns(opened), editorColumns(stored));
  // Copies a field only when the editor's value differs from the opened one: notes opened and left
  // as "A" while the store now holds "B" stay "B". A field taken here needs its column in
  // editorColumns() too, or a change made on both sides would be overwritten without a refusal.
  const auto take = [&](auto Appointment::*field) {
    if (edited.*field != opened.*field) stored.*field = edited.*field;
  };
  take(&Appointment::patientId);
  take(&Appointment::startTime);
  take(&Appointment::endTime);
  take(&Appointment::operatoryId);
  take(&Appointment::notes);
  take(&Appointment::confirmationStatus);
  take(&Appointment::providerId);
  take(&Appointment::planId);
  take(&Appointment::visitNumber);
  take(&Appointment::seriesId);
  take(&Appointment::typeCode);
  take(&Appointment::clashesAccepted);
  // The older status word and the visit's state are one choice.
  if (edited.status != opened.status || edited.visitStatus != opened.visitStatus) {
    stored.status = edited.status;
    stored.visitStatus = edited.visitStatus;
  }
  return stored;
}

// Finds a deleted row as well, since the query does not look at the flag; an empty result means
// that no row has the id.
std::optional<AppointmentRow> storedRow(Connection& c, const QString& id) {
  return c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// The patient as the visit lists show it: names, birth day, contact, household, notes, file number.
Patient lightPatient(const PatientRow& row) {
  // Only these fields are filled and the others keep their defaults, so this copy is for showing
  // and not a full record to save a patient from.
  Patient p;
  p.id = row.id;
  p.firstName = row.firstName;
  p.lastName = row.lastName;
  p.dateOfBirth = row.dateOfBirth;
  p.sex = row.sex;
  p.phoneNumber = row.phoneNumber;
  p.email = row.email;
  p.familyId = row.familyId;
  p.medicalHistoryNotes = row.medicalHistoryNotes;
  p.fileNumber = row.fileNumber;
  p.createdAt = row.createdAt;
  return p;
}

// The visits with their patients, the patients read together (a day's
// visits asked one patient at a time cost a query per visit).
QList<Appointment> joined(Connection& c, const QString& tail, const SqlParams& params) {
  // The tail is everything from WHERE on, and its placeholders take the parameters in order. The
  // order it sets is the order of the result, because the patients are filled in afterwards
  // without moving a visit.
  const auto rows = c.selectRows<AppointmentsTable>(tail, params);
  // Sized once: a visit is a large value, and a list that grows copies every one it holds.
  QList<Appointment> out;
  out.reserve(qsizetype(rows.size()));
  // The set answers whether a patient was met before, the list can be cut into slices. Ten visits
  // of three patients leave three ids.
  QStringList ids;
  QSet<QString> seen;
  for (const auto& row : rows) {
    Appointment a = appointmentFromRow(row);
    if (!seen.contains(a.patientId)) {
      seen.insert(a.patientId);
      ids.append(a.patientId);
    }
    out.append(std::move(a));
  }
  QHash<QString, Patient> patients;
  constexpr qsizetype kSlice = 500;  // under SQLite's limit of bound values
  // With 1200 different patients this runs three queries, of 500, 500 and 200 ids. With no visits
  // the loop does not run, so an empty IN () is never built.
  for (qsizetype from = 0; from < ids.size(); from += kSlice) {
    const QStringList slice = ids.mid(from, kSlice);
    SqlParams values;
    for (const QString& id : slice) values.push_back(id);
    QStringList marks(slice.size(), QStringLiteral("?"));
    for (const auto& row :
         c.selectRows<PatientsTable>(QStringLiteral("WHERE id IN (") + marks.join(u',') + u')', values))
      patients.insert(row.id, lightPatient(row));
  }
  for (Appointment& a : out) {
    // A visit whose patient row is not found stays in the list, with its patient as
    // appointmentFromRow() left it.
    const auto it = patients.constFind(a.patientId);
    if (it != patients.constEnd()) a.patient = *it;
  }
  return out;
}

// The upper bound is left out, so a visit starting exactly where one range ends belongs to the
// next one and two adjoining ranges never both list it.
const QString kBetween = QStringLiteral("WHERE deleted = 0 AND start_time >= ? AND start_time < ? ORDER BY start_time");
// A visit past midnight holds its chair on both days: a day's visits are those
// that start on it and those of the window before it (the one a booking's
// clash check reads) that end after its midnight.
const QString kOverDay =
    QStringLiteral("WHERE deleted = 0 AND start_time >= ? AND start_time < ? AND end_time > ? ORDER BY start_time");

// Gives the values in the order kOverDay binds them: the widened start, the end of the day, the
// day's own midnight. A visit from 23:30 to 00:30 is listed on the second day, as long as the
// overlap window reaches back to its start; one that ends at 00:00 is not.
SqlParams overDay(const DateTime& from, const DateTime& to) {
  const DateTime readFrom = BookingRules::overlapWindow(from, to).first;
  return {readFrom.secondsSinceEpoch(), to.secondsSinceEpoch(), from.secondsSinceEpoch()};
}

// An absent time becomes an explicit null, so the key is still in the payload when an arrival has
// been cleared.
Json instant(const std::optional<DateTime>& at) {
  const auto iso = SyncDate::toIso(at);
  return iso ? Json(*iso) : Json(nullptr);
}

// The whole row as the backend keeps it.
Json fullPayload(const AppointmentRow& r, bool withType) {
  // Without `withType` the type code and the accepted clashes are neither sent nor compared; the
  // status writes use that form, a save the full one. The created-by and status-by columns are in
  // neither form.
  Json p = Json::object();
  p["id"] = r.id;
  p["patient_id"] = r.patientId;
  p["start_time"] = SyncDate::toIso(r.startTime);
  p["end_time"] = SyncDate::toIso(r.endTime);
  p["operatory_id"] = r.operatoryId;
  p["notes"] = jsonOpt(r.notes);
  p["status"] = r.status;
  p["visit_status"] = r.visitStatus;
  p["confirmation_status"] = r.confirmationStatus;
  p["arrived_at"] = instant(r.arrivedAt);
  p["provider_id"] = jsonOpt(r.providerId);
  p["plan_id"] = jsonOpt(r.planId);
  p["visit_number"] = jsonOpt(r.visitNumber);
  p["series_id"] = jsonOpt(r.seriesId);
  if (withType) p["type_code"] = jsonOpt(r.typeCode);
  if (withType) p["clashes_accepted"] = jsonOpt(r.clashesAccepted);
  p["clinic_id"] = r.clinicId;
  p["created_at"] = SyncDate::toIso(r.createdAt);
  p["updated_at"] = SyncDate::toIso(r.updatedAt);
  p["deleted"] = r.deleted;
  return p;
}

// The row a save writes, as a row: what its payload carries.
AppointmentRow savedRow(const Appointment& a, const SavedAxes& axes, const std::optional<DateTime>& arrived,
                        const QString& clinicId, const DateTime& now) {
  // The status words, the arrival and the clinic come from what the caller worked out, not from
  // the visit handed in, whose own status words may not agree with each other. The row is always
  // live, which is also how a restored visit loses its deleted mark.
  AppointmentRow r;
  r.id = a.id;
  r.patientId = a.patientId;
  r.startTime = a.startTime;
  r.endTime = a.endTime;
  r.operatoryId = a.operatoryId;
  r.notes = a.notes;
  r.status = axes.statusText;
  r.visitStatus = axes.visit;
  r.confirmationStatus = axes.confirmation;
  r.arrivedAt = arrived;
  r.providerId = a.providerId;
  r.planId = a.planId;
  if (a.visitNumber) r.visitNumber = *a.visitNumber;
  r.seriesId = a.seriesId;
  r.typeCode = a.typeCode;
  r.clashesAccepted = a.clashesAccepted;
  r.clinicId = clinicId;
  r.createdAt = a.createdAt;
  r.updatedAt = now;
  r.deleted = false;
  return r;
}

// An empty user id counts as no user, so a new visit's created-by column is left null and does not
// hold a blank.
std::optional<QString> nonEmpty(const std::optional<QString>& v) { return v && !v->isEmpty() ? v : std::nullopt; }

// Checks the write right for every patient the write touches (a visit moved to another patient touches both).
void requireFor(Connection& c, const WriteCheck& check, const QString& patientId,
                const std::optional<AppointmentRow>& stored) {
  check.require(c, kAppointmentWrite, patientId);
  if (stored && stored->patientId != patientId) check.require(c, kAppointmentWrite, stored->patientId);
}

// What cancelling a series takes away: its live visits after `now` that are still to come, and its record.
struct SeriesLeft {
  std::vector<AppointmentRow> visits;
  std::optional<AppointmentSeriesRow> series;
  // Compares the rows field by field, so cancelSeries() can take two readings and see whether
  // anything in them changed in between.
  bool operator==(const SeriesLeft&) const = default;
};

// The moment is handed in so that both readings of one cancellation use the same one. With a clock
// read in here, a visit starting between the two would drop out of the second and look like a
// change.
SeriesLeft seriesLeft(Connection& c, const QString& seriesId, const DateTime& now) {
  SeriesLeft left;
  // The id settles the order of visits with the same start: two readings of the same rows must
  // list them alike, or the comparison would call them different.
  for (AppointmentRow& row : c.selectRows<AppointmentsTable>(
           QStringLiteral("WHERE series_id = ? AND deleted = 0 ORDER BY start_time, id"), {seriesId})) {
    const QString state = VisitStatus::normalize(row.visitStatus);
    // A visit already completed, checked out, missed or cancelled is kept even if its start is
    // still ahead. One that starts exactly at `now` is kept too, because isAfter() is strict.
    const bool over = state == VisitStatus::completed || state == VisitStatus::checkedOut ||
                      state == VisitStatus::noShow || state == VisitStatus::cancelled;
    if (row.startTime.isAfter(now) && !over) left.visits.push_back(std::move(row));
  }
  left.series = c.selectOne<AppointmentSeriesTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {seriesId});
  return left;
}

}  // namespace

QCoro::Task<> AppointmentChangeListeners::onChanged(std::optional<Appointment> previous, Appointment current) {
  // The listeners are awaited one after the other, and one that throws is logged and does not keep
  // the next from hearing. The list must not change while this runs, since the loop holds its
  // place in it across each wait.
  for (const auto& l : listeners_) {
    try {
      co_await l->onChanged(previous, current);
    } catch (const std::exception& e) {
      AppLogger::failure(kOfflineAppointmentRepositoryTag, l->name() + QStringLiteral(" failed"), e);
    }
  }
}

QCoro::Task<> AppointmentChangeListeners::onDeleted(Appointment appointment) {
  // Failures are logged here as well and not passed on: the deletion already stands when the
  // listeners are told.
  for (const auto& l : listeners_) {
    try {
      co_await l->onDeleted(appointment);
    } catch (const std::exception& e) {
      AppLogger::failure(kOfflineAppointmentRepositoryTag, l->name() + QStringLiteral(" failed"), e);
    }
  }
}

OfflineAppointmentRepository::OfflineAppointmentRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                           Permissions& permissions,
                                                           AppointmentChangeListener& listeners,
                                                           PlanVisitStarter startPlanVisit, QObject* parent)
    : QObject(parent),
      db_(db),
      sync_(sync),
      session_(session),
      permissions_(permissions),
      listeners_(listeners),
      startPlanVisit_(std::move(startPlanVisit)) {
  // From here on the sync can hand pulled rows of this table to applyRemote(), which works with
  // nothing but the connection and the row it is given.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kRemoteTable, &OfflineAppointmentRepository::applyRemote));
}

// Uses only the calendar date and asks the clinic's clock for both midnights, so a day need not be
// 24 hours long. On the 31st the second bound asks for day 32, which relies on DateTime::local
// carrying it into the next month.
std::pair<DateTime, DateTime> OfflineAppointmentRepository::dayWindow(const DateTime& date) {
  return {ClinicClock::dayStart(DateTime::local(date.year(), date.month(), date.day())),
          ClinicClock::dayStart(DateTime::local(date.year(), date.month(), date.day() + 1))};
}

// Three visits on one clinic day, one of them cancelled, give that day a 2. A day with no counted
// visit has no entry at all, so readers must take a missing day as 0.
QMap<DateTime, int> OfflineAppointmentRepository::countLiveVisitsByDay(const std::vector<VisitCountRow>& rows) {
  QMap<DateTime, int> out;
  for (const auto& r : rows) {
    const QString state = visitStateOf(r.status, r.visitStatus);
    if (state == VisitStatus::cancelled || state == VisitStatus::noShow) continue;
    out[ClinicClock::dayOf(r.start)] += 1;
  }
  return out;
}

QCoro::Task<QList<Appointment>> OfflineAppointmentRepository::getAppointmentsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    return joined(c, QStringLiteral("WHERE deleted = 0 AND patient_id = ? ORDER BY start_time DESC"), {patientId});
  });
}

QCoro::Task<QList<Appointment>> OfflineAppointmentRepository::getAppointmentsForDate(DateTime date) {
  const auto [from, to] = dayWindow(date);
  co_return co_await db_.run([from, to](Connection& c) { return joined(c, kOverDay, overDay(from, to)); });
}

QCoro::Task<QList<Appointment>> OfflineAppointmentRepository::getAppointmentsBetween(DateTime from, DateTime to) {
  co_return co_await db_.run([from, to](Connection& c) {
    return joined(c, kBetween, {from.secondsSinceEpoch(), to.secondsSinceEpoch()});
  });
}

QCoro::Task<QList<Appointment>> OfflineAppointmentRepository::getAppointmentsForSeries(QString seriesId) {
  co_return co_await db_.run([seriesId](Connection& c) {
    return joined(c, QStringLiteral("WHERE deleted = 0 AND series_id = ? ORDER BY start_time"), {seriesId});
  });
}

std::unique_ptr<ValueWatch<QList<Appointment>>> OfflineAppointmentRepository::watchAppointmentsForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<QList<Appointment>>>(db_, joinedTables(), [patientId](Connection& c) {
    return joined(c, QStringLiteral("WHERE deleted = 0 AND patient_id = ? ORDER BY start_time DESC"), {patientId});
  });
}

std::unique_ptr<ValueWatch<QList<Appointment>>> OfflineAppointmentRepository::watchAppointmentsForDate(DateTime date) {
  // The window is worked out once and its bounds travel with the query: a watch left open past
  // midnight goes on showing the day it was made for.
  const auto [from, to] = dayWindow(date);
  return std::make_unique<WatchedQuery<QList<Appointment>>>(
      db_, joinedTables(), [params = overDay(from, to)](Connection& c) { return joined(c, kOverDay, params); });
}

std::unique_ptr<ValueWatch<QList<Appointment>>> OfflineAppointmentRepository::watchAppointmentsBetween(DateTime from,
                                                                                                       DateTime to) {
  return std::make_unique<WatchedQuery<QList<Appointment>>>(db_, joinedTables(), [from, to](Connection& c) {
    return joined(c, kBetween, {from.secondsSinceEpoch(), to.secondsSinceEpoch()});
  });
}

std::unique_ptr<ValueWatch<QMap<DateTime, int>>> OfflineAppointmentRepository::watchVisitCountsBetween(DateTime from,
                                                                                                       DateTime to) {
  // The clinic is taken when the watch is made, and the watch keeps to it afterwards. It names the
  // visits table alone, since a count shows nothing of the patient.
  const QString clinicId = session_.clinicId;
  return std::make_unique<WatchedQuery<QMap<DateTime, int>>>(
      db_, QSet<QString>{kRemoteTable}, [clinicId, from, to](Connection& c) {
        std::vector<VisitCountRow> rows;
        c.query(QStringLiteral("SELECT start_time, visit_status, status FROM appointments WHERE clinic_id = ? AND "
                               "deleted = 0 AND start_time >= ? AND start_time < ?"),
                {clinicId, from.secondsSinceEpoch(), to.secondsSinceEpoch()}, [&rows](const ResultRow& r) {
                  // The column holds whole seconds and the time is built from milliseconds:
                  // 1700000000 becomes 1700000000000.
                  rows.push_back({DateTime::fromMillisecondsSinceEpoch(r.value(u"start_time").toInteger() * 1000),
                                  r.value(u"status").toText(), r.value(u"visit_status").toText()});
                });
        return countLiveVisitsByDay(rows);
      });
}

QCoro::Task<> OfflineAppointmentRepository::saveAppointment(Appointment appointment) {
  // With no opened copy there is nothing to merge against: the visit is written as handed in, and
  // a deleted one is refused.
  co_await save(std::move(appointment), std::nullopt);
}

QCoro::Task<> OfflineAppointmentRepository::restoreAppointment(Appointment appointment) {
  // The flag lets save() go over a row marked deleted. A row that disappears between two attempts
  // is refused all the same.
  co_await save(std::move(appointment), std::nullopt, true);
}

// The body shared by the three kinds of save. The inner function can run more than once, when the
// row moves between reading and writing, so whatever depends on the stored row or the clock is
// worked out inside it. The listeners are told outside it, once, after the attempt that went
// through.
QCoro::Task<> OfflineAppointmentRepository::save(Appointment edited, std::optional<Appointment> opened,
                                                 bool bringBack) {
  sync_.assertCanWrite(kRemoteTable);
  // The permission check, the clinic and the user are taken before the first wait, so a write that
  // has to be tried again still belongs to the session it was started in.
  const WriteCheck check = permissions_.writeCheck();
  const QString clinicId = session_.clinicId;
  const std::optional<QString> userId = nonEmpty(session_.userId);
  const QString id = edited.id;
  // Kept across the attempts. No row at the first attempt means a new visit; no row after one was
  // seen means it was removed meanwhile, and inserting it then would bring it back.
  bool seenStored = false;
  // What the listeners hear of the committed save, once it stands.
  struct Written {
    std::optional<Appointment> previous;
    QString visit;
    std::optional<QString> storedVisit;
    std::optional<QString> planId;
    std::optional<int> visitNumber;
  };
  Written written = co_await overFreshRow<
      AppointmentsTable>(db_, id, [&](const FreshRow<AppointmentsTable>& fresh) -> QCoro::Task<Written> {
    const DateTime now = SyncClock::now();
    const auto& stored = fresh.row;
    // Deleted since it was read (soft, or removed by a pull between tries):
    // saving over it would bring it back on every device.
    if ((stored && stored->deleted && !bringBack) || (seenStored && !stored)) throw AppointmentGoneException(id);
    seenStored = seenStored || stored.has_value();
    // An editor's save merges over the visit as this attempt reads it, so that
    // a change pulled between two attempts is not sent back as the member's.
    const Appointment appointment =
        opened && stored ? changedInEditor(appointmentFromRow(*stored), edited, *opened) : edited;
    std::optional<StoredAxes> axesBefore;
    if (stored)
      axesBefore = StoredAxes{stored->confirmationStatus, stored->startTime, stored->visitStatus, stored->arrivedAt};
    const SavedAxes axes = savedAxes(axesBefore, appointment.confirmationStatus, appointment.status,
                                     appointment.visitStatus, appointment.startTime);
    // Set only when a stored visit gets another start, so that arrivalStamp() can weigh the
    // arrival against the new time. A new visit has not moved.
    const std::optional<DateTime> movedTo = stored && !sameStart(appointment.startTime, stored->startTime)
                                                ? std::optional(appointment.startTime)
                                                : std::nullopt;
    const std::optional<QString> storedVisit = stored ? std::optional(stored->visitStatus) : std::nullopt;
    // The arrival goes in as the store has it, because the editor's copy may be older than a
    // check-in made since. Only a visit with no row yet brings its own.
    const auto arrived =
        arrivalStamp(storedVisit, stored ? stored->arrivedAt : appointment.arrivedAt, now, axes.visit, movedTo);
    // The payload and the table change are both built from this one row, so what is sent and what
    // is stored agree.
    const AppointmentRow row = savedRow(appointment, axes, arrived, clinicId, now);
    // Another device may have marked the visit meanwhile: only what this save changed lands over it.
    Json payload =
        withChangedColumns(fullPayload(row, true), stored ? std::optional(fullPayload(*stored, true)) : std::nullopt);

    AppointmentsCompanion change = AppointmentsCompanion::insert(row.id, row.patientId, row.startTime, row.endTime,
                                                                 row.operatoryId, row.clinicId, row.createdAt, now);
    change.notes = row.notes;
    change.status = row.status;
    change.visitStatus = row.visitStatus;
    change.confirmationStatus = row.confirmationStatus;
    change.arrivedAt = row.arrivedAt;
    change.providerId = row.providerId;
    change.planId = row.planId;
    change.visitNumber = row.visitNumber;
    change.seriesId = row.seriesId;
    change.typeCode = row.typeCode;
    change.clashesAccepted = row.clashesAccepted;
    change.deleted = false;
    // The status-by column is written only when statusByAfter() asks for it, and the created-by
    // column only with the first save, so a later edit by another member does not name that member
    // as the visit's creator.
    if (const StatusBy by = statusByAfter(axes.visit, storedVisit, userId); by.write) change.statusBy = by.value;
    if (!stored) change.createdBy = userId;

    co_await sync_.enqueueUpsert(kRemoteTable, id, std::move(payload), [check, change, fresh](Connection& c) {
      // The permission is checked first, then that the row is still the one this attempt read, and
      // only then is anything written. Writing before requireUnmoved() would put values derived
      // from an old reading over a newer row.
      requireFor(c, check, *change.patientId.value(), fresh.row);
      fresh.requireUnmoved(c);
      c.insertOrUpdate(change);
    });
    // A visit brought back from deletion has no previous state, so to the listeners it looks like
    // a new one.
    std::optional<Appointment> previous;
    if (stored && !stored->deleted) previous = appointmentFromRow(*stored);
    co_return Written{std::move(previous), axes.visit, storedVisit, appointment.planId, appointment.visitNumber};
  });
  co_await afterWrite(std::move(written.previous), id, written.visit, written.storedVisit, written.planId,
                      written.visitNumber);
}

QCoro::Task<> OfflineAppointmentRepository::saveAppointmentEdit(Appointment edited, Appointment original) {
  // The opened copy is what lets save() tell the member's changes from those of another device;
  // without it each edited field would go over the stored one.
  co_await save(std::move(edited), std::move(original));
}

QCoro::Task<> OfflineAppointmentRepository::deleteAppointment(QString id) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const QString clinicId = session_.clinicId;
  SyncContract* sync = &sync_;
  // The deletion is soft: the row stays and is marked. If no row is stored here, the deletion is
  // still queued and the table is left alone. The result is the row as it was before the write.
  const std::optional<AppointmentRow> removed = co_await overFreshRow<AppointmentsTable>(
      db_, id,
      [sync, check, clinicId,
       id](const FreshRow<AppointmentsTable>& fresh) -> QCoro::Task<std::optional<AppointmentRow>> {
        const DateTime now = SyncClock::now();
        co_await sync->enqueueUpsert(
            kRemoteTable, id, deletePayload(id, fresh.row, clinicId, now), [check, fresh, id, now](Connection& c) {
              check.require(c, kAppointmentWrite, fresh.row ? fresh.row->patientId : QString());
              fresh.requireUnmoved(c);
              AppointmentsCompanion change;
              change.id = id;
              change.deleted = true;
              change.updatedAt = now;
              if (fresh.row) c.update(change);
            });
        co_return fresh.row;
      });
  // The row from before the write shows whether this call did the deleting: deleting a visit a
  // second time queues it again but tells the listeners nothing.
  if (removed && !removed->deleted) {
    try {
      co_await listeners_.onDeleted(appointmentFromRow(*removed));
    } catch (const std::exception& e) {
      AppLogger::failure(kOfflineAppointmentRepositoryTag, QStringLiteral("change listener onDeleted failed"), e);
    }
  }
}

// Gives the number of visits taken away, without counting the series record. A series with one
// record and four visits to come gives 4.
QCoro::Task<int> OfflineAppointmentRepository::cancelSeries(QString seriesId, DateTime now) {
  sync_.assertCanWrite(kRemoteTable);
  sync_.assertCanWrite(OfflineAppointmentSeriesRepository::kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const QString clinicId = session_.clinicId;
  Database* db = &db_;
  SyncContract* sync = &sync_;
  // The visits and the record go in one unit, derived from what that unit finds.
  const std::vector<AppointmentRow> gone = co_await whileStoredRowHolds(
      [db, sync, check, clinicId, seriesId, now]() -> QCoro::Task<std::vector<AppointmentRow>> {
        const SeriesLeft read =
            co_await db->run([seriesId, now](Connection& c) { return seriesLeft(c, seriesId, now); });
        // Nothing is left to cancel, so nothing is queued and the caller gets 0.
        if (read.visits.empty() && !read.series) co_return std::vector<AppointmentRow>{};
        // One stamp serves each row and payload of the batch, so what is stored and what is sent
        // carry the same time.
        const DateTime stamp = SyncClock::now().truncatedToSeconds();
        std::vector<QueuedUpsert> rows;
        for (const AppointmentRow& v : read.visits) rows.push_back({deletePayload(v.id, v, clinicId, stamp), v.id});
        // The change is made on a copy, so that the record as read remains to be compared with it
        // when the changed columns are named.
        std::optional<AppointmentSeriesRow> after = read.series;
        if (after) {
          after->deleted = true;
          after->updatedAt = stamp;
          // The last value names the series table for this entry; the visits leave it out and go
          // under the table given to enqueueUpserts().
          rows.push_back({withChangedColumns(OfflineAppointmentSeriesRepository::wirePayload(*after),
                                             OfflineAppointmentSeriesRepository::wirePayload(*read.series)),
                          after->id, OfflineAppointmentSeriesRepository::kRemoteTable});
        }
        co_await sync->enqueueUpserts(kRemoteTable, std::move(rows),
                                      [check, read, seriesId, now, stamp](Connection& c) {
                                        // The permissions for all the patients are checked before
                                        // the first row is touched, so a refusal leaves the series
                                        // whole.
                                        for (const AppointmentRow& v : read.visits)
                                          check.require(c, kAppointmentWrite, v.patientId);
                                        if (read.series) check.require(c, kAppointmentWrite, read.series->patientId);
                                        // The second reading has to equal the first. If a visit
                                        // was added, moved or completed in between, the unit is
                                        // given up and whileStoredRowHolds() begins again with a
                                        // new reading, so the queued deletions are those of the
                                        // rows deleted here.
                                        if (seriesLeft(c, seriesId, now) != read) throw StoredRowChanged();
                                        for (const AppointmentRow& v : read.visits) {
                                          AppointmentsCompanion change;
                                          change.id = v.id;
                                          change.deleted = true;
                                          change.updatedAt = stamp;
                                          c.update(change);
                                        }
                                        if (read.series) {
                                          AppointmentSeriesCompanion change;
                                          change.id = read.series->id;
                                          change.deleted = true;
                                          change.updatedAt = stamp;
                                          c.update(change);
                                        }
                                      });
        co_return read.visits;
      });
  // The listeners hear of each visit only once the whole batch stands. A failure over one visit
  // neither stops the others nor lowers the count.
  for (const AppointmentRow& v : gone) {
    try {
      co_await listeners_.onDeleted(appointmentFromRow(v));
    } catch (const std::exception& e) {
      AppLogger::failure(kOfflineAppointmentRepositoryTag, QStringLiteral("change listener onDeleted failed"), e);
    }
  }
  co_return int(gone.size());
}

QCoro::Task<bool> OfflineAppointmentRepository::setVisitStatus(QString id, QString status) {
  // No confirmation is asked for, which leaves the patient's answer as stored unless the new visit
  // status is `confirmed`; statusWrite() then carries the answer along.
  co_return co_await writeStatus(std::move(id), VisitStatus::normalize(status), std::nullopt);
}

QCoro::Task<bool> OfflineAppointmentRepository::setConfirmationStatus(QString id, QString status) {
  co_return co_await writeStatus(std::move(id), std::nullopt, ConfirmationStatus::normalize(status));
}

VisitStatusWrite OfflineAppointmentRepository::statusWrite(const AppointmentRow& stored,
                                                           const std::optional<QString>& visitStatus,
                                                           const std::optional<QString>& confirmation,
                                                           const DateTime& now, const std::optional<QString>& userId,
                                                           bool queued, const std::optional<QString>& noteLine) {
  // Builds three forms of one change from the same stored row: the row as it will be, the columns
  // to update and the payload to queue. It reads and writes no table, so it can run again for a
  // newer row. An absent visit status or confirmation means that side was not asked to change.
  const QString& id = stored.id;
  AppointmentRow after = stored;
  after.visitStatus = visitStatus.value_or(stored.visitStatus);
  // The older status word follows the visit status only when that is being changed; a confirmation
  // alone leaves it as stored.
  after.status = visitStatus ? VisitStatus::toLegacy(after.visitStatus) : stored.status;
  // An answer given outright wins. Without one, a visit moved to `confirmed` takes its answer from
  // confirmedByVisit(), and any other move keeps the stored answer.
  after.confirmationStatus = confirmation ? *confirmation
                             : visitStatus && *visitStatus == VisitStatus::confirmed
                                 ? confirmedByVisit(stored.confirmationStatus)
                                 : stored.confirmationStatus;
  after.arrivedAt = arrivalStamp(stored.visitStatus, stored.arrivedAt, now, after.visitStatus);
  after.updatedAt = now;
  const StatusBy by = statusByAfter(after.visitStatus, stored.visitStatus, userId);
  if (by.write) after.statusBy = by.value;

  Json payload;
  if (queued) {
    // An earlier write still waits: the whole row goes, so a row not on the
    // server yet is made whole even if this write lands first.
    payload = fullPayload(after, false);
  } else {
    // Nothing is waiting, so only the identity, the times and the status columns travel. Notes are
    // added below if a line was given; provider, plan and series are not sent.
    payload = Json::object();
    payload["id"] = id;
    payload["clinic_id"] = stored.clinicId;
    payload["patient_id"] = stored.patientId;
    payload["start_time"] = SyncDate::toIso(stored.startTime);
    payload["end_time"] = SyncDate::toIso(stored.endTime);
    payload["operatory_id"] = stored.operatoryId;
    payload["status"] = after.status;
    payload["visit_status"] = after.visitStatus;
    payload["confirmation_status"] = after.confirmationStatus;
    payload["arrived_at"] = instant(after.arrivedAt);
    payload["updated_at"] = SyncDate::toIso(now);
  }
  AppointmentsCompanion change;
  change.id = id;
  change.status = after.status;
  change.visitStatus = after.visitStatus;
  change.confirmationStatus = after.confirmationStatus;
  change.arrivedAt = after.arrivedAt;
  change.updatedAt = now;
  if (by.write) change.statusBy = by.value;
  // The note goes into all three forms. A whole-row payload was filled before this point and still
  // holds the old notes, and `after` must have the new ones before it is compared with the stored
  // row.
  if (noteLine) {
    const QString joined = withNoteLine(stored.notes, *noteLine);
    after.notes = joined;
    change.notes = std::optional<QString>(joined);
    payload["notes"] = joined;
  }
  // The mark names only what it writes, each column with what the visit held
  // there as the mark was made: a check-in never names the patient's answer,
  // nor a confirmation the arrival, so the two land side by side from desks
  // that have not seen each other's, and a column another desk changed since
  // is refused and asked about, never written over. The guard found the
  // stored visit as the page showed it in what the caller showed; the rest is
  // the stored row's.
  const Json was = fullPayload(stored, false);
  const Json made = fullPayload(after, false);
  Json named = Json::array();
  Json from = Json::object();
  // Names a column when its value differs, or when the caller insists, and keeps the old value
  // beside it. A payload can carry a confirmation that did not change, and that column is then not
  // named. Insisting matters for the arrival: empty before and after, it is still named, with null
  // as its old value.
  const auto name = [&](const char* column, bool writes) {
    if (!writes && was.value(column, Json()) == made.value(column, Json())) return;
    named.push_back(column);
    from[column] = was.value(column, Json());
  };
  name("status", false);
  name("visit_status", false);
  name("confirmation_status", false);
  // A visit moved to a step it has not arrived at holds no arrival: one that
  // another desk gave it meanwhile is asked about with the move.
  name("arrived_at", after.visitStatus != stored.visitStatus && !VisitStatus::hasArrived(after.visitStatus));
  if (noteLine) name("notes", true);
  payload["changed_columns"] = std::move(named);
  // Setting a status the visit already has can leave nothing to name: the list of changed columns
  // then goes out empty and no old values are sent.
  if (!from.empty()) payload[kChangedFrom] = std::move(from);
  return {std::move(after), std::move(change), std::move(payload)};
}

QString OfflineAppointmentRepository::withNoteLine(const std::optional<QString>& notes, const QString& line) {
  // Missing or blank notes give the line alone. Notes "A" with the line "B" give "A", a line break
  // and "B"; the old text is kept as it was, with its own spaces.
  const QString was = notes.value_or(QString());
  return was.trimmed().isEmpty() ? line : was + u'\n' + line;
}

QCoro::Task<GuardedWrite> OfflineAppointmentRepository::setConfirmationStatusFrom(QString id, QString expected,
                                                                                  QString status) {
  // The guard holds the answer alone, so a visit status that another desk changed meanwhile does
  // not stop the confirmation. Normalizing keeps a mere difference in spelling from counting as a
  // change.
  StatusGuard guard;
  guard.confirmation = ConfirmationStatus::normalize(expected);
  co_return (co_await writeStatusIf(std::move(id), std::nullopt, ConfirmationStatus::normalize(status), guard)).outcome;
}

QCoro::Task<VisitStatusWritten> OfflineAppointmentRepository::setVisitStatusFrom(VisitStatusAsked asked) {
  // The guard holds the visit status alone, so a changed confirmation does not stop this write.
  // The note line travels with it and is therefore written only if the status is.
  StatusGuard guard;
  guard.visit = VisitStatus::normalize(asked.expected);
  guard.noteLine = asked.noteLine;
  co_return co_await writeStatusIf(std::move(asked.id), VisitStatus::normalize(asked.status), std::nullopt, guard);
}

QCoro::Task<bool> OfflineAppointmentRepository::writeStatus(QString id, std::optional<QString> visitStatus,
                                                            std::optional<QString> confirmation) {
  // An empty guard turns nothing away, so false here means that the visit is missing or deleted.
  co_return (co_await writeStatusIf(std::move(id), std::move(visitStatus), std::move(confirmation), {})).outcome ==
      GuardedWrite::written;
}

QCoro::Task<VisitStatusWritten> OfflineAppointmentRepository::writeStatusIf(QString id,
                                                                            std::optional<QString> visitStatus,
                                                                            std::optional<QString> confirmation,
                                                                            StatusGuard guard) {
  const std::optional<QString> userId = nonEmpty(session_.userId);
  co_return co_await guardedStatusWrite(
      std::move(id), [=](const AppointmentRow& stored, bool queued) -> std::optional<VisitStatusWrite> {
        // Checked against the row each attempt has just read. The stored side is normalized like
        // the guard was, so an older spelling still matches; an empty result reaches the caller as
        // `changed`.
        if ((guard.confirmation && ConfirmationStatus::normalize(stored.confirmationStatus) != *guard.confirmation) ||
            (guard.visit && VisitStatus::normalize(stored.visitStatus) != *guard.visit))
          return std::nullopt;
        return statusWrite(stored, visitStatus, confirmation, SyncClock::now(), userId, queued, guard.noteLine);
      });
}

QCoro::Task<VisitStatusWritten> OfflineAppointmentRepository::undoVisitStatus(Appointment before, Appointment after) {
  const std::optional<QString> userId = nonEmpty(session_.userId);
  co_return co_await guardedStatusWrite(
      after.id, [=](const AppointmentRow& stored, bool queued) -> std::optional<VisitStatusWrite> {
        const DateTime now = SyncClock::now().truncatedToSeconds();
        // Each column the write changed still holds what it left, or nothing is
        // put back: another desk's later step or note is never undone with it.
        const bool statusMoved = before.visitStatus != after.visitStatus || before.status != after.status;
        const bool confirmationMoved = before.confirmationStatus != after.confirmationStatus;
        const bool arrivalMoved = before.arrivedAt != after.arrivedAt;
        const bool noteMoved = before.notes != after.notes;
        // A column the write did not touch passes whatever it holds now. If the write changed the
        // status and the arrival and another desk then edited the notes, the undo goes ahead and
        // keeps those notes; if that desk changed the arrival, nothing is put back, not even the
        // status.
        const bool held =
            (!statusMoved || (stored.visitStatus == after.visitStatus && stored.status == after.status)) &&
            (!confirmationMoved || stored.confirmationStatus == after.confirmationStatus) &&
            (!arrivalMoved || stored.arrivedAt == after.arrivedAt) && (!noteMoved || stored.notes == after.notes);
        if (!held) return std::nullopt;

        // Starts from the stored row and not from `before`, so columns outside the undo keep what
        // the store holds now.
        VisitStatusWrite w{stored, {}, {}};
        AppointmentRow& restored = w.after;
        AppointmentsCompanion& change = w.change;
        change.id = stored.id;
        change.updatedAt = now;
        restored.updatedAt = now;
        Json columns = Json::array();
        if (statusMoved) {
          restored.visitStatus = before.visitStatus;
          restored.status = before.status;
          change.visitStatus = before.visitStatus;
          change.status = before.status;
          columns.push_back("status");
          columns.push_back("visit_status");
          // Taking a status back is a status change too, so the status-by column is weighed again
          // with the member who does it.
          if (const StatusBy by = statusByAfter(before.visitStatus, stored.visitStatus, userId); by.write)
            change.statusBy = by.value;
        }
        if (confirmationMoved) {
          restored.confirmationStatus = before.confirmationStatus;
          change.confirmationStatus = before.confirmationStatus;
          columns.push_back("confirmation_status");
        }
        if (arrivalMoved) {
          restored.arrivedAt = before.arrivedAt;
          change.arrivedAt = before.arrivedAt;
          columns.push_back("arrived_at");
        }
        if (noteMoved) {
          restored.notes = before.notes;
          change.notes = before.notes;
          columns.push_back("notes");
        }
        // An earlier change still waiting goes up whole with it, as a status write does.
        w.payload = fullPayload(restored, false);
        // With nothing waiting, the payload shrinks to the columns that identify and place the
        // visit, and those put back.
        if (!queued) {
          Json narrow = Json::object();
          for (const char* key :
               {"id", "clinic_id", "patient_id", "start_time", "end_time", "operatory_id", "updated_at"})
            narrow[key] = w.payload[key];
          for (const Json& column : columns) narrow[column.get<std::string>()] = w.payload[column.get<std::string>()];
          w.payload = std::move(narrow);
        }
        w.payload["changed_columns"] = columns;
        // The old values come from the row as stored before the undo, not from the state it
        // returns to.
        w.payload = withBasesFrom(std::move(w.payload), fullPayload(stored, false));
        return w;
      });
}

QCoro::Task<VisitStatusWritten> OfflineAppointmentRepository::guardedStatusWrite(QString id, StatusDerive derive) {
  // The road shared by the status writes and their undo. `derive` is given the stored row and
  // whether an earlier write of it still waits, and can be called again when the row moves, so it
  // must draw on the row it is handed each time.
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  Database* db = &db_;
  SyncContract* sync = &sync_;
  // What the visit was and what the write made of it, once it stands; none: nothing was written.
  struct Done {
    VisitStatusWritten outcome;
    std::optional<AppointmentRow> stored;
    QString visitAfter;
  };
  const Done done = co_await overFreshRow<AppointmentsTable>(
      db_, id, [db, sync, check, id, derive](const FreshRow<AppointmentsTable>& fresh) -> QCoro::Task<Done> {
        // A Done left at its defaults says `gone`, which covers a missing row and a deleted one.
        if (!fresh.live()) co_return Done{};
        const AppointmentRow& stored = *fresh.row;
        const bool queued =
            co_await db->run([id](Connection& c) { return OutboxStore(c).hasQueued(kRemoteTable, id); });
        std::optional<VisitStatusWrite> w = derive(stored, queued);
        // The visit as it is now goes back in `before`. The stored row is left empty, which is how
        // the code after the write knows that there is nothing to tell the listeners.
        if (!w) co_return Done{{GuardedWrite::changed, appointmentFromRow(stored), std::nullopt}, std::nullopt, {}};
        // The row is checked again in the unit that writes it: a change pulled
        // since the read above is weighed anew.
        co_await sync->enqueueUpsert(kRemoteTable, id, std::move(w->payload),
                                     [check, change = std::move(w->change), fresh](Connection& c) {
                                       // The row is used without a test because live() was checked
                                       // before the payload was derived.
                                       check.require(c, kAppointmentWrite, fresh.row->patientId);
                                       fresh.requireUnmoved(c);
                                       c.update(change);
                                     });
        co_return Done{{GuardedWrite::written, appointmentFromRow(stored), std::nullopt}, stored, w->after.visitStatus};
      });
  if (!done.stored) co_return done.outcome;
  const AppointmentRow& stored = *done.stored;
  std::optional<int> visitNumber;
  if (stored.visitNumber) visitNumber = int(*stored.visitNumber);
  co_await afterWrite(appointmentFromRow(stored), id, done.visitAfter, stored.visitStatus, stored.planId, visitNumber);
  // Read back from the table and not taken from the derived row, so that `after` has the values in
  // the form undoVisitStatus() will compare them with. If the row is gone by then, `after` stays
  // empty and the outcome is still `written`.
  const auto written = co_await db_.run([id](Connection& c) { return storedRow(c, id); });
  VisitStatusWritten out = done.outcome;
  if (written) out.after = appointmentFromRow(*written);
  co_return out;
}

QCoro::Task<> OfflineAppointmentRepository::afterWrite(std::optional<Appointment> previous, QString id, QString visit,
                                                       std::optional<QString> storedVisit,
                                                       std::optional<QString> planId, std::optional<int> visitNumber) {
  // True only on the step into a completed state. Saving an already completed visit again does not
  // count, while a new visit saved as completed does, since it has no stored state.
  const bool completedNow =
      VisitStatus::countsAsCompleted(visit) && !(storedVisit && VisitStatus::countsAsCompleted(storedVisit));
  // Needs a plan, a visit number and a starter function; a visit outside any plan goes straight on
  // to the listeners.
  if (completedNow && planId && visitNumber && startPlanVisit_) co_await startPlanVisit_(*planId, *visitNumber);
  // The listeners get the visit as the table holds it now. If the row has been removed since the
  // write, they are told nothing.
  const auto current = co_await db_.run([id](Connection& c) { return storedRow(c, id); });
  if (!current) co_return;
  try {
    co_await listeners_.onChanged(std::move(previous), appointmentFromRow(*current));
  } catch (const std::exception& e) {
    AppLogger::failure(kOfflineAppointmentRepositoryTag, QStringLiteral("change listener onChanged failed"), e);
  }
}

void OfflineAppointmentRepository::applyRemote(Connection& c, const Json& row) {
  // A missing start is never filled in with this device's time either: it would book a visit for now.
  const auto pulled = startPulledRow<AppointmentsTable>(
      c, row, {kOfflineAppointmentRepositoryTag, QStringLiteral("visit"), {"start_time"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const auto& id = pulled->id;
  const auto& updatedAt = pulled->updatedAt;
  const DateTime start = pulledTime(row, "start_time", stored, &AppointmentRow::startTime);

  const auto text = [&row](const char* key) { return jsonOptString(row, key); };
  const auto end = SyncDate::parse(row.contains("end_time") ? row["end_time"] : Json());
  const auto created = SyncDate::parse(row.contains("created_at") ? row["created_at"] : Json());
  const auto status = text("status");
  // The older status word stands in only when the row has no visit_status key at all; a key that
  // is there with null is taken as it is.
  const QString visit = VisitStatus::normalize(row.contains("visit_status") ? text("visit_status") : status);
  // An end that is missing or cannot be read takes the start. A creation time falls back to the
  // stored one, and for a visit new to this device to the row's update time.
  AppointmentsCompanion change = AppointmentsCompanion::insert(
      id, text("patient_id").value_or(QString()), start, end.value_or(start), text("operatory_id").value_or(QString()),
      jsonString(row, "clinic_id"), created.value_or(stored ? stored->createdAt : updatedAt), updatedAt);
  change.notes = text("notes");
  // A row without the display word takes it from its state code.
  change.status = status.value_or(VisitStatus::toLegacy(visit));
  change.visitStatus = visit;
  change.confirmationStatus = ConfirmationStatus::normalize(text("confirmation_status"));
  change.arrivedAt = SyncDate::parse(row.contains("arrived_at") ? row["arrived_at"] : Json());
  change.providerId = text("provider_id");
  change.planId = text("plan_id");
  change.visitNumber = row.contains("visit_number") ? jsonNumberAsInt(row["visit_number"]) : std::nullopt;
  change.seriesId = text("series_id");
  // These four are set only when the row has the key, so a row without them does not touch what is
  // stored here. The columns above are set either way.
  if (row.contains("type_code")) change.typeCode = text("type_code");
  if (row.contains("clashes_accepted")) change.clashesAccepted = text("clashes_accepted");
  if (row.contains("created_by")) change.createdBy = text("created_by");
  if (row.contains("status_by")) change.statusBy = text("status_by");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
  // A visit this device never held, of a patient archived here over its
  // question of the visits to cancel: that question could not list it.
  if (!stored) status_asks::tellIfUnshown(c, id, text("patient_id").value_or(QString()), SyncClock::now());
}

}  // namespace qiv
